// SPDX-License-Identifier: MIT
// A demo book's reader movie (demo/builder/reader_movie.h) in Ruffle
// (headless Debian Chromium driven by Playwright; the test's own browser runs
// without its sandbox), as the build made it for "The Moon Garden": it asks
// for the book's information and its bookmark, shows the title page and
// then facing pages, turns by keys, the wheel, clicks on the pages and the
// toolbar, goes to a typed page, reports each new place with
// "changBookMark", opens at a bookmark handed back through "SendBookMark",
// sends its window commands from the toolbar, lays itself out again when
// the stage changes, and reads the reader's language. What is shown is
// checked on the screenshot's pixels; the screenshots (both languages) land
// in build/screenshots.
//
// Run by ctest with VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR set; needs
// `npm ci` (scripts/setup) and the built demo books.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { decodePng, near } from "./png_pixels.mjs";
import { startMovieServer, waitForEvent } from "./ruffle_host.mjs";

const build = process.env.VELLUM_BUILD_DIR;
const source = process.env.VELLUM_SOURCE_DIR;
assert.ok(build && source, "VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR must be set");
const require = createRequire(join(source, "package.json"));
const { chromium } = require("playwright-core");
const shots = join(build, "screenshots");

const PAPER = 0xfbf8f1, BACKDROP = 0xe8e3d9;
const BAR = 40;

async function shot(page, name) {
  return decodePng(await page.locator("#player").screenshot({ path: join(shots, name) }));
}

// How many of a grid of sample points differ between two screenshots.
function changed(a, b) {
  let count = 0;
  for (let y = BAR + 5; y < Math.min(a.height, b.height); y += 7) {
    for (let x = 0; x < Math.min(a.width, b.width); x += 7) {
      if (!near(a.pixel(x, y), (b.pixel(x, y)[0] << 16) | (b.pixel(x, y)[1] << 8) | b.pixel(x, y)[2], 8)) count++;
    }
  }
  return count;
}

// Waits until `test` holds for a screenshot.
async function until(page, name, test, what) {
  const start = Date.now();
  for (;;) {
    const image = await shot(page, name);
    if (test(image)) return image;
    if (Date.now() - start > 30000) throw new Error(`${name}: never ${what}`);
    await page.waitForTimeout(150);
  }
}

function bookmarks(events) {
  return events.filter((e) => e[0] === "call" && e[1] === "changBookMark").map((e) => e[2]);
}

// Starts the reader movie in a player of width × height for `language`;
// the page answers GetBookMark by calling SendBookMark with `mark`.
async function open(browser, origin, language, width, height, mark) {
  const page = await browser.newPage({ viewport: { width: width + 20, height: height + 20 } });
  await page.goto(origin + "/");
  await page.evaluate(() => {
    window.GetBookMark = window.host("GetBookMark");
    window.changBookMark = window.host("changBookMark");
  });
  await page.evaluate(([w, h, lang]) => window.play("/movies/Reader.swf", w, h,
    { language: lang, BookInfo: "<bookinfo><title>The Moon Garden</title></bookinfo>" }),
    [width, height, language]);
  await waitForEvent(page, (e) => e[0] === "getInfo", "getInfo");
  await waitForEvent(page, (e) => e[0] === "call" && e[1] === "GetBookMark", "GetBookMark");
  await page.evaluate((m) => window.callMovie("SendBookMark", m), mark);
  return page;
}

