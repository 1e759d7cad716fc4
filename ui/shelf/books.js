// SPDX-License-Identifier: MIT
// The middle of the window: one page of books as covers or as a list,
// paged to what fits, with selection, keyboard moves and dragging.
import { $, el } from "./dom.js";
import { t } from "./i18n.js";

export const DRAG_TYPE = "application/x-vellum-books";

export class BookView {
  constructor({ library, onOpen, onSelection, onDelete, onContext, onPageRequest }) {
    this.library = library;
    this.onOpen = onOpen;
    this.onSelection = onSelection;
    this.onDelete = onDelete;
    this.onContext = onContext;
    this.onPageRequest = onPageRequest;
    this.root = $("Books");
    this.layout = "grid";
    this.books = [];
    this.selected = new Map(); // id -> book, kept across pages of one view
    this.anchor = -1;
    this.focusIndex = 0;
    this.root.addEventListener("keydown", (event) => this.onKey(event));
  }

  setLayout(layout) {
    this.layout = layout;
    this.root.classList.toggle("grid", layout === "grid");
    this.root.classList.toggle("list", layout === "list");
  }

  // The cover image kind the layout shows.
  coverFlag() {
    return this.layout === "list" ? "thumb" : "frontcover";
  }

  // The number of books that fit the shelf area in the current layout.
  measure() {
    const area = $("ShelfArea");
    const style = getComputedStyle(this.root);
    const px = (name) => parseFloat(style.getPropertyValue(name)) || 0;
    const width = area.clientWidth - px("padding-left") - px("padding-right");
    const height = area.clientHeight - px("padding-top") - px("padding-bottom");
    if (this.layout === "list") {
      this.columns = 1;
      return Math.max(1, Math.floor(height / px("--row-h")));
    }
    const gapX = px("column-gap");
    const gapY = px("row-gap");
    this.columns = Math.max(1, Math.floor((width + gapX) / (px("--card-w") + gapX)));
    const rows = Math.max(1, Math.floor((height + gapY) / (px("--card-h") + gapY)));
    return this.columns * rows;
  }

  clearSelection() {
    this.selected.clear();
    this.anchor = -1;
    this.syncSelection();
  }

  selectedBooks() {
    return [...this.selected.values()];
  }

  // Shows `books` (the current page) with `options.focus` ("first", "last",
  // an index or nothing) taking the keyboard focus.
  show(books, { readOnly = false, recycle = false, focus } = {}) {
    this.books = books;
    this.readOnly = readOnly;
    const fragment = document.createDocumentFragment();
    books.forEach((book, index) => fragment.append(this.card(book, index, recycle)));
    this.root.replaceChildren(fragment);
    if (focus === "last") this.focusIndex = books.length - 1;
    else if (typeof focus === "number") this.focusIndex = Math.min(focus, books.length - 1);
    else if (focus === "first" || this.focusIndex >= books.length) this.focusIndex = 0;
    this.syncSelection();
    if (focus !== undefined) this.focusCard(this.focusIndex);
  }

