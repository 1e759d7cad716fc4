// SPDX-License-Identifier: MIT
// The waiting window: shown while the reader opens the book; the program
// then sends it on to the book's page ("navigate").
import { openChannel } from "/0/ui/channel/channel.js";
import { browserLanguage, reportScreen, text } from "./strings.js";

function show(language) {
  document.documentElement.lang = language;
  document.title = text(language, "waitingTitle");
  document.getElementById("Opening").textContent = text(language, "opening");
}

show(browserLanguage());
const channel = await openChannel({ window: "waiting" });
show(channel.language);
channel.on("navigate", ({ address }) => {
  // Only an address of this server: the program gives a path.
  if (typeof address === "string" && address.startsWith("/")) location.replace(address);
});
reportScreen(channel);
document.body.dataset.ready = "";
