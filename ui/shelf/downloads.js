// SPDX-License-Identifier: MIT
// The download drawer at the bottom: a one-line summary that opens to the
// list with live progress, speed and state, and pause, resume and remove.
import { $, el, icon } from "./dom.js";
import { t, formatBytes, formatNumber } from "./i18n.js";
import { parseDownloads } from "./library.js";

// "12.34 M" (the list's size text) in bytes; 0 when unknown.
function sizeBytes(text) {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n * 1024 * 1024 : 0;
}

export class DownloadDrawer {
  // handlers: pause(ids), resume(ids), remove(ids), finished(), changed(), request(url)
  constructor(handlers) {
    this.handlers = handlers;
    this.items = [];
    this.rows = new Map();
    this.samples = new Map(); // id -> {position, time, speed}
    this.finishedSeen = false;
    $("DrawerBar").addEventListener("click", () => this.toggle());
    $("DownloadsButton").addEventListener("click", () => this.toggle());
    $("StoreLinkForm").addEventListener("submit", (event) => {
      event.preventDefault();
      const url = $("StoreLink").value.trim();
      if (url) this.handlers.request(url).then((ok) => { if (ok) $("StoreLink").value = ""; });
    });
    this.update("");
  }

  // The drawer shows while downloads run, or while it is open.
  toggle(open) {
    const body = $("DrawerBody");
    const want = open ?? body.hidden;
    body.hidden = !want;
    $("DrawerBar").setAttribute("aria-expanded", String(want));
    $("DrawerBar").title = want ? t("downloadsHide") : t("downloadsShow");
    $("DownloadsButton").setAttribute("aria-expanded", String(want));
    $("Drawer").classList.toggle("open", want);
    this.showDrawer();
    if (want) $("StoreLink").focus();
  }

  showDrawer() {
    $("Drawer").hidden = !this.items.length && $("DrawerBody").hidden;
  }

  // The program's list text, pushed every second.
  update(text) {
    let items;
    let finished = false;
    try {
      items = parseDownloads(text);
      finished = /<Root[^>]*\bdownloads="True"/.test(text);
    } catch {
      return;
    }
    const now = performance.now();
    for (const item of items) {
      const last = this.samples.get(item.id);
      let speed = last?.speed ?? 0;
      if (last && now > last.time && item.position >= last.position) {
        const bytes = (item.position - last.position) * sizeBytes(item.size);
        const instant = bytes / ((now - last.time) / 1000);
        speed = last.speed ? last.speed * 0.6 + instant * 0.4 : instant;
      }
      if (item.pause || item.error) speed = 0;
      this.samples.set(item.id, { position: item.position, time: now, speed });
      item.speed = speed;
    }
    let gone = false;
    for (const id of this.samples.keys()) {
      if (!items.some((i) => i.id === id)) {
        this.samples.delete(id);
        gone = true;
      }
    }
    this.items = items;
    this.render();
    if (finished && !this.finishedSeen) this.handlers.finished();
    else if (gone) this.handlers.changed(); // finished elsewhere, or removed
    this.finishedSeen = finished;
  }

  state(item) {
    if (item.error) return ["error", t("stateError")];
    if (item.pause) return ["paused", t("statePaused")];
    if (item.wait) return ["waiting", t("stateWaiting")];
    return ["running", t("stateRunning")];
  }

  render() {
    const items = this.items;
    const drawer = $("Drawer");
    drawer.classList.toggle("active", items.length > 0);
    this.showDrawer();
    if (items.length) {
      const total = items.reduce((sum, i) => sum + i.position, 0) / items.length;
      const percent = Math.floor(total * 100);
      $("DrawerSummary").textContent = t("downloadsSummary", { count: formatNumber(items.length), percent });
      $("DrawerProgress").style.width = `${percent}%`;
    } else {
      $("DrawerSummary").textContent = t("downloadsIdle");
      $("DrawerProgress").style.width = "0";
    }
    const list = $("DownloadList");
    const seen = new Set();
    for (const item of items) {
      seen.add(item.id);
      let row = this.rows.get(item.id);
      if (!row) {
        row = this.row(item);
        this.rows.set(item.id, row);
      }
      this.fill(row, item);
      list.append(row.element); // keeps the program's order
    }
    for (const [id, row] of this.rows) {
      if (!seen.has(id)) {
        row.element.remove();
        this.rows.delete(id);
      }
    }
  }

  row(item) {
    const bar = el("span", { class: "bar" });
    const progress = el("span", { class: "progress", role: "progressbar", "aria-valuemin": 0,
      "aria-valuemax": 100, "aria-label": item.name }, bar);
    const toggle = el("button", { type: "button", class: "icon-button small" });
    const remove = el("button", { type: "button", class: "icon-button small", "aria-label": t("remove"),
      title: t("remove"), onclick: () => this.handlers.remove([item.id]) }, icon("close"));
    toggle.addEventListener("click", () => {
      const current = this.items.find((i) => i.id === item.id);
      if (!current) return;
      if (current.pause || current.error) this.handlers.resume([item.id]);
      else this.handlers.pause([item.id]);
    });
    const name = el("span", { class: "download-name" });
    const figures = el("span", { class: "download-figures" });
    const state = el("span", { class: "download-state" });
    const element = el("li", { class: "download", dataset: { id: item.id } },
      el("div", { class: "download-line" }, name, state), progress,
      el("div", { class: "download-line" }, figures, el("span", { class: "download-buttons" }, toggle, remove)));
    return { element, bar, progress, toggle, name, figures, state };
  }

  fill(row, item) {
    const percent = Math.floor(item.position * 100);
    const [stateClass, stateText] = this.state(item);
    row.element.className = `download ${stateClass}`;
    row.name.textContent = item.name;
    row.name.title = item.name;
    row.state.textContent = stateText;
    row.bar.style.width = `${percent}%`;
    row.progress.setAttribute("aria-valuenow", String(percent));
    const size = sizeBytes(item.size);
    const parts = [`${percent}%`];
    if (size) parts.push(`${formatBytes(size * item.position)} / ${formatBytes(size)}`);
    if (stateClass === "running" && item.speed > 0) parts.push(t("speed", { speed: formatBytes(item.speed) }));
    row.figures.textContent = parts.join(" · ");
    const paused = item.pause || item.error;
    const label = paused ? t("resume") : t("pause");
    if (row.toggle.dataset.mode !== String(paused)) {
      row.toggle.dataset.mode = String(paused);
      row.toggle.replaceChildren(icon(paused ? "play" : "pause"));
    }
    row.toggle.setAttribute("aria-label", label);
    row.toggle.title = label;
  }
}
