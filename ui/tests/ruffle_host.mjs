// SPDX-License-Identifier: MIT
// Plays Flash movies in Ruffle for the browser tests: a tiny HTTP server on
// 127.0.0.1 serves a folder of movies below /movies/, Ruffle below /ruffle/
// and a host page at /, which records the movie's Flash commands and
// external-interface calls. Used by swf_movies.test.mjs and
// demo_reader.test.mjs.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
  ".swf": "application/x-shockwave-flash", ".map": "application/json", ".xml": "text/xml",
};

// The host page. window.events collects [command, argument] of every Flash
// command and ["call", name, ...args] of every external-interface call made
// to window.host(name, ...); play(url, width, height, parameters) starts a
// player and resolves when it is loaded.
const HOST_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>Movie host</title>
<style>html, body { margin: 0; background: #fff; } ruffle-player { display: block; }</style>
<script src="/ruffle/ruffle.js"></script>
<script>
window.events = [];
window.pageAdd = (a, b) => { window.events.push(["call", "pageAdd", a, b]); return a + b; };
window.calls = {};
// A page function a movie calls by name; its answer comes from window.calls.
window.host = (name) => (...args) => {
  window.events.push(["call", name, ...args]);
  return window.calls[name];
};
window.play = async (url, width, height, parameters) => {
  const player = window.RufflePlayer.newest().createPlayer();
  player.id = "player";
  player.style.width = width + "px";
  player.style.height = height + "px";
  player.onFSCommand = (command, argument) => {
    window.events.push([command, argument]);
    return true;
  };
  document.body.appendChild(player);
  window.player = player;
  await player.ruffle().load({
    url, parameters, allowScriptAccess: true, autoplay: "on", splashScreen: false,
    contextMenu: "off", preferredRenderer: "canvas", unmuteOverlay: "hidden",
    openUrlMode: "deny", letterbox: "off", backgroundColor: null,
  });
};
window.callMovie = (name, ...args) => window.player.ruffle().callExternalInterface(name, ...args);
</script></head><body></body></html>`;

// Serves `movies` below /movies/ and Ruffle from `ruffleFolder`; resolves
// with { origin, requests (the paths asked for), close() }.
export async function startMovieServer(movies, ruffleFolder) {
  const roots = { "/movies/": movies, "/ruffle/": ruffleFolder };
  const requests = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    requests.push(path);
    if (path === "/") {
      response.writeHead(200, { "Content-Type": TYPES[".html"] });
      response.end(HOST_PAGE);
      return;
    }
    for (const [prefix, folder] of Object.entries(roots)) {
      if (!path.startsWith(prefix)) continue;
      const relative = normalize(path.slice(prefix.length));
      if (relative.startsWith("..")) break;
      try {
        const body = await readFile(join(folder, relative));
        response.writeHead(200, { "Content-Type": TYPES[extname(relative)] || "application/octet-stream" });
        response.end(body);
      } catch {
        break;
      }
      return;
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Waits until the page's events hold one matching `test`, and returns it.
export async function waitForEvent(page, test, what, timeout = 30000) {
  const start = Date.now();
  for (;;) {
    const events = await page.evaluate(() => window.events);
    const found = events.find(test);
    if (found) return found;
    if (Date.now() - start > timeout) {
      throw new Error(`no ${what} among ${JSON.stringify(events).slice(0, 2000)}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
