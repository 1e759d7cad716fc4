// SPDX-License-Identifier: MIT
// The sign-in page: sends its element events to the program and carries out
// the calls the program answers with (see PROTOCOL.md).
import { openChannel } from "/0/ui/channel/channel.js";

const query = new URLSearchParams(location.search);
const session = query.get("session") || "";
// Any further parameters of the page's address go with every request; the
// launch code is the channel's (it gives the page the server's access key).
const extra = {};
for (const [name, value] of query) if (name !== "session" && name !== "launch") extra[name] = value;
let channel = null;

const $ = (id) => document.getElementById(id);
const STAND_IN = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
let lang = (navigator.language || "").startsWith("zh") ? "zh-CN" : "en";
let remembered = false;
let ended = false;
let storeOrigin = "";
let pendingAnswer = false;

function text(key) {
  return (SIGNIN_STRINGS[lang] || SIGNIN_STRINGS.en)[key] || key;
}

function applyLabels() {
  document.documentElement.lang = lang;
  for (const node of document.querySelectorAll("[data-text]")) {
    node.textContent = text(node.dataset.text);
  }
  for (const node of document.querySelectorAll("[data-title]")) {
    node.title = text(node.dataset.title);
    node.alt = text(node.dataset.title);
  }
}

function post(body, keepalive) {
  const params = Object.assign({}, extra, body, { session });
  if (keepalive) {
    // A beacon carries no header of ours: the key goes in its body.
    return navigator.sendBeacon("/", new URLSearchParams({ ...params, vkey: channel.key }));
  }
  return channel.request(params, { method: "POST" });
}

function fields() {
  return {
    fields: "1",
    UserName: $("UserName").value,
    strPassword: remembered ? "" : $("strPassword").value,
    remembered: remembered ? "1" : "0",
    bRemPassword: $("bRemPassword").checked ? "1" : "0",
    bAutoLogin: $("bAutoLogin").checked ? "1" : "0",
    OldUser: $("OldUser").checked ? "1" : "0",
    NewUser: $("NewUser").checked ? "1" : "0",
  };
}

function send(element, event, value, withFields) {
  const body = { do: "signinEvent", element, event, value: value || "" };
  if (withFields) Object.assign(body, fields());
  return post(body).catch(() => {});
}

// An application window takes the size of the panel it shows; a browser tab
// ignores this.
function resize(width, height) {
  try {
    window.resizeTo(Math.min(screen.width, width), Math.min(screen.height, height));
  } catch (e) {}
}

function showOnly(id) {
  for (const panel of ["Form", "Other", "Ended"]) $(panel).hidden = panel !== id;
}

function setBusy(busy) {
  $("Busy").hidden = !busy;
  for (const id of ["SignIn", "ButtonOK"]) $(id).disabled = busy;
}

const calls = {
  layout(c) {
    if (c.lang && SIGNIN_STRINGS[c.lang]) lang = c.lang;
    applyLabels();
    if (c.title) document.title = c.title;
    if (c.login) {
      $("Register").href = c.login + "/register.aspx";
      $("FindPassword").href = c.login + "/FindPassword.aspx";
    }
    if (c.mode === "other") {
      storeOrigin = new URL(c.store).origin;
      showOnly("Other");
      $("Waiting").hidden = false;
      $("OtherFrame").src = c.store + "/OrtherLogin.aspx?do=logout";
      resize(757, 483);
    } else {
      showOnly("Form");
      $("OtherFrame").removeAttribute("src");
      resize(302, 336);
    }
  },
  fields(c) {
    $("UserName").value = c.UserName;
    remembered = c.remembered;
    $("strPassword").value = remembered ? STAND_IN : c.strPassword;
    $("bRemPassword").checked = c.bRemPassword;
    $("bAutoLogin").checked = c.bAutoLogin;
    $("OldUser").checked = c.OldUser;
    $("NewUser").checked = c.NewUser;
    document.body.dataset.ready = "1";
  },
  busy(c) { setBusy(c.value); },
  message(c) {
    $("MessageText").textContent = c.text;
    const yesNo = c.buttons === "yesno";
    $("MsgOK").hidden = yesNo;
    $("MsgYes").hidden = !yesNo;
    $("MsgNo").hidden = !yesNo;
    pendingAnswer = yesNo;
    $("Message").hidden = false;
  },
  end(c) {
    ended = true;
    $("Message").hidden = true;
    $("EndedText").textContent = text(c.result > 0 ? "signedIn" : "closed");
    $("EndedText").dataset.result = String(c.result);
    showOnly("Ended");
    $("OtherFrame").removeAttribute("src");
    resize(302, 336);
    window.close();
  },
};

async function poll() {
  while (!ended) {
    try {
      const reply = await (await post({ do: "signinPoll" })).json();
      if (reply.stale) {
        ended = true;
        $("EndedText").textContent = text("stale");
        showOnly("Ended");
        resize(302, 336);
        return;
      }
      for (const call of reply.calls) if (calls[call.call]) calls[call.call](call);
    } catch (e) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}

function answer(value) {
  $("Message").hidden = true;
  if (pendingAnswer) {
    pendingAnswer = false;
    send("Message", "answer", value);
  }
}

function wire() {
  for (const id of ["ButtonOK", "SignIn"]) {
    $(id).addEventListener("click", (e) => { e.preventDefault(); send(id, "click", "", true); });
  }
  for (const id of ["ButtonCancel", "Close", "others"]) {
    $(id).addEventListener("click", (e) => { e.preventDefault(); send(id, "click"); });
  }
  $("NewUser").addEventListener("click", () => send("NewUser", "click", "", true));
  $("UserName").addEventListener("change", () => {
    remembered = false;
    $("strPassword").value = "";
    send("UserName", "change", "", true);
  });
  $("strPassword").addEventListener("focus", () => { if (remembered) $("strPassword").select(); });
  $("strPassword").addEventListener("input", () => {
    if (!remembered) return;
    remembered = false;
    $("strPassword").value = $("strPassword").value.split(STAND_IN).join("");
  });
  $("Register").addEventListener("click", (e) => {
    e.preventDefault();
    send("NewUser", "click", "", true);
  });
  $("MsgOK").addEventListener("click", () => answer("ok"));
  $("MsgYes").addEventListener("click", () => answer("yes"));
  $("MsgNo").addEventListener("click", () => answer("no"));
  $("OtherFrame").addEventListener("load", () => { $("Waiting").hidden = true; });
  // The store's pages cannot be watched across origins, so they tell the
  // page where they go: {navigate: address} before leaving for an address
  // (and their own address when they load), {click: "OnReturn"} for the way
  // back to the form.
  window.addEventListener("message", (e) => {
    const frame = $("OtherFrame").contentWindow;
    if (!storeOrigin || e.origin !== storeOrigin || e.source !== frame) return;
    const data = e.data || {};
    if (typeof data.navigate === "string") send("page", "navigate", data.navigate);
    else if (data.click === "OnReturn") send("OnReturn", "click");
  });
  window.addEventListener("pagehide", () => {
    if (!ended) post({ do: "signinEvent", element: "page", event: "pagehide" }, true);
  });
}

applyLabels();
wire();
try {
  channel = await openChannel({ window: "signin", poll: false });
  send("page", "hello").then(poll);
} catch (e) {
  ended = true;
  $("EndedText").textContent = text("stale");
  showOnly("Ended");
}
