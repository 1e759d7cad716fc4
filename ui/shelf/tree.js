// SPDX-License-Identifier: MIT
// The catalogue tree at the left: store categories, the user's own
// catalogues, the built-in shelves, with counts; keyboard moves, renaming,
// and books or catalogues dropped onto a catalogue.
import { $, el, icon } from "./dom.js";
import { t, formatNumber } from "./i18n.js";
import { SYSTEM, CUSTOM, RECENT, UNREAD, RECYCLE, LEGACY, ALL } from "./library.js";
import { DRAG_TYPE } from "./books.js";

const CATALOGUE_DRAG = "application/x-vellum-catalogue";

export class CatalogueTree {
  // handlers: select(node), dropBooks(ids, node), moveCatalogue(id, node),
  // add(parentNode), rename(node), remove(node), context(node, point)
  constructor(handlers) {
    this.handlers = handlers;
    this.root = $("Tree");
    this.nodes = new Map();
    this.expanded = new Set([SYSTEM, CUSTOM]);
    this.counts = new Map();
    this.current = "";
    this.legacyCount = 0;
    this.root.addEventListener("keydown", (event) => this.onKey(event));
  }

  // `catalogues` as parsed from the program's tree.
  render(catalogues) {
    this.nodes.clear();
    const byId = new Map(catalogues.map((c) => [c.id, c]));
    const system = byId.get(SYSTEM) ?? { id: SYSTEM, children: [] };
    const custom = byId.get(CUSTOM) ?? { id: CUSTOM, children: [] };
    const items = [];
    items.push(this.item({ id: ALL, label: t("allBooks"), children: [] }, 0, { kind: "builtin", icon: "open" }));
    items.push(this.heading(t("storeCategories")));
    for (const c of system.children) items.push(this.item(c, 0, { kind: "store" }));
    items.push(this.heading(t("myCatalogues"), el("button", { type: "button", class: "icon-button small",
      id: "AddCatalogue", "aria-label": t("newCatalogue"), title: t("newCatalogue"),
      onclick: () => this.handlers.add(this.nodes.get(CUSTOM)) }, icon("plus"))));
    items.push(this.item({ id: CUSTOM, label: t("myBooks"), readonly: true, children: custom.children },
      0, { kind: "custom", icon: "bookmark" }));
    items.push(this.separator());
    items.push(this.item({ id: RECENT, label: t("recent"), children: [] }, 0, { kind: "builtin", icon: "clock" }));
    items.push(this.item({ id: UNREAD, label: t("unread"), children: [] }, 0, { kind: "builtin", icon: "sparkle" }));
    if (this.legacyCount > 0) {
      items.push(this.item({ id: LEGACY, label: t("legacy"), children: [] }, 0, { kind: "builtin", icon: "archive" }));
      this.counts.set(LEGACY, this.legacyCount);
    }
    items.push(this.item({ id: RECYCLE, label: t("recycle"), children: [] }, 0, { kind: "recycle", icon: "trash" }));
    this.root.replaceChildren(...items);
    this.select(this.current, false);
    for (const [id, count] of this.counts) this.showCount(id, count);
  }

  heading(text, button) {
    return el("li", { class: "tree-heading", role: "presentation" }, el("span", {}, text), button);
  }

  separator() {
    return el("li", { class: "tree-separator", role: "separator" });
  }

