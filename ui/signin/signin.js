// SPDX-License-Identifier: MIT
// The sign-in page: sends its element events to the program over the page
// channel and carries out the calls the program answers with (the sign-in
// window of /0/ui/channel/PROTOCOL.md).
import { openChannel } from "/0/ui/channel/channel.js";

// Any further parameters of the page's address go with every event; the
// launch code is the channel's.
const extra = {};
for (const [name, value] of new URLSearchParams(location.search)) {
  if (name !== "launch") extra[name] = value;
}
let channel = null;

const $ = (id) => document.getElementById(id);
const STAND_IN = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
let lang = (navigator.language || "").startsWith("zh") ? "zh-CN" : "en";
let remembered = false;
let ended = false;
let storeOrigin = "";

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
  const body = Object.assign({}, extra, { element, value: value || "" });
  if (withFields) Object.assign(body, fields());
  return channel.event(event, body).catch(() => {});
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

function showStale() {
  ended = true;
  $("Message").hidden = true;
  $("EndedText").textContent = text("stale");
  showOnly("Ended");
  resize(302, 336);
}

let answerBox = null;  // resolves the open message box with its button

function closeBox(value) {
  $("Message").hidden = true;
  if (answerBox) answerBox(value);
  answerBox = null;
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
  // The button pressed goes back as the box's answer (channel.js sends it).
  messageBox(c) {
    closeBox(c.buttons === "yesno" ? "no" : "ok");
    $("MessageText").textContent = c.text;
    const yesNo = c.buttons === "yesno";
    $("MsgOK").hidden = yesNo;
    $("MsgYes").hidden = !yesNo;
    $("MsgNo").hidden = !yesNo;
    $("Message").hidden = false;
    return new Promise((resolve) => { answerBox = resolve; });
  },
  end(c) {
    ended = true;
    channel.close();
    answerBox = null;
    $("Message").hidden = true;
    $("EndedText").textContent = text(c.result > 0 ? "signedIn" : "closed");
    $("EndedText").dataset.result = String(c.result);
    showOnly("Ended");
    $("OtherFrame").removeAttribute("src");
    resize(302, 336);
    window.close();
  },
  // The dialog ended while this page was away.
  closed() { if (!ended) showStale(); },
};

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
  $("MsgOK").addEventListener("click", () => closeBox("ok"));
  $("MsgYes").addEventListener("click", () => closeBox("yes"));
  $("MsgNo").addEventListener("click", () => closeBox("no"));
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
    // A beacon carries no header of ours: the key goes in its body.
    if (!ended && channel) {
      navigator.sendBeacon("/", new URLSearchParams({ ...extra, do: "channelEvent",
        channel: channel.id, event: "pagehide", element: "page", vkey: channel.key }));
    }
  });
}

applyLabels();
wire();
try {
  channel = await openChannel({ window: "signin" });
  for (const [name, handler] of Object.entries(calls)) channel.on(name, handler);
} catch (e) {
  showStale();
}
