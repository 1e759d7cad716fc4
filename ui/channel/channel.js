// SPDX-License-Identifier: MIT
// The page channel: how every page of the suite talks to the program that
// opened it. The protocol is in PROTOCOL.md beside this file.
//
//   import { openChannel } from "/0/ui/channel/channel.js";
//   const ch = await openChannel({ window: "shelf" });
//   ch.on("SetVariable", ({ name, value }) => ...);
//   await ch.flash("StartFinish");

export const PROTOCOL_VERSION = 1;

const POLL_RETRY_MS = 1000;
const UPLOAD_PIECE_BYTES = 256 * 1024;

export class ChannelError extends Error {
  // kind: "network" | "refused" | "status" | "version"
  constructor(kind, message, status) {
    super(message || kind);
    this.name = "ChannelError";
    this.kind = kind;
    this.status = status;
  }
}

function storageName(window) {
  return `vellum.channel.${window}`;
}

async function post(params, key) {
  const headers = key ? { "X-Vellum-Key": key } : {};
  let response;
  try {
    response = await fetch("/", { method: "POST", body: new URLSearchParams(params), headers,
      cache: "no-store" });
  } catch (e) {
    throw new ChannelError("network", String(e));
  }
  if (response.status === 403) throw new ChannelError("refused", "refused", 403);
  if (!response.ok) throw new ChannelError("status", `HTTP ${response.status}`, response.status);
  return response;
}

async function postJson(params, key) {
  const answer = await (await post(params, key)).json();
  if (answer.refused) throw new ChannelError("refused", answer.reason || "refused");
  return answer;
}

