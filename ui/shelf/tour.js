// SPDX-License-Identifier: MIT
// The first-run tour: a few cards that point at the parts of the window,
// and the help dialog with the keyboard keys.
import { $, el, icon } from "./dom.js";
import { t } from "./i18n.js";
import { showDialog } from "./dialogs.js";

const STEPS = [
  { target: "ShelfArea", title: "tour1Title", text: "tour1Text" },
  { target: "Sidebar", title: "tour2Title", text: "tour2Text" },
  { target: "SearchForm", title: "tour3Title", text: "tour3Text" },
  { target: "Drawer", title: "tour4Title", text: "tour4Text" },
];

export class Tour {
  constructor({ onLeave }) {
    this.onLeave = onLeave;
    this.root = null;
  }

  get showing() {
    return this.root !== null;
  }

  show() {
    if (this.root) return;
    this.step = 0;
    this.root = el("div", { class: "tour", role: "dialog", "aria-modal": "true", "aria-labelledby": "TourTitle" });
    this.spot = el("div", { class: "tour-spot", "aria-hidden": "true" });
    this.card = el("div", { class: "tour-card" });
    this.root.append(this.spot, this.card);
    document.body.append(this.root);
    this.keys = (event) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        this.leave();
      }
    };
    document.addEventListener("keydown", this.keys, true);
    this.resize = () => this.draw();
    window.addEventListener("resize", this.resize);
    this.draw();
  }

  draw() {
    const step = STEPS[this.step];
    const target = $(step.target).getBoundingClientRect();
    const pad = 6;
    Object.assign(this.spot.style, { left: `${target.left - pad}px`, top: `${target.top - pad}px`,
      width: `${target.width + 2 * pad}px`, height: `${target.height + 2 * pad}px` });
    const last = this.step === STEPS.length - 1;
    this.card.replaceChildren(
      el("div", { class: "tour-dots", "aria-hidden": "true" }, STEPS.map((_, i) =>
        el("span", { class: i === this.step ? "on" : "" }))),
      el("h2", { id: "TourTitle" }, t(step.title)),
      el("p", {}, t(step.text)),
      el("div", { class: "dialog-buttons" },
        el("button", { type: "button", class: "link-button", id: "TourSkip", onclick: () => this.leave() },
          t("tourSkip")),
        this.step > 0 ? el("button", { type: "button", class: "button", onclick: () => { --this.step; this.draw(); } },
          t("tourBack")) : null,
        el("button", { type: "button", class: "button primary", id: "TourNext", onclick: () => {
          if (last) this.leave();
          else { ++this.step; this.draw(); }
        } }, last ? t("tourDone") : t("tourNext"))));
    // The card sits beside the highlighted part, inside the window.
    const card = this.card.getBoundingClientRect();
    const w = window.innerWidth;
    const h = window.innerHeight;
    let left = target.right + 16;
    let top = target.top;
    if (left + card.width > w - 8) left = Math.max(8, target.left + (target.width - card.width) / 2);
    if (left === target.right + 16 || target.height < h / 2) {
      if (target.bottom + card.height + 16 < h) top = target.bottom + 16;
      else if (target.top - card.height - 16 > 0) top = target.top - card.height - 16;
    }
    if (left !== target.right + 16 && top === target.top) top = Math.max(8, (h - card.height) / 2);
    Object.assign(this.card.style, { left: `${Math.min(left, w - card.width - 8)}px`,
      top: `${Math.max(8, Math.min(top, h - card.height - 8))}px` });
    this.card.querySelector("#TourNext").focus();
  }

  // Hides the tour; `notify` tells the program the user left it.
  hide() {
    if (!this.root) return;
    document.removeEventListener("keydown", this.keys, true);
    window.removeEventListener("resize", this.resize);
    this.root.remove();
    this.root = null;
  }

  leave() {
    this.hide();
    this.onLeave();
  }
}

export function showHelp({ onlineHelp }) {
  const keys = [["← → ↑ ↓", "key_arrows"], ["Enter", "key_enter"], ["I", "key_details"], ["Delete", "key_delete"],
    ["/", "key_slash"], ["PgUp PgDn", "key_pages"], ["Esc", "key_escape"], ["Shift Ctrl", "key_select"],
    ["F2", "key_f2"]];
  return showDialog({
    title: t("helpTitle"),
    className: "help",
    build: (close) => el("div", {},
      el("h3", {}, t("helpKeys")),
      el("dl", { class: "keys" }, keys.flatMap(([key, text]) =>
        [el("dt", {}, key.split(" ").map((k) => el("kbd", {}, k))), el("dd", {}, t(text))])),
      el("div", { class: "dialog-buttons" },
        el("button", { type: "button", class: "button", onclick: () => { close("online"); onlineHelp(); } },
          icon("external"), t("helpOnline")),
        el("button", { type: "button", class: "button primary", onclick: () => close("ok") }, t("ok")))),
  });
}
