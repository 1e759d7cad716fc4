// SPDX-License-Identifier: MIT
// The shelf page's speed with a library of 100,000 books, in Debian's
// Chromium through Playwright, against a Release VelShelf: from request to
// painted covers, for the first shelf after the page loads, a page change, a
// search, and opening a catalogue of 10,000 books. The reference beside each
// figure is the library's own listing time for the same page, fetched in the
// same run from the same page, so the page's share is the difference.
// Goals: every p95 under 100 ms, no long task over 50 ms in the page.
//
// Run by scripts/bench (VELLUM_BUILD_DIR=build/release); --books N, --runs N.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, prepareHome, signedInShelf, startStore, stopChildren }
  from "../ui/tests/shelf_session.mjs";

const source = join(dirname(fileURLToPath(import.meta.url)), "..");
const build = process.env.VELLUM_BUILD_DIR ?? join(source, "build", "release");
const bin = join(build, "bin");
const option = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const BOOKS = option("books", 100000);
const RUNS = option("runs", 30);
const CATEGORIES = Math.max(1, Math.round(BOOKS / 10000));

// The library file, written with the sqlite3 shell: BOOKS books in two
// languages, spread over CATEGORIES store categories of equal size.
function buildLibrary(file) {
  const lines = [
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;",
    "create TABLE bookinfo(id CHAR(32) NOT NULL, language VARCHAR(2) NOT NULL,seriestitle VARCHAR(20) NOT NULL,title VARCHAR(20) NOT NULL,volume INTEGER,author VARCHAR(10) ,country VARCHAR(20),issuer VARCHAR(20) ,translator VARCHAR(10) ,copyright VARCHAR(20) ,keywords VARCHAR(50) ,description VARCHAR(200)  ,PRIMARY KEY(id, language));",
    "create TABLE vellum(id char(32) primary key, version char(4), defaultlang varchar(2), location varchar(500));",
    "create TABLE vellums(uid char(200) NOT NULL, id char(32) NOT NULL, type int NOT NULL, parentid char(32), name char(20), readonly char(5) NOT NULL DEFAULT 'True', isdeleted int NOT NULL DEFAULT 0, createTime char(20), PRIMARY KEY(uid, id)); create index itype on vellums(type);create index iparentid on vellums(parentid);create index iisdeleted on vellums(isdeleted);",
    "create TABLE veluser(uid char(200) NOT NULL, id char(32), isread int NOT NULL DEFAULT 0, ismyfavorite int NOT NULL DEFAULT 0, isdeleted NOT NULL DEFAULT 0, lastreadtime char(20), primary key(uid, id));",
  ];
  for (let c = 0; c < CATEGORIES; ++c) {
    lines.push(`insert into vellums(uid, id, type, parentid, name, readonly, createTime) values('', 'bench-cat-${c}', 0, 'velSystem', 'Category ${c}', 'True', '2026-01-01 00:00:00');`);
  }
  const words = ["river", "moon", "garden", "mountain", "star", "tea", "paper", "rain", "town", "road"];
  for (let i = 0; i < BOOKS; ++i) {
    const id = `bench-${String(i).padStart(6, "0")}`;
    const title = `${words[i % 10]} ${words[(i * 7) % 10]} ${i}`;
    const time = new Date(Date.UTC(2025, 0, 1) + i * 60000).toISOString().slice(0, 19).replace("T", " ");
    lines.push(`insert into vellum values('${id}', '1.0', 'en', '');`,
      `insert into vellums(uid, id, type, parentid, createTime) values('', '${id}', 1, 'bench-cat-${i % CATEGORIES}', '${time}');`,
      `insert into bookinfo values('${id}', 'en', '', 'The ${title}', 1, 'Author ${i % 997}', 'China', 'Bench Press', '', '', 'bench', 'A book of the benchmark.');`,
      `insert into bookinfo values('${id}', 'cn', '', '书 ${title}', 1, '作者 ${i % 997}', 'China', 'Bench Press', '', '', 'bench', 'A book of the benchmark.');`);
  }
  lines.push("COMMIT;");
  const sql = join(dirname(file), "library.sql");
  writeFileSync(sql, lines.join("\n"));
  execFileSync("sqlite3", [file, `.read ${sql}`]);
  rmSync(sql);
}

function percentile(samples, q) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.round(q * (sorted.length - 1)))];
}

