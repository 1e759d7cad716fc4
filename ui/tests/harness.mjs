// SPDX-License-Identifier: MIT
// What the browser tests share: starting the suite's programs and reading
// their announcements.
import { spawn } from "node:child_process";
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
