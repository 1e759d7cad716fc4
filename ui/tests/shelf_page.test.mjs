// SPDX-License-Identifier: MIT
// The shelf page in a real browser: Debian's Chromium, headless, driven by
// Playwright, against VelShelf itself (signed in through its sign-in page,
// the demo books imported) and the test store. One walk per language takes
// the paths a person takes: the shelf with its covers, details, search,
// catalogues, the recycle bin, a store download, an import by dropping files,
// the tour and help; then the window narrow and wide, and the program gone.
// Every view is saved as build/screenshots/shelf-<language>-<view>.png.
//
// Run by ctest with VELLUM_BUILD_DIR set; needs `npm ci` (scripts/setup).
import { cpSync, mkdtempSync, rmSync, mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { launchChromium, prepareHome, signedInShelf, startStore, stopChildren } from "./shelf_session.mjs";

const build = process.env.VELLUM_BUILD_DIR;
const source = process.env.VELLUM_SOURCE_DIR;
assert.ok(build && source, "VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR must be set");
const bin = join(build, "bin");
const shots = join(build, "screenshots");

// What each language shows of the demo books.
const LANGUAGES = {
  "en": { locale: "en_US.UTF-8", moon: "The Moon Garden", author: "Ada Lin", search: "moon",
    tea: "The Tea Road", boats: "Paper Boats", catalogue: "Favourites", allBooks: "All books",
    recycle: "Recycle bin", title: "Vellum Shelf" },
  "zh-CN": { locale: "zh_CN.UTF-8", moon: "月亮花园", author: "林雅", search: "月亮",
    tea: "茶马古道", boats: "纸船", catalogue: "收藏", allBooks: "全部图书",
    recycle: "回收站", title: "维伦书架" },
};

const bookCard = (page, title) => page.locator(".book", { has: page.locator(".title", { hasText: title }) });
const treeRow = (page, label) =>
  page.locator("[role=treeitem] > .tree-row", { has: page.locator(".tree-label", { hasText: label }) }).first();

// Every cover on the page has loaded an image (its own or the default spine).
async function coversLoaded(page) {
  await page.waitForFunction(() => [...document.querySelectorAll(".book img")]
    .every((img) => img.complete && img.naturalWidth > 0));
}

async function walk(browser, store, storeRoot, language) {
  const L = LANGUAGES[language];
  const home = mkdtempSync(join(tmpdir(), "vellum-shelf-page-"));
  const shot = (page, name) =>
    page.screenshot({ path: join(shots, `shelf-${language}-${name}.png`), animations: "disabled" });
  let shelf;
  try {
    prepareHome(bin, home, store);
    let address;
    ({ shelf, address } = await signedInShelf(browser, bin, home, { args: [join(build, "demo", "books")],
      locale: L.locale, port: 30000 + (process.pid % 1000) * 20 + (language === "en" ? 0 : 10) }));

    const page = await browser.newPage();
    await page.setViewportSize({ width: 985, height: 530 });
    page.setDefaultTimeout(120000);
    const pageErrors = [];
    page.on("pageerror", (e) => pageErrors.push(e.message));
    const coverRequests = [];
    page.on("request", (request) => {
      const command = /[?&]do=(spineImages?)(&|$)/.exec(request.url());
      if (command) coverRequests.push(command[1]);
    });

    // A slow first listing shows the loading state, then the shelf.
    await page.route(/[?&]do=spineSearch/, async (route) => {
      await new Promise((r) => setTimeout(r, 1500));
      await route.continue();
    }, { times: 1 });
    await page.goto(address);
    await page.waitForSelector("#Loading:not([hidden])");
    await shot(page, "loading");

    // 1. The first run opens with the tour; leaving it shows the shelf: the
    // demo books with their covers, in the user's language.
    await page.waitForSelector("body[data-ready='1']");
    await page.waitForSelector(".tour #TourNext");
    await page.click("#TourNext");
    await shot(page, "tour-first-run");
    await page.click("#TourSkip");
    await page.waitForSelector(".tour", { state: "detached" });
    assert.equal(await page.title(), L.title);
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 5);
    await coversLoaded(page);
    assert.ok(await bookCard(page, L.moon).isVisible());
    // A page's covers come in one request, each book with its own image.
    assert.ok(coverRequests.length > 0 && coverRequests.every((c) => c === "spineImages"), coverRequests);
    assert.ok(await page.evaluate(() => [...document.querySelectorAll(".book img")]
      .every((img) => img.src.startsWith("data:image/jpeg;base64,"))));
    assert.equal(await page.textContent("#ViewTitle"), L.allBooks);
    await shot(page, "full");

    // 2. Details of a book: its fields and its file.
    await bookCard(page, L.moon).click();
    await page.click("#ShowDetails");
    await page.waitForSelector("#Details:not([hidden])");
    assert.match(await page.textContent("#Details"), new RegExp(L.author));
    await page.waitForFunction(() => /\.vellum$/i.test(document.querySelector("#Details .file").textContent));
    await shot(page, "details");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#Details", { state: "hidden" });

    // 3. Search: "/" focuses the box; a word finds its book; nothing found
    // says so; the advanced search builds its condition from fields.
    await page.locator("#Books").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.id), "SearchBox");
    await page.keyboard.type(L.search);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 1);
    assert.ok(await bookCard(page, L.moon).isVisible());
    await coversLoaded(page);
    await shot(page, "search");
    await page.fill("#SearchBox", "no-such-book'\"%");
    await page.press("#SearchBox", "Enter");
    await page.waitForSelector("#StateBox[data-kind='empty']:not([hidden])");
    await shot(page, "search-empty");
    await page.click("#AdvancedButton");
    await page.waitForSelector(".dialog.advanced");
    await page.selectOption(".condition select >> nth=0", "author");
    await page.fill(".condition input", L.author);
    await shot(page, "advanced");
    await page.click("#AdvancedFind");
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 1);
    assert.ok(await bookCard(page, L.moon).isVisible());

    // 4. A catalogue of one's own; books dragged onto it, several at once.
    await page.click("#AddCatalogue");
    await page.fill(".dialog input", L.catalogue);
    await page.keyboard.press("Enter");
    await treeRow(page, L.catalogue).waitFor();
    await treeRow(page, L.allBooks).click();
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 5);
    await bookCard(page, L.moon).click();
    await bookCard(page, L.author === "Ada Lin" ? "Notes from the Mountains" : "山间小记")
      .click({ modifiers: ["Control"] });
    await page.waitForSelector("#SelectionBar:not([hidden])");
    assert.match(await page.textContent("#SelectionCount"), /2/);
    await shot(page, "multi-select");
    await bookCard(page, L.moon).dragTo(treeRow(page, L.catalogue));
    await treeRow(page, L.catalogue).click();
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 2);
    await shot(page, "catalogue");

    // 5. The recycle bin: Delete moves a book there; restore brings it back.
    await treeRow(page, L.allBooks).click();
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 5);
    await bookCard(page, L.moon).click();
    await page.keyboard.press("Delete");
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 4);
    await treeRow(page, L.recycle).click();
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 1);
    await coversLoaded(page);
    await shot(page, "recycle");
    await bookCard(page, L.moon).click();
    await page.click("#RestoreSelected");
    await page.waitForSelector("#StateBox[data-kind='empty']:not([hidden])");
    await shot(page, "recycle-empty");
    await treeRow(page, L.allBooks).click();
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 5);

    // 6. A store download: visible progress, then the book on the shelf
    // without a reload.
    await page.click("#DownloadsButton");
    await page.fill("#StoreLink", `${store}/download?books=vel-tea-road&uid=reader&`);
    await page.press("#StoreLink", "Enter");
    await page.waitForSelector(".download .download-name");
    await page.waitForFunction(() => {
      const bar = document.querySelector(".download [role=progressbar]");
      return bar && Number(bar.getAttribute("aria-valuenow")) > 0;
    });
    await shot(page, "downloading");
    await bookCard(page, L.tea).waitFor({ timeout: 120000 });
    await page.waitForSelector(".download", { state: "detached" });
    await page.click("#DrawerBar");

    // 7. Import by dropping files on the window: one book and one broken file.
    const container = readFileSync(join(storeRoot, "vel-paper-boats.vellum")).toString("base64");
    await page.evaluate(async ([bytes]) => {
      const data = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], "vel-paper-boats.vellum"));
      transfer.items.add(new File(["not a book"], "broken.vellum"));
      window.dispatchEvent(new DragEvent("dragenter", { dataTransfer: transfer, bubbles: true }));
      window.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [container]);
    await page.waitForSelector("#ImportOK");
    assert.match(await page.textContent(".import-failed"), /broken\.vellum/);
    await shot(page, "import");
    await page.click("#ImportOK");
    await bookCard(page, L.boats).waitFor();
    await coversLoaded(page);
    await shot(page, "after-import");

    // 8. The tour, help and the user menu.
    await page.click("#UserButton");
    await shot(page, "user-menu");
    await page.click("#MenuTour");
    await page.waitForSelector(".tour");
    await shot(page, "tour");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".tour", { state: "detached" });
    await page.keyboard.press("F1");
    await page.waitForSelector(".dialog.help");
    await shot(page, "help");
    await page.keyboard.press("Escape");

    // 9. Keyboard: arrows move, Enter opens through the program.
    await page.locator(".book").first().focus();
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.index), "1");

    // 10. Window sizes: the page holds what fits.
    await page.click("#ListButton");
    await page.waitForSelector("#Books.list .book");
    await shot(page, "list");
    await page.click("#GridButton");
    await page.setViewportSize({ width: 700, height: 480 });
    await page.waitForFunction(() => document.querySelectorAll(".book").length < 7);
    await coversLoaded(page);
    await shot(page, "narrow");
    await page.setViewportSize({ width: 1400, height: 860 });
    await page.waitForFunction(() => document.querySelectorAll(".book").length === 7);
    await coversLoaded(page);
    await shot(page, "wide");
    assert.equal(await page.isHidden("#Pager"), true);

    // 11. The program goes away: a short message, never a blank page.
    shelf.kill("SIGTERM");
    await new Promise((resolve) => shelf.on("exit", resolve));
    await treeRow(page, L.recycle).click();
    await page.waitForSelector("#StateBox[data-kind='error']:not([hidden])");
    assert.ok(await page.isVisible("#StateAction"));
    await shot(page, "error");
    assert.deepEqual(pageErrors, []);
    await page.close();
  } finally {
    if (shelf && shelf.exitCode === null) {
      shelf.kill("SIGTERM");
      await new Promise((resolve) => shelf.on("exit", resolve));
    }
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

async function main() {
  mkdirSync(shots, { recursive: true });
  const storeRoot = mkdtempSync(join(tmpdir(), "vellum-shelf-store-"));
  const browserData = mkdtempSync(join(tmpdir(), "vellum-chromium-"));
  let browser;
  try {
    cpSync(join(build, "demo-store"), storeRoot, { recursive: true });
    // Slow enough that the download's progress shows for a few seconds.
    const size = readdirSync(storeRoot).filter((n) => n.endsWith(".vellum"))
      .reduce((most, n) => Math.max(most, statSync(join(storeRoot, n)).size), 0);
    const store = await startStore(bin, storeRoot,
      ["--fault", `throttle=${Math.max(1024, Math.floor(size / 5))}`]);
    browser = await launchChromium(source, browserData);
    for (const language of Object.keys(LANGUAGES)) {
      await walk(browser, store, storeRoot, language);
      console.log(`shelf page (${language}): every path passed`);
    }
  } finally {
    if (browser) await browser.close().catch(() => {});
    stopChildren();
    rmSync(storeRoot, { recursive: true, force: true });
    rmSync(browserData, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
