// SPDX-License-Identifier: MIT
// The sign-in page in a real browser: Debian's Chromium, headless, driven by
// Playwright, against the real command server and dialog (sign_in_page_host,
// then VelShelf itself) and the test store. Each case signs in (or not)
// through the page and checks the result and the member file written.
//
// What a person would see is checked, not only the DOM: panels that should
// be hidden must not be visible, the end text must be on screen, and each
// state is saved as a screenshot in the build folder (sign-in-page-*.png).
//
// Run by ctest with VELLUM_BUILD_DIR set; needs `npm ci` (scripts/setup).
import { mkdtempSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { prepareHome, start, startStore, stopChildren } from "./harness.mjs";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const build = process.env.VELLUM_BUILD_DIR;
const source = process.env.VELLUM_SOURCE_DIR;
assert.ok(build && source, "VELLUM_BUILD_DIR and VELLUM_SOURCE_DIR must be set");
const require = createRequire(join(source, "package.json"));
let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch (e) {
  console.error("playwright-core is missing: run scripts/setup (npm ci)");
  process.exit(1);
}

// Asserts that `selector` is visible and lies wholly inside the viewport.
async function assertOnScreen(page, selector) {
  assert.ok(await page.isVisible(selector), `${selector} is not visible`);
  const box = await page.locator(selector).boundingBox();
  const view = page.viewportSize();
  assert.ok(box && box.y >= 0 && box.x >= 0 && box.y + box.height <= view.height &&
            box.x + box.width <= view.width, `${selector} is off screen: ${JSON.stringify(box)}`);
}

async function assertHidden(page, ...selectors) {
  for (const selector of selectors) {
    assert.equal(await page.isVisible(selector), false, `${selector} is visible`);
  }
}

async function screenshot(page, name) {
  await page.screenshot({ path: join(build, `sign-in-page-${name}.png`) });
}

function parseResult(line) {
  const words = line.split(" ");
  const out = {};
  for (let i = 0; i + 1 < words.length; i += 2) out[words[i]] = words[i + 1];
  return out;
}

async function main() {
  const home = mkdtempSync(join(tmpdir(), "vellum-page-test-"));
  const browserData = mkdtempSync(join(tmpdir(), "vellum-chromium-"));
  let browser;
  try {
    // The installation: the pages next to the program, the store addresses
    // in the profile.
    mkdirSync(join(home, "store"));
    const store = await startStore(join(build, "bin"), join(home, "store"));
    prepareHome(join(build, "bin"), home, store);

    browser = await chromium.launchPersistentContext(browserData, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });

    // Opens the page of one sign-in; resolves with the page and the host.
    async function openPage(env = {}, args = []) {
      const { child, line } = await start(join(build, "bin", "sign_in_page_host"), args,
        { VELLUM_HOME: home, LANG: "en_US.UTF-8", LC_ALL: "", LC_MESSAGES: "", ...env }, /^page /);
      const page = await browser.newPage();
      // Generous: the program runs under the sanitizers on a shared machine,
      // and remembering a password takes a deliberately slow hash.
      page.setDefaultTimeout(120000);
      await page.goto(line.slice(5));
      await page.waitForSelector("body[data-ready]");
      return { page, host: child };
    }
    async function outcome(host, page) {
      const result = parseResult(await host.next(/^result /));
      await page.close();
      host.stdin.end();
      return result;
    }

    // 1. Password sign-in at the server; the member file is private and
    // keeps a verifier, never the password.
    {
      const { page, host } = await openPage();
      await page.waitForFunction(() => document.title === "Vellum Member Login");
      // Only the form shows: no waiting panel under it.
      await assertOnScreen(page, "#Form");
      await assertHidden(page, "#Other", "#Waiting", "#Ended", "#Message", "#Busy");
      await screenshot(page, "form");
      assert.equal(await page.textContent("label:has(#AsUserName) span"), "User ID:");
      assert.ok(await page.isDisabled("#AsEmail"));
      await page.fill("#UserName", "reader");
      await page.fill("#strPassword", "wrong");
      await page.click("#SignIn");
      await page.waitForSelector("#Message:not([hidden])");
      assert.match(await page.textContent("#MessageText"),
        /does not exist or your password is incorrect/);
      await page.click("#MsgOK");
      await page.fill("#strPassword", "vellum");
      await page.click("#SignIn");
      await page.waitForSelector("#EndedText[data-result='1']");
      // The end is what the window shows, on screen, and nothing else.
      await assertOnScreen(page, "#EndedText");
      assert.equal(await page.textContent("#EndedText"), "Signed in. You can close this window.");
      await assertHidden(page, "#Form", "#Other", "#Waiting", "#Message");
      await screenshot(page, "signed-in");
      const r = await outcome(host, page);
      assert.deepEqual([r.result, r.uid, r.token, r.verifier, r.mode],
        ["1", "reader", "yes", "yes", "600"]);
    }

    // 2. The next page is prefilled with the remembered member; its password
    // box holds a stand-in, and signing in needs no password (result 2).
    {
      const { page, host } = await openPage();
      await page.waitForFunction(() => document.getElementById("UserName").value === "reader");
      assert.notEqual(await page.inputValue("#strPassword"), "vellum");
      assert.ok(await page.isChecked("#bRemPassword"));
      await page.click("#ButtonOK");
      await page.waitForSelector("#EndedText[data-result='2']");
      // Loaded again after the end, the page finds its dialog over.
      await page.reload();
      await page.waitForFunction(() => document.getElementById("EndedText").textContent ===
        "This sign-in page is no longer in use. You can close this window.");
      await assertOnScreen(page, "#EndedText");
      await assertHidden(page, "#Form", "#Other", "#Message");
      await screenshot(page, "reloaded-after-end");
      const r = await outcome(host, page);
      assert.equal(r.result, "2");
      assert.equal(r.uid, "reader");
    }

    // 3. Chinese texts from the locale, every image loads, Close cancels.
    {
      const { page, host } = await openPage({ LANG: "zh_CN.UTF-8" });
      await page.waitForFunction(() => document.title === "维伦书会员登录");
      assert.equal(await page.textContent("label:has(#AsUserName) span"), "通行证：");
      assert.equal(await page.textContent("#others"), "其他服务器");
      const broken = await page.$$eval("img", (all) =>
        all.filter((i) => !(i.complete && i.naturalWidth > 0)).map((i) => i.src));
      assert.deepEqual(broken.filter((s) => !s.includes("loading")), []);
      // Changing the user ID clears the password.
      await page.waitForSelector("#UserName", { state: "visible" });
      await page.fill("#UserName", "someone");
      await page.dispatchEvent("#UserName", "change");
      await page.waitForFunction(() => document.getElementById("strPassword").value === "");
      await page.click("#Close");
      await page.waitForSelector("#EndedText[data-result='0']");
      await assertOnScreen(page, "#EndedText");
      assert.equal(await page.textContent("#EndedText"), "登录已结束，可以关闭此窗口。");
      await assertHidden(page, "#Form", "#Other", "#Waiting");
      await screenshot(page, "closed-zh");
      const r = await outcome(host, page);
      assert.equal(r.result, "0");
    }

    // 4. A member of another server: the store's page in the frame ends at a
    // sign-in address, which the page hands to the program.
    {
      const { page, host } = await openPage();
      await page.waitForFunction(() => document.getElementById("UserName").value === "reader");
      await page.click("#others");
      await page.waitForSelector("#Other:not([hidden])");
      await assertHidden(page, "#Form");
      const frame = page.frameLocator("#OtherFrame");
      await frame.locator("#OtherUid").fill("reader");
      await frame.locator("#OtherPwd").fill("vellum");
      await assertHidden(page, "#Waiting");
      await screenshot(page, "other-server");
      await frame.locator("#OtherSubmit").click();
      await page.waitForSelector("#EndedText[data-result='1']");
      await assertOnScreen(page, "#EndedText");
      await assertHidden(page, "#Other", "#Waiting");
      const r = await outcome(host, page);
      assert.equal(r.result, "1");
      assert.equal(r.token, "yes");
    }
    // 5. VelShelf itself: a plain start asks through the page, then runs
    // the shelf as the member who signed in.
    {
      const shelfHome = mkdtempSync(join(tmpdir(), "vellum-shelf-test-"));
      try {
        prepareHome(join(build, "bin"), shelfHome, store);
        const { child: shelf, line } = await start(join(build, "bin", "VelShelf"), [],
          { VELLUM_HOME: shelfHome, LANG: "en_US.UTF-8", LC_ALL: "", PATH: "/nonexistent",
            VELLUM_FIRST_PORT: String(30000 + (process.pid % 2000) * 10) },
          /^Sign in at /);
        const page = await browser.newPage();
        page.setDefaultTimeout(120000);
        await page.goto(line.slice("Sign in at ".length));
        await page.waitForSelector("body[data-ready]");
        await page.fill("#UserName", "reader");
        await page.fill("#strPassword", "vellum");
        await page.click("#SignIn");
        await page.waitForSelector("#EndedText[data-result='1']");
        await shelf.next(/^http:\/\/127\.0\.0\.1:\d+\//);
        await page.close();
        shelf.kill("SIGTERM");
        const code = await new Promise((resolve) => shelf.on("exit", (c) => resolve(c)));
        assert.equal(code, 0);
      } finally {
        rmSync(shelfHome, { recursive: true, force: true });
      }
    }
    // 6. VelShelf, and the page cancelled: the page says so, and so does the
    // shelf where it was started, as it ends.
    {
      const shelfHome = mkdtempSync(join(tmpdir(), "vellum-shelf-test-"));
      try {
        prepareHome(join(build, "bin"), shelfHome, store);
        const { child: shelf, line } = await start(join(build, "bin", "VelShelf"), [],
          { VELLUM_HOME: shelfHome, LANG: "en_US.UTF-8", LC_ALL: "", PATH: "/nonexistent",
            VELLUM_FIRST_PORT: String(31000 + (process.pid % 2000) * 10) },
          /^Sign in at /);
        const page = await browser.newPage();
        page.setDefaultTimeout(120000);
        await page.goto(line.slice("Sign in at ".length));
        await page.waitForSelector("body[data-ready]");
        await assertHidden(page, "#Other", "#Waiting");
        await page.click("#ButtonCancel");
        await page.waitForSelector("#EndedText[data-result='0']");
        await assertOnScreen(page, "#EndedText");
        assert.equal(await page.textContent("#EndedText"),
          "The sign-in has ended. You can close this window.");
        await screenshot(page, "cancelled");
        const code = await new Promise((resolve) =>
          shelf.exitCode !== null ? resolve(shelf.exitCode) : shelf.on("exit", (c) => resolve(c)));
        assert.equal(code, 0);
        assert.match(shelf.errors, /nobody signed in, so the shelf ends/);
        await page.close();
      } finally {
        rmSync(shelfHome, { recursive: true, force: true });
      }
    }
    console.log("sign-in page: all cases passed");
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
