// SPDX-License-Identifier: MIT
// The details panel of the selected book: every bibliographic field of its
// record, its file, and what can be done with it.
import { $, el, icon } from "./dom.js";
import { t } from "./i18n.js";
import { FIELDS } from "./library.js";

const LANGUAGE_NAMES = { cn: "中文", en: "English" };

export class DetailsPanel {
  constructor({ library, onClose }) {
    this.library = library;
    this.onClose = onClose;
    this.root = $("Details");
    this.book = null;
    this.generation = 0;
  }

  get open() {
    return !this.root.hidden;
  }

  close() {
    if (this.root.hidden) return;
    this.root.hidden = true;
    this.book = null;
    this.onClose();
  }

  // actions: [{label, icon, run, primary, danger}]
  show(book, actions) {
    this.book = book;
    const generation = ++this.generation;
    const title = book.title || book.id;
    const cover = el("img", { class: "details-cover", alt: "", src: this.library.coverUrl(book, "frontcover") });
    cover.addEventListener("error", () => {
      cover.src = this.library.coverUrl(book, "Thumb");
    }, { once: true });
    const rows = [];
    for (const field of FIELDS) {
      if (field === "title") continue;
      const value = book[field];
      if (!value || value === "-" || (field === "volume" && Number(value) === 0)) continue;
      rows.push(el("dt", {}, t(`field_${field}`)), el("dd", {}, value));
    }
    rows.push(el("dt", {}, t("field_language")), el("dd", {}, LANGUAGE_NAMES[book.language] ?? book.language));
    rows.push(el("dt", {}, t("field_id")), el("dd", { class: "mono" }, book.id));
    const file = el("dd", { class: "mono file" }, book.filePath ?? "…");
    rows.push(el("dt", {}, book.filePath ? t("legacyFolder") : t("field_file")), file);
    this.root.replaceChildren(
      el("div", { class: "details-head" },
        el("h2", { id: "DetailsTitle" }, t("details")),
        el("button", { type: "button", class: "icon-button", id: "CloseDetails", "aria-label": t("closeDetails"),
          title: t("closeDetails"), onclick: () => this.close() }, icon("close"))),
      el("div", { class: "details-body" },
        cover,
        el("h3", { class: "details-title" }, title),
        el("dl", { class: "fields" }, rows)),
      el("div", { class: "details-actions" }, actions.map((a) =>
        el("button", { type: "button", class: `button${a.primary ? " primary" : ""}${a.danger ? " danger" : ""}`,
          onclick: a.run }, a.icon ? icon(a.icon) : null, a.label))));
    this.root.hidden = false;
    if (!book.filePath) {
      this.library.bookPath(book.id).then((path) => {
        if (generation === this.generation) file.textContent = path || t("fileMissing");
      }, () => {
        if (generation === this.generation) file.textContent = t("fileMissing");
      });
    }
  }
}
