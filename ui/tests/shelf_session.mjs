// SPDX-License-Identifier: MIT
// What the shelf page's browser test and its benchmark share: starting the
// programs, Debian's Chromium, and a VelShelf signed in through its sign-in
// page with the shelf page open.
import { join } from "node:path";
import { createRequire } from "node:module";
import { start } from "./harness.mjs";

export { prepareHome, startStore, stopChildren } from "./harness.mjs";

export async function launchChromium(source, dataFolder) {
  const require = createRequire(join(source, "package.json"));
  const { chromium } = require("playwright-core");
  return chromium.launchPersistentContext(dataFolder, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
}

// Starts VelShelf in `home` with `args`, signs "reader" in through the
// sign-in page and resolves with {shelf, address} of the shelf page.
export async function signedInShelf(browser, bin, home, { args = [], locale = "en_US.UTF-8", port }) {
  const { child: shelf, line } = await start(join(bin, "VelShelf"), args,
    { VELLUM_HOME: home, LANG: locale, LC_ALL: "", LC_MESSAGES: "", PATH: "/nonexistent",
      VELLUM_FIRST_PORT: String(port) },
    /^Sign in at /);
  const signIn = await browser.newPage();
  signIn.setDefaultTimeout(120000);
  await signIn.goto(line.slice("Sign in at ".length));
  await signIn.waitForSelector("body[data-ready]");
  await signIn.fill("#UserName", "reader");
  await signIn.fill("#strPassword", "vellum");
  await signIn.click("#SignIn");
  const shelfLine = await shelf.next(/\/0\/ui\/shelf\/shelf\.html\?launch=/);
  await signIn.close();
  const address = shelfLine.match(/https?:\/\/\S+\/0\/ui\/shelf\/shelf\.html\?launch=\S+/)[0];
  return { shelf, address };
}
