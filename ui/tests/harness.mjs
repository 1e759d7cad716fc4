// SPDX-License-Identifier: MIT
// What the browser tests share: starting the suite's programs and reading
// their announcements.
import { spawn } from "node:child_process";
import { cpSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const children = [];

// Starts a program and resolves with it once a line matching `pattern` came.
// `child.next(re)` waits for the next line matching `re`; standard error is
// passed on and kept in `child.errors` for the checks.
export function start(program, args, env, pattern) {
  const child = spawn(program, args,
    { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "pipe"] });
  children.push(child);
  child.errors = "";
  child.stderr.on("data", (chunk) => {
    child.errors += chunk;
    process.stderr.write(chunk);
  });
  const lines = createInterface({ input: child.stdout });
  const waiters = [];
  const seen = [];
  lines.on("line", (line) => {
    seen.push(line);
    for (const w of waiters.splice(0)) w();
  });
  child.next = (re, ms = 120000) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`no line like ${re} from ${program}: ${seen.join(" | ")}`)), ms);
      const look = () => {
        const i = seen.findIndex((l) => re.test(l));
        if (i >= 0) {
          clearTimeout(timer);
          resolve(seen.splice(0, i + 1).pop());
        } else waiters.push(look);
      };
      look();
    });
  return child.next(pattern).then((line) => ({ child, line }));
}

// Ends every program the test started.
export function stopChildren() {
  for (const child of children) {
    child.stdin.end();
    if (child.exitCode === null) child.kill();
  }
}

// The store's test server on a free port, serving `root`.
export async function startStore(bin, root, extraArgs = []) {
  const { line } = await start(join(bin, "vellum-store"),
    ["--root", root, "--port", "0", "--until-input-ends", ...extraArgs], {}, /^port /);
  return `http://127.0.0.1:${line.split(" ")[1]}`;
}

// An installation below `home`: the pages and the store's addresses.
export function prepareHome(bin, home, store) {
  cpSync(join(bin, "ui"), join(home, "ui"), { recursive: true });
  mkdirSync(join(home, "Data"), { recursive: true });
  writeFileSync(join(home, "Data", "Profile.ini"),
    `[Common]\nstrServerUrl=${store}\nstrLoginUrl=${store}/login\n`);
}
