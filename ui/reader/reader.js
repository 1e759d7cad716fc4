// SPDX-License-Identifier: MIT
// The book's window: our title bar over the book's first content, which the
// reader's server serves from inside the book ("/1/<book id>/<name>").
import { openChannel } from "/0/ui/channel/channel.js";
import { browserLanguage, reportScreen, text } from "./strings.js";

const $ = (id) => document.getElementById(id);
const query = new URLSearchParams(location.search);
const bookId = query.get("book") || "";
const content = query.get("content") || "";
let language = browserLanguage();

function labels() {
  document.documentElement.lang = language;
  for (const button of document.querySelectorAll("[data-label]")) {
    const label = text(language, button.dataset.label);
    button.setAttribute("aria-label", label);
    button.title = label;
  }
}

// The book information document's fields (BookInfo).
function showInfo(xml) {
  const doc = new DOMParser().parseFromString(xml, "text/xml");
  const field = (name) => doc.querySelector(name)?.textContent?.trim() || "";
  const title = field("BookTitle") || text(language, "readerTitle");
  const author = field("Author");
  $("BookTitle").textContent = title;
  $("BookAuthor").textContent = author && author !== "---" ? text(language, "by", { author }) : "";
  document.title = title;
}

labels();
$("Status").textContent = text(language, "loading");
let channel;
try {
  channel = await openChannel({ window: "reader" });
} catch (e) {
  $("Status").textContent = text(language, "refused");
  throw e;
}
language = channel.language;
labels();
$("Status").textContent = text(language, "loading");
channel.on("SetVariable", ({ name, value }) => {
  if (name === "BookInfo") showInfo(value);
});
channel.on("connection", ({ connected }) => {
  $("Status").textContent = connected ? "" : text(language, "lost");
  $("Status").hidden = connected && document.body.dataset.ready !== undefined;
});
$("MinimizeButton").addEventListener("click", () => channel.flash("Minimize"));
$("CloseButton").addEventListener("click", () => channel.flash("velclose"));

// A text page is shown as the book's own text (UTF-8, whatever the server
// calls it); anything else in a frame of its own.
function shown(element) {
  $("Status").hidden = true;
  element.hidden = false;
  document.body.dataset.ready = "";
}
const path = `/1/${encodeURIComponent(bookId)}/${content.split("/").map(encodeURIComponent).join("/")}`;
if (/\.txt$/i.test(content)) {
  try {
    const response = await fetch(path, { headers: { "X-Vellum-Key": channel.key }, cache: "no-store" });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    $("Text").textContent = new TextDecoder("utf-8").decode(await response.arrayBuffer());
    shown($("Text"));
  } catch (e) {
    $("Status").textContent = text(language, "lost");
  }
} else {
  const page = $("Page");
  page.addEventListener("load", () => shown(page), { once: true });
  page.src = `${path}?${new URLSearchParams({ vkey: channel.key })}`;
}
reportScreen(channel);
channel.flash("getInfo");