  item(catalogue, depth, { kind, icon: iconName }) {
    const { id } = catalogue;
    const own = kind === "custom" && id !== CUSTOM;
    const node = { id, label: catalogue.label || id, kind, own, depth, catalogue, parent: null };
    const hasChildren = catalogue.children.length > 0;
    const open = this.expanded.has(id);
    const li = el("li", { role: "treeitem", "aria-selected": "false", tabindex: -1,
      "aria-level": depth + 1, "aria-expanded": hasChildren ? String(open) : undefined,
      dataset: { id } });
    const twisty = el("button", { type: "button", class: "twisty", tabindex: -1, "aria-hidden": "true",
      onclick: (event) => { event.stopPropagation(); this.toggle(id); } });
    if (hasChildren) twisty.append(icon("chevron-right"));
    const row = el("div", { class: "tree-row" }, twisty,
      icon(iconName ?? (kind === "store" ? "shelf" : "folder")),
      el("span", { class: "tree-label" }, node.label),
      el("span", { class: "tree-count", "aria-hidden": "true" }));
    row.style.setProperty("--depth", depth);
    li.append(row);
    node.element = li;
    this.nodes.set(id, node);
    row.addEventListener("click", () => this.select(id, true));
    row.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      this.select(id, true);
      this.handlers.context(node, { x: event.clientX, y: event.clientY, focusBack: li });
    });
    this.dropTarget(row, node);
    if (own) {
      row.draggable = true;
      row.addEventListener("dragstart", (event) => {
        event.stopPropagation();
        event.dataTransfer.setData(CATALOGUE_DRAG, id);
        event.dataTransfer.effectAllowed = "move";
      });
    }
    if (hasChildren) {
      const group = el("ul", { role: "group", hidden: !open });
      for (const c of catalogue.children) {
        const childItem = this.item(c, depth + 1, { kind: kind === "custom" ? "custom" : kind });
        this.nodes.get(c.id).parent = node;
        group.append(childItem);
      }
      li.append(group);
    }
    return li;
  }

  // Books go to the user's catalogues and the recycle bin; the user's
  // catalogues move under each other (never under themselves).
  accepts(node, types) {
    if (types.includes(DRAG_TYPE)) return node.kind === "custom" || node.kind === "recycle";
    if (types.includes(CATALOGUE_DRAG)) return node.kind === "custom";
    return false;
  }

  dropTarget(row, node) {
    row.addEventListener("dragover", (event) => {
      if (!this.accepts(node, [...event.dataTransfer.types])) return;
      event.preventDefault();
      event.stopPropagation();
      event.dataTransfer.dropEffect = node.kind === "recycle" ? "move" : "copy";
      row.classList.add("drop-target");
    });
    row.addEventListener("dragleave", () => row.classList.remove("drop-target"));
    row.addEventListener("drop", (event) => {
      row.classList.remove("drop-target");
      const books = event.dataTransfer.getData(DRAG_TYPE);
      const catalogue = event.dataTransfer.getData(CATALOGUE_DRAG);
      if (!books && !catalogue) return;
      event.preventDefault();
      event.stopPropagation();
      if (books) this.handlers.dropBooks(JSON.parse(books), node);
      else if (catalogue && catalogue !== node.id && !this.isInside(node.id, catalogue)) {
        this.handlers.moveCatalogue(catalogue, node);
      }
    });
  }

  // True when `id` is `ancestor` or lies below it.
  isInside(id, ancestor) {
    for (let node = this.nodes.get(id); node; node = node.parent) if (node.id === ancestor) return true;
    return false;
  }

  toggle(id, open) {
    const node = this.nodes.get(id);
    const group = node?.element.querySelector(":scope > ul");
    if (!group) return;
    const want = open ?? group.hidden;
    group.hidden = !want;
    node.element.setAttribute("aria-expanded", String(want));
    if (want) this.expanded.add(id);
    else this.expanded.delete(id);
  }

  select(id, notify) {
    for (const li of this.root.querySelectorAll("[role=treeitem]")) {
      const on = li.dataset.id === id;
      li.setAttribute("aria-selected", String(on));
      li.tabIndex = on ? 0 : -1;
    }
    this.current = id;
    const node = this.nodes.get(id);
    if (!node) {
      const first = this.root.querySelector("[role=treeitem]");
      if (first) first.tabIndex = 0;
      return;
    }
    for (let up = node.parent; up; up = up.parent) this.toggle(up.id, true);
    if (notify) this.handlers.select(node);
  }

  node(id) {
    return this.nodes.get(id);
  }

  showCount(id, count) {
    this.counts.set(id, count);
    const node = this.nodes.get(id);
    const span = node?.element.querySelector(":scope > .tree-row .tree-count");
    if (span) span.textContent = count > 0 ? formatNumber(count) : "";
    if (node) node.element.setAttribute("aria-description", count > 0 ? formatNumber(count) : "");
  }

  visibleItems() {
    return [...this.root.querySelectorAll("[role=treeitem]")].filter((li) => li.offsetParent !== null);
  }

  onKey(event) {
    const li = event.target.closest("[role=treeitem]");
    if (!li) return;
    const items = this.visibleItems();
    const i = items.indexOf(li);
    const node = this.nodes.get(li.dataset.id);
    const focus = (target) => {
      if (!target) return;
      for (const item of items) item.tabIndex = -1;
      target.tabIndex = 0;
      target.focus();
    };
    switch (event.key) {
      case "ArrowDown": event.preventDefault(); focus(items[i + 1]); break;
      case "ArrowUp": event.preventDefault(); focus(items[i - 1]); break;
      case "Home": event.preventDefault(); focus(items[0]); break;
      case "End": event.preventDefault(); focus(items[items.length - 1]); break;
      case "ArrowRight":
        event.preventDefault();
        if (li.getAttribute("aria-expanded") === "false") this.toggle(node.id, true);
        else focus(li.querySelector("[role=treeitem]"));
        break;
      case "ArrowLeft":
        event.preventDefault();
        if (li.getAttribute("aria-expanded") === "true") this.toggle(node.id, false);
        else if (node.parent) focus(node.parent.element);
        break;
      case "Enter":
      case " ":
        event.preventDefault();
        this.select(node.id, true);
        break;
      case "F2":
        if (node.own) { event.preventDefault(); this.handlers.rename(node); }
        break;
      case "Delete":
        if (node.own) { event.preventDefault(); this.handlers.remove(node); }
        break;
      case "ContextMenu": {
        event.preventDefault();
        const rect = li.getBoundingClientRect();
        this.handlers.context(node, { x: rect.left + 24, y: rect.bottom, focusBack: li });
        break;
      }
      default:
    }
  }
}
