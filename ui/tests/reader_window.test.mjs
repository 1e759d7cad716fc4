// SPDX-License-Identifier: MIT
// The reader's window end to end: VelReader opens a demo book as the shelf
// starts it ("uid*path"), and Debian's Chromium, driven by Playwright
// (headless, so the test's own browser runs without its sandbox; the program
// never does that), shows its pages: the waiting page connects over the page
// channel, is sent on to the book's page, which connects in turn, gets the
// book's information and shows the book's first page; its close button ends
// the reader. Once in English and once in Simplified Chinese.
//
// Run by ctest with VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR set; needs
// `npm ci` (scripts/setup). Screenshots land in build/screenshots.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { prepareHome, start, stopChildren } from "./harness.mjs";

const build = process.env.VELLUM_BUILD_DIR;
const source = process.env.VELLUM_SOURCE_DIR;
assert.ok(build && source, "VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR must be set");
const require = createRequire(join(source, "package.json"));
const { chromium } = require("playwright-core");
const shots = join(build, "screenshots");

const LANGUAGES = [
  { lang: "en", locale: "en_US.UTF-8", title: "The Moon Garden", author: "by Ada Lin",
    close: "Close", opening: "Opening the book…" },
  { lang: "zh-CN", locale: "zh_CN.UTF-8", title: "月亮花园", author: "林雅 著",
    close: "关闭", opening: "正在打开图书…" },
];

function exited(child) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((resolve) => child.once("exit", (code) => resolve(code)));
}

async function readBook(browser, home, book, { lang, locale, title, author, close, opening }, index) {
  const { child: reader, line } = await start(join(build, "bin", "VelReader"), [`READER*${book}`],
    { VELLUM_HOME: home, LANG: locale, LANGUAGE: "", LC_ALL: "", DISPLAY: "", WAYLAND_DISPLAY: "",
      VELLUM_READER_FIRST_PORT: String(32000 + (process.pid % 1000) * 8 + index * 2) },
    /^Waiting at /);
  const waitingAddress = line.slice("Waiting at ".length);
  assert.match(waitingAddress,
    /^http:\/\/127\.0\.0\.1:\d+\/0\/ui\/reader\/waiting\.html\?launch=[0-9a-f]+$/);
  const origin = new URL(waitingAddress).origin;
  const readerAddress = new URL((await reader.next(/^Reader at /)).slice("Reader at ".length));
  assert.equal(readerAddress.origin + readerAddress.pathname, `${origin}/0/ui/reader/reader.html`);
  assert.equal(readerAddress.searchParams.get("book"), "vel-moon-garden");
  assert.equal(readerAddress.searchParams.get("content"), "Pages/001.txt");
  assert.match(readerAddress.searchParams.get("launch"), /^[0-9a-f]+$/);
  const bookLine = await reader.next(/^Book at /);
  assert.equal(bookLine, `Book at ${origin}/1/vel-moon-garden/Pages/001.txt`);

  // Without the secret another local client gets nothing but the pages.
  for (const path of ["/?do=onGetProgress&bookid=vel-moon-garden", "/1/vel-moon-garden/Pages/001.txt",
                      "/?do=onOpenVellum&noEncode=1&path=" + encodeURIComponent(book)]) {
    assert.equal((await fetch(origin + path)).status, 403, path);
  }
  assert.equal((await fetch(`${origin}/0/ui/reader/reader.js`)).status, 200);

  // The waiting page connects (its polls are held back meanwhile, so that
  // it stays to be looked at) and is then sent on to the book's page, which
  // connects with a launch code of its own.
  const page = await browser.newPage();
  page.setDefaultTimeout(60000);
  await page.setViewportSize({ width: 210, height: 211 });
  await page.emulateMedia({ reducedMotion: "reduce" });
  const held = [];
  let holding = true;
  await page.route(`${origin}/`, (route) => {
    if (holding && (route.request().postData() || "").includes("do=channelPoll")) held.push(route);
    else route.continue();
  });
  await page.goto(waitingAddress);
  await page.waitForSelector("body[data-ready]");
  assert.equal(await page.textContent("#Opening"), opening);
  assert.ok(await page.isVisible(".turning"));
  await page.screenshot({ path: join(shots, `reader-waiting-${lang}.png`) });
  holding = false;
  for (const route of held.splice(0)) await route.continue();
  await page.waitForURL(/\/0\/ui\/reader\/reader\.html\?book=/);
  await page.setViewportSize({ width: 900, height: 700 });
  await page.waitForSelector("body[data-ready]");
  assert.doesNotMatch(page.url(), /launch=/);
  // The title came through the channel (getInfo answered by SetVariable).
  await page.waitForFunction((t) => document.getElementById("BookTitle").textContent === t, title);
  assert.equal(await page.title(), title);
  assert.equal(await page.textContent("#BookAuthor"), author);
  // The book's first page, its Chinese title read as UTF-8.
  assert.ok(await page.isVisible("#Text"));
  assert.ok(!(await page.isVisible("#Status")));
  const first = await page.innerText("#Text");
  assert.match(first, /^The Moon Garden \/ 月亮花园/);
  assert.match(first, /The gate of the garden opened/);
  assert.equal(await page.getAttribute("#CloseButton", "aria-label"), close);
  await page.screenshot({ path: join(shots, `reader-book-${lang}.png`) });

  // The close button ends the reader.
  await page.click("#CloseButton");
  assert.equal(await exited(reader), 0);
  await page.close();
}

async function main() {
  const home = mkdtempSync(join(tmpdir(), "vellum-reader-window-test-"));
  const browserData = mkdtempSync(join(tmpdir(), "vellum-chromium-"));
  mkdirSync(shots, { recursive: true });
  let browser;
  try {
    // No store: opening a local book needs none.
    prepareHome(join(build, "bin"), home, "http://127.0.0.1:9");
    mkdirSync(join(home, "books"));
    const book = join(home, "books", "vel-moon-garden.vellum");
    const demo = join(source, "demo", "books", "vel-moon-garden");
    // The demo book's description with a first content of text, which this
    // page shows as it is.
    const files = join(home, "book-files");
    mkdirSync(join(files, "Pages"), { recursive: true });
    writeFileSync(join(files, "Contents.xml"),
      '<?xml version="1.0" encoding="utf-8"?>\n<Contents><content name="Pages\\001.txt"/></Contents>\n');
    writeFileSync(join(files, "Pages", "001.txt"),
      "The Moon Garden / 月亮花园\n\nThe gate of the garden opened only when the moon was full.\n");
    execFileSync(join(build, "bin", "vellum-pack"), [join(demo, "book.xml"), files, book]);

    browser = await chromium.launchPersistentContext(browserData, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    for (const [index, language] of LANGUAGES.entries()) {
      await readBook(browser, home, book, language, index);
    }
    console.log("reader window: ok");
  } finally {
    stopChildren();
    if (browser) await browser.close();
    rmSync(home, { recursive: true, force: true });
    rmSync(browserData, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
