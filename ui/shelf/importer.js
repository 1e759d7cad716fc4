// SPDX-License-Identifier: MIT
// Importing books: files or folders dropped on the window or chosen, handed
// to the program in pieces; a dialog shows the progress, can stop, and lists
// the files that failed with the reason.
import { $, el, icon } from "./dom.js";
import { t, formatNumber } from "./i18n.js";
import { showDialog, messageBox, dialogOpen } from "./dialogs.js";

const isBook = (name) => /\.vellum$/i.test(name);

// Every file below a dropped folder entry.
async function entryFiles(entry, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push(file);
  } else if (entry.isDirectory) {
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!batch.length) break;
      for (const child of batch) await entryFiles(child, out);
    }
  }
}

export async function droppedFiles(dataTransfer) {
  const entries = [...dataTransfer.items].map((i) => i.webkitGetAsEntry?.()).filter(Boolean);
  if (!entries.length) return [...dataTransfer.files];
  const out = [];
  for (const entry of entries) await entryFiles(entry, out);
  return out;
}

export class Importer {
  constructor({ channel, onImported }) {
    this.ch = channel;
    this.onImported = onImported;
    this.running = false;
    this.view = null;
    $("FilePicker").addEventListener("change", (event) => this.pick(event.target));
    $("FolderPicker").addEventListener("change", (event) => this.pick(event.target));
    this.watchDrops();
  }

  pick(input) {
    const files = [...input.files];
    input.value = "";
    if (files.length) this.start(files, "dialog");
  }

  watchDrops() {
    let depth = 0;
    const hasFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes("Files");
    window.addEventListener("dragenter", (event) => {
      if (!hasFiles(event)) return;
      ++depth;
      $("DropOverlay").hidden = false;
    });
    window.addEventListener("dragleave", (event) => {
      if (!hasFiles(event)) return;
      if (--depth <= 0) { depth = 0; $("DropOverlay").hidden = true; }
    });
    window.addEventListener("dragover", (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
    });
    window.addEventListener("drop", async (event) => {
      if (!hasFiles(event)) return;
      event.preventDefault();
      depth = 0;
      $("DropOverlay").hidden = true;
      this.start(await droppedFiles(event.dataTransfer), "drop");
    });
  }

  // The chooser dialog ("Import" and the program's "ImportBook").
  choose() {
    if (this.running) {
      this.view?.focus();
      return;
    }
    if (dialogOpen()) return;
    showDialog({
      title: t("importTitle"),
      className: "import",
      build: (close) => el("div", { class: "import-choose" },
        el("div", { class: "drop-zone" }, icon("import"), el("p", {}, t("importHint"))),
        el("div", { class: "dialog-buttons" },
          el("button", { type: "button", class: "button", onclick: () => close("cancel") }, t("cancel")),
          el("button", { type: "button", class: "button", id: "ChooseFolder", onclick: () => {
            close("folder");
            $("FolderPicker").click();
          } }, t("chooseFolder")),
          el("button", { type: "button", class: "button primary", id: "ChooseFiles", onclick: () => {
            close("files");
            $("FilePicker").click();
          } }, t("chooseFiles")))),
    });
  }

  // `source`: "drop" (the program ignores drops while its tour shows) or "dialog".
  async start(files, source) {
    const books = files.filter((f) => isBook(f.name));
    if (!books.length) {
      messageBox(t("noVellumFiles"));
      return;
    }
    if (this.running) return;
    this.running = true;
    this.result = null;
    const progress = el("progress", { max: books.length, value: 0, "aria-label": t("importTitle") });
    const status = el("p", { class: "import-status", "aria-live": "polite" },
      t("importing", { done: 0, total: formatNumber(books.length) }));
    const file = el("p", { class: "import-file" });
    const stop = el("button", { type: "button", class: "button", id: "StopImport",
      onclick: () => { stop.disabled = true; this.ch.stopImport(); } }, t("stop"));
    const failed = el("div", { class: "import-failed" });
    const buttons = el("div", { class: "dialog-buttons" }, stop);
    this.view = { progress, status, file, stop, failed, buttons, total: books.length,
      focus: () => stop.focus() };
    const finished = showDialog({
      title: t("importTitle"),
      className: "import",
      cancelValue: "closed",
      build: (close) => {
        this.view.close = close;
        return el("div", { class: "import-run" }, status, progress, file, failed, buttons);
      },
    });
    try {
      // Resolves with the end of the import, which may also have come as a call.
      this.end(await this.ch.importFiles(books, { source, onProgress: (p) => this.progress(p) }));
    } catch (e) {
      this.end({ result: "cancel", imported: 0, failed: books.map((b) => ({ path: b.name,
        reason: e?.message ?? String(e) })) });
    }
    await finished;
    this.view = null;
  }

  // The upload ({phase: "upload", file, sent, total} in bytes), then the
  // program's import ({done, total, file} in files).
  progress({ phase, done, total, file, sent }) {
    const v = this.view;
    if (!v || v.ended) return;
    if (phase === "upload") {
      v.progress.max = total || 1;
      v.progress.value = sent;
      v.status.textContent = t("uploading", { percent: Math.floor((100 * sent) / (total || 1)) });
      if (file) v.file.textContent = file;
      return;
    }
    if (total) v.progress.max = total;
    v.progress.value = done;
    v.status.textContent = t("importing", { done: formatNumber(Math.min(done + 1, total || v.total)),
      total: formatNumber(total || v.total) });
    if (file) v.file.textContent = file;
  }

  // {result, imported, failed: [{path or file, reason}]}; an import the program ran
  // without this dialog only refreshes the shelf.
  end(answer) {
    const { result, imported = 0, failed = [] } = answer ?? {};
    const v = this.view;
    if (v?.ended) return;
    this.running = false;
    if (imported > 0) this.onImported();
    if (!v) return;
    v.ended = true;
    v.progress.value = v.progress.max;
    v.status.textContent = result === "cancel" ? t("importStopped", { count: formatNumber(imported) })
      : t("importDone", { count: formatNumber(imported) });
    v.file.textContent = "";
    if (failed.length) {
      v.failed.replaceChildren(el("p", {}, t("importFailed")), el("ul", {}, failed.map((f) =>
        el("li", {}, el("span", { class: "mono" }, f.path ?? f.file), el("span", { class: "reason" }, f.reason)))));
    }
    const ok = el("button", { type: "button", class: "button primary", id: "ImportOK",
      onclick: () => v.close("ok") }, t("ok"));
    v.buttons.replaceChildren(ok);
    ok.focus();
  }
}
