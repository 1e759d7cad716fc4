// SPDX-License-Identifier: MIT
// The shelf window end to end: VelShelf itself, the test store with the demo
// books, and Debian's Chromium driven by Playwright (headless, so the test's
// own browser runs without its sandbox; the program never does that). The
// window's page is the channel driver of ui/tests/pages, standing in for the
// shelf page: the test checks what the program does through the channel.
//
// Run by ctest with VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR set; needs
// `npm ci` (scripts/setup). Screenshots land in the build folder.
import { cpSync, mkdtempSync, rmSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { prepareHome, start, startStore, stopChildren } from "./harness.mjs";

const build = process.env.VELLUM_BUILD_DIR;
const source = process.env.VELLUM_SOURCE_DIR;
assert.ok(build && source, "VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR must be set");
const require = createRequire(join(source, "package.json"));
const { chromium } = require("playwright-core");
const shots = join(build, "screenshots");

async function main() {
  const home = mkdtempSync(join(tmpdir(), "vellum-window-test-"));
  const browserData = mkdtempSync(join(tmpdir(), "vellum-chromium-"));
  mkdirSync(shots, { recursive: true });
  let browser;
  try {
    // The installation: the pages, with the driver as the shelf page.
    // The store sells the demo store's books.
    cpSync(join(build, "demo-store"), join(home, "store"), { recursive: true });
    const store = await startStore(join(build, "bin"), join(home, "store"));
    prepareHome(join(build, "bin"), home, store);
    cpSync(join(source, "ui", "tests", "pages", "channel_driver.html"),
      join(home, "ui", "shelf", "shelf.html"));

    browser = await chromium.launchPersistentContext(browserData, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      viewport: { width: 985, height: 530 },
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });

    // VelShelf signs in through its page, then opens the shelf window.
    const { child: shelf, line } = await start(join(build, "bin", "VelShelf"), [],
      { VELLUM_HOME: home, LANG: "en_US.UTF-8", LC_ALL: "", DISPLAY: "", WAYLAND_DISPLAY: "",
        VELLUM_FIRST_PORT: String(31000 + (process.pid % 2000) * 10) },
      /^Sign in at /);
    const signIn = await browser.newPage();
    signIn.setDefaultTimeout(120000);
    await signIn.goto(line.slice("Sign in at ".length));
    await signIn.waitForSelector("body[data-ready]");
    await signIn.fill("#UserName", "reader");
    await signIn.fill("#strPassword", "vellum");
    await signIn.click("#SignIn");
    await signIn.waitForSelector("#EndedText[data-result='1']");
    await signIn.close();

    const shelfLine = await shelf.next(/^Shelf at /, 120000);
    const address = shelfLine.slice("Shelf at ".length);
    assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/0\/ui\/shelf\/shelf\.html\?launch=[0-9a-f]+$/);
    const origin = new URL(address).origin;

    // Without the secret another local client gets nothing.
    const refused = await fetch(`${origin}/?do=spine&uid=reader&cata=velRecent`);
    assert.equal(refused.status, 403);

    const page = await browser.newPage();
    page.setDefaultTimeout(120000);
    await page.goto(address);
    await page.waitForFunction(() => window.driver !== undefined);
    // The launch code is spent and gone from the address bar.
    assert.equal(new URL(page.url()).search, "");
    const again = await (await fetch(address.replace("/0/ui/shelf/shelf.html?", "/?do=channelOpen&"),
      { method: "POST" })).json();
    assert.equal(again.refused, true);

    // The information document of the signed-in user arrives.
    await page.waitForFunction(() => document.getElementById("user").textContent === "reader")
      .catch(async (e) => {
        console.error(await page.evaluate(() => JSON.stringify(window.driver.log)));
        throw e;
      });
    assert.equal(await page.isVisible("#user"), true);
    await page.screenshot({ path: join(shots, "shelf_window_signed_in.png") });

    // The first run shows the tour; files dropped meanwhile are not imported.
    await page.waitForFunction(() => document.getElementById("tour").textContent === "showing");
    await page.evaluate(() => window.driver.ch.flash("velReturn"));
    await page.waitForFunction(() => document.getElementById("tour").textContent === "left");

    // A dropped file is uploaded and imported.
    const books = join(build, "demo", "books");
    const book = readdirSync(books).find((n) => n.endsWith(".vellum"));
    const bytes = readFileSync(join(books, book)).toString("base64");
    const drop = await page.evaluateHandle(({ name, bytes }) => {
      const data = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], name));
      return transfer;
    }, { name: book, bytes });
    await page.dispatchEvent("#drop", "drop", { dataTransfer: drop });
    await page.waitForFunction(() =>
      document.getElementById("import").textContent.startsWith("ok: 1 imported"))
      .catch(async (e) => {
        console.error(await page.textContent("#import"),
          await page.evaluate(() => JSON.stringify(window.driver.log.slice(-8))));
        throw e;
      });
    await page.waitForFunction(() => document.getElementById("frame").textContent === "OutCTRL 3");
    await page.screenshot({ path: join(shots, "shelf_window_imported.png") });

    // A download asked from the store shows its notice and lands on the shelf.
    await page.evaluate((url) => window.driver.ch.flash("bagDownload", url),
      `${store}/download?books=vel-tea-road&uid=reader`);
    await page.waitForSelector("#notice:not([hidden])");
    assert.match(await page.textContent("#notice"), /1 book\(s\), including .+, begin to downoad/);
    await page.screenshot({ path: join(shots, "shelf_window_download_notice.png") });
    await page.click("#notice");
    await page.waitForFunction(() => document.getElementById("frame").textContent === "OutCTRL 5");
    // The movie asks for the finished downloads once the list says so.
    await page.waitForFunction(() => window.driver.log.some((c) => c.call === "SetVariable" &&
      c.name === "sXmlDownloadInfo" && c.value.includes('downloads="True"')), null,
      { timeout: 120000 });
    await page.evaluate(() => window.driver.ch.flash("BokDownOk"));
    await page.waitForFunction(() => /finished downloading/.test(
      document.getElementById("notice").textContent));
    const found = await page.evaluate(async () => (await (await window.driver.ch.request(
      { do: "spineFind", uid: "reader", bookid: "vel-tea-road" })).text()));
    assert.equal(found, "True");
    await page.screenshot({ path: join(shots, "shelf_window_downloaded.png") });

    // The window's close: the shelf hides (hide on close is the default).
    await page.evaluate(() => window.driver.ch.flash("velClose"));
    await page.waitForFunction(() => window.driver.log.some((c) => c.call === "window" &&
      c.state === "hidden"));
    shelf.kill("SIGTERM");
    const code = await new Promise((resolve) => shelf.on("exit", (c) => resolve(c)));
    assert.equal(code, 0);
    console.log("shelf window: all cases passed");
  } finally {
    if (browser) await browser.close().catch(() => {});
    stopChildren();
    rmSync(home, { recursive: true, force: true });
    rmSync(browserData, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
