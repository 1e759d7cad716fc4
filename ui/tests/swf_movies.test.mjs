// SPDX-License-Identifier: MIT
// The SWF toolkit's movies in Ruffle (headless Debian Chromium, driven by
// Playwright; the test's own browser runs without its sandbox): the sample
// movies of tools/swf/testing/sample_movies.cc are drawn where they should be
// (read on the screenshot's pixels), in all three storage forms, and the
// script movie, served with the reader's bridge, talks to its page: Flash
// commands arrive, external-interface calls reach page functions and
// return, the page calls the movie's callbacks, the bridge's
// VellumSetVariable and VellumGotoFrame act as the Flash control's
// SetVariable and TGotoFrame, keys, the wheel, clicks and resizes reach the
// movie, and a movie loads another from beside itself.
//
// Run by ctest with VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR set; needs
// `npm ci` (scripts/setup). Screenshots land in build/screenshots.
import { execFileSync } from "node:child_process";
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

const BACKGROUND = 0xeeeeee, RED = 0xcc2222, GREEN = 0x22aa44, BLUE = 0x2244cc;

async function screenshot(page, name) {
  const png = await page.locator("#player").screenshot({ path: join(shots, name) });
  return decodePng(png);
}

// Waits until the player has drawn: the pixel at (x, y) is `rgb`.
async function drawn(page, name, x, y, rgb) {
  const start = Date.now();
  for (;;) {
    const image = await screenshot(page, name);
    if (near(image.pixel(x, y), rgb)) return image;
    if (Date.now() - start > 30000) {
      throw new Error(`${name}: (${x}, ${y}) is ${image.pixel(x, y)}, not ${rgb.toString(16)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// shapes.swf, in each form: the red rectangle, the green bitmap (opaque,
// then half transparent over the background), the striped bitmap at half
// size, and the background.
async function checkShapes(browser, origin, file) {
  const page = await browser.newPage();
  try {
    await page.goto(origin + "/");
    await page.evaluate((url) => window.play(url, 400, 300, {}), `/movies/${file}`);
    const image = await drawn(page, `swf-${file}.png`, 70, 50, RED);
    assert.ok(near(image.pixel(205, 40), GREEN), `${file}: green at (205, 40) is ${image.pixel(205, 40)}`);
    // Half transparent: neither the green nor the background. (The format
    // stores the colours multiplied by alpha; Ruffle's canvas renderer
    // blends them a little darker than straight alpha would.)
    const blended = image.pixel(235, 40);
    assert.ok(!near(blended, GREEN) && !near(blended, BACKGROUND) && blended[1] > blended[0],
      `${file}: half-transparent green is ${blended}`);
    assert.ok(near(image.pixel(30, 151), 0xffffff, 40), `${file}: white stripe ${image.pixel(30, 151)}`);
    assert.ok(near(image.pixel(30, 153), BLUE, 60), `${file}: blue stripe ${image.pixel(30, 153)}`);
    assert.ok(near(image.pixel(150, 250), BACKGROUND), `${file}: background ${image.pixel(150, 250)}`);
  } finally {
    await page.close();
  }
}

async function checkScript(browser, origin) {
  const page = await browser.newPage();
  const is = (command, argument) => (e) => e[0] === command && (argument === undefined || e[1] === argument);
  try {
    await page.goto(origin + "/");
    await page.evaluate(() => window.play("/movies/script-bridged.swf", 400, 300, { language: "en" }));

    // Commands at start; the page function's answer came back into the movie.
    await waitForEvent(page, is("hello", "world"), "hello command");
    await waitForEvent(page, (e) => e[0] === "call" && e[1] === "pageAdd" && e[2] === 2 && e[3] === 3,
      "pageAdd call");
    await waitForEvent(page, is("sum", "5"), "the sum sent back");
    await waitForEvent(page, is("frame", "1"), "PageCtrl's first frame");
    // shapes.swf loaded from beside the movie into the holder clip.
    const loaded = await waitForEvent(page, is("loaded"), "the loaded movie");
    assert.ok(Number(loaded[1]) > 300, `the loaded movie is ${loaded[1]} pixels wide`);

    // The movie's callbacks.
    const call = (name, ...args) => page.evaluate(([n, a]) => window.callMovie(n, ...a), [name, args]);
    assert.equal(await call("echo", "hi"), "echo:hi");

    // VellumSetVariable: _root's variable, and other clips' by path.
    await call("VellumSetVariable", "BookInfo", "<bookinfo><title>T</title></bookinfo>");
    assert.equal(await call("get", "BookInfo"), "<bookinfo><title>T</title></bookinfo>");
    await call("VellumSetVariable", "PageCtrl:note", "x");
    assert.equal(await call("get", "PageCtrl.note"), "x");
    await call("VellumSetVariable", "/PageCtrl:other", 12);
    assert.equal(await call("get", "_root.PageCtrl.other"), "12", "values arrive as text");

    // VellumGotoFrame: frames count from 0; the clip stops there.
    const frameOf = () => call("get", "PageCtrl._currentframe");
    await call("VellumGotoFrame", "PageCtrl", 3);
    await waitForEvent(page, is("frame", "4"), "frame 4");
    assert.equal(await frameOf(), 4);
    await call("VellumGotoFrame", "/PageCtrl", 0);
    assert.equal(await frameOf(), 1);
    await call("VellumGotoFrame", "_level0.PageCtrl", 2);
    assert.equal(await frameOf(), 3);
    await page.waitForTimeout(300);
    assert.equal(await frameOf(), 3, "the clip stays on its frame");
    // A target that is no clip moves nothing: _root stays on its first frame.
    await call("VellumGotoFrame", "Missing", 1);
    await call("VellumGotoFrame", "BookInfo", 1);
    assert.equal(await call("get", "_currentframe"), 1);
    assert.equal(await frameOf(), 3);

    // The drawn button, keys (once the player has the focus) and the wheel.
    await page.mouse.click(80, 40);
    await waitForEvent(page, is("press", "button"), "the button's press");
    await page.keyboard.press("ArrowRight");
    await waitForEvent(page, is("key", "39"), "the Right key");
    await page.keyboard.press("PageDown");
    await waitForEvent(page, is("key", "34"), "the Page Down key");
    await page.mouse.move(200, 200);
    await page.mouse.wheel(0, 120);
    await waitForEvent(page, (e) => e[0] === "wheel" && Number(e[1]) < 0, "the wheel turned down");

    // The stage does not scale: a larger player tells the movie its size.
    await page.evaluate(() => { window.player.style.width = "500px"; });
    await waitForEvent(page, is("resize", "500x300"), "the resize");

    // What is drawn: the button (drawing methods) and the loaded movie's
    // green bitmap 100 pixels lower.
    const image = await drawn(page, "swf-script.png", 30, 30, RED);
    assert.ok(near(image.pixel(205, 140), GREEN), `loaded green is ${image.pixel(205, 140)}`);
  } finally {
    await page.close();
  }
}

async function main() {
  const movies = mkdtempSync(join(tmpdir(), "vellum-swf-movies-"));
  const browserData = mkdtempSync(join(tmpdir(), "vellum-chromium-"));
  mkdirSync(shots, { recursive: true });
  let browser, server;
  try {
    execFileSync(join(build, "tests", "swf-sample-movies"), [movies]);
    server = await startMovieServer(movies, join(source, "node_modules", "@ruffle-rs", "ruffle"));
    browser = await chromium.launchPersistentContext(browserData, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      viewport: { width: 600, height: 400 },
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    for (const file of ["shapes.swf", "shapes-cws.swf", "shapes-zws.swf"]) {
      await checkShapes(browser, server.origin, file);
    }
    await checkScript(browser, server.origin);
    console.log("swf movies: ok");
  } finally {
    if (browser) await browser.close();
    if (server) await server.close();
    rmSync(movies, { recursive: true, force: true });
    rmSync(browserData, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