function toBase64(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

function randomId() {
  const bytes = new Uint8Array(8);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// Exchanges the launch code of the page's address (or, after a reload, the
// secret kept for this tab) for the window's channel.
async function open(window) {
  const query = new URLSearchParams(location.search);
  const launch = query.get("launch");
  let opened;
  if (launch) {
    query.delete("launch");
    const rest = query.toString();
    history.replaceState(history.state, "", location.pathname + (rest ? `?${rest}` : "") +
      location.hash);
    opened = await postJson({ do: "channelOpen", window, launch });
  } else {
    const kept = sessionStorage.getItem(storageName(window));
    if (!kept) throw new ChannelError("refused", "no launch code");
    opened = await postJson({ do: "channelOpen", window, vkey: kept });
  }
  if (opened.version !== PROTOCOL_VERSION) {
    throw new ChannelError("version", `protocol ${opened.version}, page ${PROTOCOL_VERSION}`);
  }
  sessionStorage.setItem(storageName(window), opened.key);
  return opened;
}

class Channel {
  constructor(window, opened) {
    this.window = window;
    this.version = opened.version;
    this.key = opened.key;
    this.language = opened.language;
    this.id = opened.channel;
    this.handlers = new Map();
    this.after = 0;
    this.closed = false;
    this.connected = true;
    this.imports = new Map();
  }

  // "/?do=...&vkey=..." for <img src> and links.
  url(params) {
    return "/?" + new URLSearchParams({ ...params, vkey: this.key }).toString();
  }

  async request(params, { method = "GET" } = {}) {
    if (method === "POST") return post(params, this.key);
    let response;
    try {
      response = await fetch("/?" + new URLSearchParams(params).toString(),
        { headers: { "X-Vellum-Key": this.key }, cache: "no-store" });
    } catch (e) {
      throw new ChannelError("network", String(e));
    }
    if (response.status === 403) throw new ChannelError("refused", "refused", 403);
    if (!response.ok && response.status !== 404) {
      throw new ChannelError("status", `HTTP ${response.status}`, response.status);
    }
    return response;
  }

  // A page-to-program event with its fields.
  async event(name, fields = {}) {
    return postJson({ ...fields, do: "channelEvent", channel: this.id, event: name }, this.key);
  }

  flash(command, args = "") {
    return this.event("flash", { command, args: String(args) });
  }

  noticeClicked(code) {
    return this.event("notice", { code: String(code) });
  }

  on(call, handler) {
    this.handlers.set(call, handler);
    return this;
  }

  emit(call, args) {
    const handler = this.handlers.get(call);
    if (!handler) return undefined;
    try {
      return handler(args);
    } catch (e) {
      console.error(`channel: handler of ${call}`, e);
      return undefined;
    }
  }

  setConnected(connected) {
    if (this.connected === connected) return;
    this.connected = connected;
    this.emit("connection", { connected });
  }

  async answer(box) {
    let value = await this.emit("messageBox", box);
    if (value === undefined) value = box.buttons === "yesno" ? "no" : "ok";
    await this.event("answer", { id: String(box.id), value: String(value) }).catch(() => {});
  }

  deliver(call) {
    if (call.call === "messageBox") {
      this.answer(call);  // the page's dialog must not hold the calls after it
      return;
    }
    if (call.call === "importProgress" || call.call === "importEnd") {
      const run = this.imports.get(call.batch);
      if (run && call.call === "importProgress" && run.onProgress) {
        run.onProgress({ phase: "import", ...call });
      }
      if (run && call.call === "importEnd") {
        this.imports.delete(call.batch);
        run.resolve(call);
      }
    }
    this.emit(call.call, call);
  }

  async pollLoop() {
    while (!this.closed) {
      try {
        const answer = await postJson(
          { do: "channelPoll", channel: this.id, after: String(this.after) }, this.key);
        if (answer.closed) throw new ChannelError("refused", "closed");
        this.setConnected(true);
        for (const call of answer.calls || []) {
          if (call.seq <= this.after) continue;
          this.after = call.seq;
          this.deliver(call);
        }
      } catch (e) {
        this.setConnected(false);
        if (e.kind === "refused") await this.reopen();
        await new Promise((resolve) => setTimeout(resolve, POLL_RETRY_MS));
      }
    }
  }

  // The program ended the channel (a new window took over) or restarted.
  async reopen() {
    try {
      const opened = await postJson({ do: "channelOpen", window: this.window, vkey: this.key });
      if (opened.channel !== this.id) this.after = 0;
      this.id = opened.channel;
      this.key = opened.key;
    } catch (e) {
      // The window has ended for good (a dialog that is over): nothing will
      // come any more. Anything else: the poll loop tries again.
      if (e.kind === "refused" && e.message === "closed") {
        this.closed = true;
        this.emit("closed", {});
      }
    }
  }

  // Uploads `files` (File objects) and has the program import them. Resolves
  // with the importEnd call. `source` is "drop" for dropped files (the
  // program ignores those while its tour shows) or "dialog".
  async importFiles(files, { onProgress, source = "dialog" } = {}) {
    const batch = randomId();
    const list = Array.from(files);
    const total = list.reduce((sum, f) => sum + f.size, 0);
    let sent = 0;
    const run = { onProgress, stopped: false };
    const ended = new Promise((resolve) => { run.resolve = resolve; });
    this.imports.set(batch, run);
    this.currentImport = run;
    for (let i = 0; i < list.length && !run.stopped; i++) {
      const file = list[i];
      let offset = 0;
      do {
        const piece = new Uint8Array(await file.slice(offset, offset + UPLOAD_PIECE_BYTES)
          .arrayBuffer());
        const last = offset + piece.length >= file.size;
        await postJson({ do: "channelUpload", channel: this.id, batch, file: String(i),
          name: file.name, offset: String(offset), data: toBase64(piece),
          last: last ? "1" : "0" }, this.key);
        offset += piece.length;
        sent += piece.length;
        if (onProgress) onProgress({ phase: "upload", file: file.name, sent, total });
      } while (offset < file.size && !run.stopped);
    }
    await this.event("import", { batch, source, stopped: run.stopped ? "1" : "0" });
    return ended;
  }

  // Stops an import after the file being imported (or uploaded).
  stopImport() {
    if (this.currentImport) this.currentImport.stopped = true;
    return this.event("importStop").catch(() => {});
  }

  close() {
    this.closed = true;
  }
}

// `poll: false` opens the channel for its key and events only.
export async function openChannel({ window, poll = true }) {
  const channel = new Channel(window, await open(window));
  if (poll) channel.pollLoop();
  return channel;
}