  card(book, index, recycle) {
    const title = book.title || book.id;
    const author = book.author && book.author !== "-" ? book.author : t("unknownAuthor");
    const card = el("div", { class: "book", role: "option", tabindex: -1, "aria-selected": "false",
      draggable: !recycle && !this.readOnly ? "true" : "false",
      "aria-label": `${title}, ${author}`, dataset: { index, id: book.id } });
    const cover = el("div", { class: "cover" });
    const image = el("img", { alt: "", decoding: "async", draggable: "false" });
    const flag = this.coverFlag();
    const known = this.library.cover(book, flag);
    cover.append(image);
    if (known === null) {
      this.defaultCover(cover, image, title);
    } else {
      image.addEventListener("error", () => {
        this.library.noteNoCover(book, flag);
        this.defaultCover(cover, image, title);
      }, { once: true });
      image.src = known ?? this.library.coverUrl(book, flag);
    }
    card.append(cover);
    const text = el("div", { class: "book-text" },
      el("span", { class: "title", title }, title),
      el("span", { class: "author", title: author }, author));
    if (this.layout === "list") {
      text.append(el("span", { class: "issuer" }, book.issuer && book.issuer !== "-" ? book.issuer : ""),
        el("span", { class: "series" }, [book.seriestitle && book.seriestitle !== "-" ?
          book.seriestitle : "", Number(book.volume) > 0 ? ` ${t("field_volume")} ${book.volume}` : ""]
          .join("").trim()));
    }
    card.append(text);
    card.addEventListener("click", (event) => this.onClick(event, index));
    card.addEventListener("dblclick", () => this.onOpen(book));
    card.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      if (!this.selected.has(book.id)) this.selectOnly(index);
      this.onContext(this.selectedBooks(), { x: event.clientX, y: event.clientY, focusBack: card });
    });
    card.addEventListener("dragstart", (event) => {
      if (!this.selected.has(book.id)) this.selectOnly(index);
      const ids = this.selectedBooks().map((b) => b.id);
      event.dataTransfer.setData(DRAG_TYPE, JSON.stringify(ids));
      event.dataTransfer.effectAllowed = "copyMove";
      document.body.classList.add("dragging-books");
    });
    card.addEventListener("dragend", () => document.body.classList.remove("dragging-books"));
    return card;
  }

  // A book without a cover image: the default spine beside its own title.
  defaultCover(cover, image, title) {
    cover.classList.add("default-cover");
    image.src = this.library.defaultSpineUrl();
    image.classList.add("spine");
    cover.append(el("span", { class: "cover-title" }, title));
  }

  onClick(event, index) {
    const book = this.books[index];
    if (event.shiftKey && this.anchor >= 0) {
      if (!(event.ctrlKey || event.metaKey)) this.selected.clear();
      const [from, to] = [Math.min(this.anchor, index), Math.max(this.anchor, index)];
      for (let i = from; i <= to; ++i) this.selected.set(this.books[i].id, this.books[i]);
    } else if (event.ctrlKey || event.metaKey) {
      if (this.selected.has(book.id)) this.selected.delete(book.id);
      else this.selected.set(book.id, book);
      this.anchor = index;
    } else {
      this.selected.clear();
      this.selected.set(book.id, book);
      this.anchor = index;
    }
    this.focusCard(index);
    this.syncSelection();
  }

  selectOnly(index) {
    const book = this.books[index];
    this.selected.clear();
    if (book) this.selected.set(book.id, book);
    this.anchor = index;
    this.syncSelection();
  }

  syncSelection() {
    for (const card of this.root.children) {
      const on = this.selected.has(card.dataset.id);
      card.setAttribute("aria-selected", on ? "true" : "false");
      card.tabIndex = Number(card.dataset.index) === this.focusIndex ? 0 : -1;
    }
    this.onSelection(this.selectedBooks());
  }

  focusCard(index) {
    const cards = this.root.children;
    if (!cards.length) return;
    this.focusIndex = Math.max(0, Math.min(index, cards.length - 1));
    for (const card of cards) card.tabIndex = -1;
    cards[this.focusIndex].tabIndex = 0;
    cards[this.focusIndex].focus({ preventScroll: true });
  }

  focusCurrent() {
    this.focusCard(this.focusIndex);
  }

  onKey(event) {
    if (event.target.closest(".book") === null) return;
    const n = this.books.length;
    const cols = this.layout === "list" ? 1 : this.columns || 1;
    const move = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -cols, ArrowDown: cols }[event.key];
    if (move !== undefined) {
      event.preventDefault();
      const next = this.focusIndex + move;
      if (next < 0) this.onPageRequest(-1, "last");
      else if (next >= n) this.onPageRequest(1, "first");
      else this.moveFocus(next, event.shiftKey);
      return;
    }
    switch (event.key) {
      case "Home": event.preventDefault(); this.moveFocus(0, event.shiftKey); break;
      case "End": event.preventDefault(); this.moveFocus(n - 1, event.shiftKey); break;
      case "PageDown": event.preventDefault(); this.onPageRequest(1, "first"); break;
      case "PageUp": event.preventDefault(); this.onPageRequest(-1, "first"); break;
      case "Enter":
        event.preventDefault();
        if (this.books[this.focusIndex]) this.onOpen(this.books[this.focusIndex]);
        break;
      case " ": {
        event.preventDefault();
        const book = this.books[this.focusIndex];
        if (!book) break;
        if (this.selected.has(book.id) && (event.ctrlKey || event.metaKey)) this.selected.delete(book.id);
        else if (event.ctrlKey || event.metaKey) this.selected.set(book.id, book);
        else this.selectOnly(this.focusIndex);
        this.anchor = this.focusIndex;
        this.syncSelection();
        break;
      }
      case "Delete":
        event.preventDefault();
        if (!this.selected.size && this.books[this.focusIndex]) this.selectOnly(this.focusIndex);
        if (this.selected.size) this.onDelete(this.selectedBooks());
        break;
      case "a":
        if (event.ctrlKey || event.metaKey) {
          event.preventDefault();
          for (const book of this.books) this.selected.set(book.id, book);
          this.syncSelection();
        }
        break;
      default:
    }
  }

  moveFocus(index, extend) {
    if (extend) {
      if (this.anchor < 0) this.anchor = this.focusIndex;
      this.selected.clear();
      const [from, to] = [Math.min(this.anchor, index), Math.max(this.anchor, index)];
      for (let i = from; i <= to; ++i) this.selected.set(this.books[i].id, this.books[i]);
    } else {
      this.selectOnly(index);
    }
    this.focusCard(index);
    this.syncSelection();
  }
}