async function readInEnglish(browser, server) {
  const page = await open(browser, server.origin, "en", 1024, 768, "nofile");
  const events = () => page.evaluate(() => window.events);
  const marked = async (mark) => waitForEvent(page,
    (e) => e[0] === "call" && e[1] === "changBookMark" && e[2] === mark, `changBookMark ${mark}`);
  try {
    // The title page alone on the right of the spread, the backdrop left.
    const title = await until(page, "demo-reader-title-en.png",
      (i) => near(i.pixel(760, 400), PAPER, 6), "showed the title page");
    assert.ok(near(title.pixel(250, 400), BACKDROP, 6), `left of the title page: ${title.pixel(250, 400)}`);
    assert.ok(near(title.pixel(512, 10), 0xf6f3ed, 6), "the toolbar");
    assert.deepEqual(bookmarks(await events()), [], "no bookmark before a turn");

    // Keys: the toolbar's empty part takes the focus without a command.
    await page.mouse.click(250, 20);
    await page.keyboard.press("ArrowRight");
    await marked("page=2");
    const spread = await until(page, "demo-reader-en.png",
      (i) => near(i.pixel(250, 400), PAPER, 6) && near(i.pixel(760, 400), PAPER, 6), "showed pages 2 and 3");
    assert.ok(changed(title, spread) > 200, "the pages changed");
    await page.keyboard.press("PageDown");
    await marked("page=4");
    await page.keyboard.press("ArrowLeft");
    await marked("page=3");
    await page.keyboard.press("End");
    await marked("page=10");
    await page.keyboard.press("Home");
    await marked("page=1");

    // The wheel turns (one page a notch, not a flood) and clicks on the
    // pages' right and left halves.
    await page.mouse.move(700, 400);
    await page.mouse.wheel(0, 120);
    await marked("page=2");
    await page.mouse.click(800, 400);
    await marked("page=4");
    await page.mouse.click(300, 400);
    await marked("page=3");

    // The page field: type a number, Enter.
    await page.mouse.click(512 - 34, 20);
    await page.keyboard.press("Control+A");
    await page.keyboard.type("7");
    await page.keyboard.press("Enter");
    await marked("page=7");
    const seven = await until(page, "demo-reader-page7-en.png", (i) => changed(spread, i) > 200, "showed page 7");
    assert.ok(near(seven.pixel(250, 400), PAPER, 6));

    // The toolbar's buttons: previous and next, full screen (toggling),
    // help, back to the shelf, close.
    await page.mouse.click(512 + 74, 20);
    await marked("page=8");
    await page.mouse.click(512 - 78, 20);
    await marked("page=7");
    const w = 1024;
    await page.mouse.click(w - 62, 20);
    await waitForEvent(page, (e) => e[0] === "fullscreen" && e[1] === "true", "fullscreen true");
    await page.mouse.click(w - 62, 20);
    await waitForEvent(page, (e) => e[0] === "fullscreen" && e[1] === "false", "fullscreen false");
    await page.mouse.click(w - 98, 20);
    await waitForEvent(page, (e) => e[0] === "velhelp", "velhelp");
    await page.mouse.click(26, 20);
    await waitForEvent(page, (e) => e[0] === "back2shelf", "back2shelf");
    await page.mouse.click(w - 26, 20);
    await waitForEvent(page, (e) => e[0] === "velclose", "velclose");

    // A narrow stage shows one page, filling the height.
    await page.evaluate(() => { window.player.style.width = "640px"; });
    const single = await until(page, "demo-reader-single-en.png",
      (i) => near(i.pixel(20, 400), BACKDROP, 6) && near(i.pixel(320, 400), PAPER, 6) &&
             near(i.pixel(620, 400), BACKDROP, 6), "showed a single page");
    assert.ok(single.width <= 640);

    // Pages came from the English folder, beside the movie.
    assert.ok(server.requests.includes("/movies/Pages/en/007.swf"));
    assert.ok(!server.requests.some((p) => p.includes("/zh-CN/")));
  } finally {
    await page.close();
  }
}

async function reopenAtBookmark(browser, server) {
  // One page at a time (a tall stage): the movie opens at page 3 and the
  // next turn goes to 4.
  const page = await open(browser, server.origin, "en", 600, 900, "page=3");
  try {
    await until(page, "demo-reader-bookmark-en.png", (i) => near(i.pixel(300, 450), PAPER, 6), "showed a page");
    await page.mouse.click(300, 20);
    await page.keyboard.press("ArrowRight");
    await waitForEvent(page, (e) => e[0] === "call" && e[1] === "changBookMark" && e[2] === "page=4", "page=4");
  } finally {
    await page.close();
  }
}

async function readInChinese(browser, server) {
  const before = server.requests.length;
  const page = await open(browser, server.origin, "zh-CN", 1024, 768, "page=2");
  try {
    await until(page, "demo-reader-zh-CN.png",
      (i) => near(i.pixel(250, 400), PAPER, 6) && near(i.pixel(760, 400), PAPER, 6), "showed pages 2 and 3");
    const asked = server.requests.slice(before);
    assert.ok(asked.includes("/movies/Pages/zh-CN/002.swf"), asked.join(" "));
    assert.ok(!asked.some((p) => p.includes("/Pages/en/")));
  } finally {
    await page.close();
  }
}

async function main() {
  const browserData = mkdtempSync(join(tmpdir(), "vellum-chromium-"));
  mkdirSync(shots, { recursive: true });
  let browser, server;
  try {
    server = await startMovieServer(join(build, "demo", "files", "vel-moon-garden"),
      join(source, "node_modules", "@ruffle-rs", "ruffle"));
    browser = await chromium.launchPersistentContext(browserData, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    await readInEnglish(browser, server);
    await reopenAtBookmark(browser, server);
    await readInChinese(browser, server);
    console.log("demo reader: ok");
  } finally {
    if (browser) await browser.close();
    if (server) await server.close();
    rmSync(browserData, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