async function main() {
  const home = mkdtempSync(join(tmpdir(), "vellum-shelf-bench-"));
  const storeRoot = mkdtempSync(join(tmpdir(), "vellum-shelf-bench-store-"));
  const browserData = mkdtempSync(join(tmpdir(), "vellum-chromium-"));
  let browser;
  try {
    const store = await startStore(bin, storeRoot);
    prepareHome(bin, home, store);
    const started = Date.now();
    buildLibrary(join(home, "Data", "velshelf.sdb"));
    console.log(`library: ${BOOKS} books in ${CATEGORIES} categories, written in ${Date.now() - started} ms`);
    browser = await launchChromium(source, browserData);
    const { address } = await signedInShelf(browser, bin, home, { port: 31000 + (process.pid % 1000) * 10 });
    const page = await browser.newPage();
    await page.setViewportSize({ width: 985, height: 530 });
    page.setDefaultTimeout(300000);
    await page.goto(address);
    await page.waitForSelector("body[data-ready='1']");

    // In the page: each action timed from its request to painted covers,
    // the bare listing of the same page timed on its own, long tasks seen.
    const figures = await page.evaluate(async ({ runs, categories }) => {
      const shelf = window.vellumShelf;
      const longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) longTasks.push(e.duration);
      }).observe({ type: "longtask", buffered: true });
      const painted = async () => {
        await Promise.all([...document.querySelectorAll(".book img")].map((img) => img.decode().catch(() => {})));
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      };
      const time = async (action) => {
        const start = performance.now();
        await action();
        await painted();
        return performance.now() - start;
      };
      const listing = async (params) => {
        const start = performance.now();
        const response = await shelf.ch.request({ ...params, uid: shelf.library.uid, language: "en",
          pageSize: shelf.pageSize });
        await response.text();
        return performance.now() - start;
      };
      const out = { first: [], firstListing: [], page: [], pageListing: [], search: [], searchListing: [],
        searchShortWord: [], catalogue: [], catalogueListing: [] };
      const firstTiming = performance.getEntriesByName("shelf-first-paint")[0];
      if (firstTiming) out.firstOnce = firstTiming.startTime;
      for (let i = 0; i < runs; ++i) {
        out.first.push(await time(() => shelf.showCatalogue("all")));
        out.firstListing.push(await listing({ do: "spineSearch", where: "vellums.uid = ''", orderby: "vellums.createTime DESC", page: 1 }));
        const target = 2 + ((i * 37) % 500);
        out.page.push(await time(() => shelf.load(target, "none")));
        out.pageListing.push(await listing({ do: "spineSearch", where: "vellums.uid = ''", orderby: "vellums.createTime DESC", page: target }));
        // The library keeps the rows of recent views: the bare listing asks
        // for a view of the same kind that it has not seen either.
        const word = ["river", "moon", "garden", "star"][i % 4];
        out.search.push(await time(() => shelf.search(`${word} ${i * 13}`)));
        // Words shorter than three characters are beyond the text index.
        out.searchShortWord.push(String(i * 13).length < 3);
        const other = `bookinfo.title LIKE '%${word}%${i * 13 + 1}%'`;
        out.searchListing.push(await listing({ do: "spineSearch", where: `vellums.uid = '' AND (${other})`, orderby: "", page: 1 }));
        out.catalogue.push(await time(() => shelf.showCatalogue(`bench-cat-${(2 * i) % categories}`)));
        out.catalogueListing.push(await listing({ do: "spine", cata: `bench-cat-${(2 * i + 1) % categories}`, page: 1 }));
      }
      out.longTasks = longTasks;
      out.pageSize = shelf.pageSize;
      return out;
    }, { runs: RUNS, categories: CATEGORIES });

    console.log(`page size ${figures.pageSize} covers (985 x 530), ${RUNS} runs each; p95 in ms`);
    if (figures.firstOnce !== undefined) {
      console.log(`first shelf after the page loaded (once, from navigation): ${figures.firstOnce.toFixed(1)} ms`);
    }
    console.log("action                    page p95   listing p95   page share   goal");
    const rows = [["first shelf (All books)", "first"], ["page change", "page"], ["search", "search"],
      ["catalogue of 10,000", "catalogue"]];
    for (const [label, key] of rows) {
      const total = percentile(figures[key], 0.95);
      const list = percentile(figures[`${key}Listing`], 0.95);
      console.log(`${label.padEnd(24)} ${total.toFixed(1).padStart(9)} ${list.toFixed(1).padStart(13)} ` +
        `${(total - list).toFixed(1).padStart(12)}   ${total < 100 ? "met" : "MISSED"} (< 100 ms)`);
    }
    for (const short of [false, true]) {
      const runs = figures.search.filter((_, i) => figures.searchShortWord[i] === short);
      if (runs.length) {
        console.log(`  search, ${short ? "a word under 3 characters" : "every word 3+ characters"}: ` +
          `p95 ${percentile(runs, 0.95).toFixed(1)} ms over ${runs.length} runs`);
      }
    }
    const longest = figures.longTasks.length ? Math.max(...figures.longTasks) : 0;
    console.log(`long tasks over 50 ms: ${figures.longTasks.length} (longest ${longest.toFixed(0)} ms)`);
  } finally {
    if (browser) await browser.close().catch(() => {});
    stopChildren();
    rmSync(home, { recursive: true, force: true });
    rmSync(storeRoot, { recursive: true, force: true });
    rmSync(browserData, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
