// SPDX-License-Identifier: MIT
// The shelf page: the library as covers on shelves. It talks to the program
// only through the page channel: `do` commands for the data, Flash commands
// for what the window does, and the program's calls for what it pushes.
import { openChannel } from "/0/ui/channel/channel.js";
import { $, el, debounce } from "./dom.js";
import { t, setLanguage, applyTexts, bookCount } from "./i18n.js";
import { Library, RefusedError, parseListing, parseUser, SYSTEM, CUSTOM, RECENT, UNREAD, RECYCLE,
  LEGACY, ALL, ALL_BOOKS_ORDER } from "./library.js";
import { BookView } from "./books.js";
import { CatalogueTree } from "./tree.js";
import { DetailsPanel } from "./details.js";
import { DownloadDrawer } from "./downloads.js";
import { Importer } from "./importer.js";
import { Tour, showHelp } from "./tour.js";
import { messageBox, confirm, prompt, notice, popupMenu, dialogOpen } from "./dialogs.js";
import { advancedSearch } from "./search.js";
import { simpleCondition, orderClause } from "./conditions.js";

const INFO_WAIT_MS = 4000;

class ShelfPage {
  constructor(ch) {
    this.ch = ch;
    this.library = new Library(ch);
    this.view = { kind: "all", id: ALL };
    this.lastShelf = this.view;
    this.page = 1;
    this.pageSize = 0;
    this.listing = null;
    this.generation = 0;
    this.legacy = [];
    this.catalogues = [];
    this.detailsWanted = false;
    this.searchOrder = "";

    this.books = new BookView({
      library: this.library,
      onOpen: (book) => this.openBook(book),
      onSelection: (books) => this.selectionChanged(books),
      onDelete: (books) => this.deleteBooks(books),
      onContext: (books, at) => this.bookMenu(books, at),
      onPageRequest: (step, focus) => this.turn(step, focus),
    });
    this.tree = new CatalogueTree({
      select: (node) => this.showCatalogue(node.id),
      dropBooks: (ids, node) => this.dropBooks(ids, node),
      moveCatalogue: (id, node) => this.moveCatalogue(id, node),
      add: (node) => this.addCatalogue(node),
      rename: (node) => this.renameCatalogue(node),
      remove: (node) => this.removeCatalogue(node),
      context: (node, at) => this.catalogueMenu(node, at),
    });
    this.details = new DetailsPanel({ library: this.library, onClose: () => {
      this.detailsWanted = false;
      this.books.focusCurrent();
    } });
    this.drawer = new DownloadDrawer({
      pause: (ids) => this.run(() => this.library.pauseDownloads(ids)),
      resume: (ids) => this.run(() => this.library.resumeDownloads(ids)),
      remove: (ids) => this.run(() => this.library.removeDownloads(ids)),
      finished: () => this.downloadsFinished(),
      changed: () => this.refresh(),
      request: (url) => this.requestDownload(url),
    });
    this.importer = new Importer({ channel: ch, onImported: () => this.refresh() });
    this.tour = new Tour({ onLeave: () => this.ch.flash("velReturn").catch(() => {}) });
  }

  async start() {
    setLanguage(this.ch.language);
    applyTexts();
    document.title = t("appName");
    this.listen();
    this.wireControls();
    const info = new Promise((resolve) => {
      this.infoArrived = resolve;
      setTimeout(resolve, INFO_WAIT_MS);
    });
    await this.ch.flash("StartFinish").catch(() => {});
    await info;
    $("Boot").hidden = true;
    $("App").hidden = false;
    this.pageSize = this.books.measure();
    new ResizeObserver(debounce(() => this.resized(), 100)).observe($("ShelfArea"));
    // The shelf first; the tree's counts once it is painted.
    await Promise.all([this.loadTree(false), this.load(1)]);
    this.loadCounts();
    requestAnimationFrame(() => setTimeout(() => performance.mark("shelf-first-paint"), 0));
    this.started = true;
    // In a task of its own: measuring where to point makes a layout.
    if (this.tourWanted) requestAnimationFrame(() => setTimeout(() => this.tour.show(), 0));
    document.body.dataset.ready = "1";
  }

  // Program → page calls.
  listen() {
    const ch = this.ch;
    ch.on("SetVariable", ({ name, value }) => {
      if (name === "info_xml_str") this.setInfo(value);
      else if (name === "info_bok_str2") this.setLegacy(value);
      else if (name === "sXmlDownloadInfo") this.drawer.update(value);
    });
    ch.on("TGotoFrame", ({ target, frame }) => {
      if (target !== "OutCTRL") return;
      const n = Number(frame);
      if (n === 3) this.refresh();
      else if (n === 5) this.drawer.toggle(true);
      else if (n === 1) this.books.focusCurrent();
    });
    ch.on("messageBox", ({ text, buttons }) => messageBox(text, buttons));
    ch.on("notice", ({ text, code, stayMs }) => {
      const action = code === 80 ? t("showOnShelf") : code === 96 ? t("openDownloads") : t("open");
      notice(text, { action, stayMs: Math.max(stayMs || 0, 5000) + 2000,
        onAction: () => ch.noticeClicked(code) });
    });
    ch.on("tour", ({ show }) => {
      if (!this.started) this.tourWanted = show; // shown over the painted shelf
      else if (show) this.tour.show();
      else this.tour.hide();
    });
    ch.on("importDialog", () => this.importer.choose());
    ch.on("importProgress", (p) => this.importer.progress(p));
    ch.on("importEnd", (end) => this.importer.end(end));
    ch.on("window", ({ state }) => {
      $("FullScreenButton").setAttribute("aria-pressed", String(state === "fullscreen"));
    });
    ch.on("updateOffer", ({ text }) => {
      notice(text || t("updateReady"), { action: t("ok"), stayMs: 0,
        onAction: () => ch.flash("UpdateClick").catch(() => {}) });
    });
    ch.on("connection", ({ connected }) => this.connection(connected));
  }

  setInfo(text) {
    try {
      const user = parseUser(text);
      this.library.uid = user.uid;
      this.webLink = user.webLink;
      $("UserName").textContent = user.uid || t("notSignedIn");
      $("Avatar").textContent = (user.uid || "?").slice(0, 1).toUpperCase();
      $("SignedInAs").textContent = user.uid ? t("signedInAs", { name: user.uid }) : t("notSignedIn");
    } catch {
      return;
    }
    const first = this.infoArrived;
    this.infoArrived = null;
    if (first) first();
    else this.refresh(); // another user signed in
  }

  setLegacy(text) {
    try {
      this.legacy = parseListing(text).books;
    } catch {
      this.legacy = [];
    }
    this.tree.legacyCount = this.legacy.length;
    if (this.catalogues.length) this.tree.render(this.catalogues);
  }

  connection(connected) {
    if (!connected) {
      if (!this.lostNotice) this.lostNotice = notice(t("lostConnection"), { kind: "error", stayMs: 0 });
      return;
    }
    if (this.lostNotice) {
      this.lostNotice.remove();
      this.lostNotice = null;
      notice(t("reconnected"), { stayMs: 2500 });
      this.refresh();
    }
  }

  wireControls() {
    const flash = (command) => () => this.ch.flash(command).catch(() => {});
    $("MinimizeButton").addEventListener("click", flash("Minimize"));
    $("CloseButton").addEventListener("click", flash("velClose"));
    $("FullScreenButton").addEventListener("click", () => {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else document.documentElement.requestFullscreen().catch(() => {});
    });
    for (const id of ["DragArea", "DragSpace"]) {
      $(id).addEventListener("mousedown", (event) => {
        if (event.button === 0) this.ch.flash("FormMove").catch(() => {});
      });
    }
    $("GridButton").addEventListener("click", () => this.setLayout("grid"));
    $("ListButton").addEventListener("click", () => this.setLayout("list"));
    $("SearchForm").addEventListener("submit", (event) => {
      event.preventDefault();
      this.search($("SearchBox").value);
    });
    $("SearchBox").addEventListener("search", () => {
      if (!$("SearchBox").value) this.search("");
    });
    $("SearchBox").addEventListener("keydown", (event) => {
      if (event.key === "Escape" && $("SearchBox").value) {
        event.preventDefault();
        $("SearchBox").value = "";
        this.search("");
      } else if (event.key === "ArrowDown") {
        event.preventDefault();
        this.books.focusCurrent();
      }
    });
    $("AdvancedButton").addEventListener("click", () => this.advanced());
    $("ImportButton").addEventListener("click", () => this.importer.choose());
    $("FirstPage").addEventListener("click", () => this.goTo(1));
    $("PreviousPage").addEventListener("click", () => this.turn(-1));
    $("NextPage").addEventListener("click", () => this.turn(1));
    $("LastPage").addEventListener("click", () => this.goTo(this.listing?.pages || 1));
    $("ClearSelection").addEventListener("click", () => this.books.clearSelection());
    $("FatalRetry").addEventListener("click", () => location.reload());
    this.wireUserMenu();
    document.addEventListener("keydown", (event) => this.globalKey(event));
  }

  wireUserMenu() {
    const button = $("UserButton");
    const menu = $("UserMenu");
    const close = () => {
      menu.hidden = true;
      button.setAttribute("aria-expanded", "false");
    };
    const items = () => [...menu.querySelectorAll("[role=menuitem]")];
    button.addEventListener("click", () => {
      const open = menu.hidden;
      menu.hidden = !open;
      button.setAttribute("aria-expanded", String(open));
      if (open) items()[0].focus();
    });
    menu.addEventListener("keydown", (event) => {
      const list = items();
      const i = list.indexOf(document.activeElement);
      if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        list[(i + (event.key === "ArrowDown" ? 1 : -1) + list.length) % list.length].focus();
      } else if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        close();
        button.focus();
      }
    });
    document.addEventListener("mousedown", (event) => {
      if (!menu.hidden && !menu.contains(event.target) && !button.contains(event.target)) close();
    });
    const item = (id, run) => $(id).addEventListener("click", () => { close(); run(); });
    item("MenuChangeUser", () => this.ch.flash("changeuser").catch(() => {}));
    item("MenuSettings", () => this.ch.flash("SystemSet").catch(() => {}));
    item("MenuHelp", () => this.help());
    item("MenuTour", () => {
      this.ch.flash("velteach").catch(() => {});
      this.tour.show();
    });
  }

  help() {
    showHelp({ onlineHelp: () => this.ch.flash("velhelp").catch(() => {}) });
  }

  globalKey(event) {
    if (dialogOpen() || this.tour.showing) return;
    const typing = event.target.closest("input, select, textarea");
    if (event.key === "/" && !typing) {
      event.preventDefault();
      $("SearchBox").focus();
      $("SearchBox").select();
    } else if (event.key === "i" && event.target.closest(".book") && this.books.selected.size === 1) {
      this.openDetails(this.books.selectedBooks()[0]);
    } else if (event.key === "F1") {
      event.preventDefault();
      this.help();
    } else if (event.key === "Escape" && !typing) {
      if (this.details.open) this.details.close();
      else if (!$("DrawerBody").hidden) this.drawer.toggle(false);
      else if (this.books.selected.size) this.books.clearSelection();
    } else if ((event.key === "PageDown" || event.key === "PageUp") && !typing &&
               !event.target.closest(".book, [role=tree]")) {
      event.preventDefault();
      this.turn(event.key === "PageDown" ? 1 : -1);
    }
  }

  setLayout(layout) {
    if (this.books.layout === layout) return;
    const first = (this.page - 1) * this.pageSize;
    this.books.setLayout(layout);
    $("GridButton").setAttribute("aria-pressed", String(layout === "grid"));
    $("ListButton").setAttribute("aria-pressed", String(layout === "list"));
    this.pageSize = this.books.measure();
    this.load(Math.floor(first / this.pageSize) + 1);
  }

  // A new window size: the page keeps its first book in view.
  resized() {
    const size = this.books.measure();
    if (size === this.pageSize || !this.listing) return;
    const first = (this.page - 1) * this.pageSize;
    this.pageSize = size;
    this.load(Math.floor(first / size) + 1);
  }

  // --- Views -----------------------------------------------------------------

  showCatalogue(id) {
    return this.setView({ kind: id === LEGACY ? "legacy" : id === ALL ? "all" : "shelf", id });
  }

  setView(view) {
    this.view = view;
    if (view.kind !== "search") {
      this.lastShelf = view;
      $("SearchBox").value = "";
    }
    this.books.clearSelection();
    this.details.close();
    return this.load(1, "none");
  }

  search(query) {
    const text = query.trim();
    if (!text) {
      if (this.view.kind === "search") return this.setView(this.lastShelf);
      return Promise.resolve();
    }
    this.tree.select("", false);
    return this.setView({ kind: "search", query: text, where: simpleCondition(text) });
  }

  async advanced() {
    const found = await advancedSearch();
    if (!found) return;
    this.tree.select("", false);
    this.setView({ kind: "search", advanced: true, where: found.where, orderby: found.orderby });
  }

  viewTitle() {
    const v = this.view;
    if (v.kind === "search") return v.advanced ? t("advancedResults") : t("searchResults", { query: v.query });
    if (v.kind === "legacy") return t("legacy");
    const names = { [ALL]: t("allBooks"), [RECENT]: t("recent"), [UNREAD]: t("unread"), [RECYCLE]: t("recycle"),
      [CUSTOM]: t("myBooks"), [SYSTEM]: t("storeCategories") };
    return names[v.id] ?? this.tree.node(v.id)?.label ?? v.id;
  }

  async fetchPage(page) {
    const v = this.view;
    if (v.kind === "legacy") {
      const pages = Math.ceil(this.legacy.length / this.pageSize);
      const start = (page - 1) * this.pageSize;
      return { count: this.legacy.length, pages, page, books: this.legacy.slice(start, start + this.pageSize) };
    }
    if (v.kind === "all") return this.library.search({ orderby: ALL_BOOKS_ORDER }, page, this.pageSize);
    if (v.kind === "search") {
      return this.library.search({ where: v.where, orderby: v.advanced ? v.orderby : this.searchOrder },
        page, this.pageSize);
    }
    return this.library.listShelf(v.id, page, this.pageSize);
  }

  // Loads and paints page `page` of the current view. `focus` says which
  // cover takes the keyboard focus ("none": leave the focus where it is).
  async load(page, focus) {
    const generation = ++this.generation;
    const title = this.viewTitle();
    $("ViewTitle").textContent = title;
    const slow = setTimeout(() => { $("Loading").hidden = false; }, 150);
    let listing;
    try {
      listing = await this.fetchPage(Math.max(1, page));
      if (listing.pages > 0 && listing.page > listing.pages) {
        listing = await this.fetchPage(listing.pages); // the view shrank below this page
      }
      // The page is painted once, with its covers.
      if (generation === this.generation) await this.library.loadCovers(listing.books, this.books.coverFlag());
    } catch (e) {
      if (generation !== this.generation) return;
      clearTimeout(slow);
      $("Loading").hidden = true;
      this.showError(e);
      return;
    } finally {
      clearTimeout(slow);
    }
    if (generation !== this.generation) return;
    $("Loading").hidden = true;
    this.listing = listing;
    this.page = listing.page;
    const recycle = this.view.id === RECYCLE;
    const focusIt = focus === "none" ? undefined : focus ??
      (this.books.root.contains(document.activeElement) ? this.books.focusIndex : undefined);
    this.books.show(listing.books, { readOnly: this.view.kind === "legacy", recycle, focus: focusIt });
    $("ViewCount").textContent = bookCount(listing.count);
    this.renderPager();
    this.renderActions();
    this.showState(listing.count === 0 ? "empty" : null);
    if (this.view.kind === "shelf" || this.view.kind === "all") this.tree.showCount(this.view.id, listing.count);
  }

  // After an import or a download: books may have new covers.
  refresh() {
    this.library.forgetCovers();
    this.loadTree();
    return this.load(this.page);
  }

  turn(step, focus) {
    if (!this.listing) return;
    const target = this.page + step;
    if (target < 1 || target > this.listing.pages) return Promise.resolve();
    return this.load(target, focus ?? "first");
  }

  goTo(page) {
    if (this.listing && page !== this.page) this.load(page, "first");
  }

  renderPager() {
    const { pages } = this.listing;
    $("Pager").hidden = pages <= 1;
    $("PageText").textContent = t("page", { page: this.page, pages: Math.max(pages, 1) });
    $("FirstPage").disabled = $("PreviousPage").disabled = this.page <= 1;
    $("NextPage").disabled = $("LastPage").disabled = this.page >= pages;
  }

  renderActions() {
    const box = $("ViewActions");
    const actions = [];
    const v = this.view;
    if (v.id === RECYCLE) {
      const empty = !this.listing?.count;
      actions.push(el("button", { type: "button", class: "button", id: "RestoreAll", disabled: empty,
        onclick: () => this.restore([]) }, t("restoreAll")));
      actions.push(el("button", { type: "button", class: "button danger", id: "EmptyBin", disabled: empty,
        onclick: () => this.emptyBin() }, t("emptyBin")));
    } else if (v.kind === "search") {
      if (!v.advanced) {
        const sort = el("select", { "aria-label": t("orderBy"), id: "SortSelect", onchange: (event) => {
          this.searchOrder = event.target.value;
          this.load(1);
        } }, [["", t("orderNone")], ["title", t("field_title")], ["author", t("field_author")]].map(([f, label]) =>
          el("option", { value: f ? orderClause(f, false) : "", selected: this.searchOrder === (f ? orderClause(f, false) : "") },
            `${t("orderBy")}: ${label}`)));
        actions.push(sort);
      }
      actions.push(el("button", { type: "button", class: "button", id: "ClearSearch", onclick: () => {
        $("SearchBox").value = "";
        this.tree.select(this.lastShelf.id, false);
        this.setView(this.lastShelf);
      } }, t("clearSearch")));
    }
    box.replaceChildren(...actions);
  }

  showState(kind, error) {
    const box = $("StateBox");
    if (!kind) {
      box.hidden = true;
      $("Books").hidden = false;
      return;
    }
    $("Books").hidden = kind === "error";
    box.hidden = false;
    box.dataset.kind = kind;
    const action = $("StateAction");
    action.hidden = true;
    action.onclick = null;
    let image = "empty-shelf";
    let text = t("emptyShelf");
    let hint = t("emptyShelfHint");
    if (kind === "error") {
      text = error instanceof RefusedError ?
        (this.view.kind === "search" ? t("searchRefused") : t("refused")) : t("loadFailed");
      hint = error instanceof RefusedError ? "" : t("lostConnection");
      action.hidden = false;
      action.textContent = t("retry");
      action.onclick = () => this.refresh();
    } else if (this.view.kind === "search") {
      image = "empty-search";
      text = t("emptySearch");
      hint = t("emptySearchHint");
    } else if (this.view.id === RECYCLE) {
      image = "empty-bin";
      text = t("emptyRecycle");
      hint = "";
    } else if (this.view.id === RECENT) {
      hint = t("emptyRecent");
    } else if (this.view.id === UNREAD) {
      text = t("emptyUnread");
      hint = "";
    } else {
      action.hidden = false;
      action.textContent = t("importBooks");
      action.onclick = () => this.importer.choose();
    }
    $("StateError").toggleAttribute("hidden", kind !== "error"); // an SVG element has no .hidden
    $("StateImage").hidden = kind === "error";
    if (kind !== "error") $("StateImage").src = `images/${image}.svg`;
    $("StateText").textContent = text;
    $("StateHint").textContent = hint;
  }

  showError(error) {
    this.listing = { count: 0, pages: 0, page: 1, books: [] };
    this.books.show([]);
    $("ViewCount").textContent = "";
    $("Pager").hidden = true;
    this.renderActions();
    this.showState("error", error);
  }

  async loadTree(withCounts = true) {
    try {
      this.catalogues = await this.library.catalogues();
    } catch {
      return;
    }
    this.tree.current = this.view.kind === "search" ? "" : this.view.id;
    this.tree.render(this.catalogues);
    if (withCounts) this.loadCounts();
  }

  // The tree's counts, a few at a time, after the shelf itself.
  async loadCounts() {
    const ids = [...this.tree.nodes.keys()].filter((id) => id !== LEGACY && id !== ALL && id !== this.view.id);
    const next = async () => {
      for (let id = ids.shift(); id !== undefined; id = ids.shift()) {
        try {
          const { count } = await this.library.listShelf(id, 1, 1);
          this.tree.showCount(id, count);
        } catch {
          // a count is decoration: the tree stays usable without it
        }
      }
    };
    await Promise.all([next(), next()]);
  }

  // --- Books -----------------------------------------------------------------

  openBook(book) {
    if (this.view.id === RECYCLE) return;
    const target = book.filePath ? `OldVellum,${book.filePath}` : `Vellum,${book.id}`;
    this.ch.flash("OpenBook", target).catch(() => notice(t("refused"), { kind: "error" }));
  }

  // Where a delete from the current view goes: out of the user's own
  // catalogues, or into the recycle bin for the store's books.
  deleteSource() {
    const v = this.view;
    if (v.kind === "shelf" && (v.id === CUSTOM || this.tree.node(v.id)?.own)) {
      return { from: v.id, toBin: false };
    }
    if (v.kind === "shelf" && this.tree.node(v.id)?.kind === "store") return { from: v.id, toBin: true };
    return { from: SYSTEM, toBin: true };
  }

  selectionChanged(books) {
    const bar = $("SelectionBar");
    bar.hidden = books.length === 0;
    $("SelectionCount").textContent = t("selected", { count: books.length });
    const actions = [];
    const button = (label, run, extra = {}) =>
      el("button", { type: "button", class: `button small${extra.danger ? " danger" : ""}`, id: extra.id, onclick: run },
        label);
    if (this.view.id === RECYCLE) {
      actions.push(button(t("restore"), () => this.restore(books.map((b) => b.id)), { id: "RestoreSelected" }));
      actions.push(button(t("deleteForGood"), () => this.deleteForGood(books), { danger: true, id: "DeleteSelected" }));
    } else if (this.view.kind !== "legacy") {
      if (books.length === 1) actions.push(button(t("open"), () => this.openBook(books[0]), { id: "OpenSelected" }));
      if (books.length === 1) actions.push(button(t("details"), () => this.openDetails(books[0]), { id: "ShowDetails" }));
      const add = button(t("addToCatalogue"), () => {
        const rect = add.getBoundingClientRect();
        this.catalogueChoice(books, { x: rect.left, y: rect.bottom + 4, focusBack: add });
      }, { id: "AddToCatalogue" });
      actions.push(add);
      actions.push(button(this.deleteLabel(), () => this.deleteBooks(books), { id: "DeleteSelected" }));
    } else if (books.length === 1) {
      actions.push(button(t("open"), () => this.openBook(books[0]), { id: "OpenSelected" }));
    }
    $("SelectionActions").replaceChildren(...actions);
    if (books.length === 1 && this.detailsWanted) this.showDetails(books[0]);
    else if (books.length !== 1 && this.details.open) {
      this.details.root.hidden = true;
      this.details.book = null;
    }
  }

  deleteLabel() {
    return this.deleteSource().toBin ? t("moveToBin") : t("removeFromCatalogue");
  }

  // The panel stays open and follows the selection until it is closed.
  openDetails(book) {
    this.detailsWanted = true;
    this.showDetails(book);
  }

  showDetails(book) {
    const actions = [];
    if (this.view.id === RECYCLE) {
      actions.push({ label: t("restore"), icon: "restore", primary: true, run: () => this.restore([book.id]) });
      actions.push({ label: t("deleteForGood"), icon: "trash", danger: true, run: () => this.deleteForGood([book]) });
    } else {
      actions.push({ label: t("openBook"), icon: "open", primary: true, run: () => this.openBook(book) });
      if (this.view.kind !== "legacy") {
        actions.push({ label: this.deleteLabel(), icon: "trash", run: () => this.deleteBooks([book]) });
      }
    }
    this.details.show(book, actions);
  }

  // Runs one change, shows a refusal as a notice; true when it worked.
  async run(action) {
    try {
      await action();
      return true;
    } catch (e) {
      notice(e instanceof RefusedError ? t("refused") : t("lostConnection"), { kind: "error" });
      return false;
    }
  }

  async deleteBooks(books) {
    if (this.view.kind === "legacy") return;
    if (this.view.id === RECYCLE) {
      await this.deleteForGood(books);
      return;
    }
    const { from, toBin } = this.deleteSource();
    let moved = 0;
    for (const book of books) {
      if (await this.run(() => this.library.moveBook(book.id, RECYCLE, from))) ++moved;
      else break;
    }
    if (moved && toBin) notice(t("movedToBin", { count: moved }), { stayMs: 3000 });
    this.books.clearSelection();
    this.refresh();
  }

  async deleteForGood(books) {
    const text = books.length === 1 ? t("confirmDeleteOne", { title: books[0].title || books[0].id })
      : t("confirmDeleteForGood", { count: books.length });
    if (!(await confirm(text, t("deleteForGood")))) return;
    await this.run(() => this.library.removeBooks(books.map((b) => b.id), RECYCLE));
    this.books.clearSelection();
    this.refresh();
  }

  async restore(ids) {
    if (ids.length === 0) await this.run(() => this.library.restore(""));
    else for (const id of ids) if (!(await this.run(() => this.library.restore(id)))) break;
    this.books.clearSelection();
    this.refresh();
  }

  async emptyBin() {
    if (!(await confirm(t("confirmEmptyBin"), t("emptyBin")))) return;
    await this.run(() => this.library.emptyRecycleBin());
    this.refresh();
  }

  async dropBooks(ids, node) {
    if (node.kind === "recycle") {
      const books = ids.map((id) => this.books.selected.get(id) ?? { id });
      await this.deleteBooks(books);
      return;
    }
    const { from } = this.deleteSource();
    let added = 0;
    for (const id of ids) {
      if (await this.run(() => this.library.moveBook(id, node.id, from))) ++added;
      else break;
    }
    if (added) {
      notice(t("movedToCatalogue", { count: added, name: node.id === CUSTOM ? t("myBooks") : node.label }),
        { stayMs: 3000 });
      const row = node.element.querySelector(".tree-row");
      row.classList.add("received");
      setTimeout(() => row.classList.remove("received"), 700);
    }
    this.refresh();
  }

  bookMenu(books, at) {
    const items = [];
    if (this.view.id === RECYCLE) {
      items.push({ label: t("restore"), run: () => this.restore(books.map((b) => b.id)) });
      items.push({ label: t("deleteForGood"), danger: true, run: () => this.deleteForGood(books) });
    } else {
      if (books.length === 1) items.push({ label: t("openBook"), run: () => this.openBook(books[0]) });
      if (books.length === 1) {
        items.push({ label: t("details"), run: () => this.openDetails(books[0]) });
      }
      if (this.view.kind !== "legacy") {
        items.push(...this.catalogueItems(books));
        items.push({ label: this.deleteLabel(), danger: true, run: () => this.deleteBooks(books) });
      }
    }
    popupMenu(items, at);
  }

  // The user's catalogues the books can go to, as menu items.
  catalogueItems(books, named = true) {
    const items = [];
    for (const node of this.tree.nodes.values()) {
      if (!node.own || node.id === this.view.id) continue;
      items.push({ label: named ? `${t("addToCatalogue")}: ${node.label}` : node.label,
        run: () => this.dropBooks(books.map((b) => b.id), node) });
    }
    return items;
  }

  catalogueChoice(books, at) {
    const items = this.catalogueItems(books, false);
    if (!items.length) {
      messageBox(t("noCatalogues"));
      return;
    }
    popupMenu(items, at);
  }

  // --- Catalogues ------------------------------------------------------------

  async addCatalogue(parent) {
    const title = await prompt(t("newCatalogue"), t("catalogueName"));
    if (!title) return;
    try {
      await this.library.addCatalogue(parent.id, title);
      this.tree.toggle(parent.id, true);
    } catch (e) {
      messageBox(e instanceof RefusedError ? t("catalogueRefused") : t("lostConnection"));
    }
    this.loadTree();
  }

  async renameCatalogue(node) {
    const title = await prompt(t("rename"), t("catalogueName"), node.label);
    if (!title || title === node.label) return;
    try {
      await this.library.renameCatalogue(node.id, title);
    } catch (e) {
      messageBox(e instanceof RefusedError ? t("catalogueRefused") : t("lostConnection"));
    }
    await this.loadTree();
    if (this.view.id === node.id) $("ViewTitle").textContent = this.viewTitle();
  }

  async removeCatalogue(node) {
    if (!(await confirm(t("deleteCatalogue", { name: node.label }), t("delete")))) return;
    if (!(await this.run(() => this.library.deleteCatalogue(node.id)))) return;
    if (this.tree.isInside(this.view.id, node.id)) {
      this.tree.current = CUSTOM;
      this.setView({ kind: "shelf", id: CUSTOM });
    }
    this.loadTree();
  }

  async moveCatalogue(id, node) {
    if (await this.run(() => this.library.moveCatalogue(id, node.id))) this.tree.toggle(node.id, true);
    this.loadTree();
  }

  catalogueMenu(node, at) {
    const items = [];
    if (node.kind === "custom") {
      items.push({ label: node.own ? t("newSubCatalogue") : t("newCatalogue"), run: () => this.addCatalogue(node) });
    }
    if (node.own) {
      items.push({ label: t("rename"), run: () => this.renameCatalogue(node) });
      items.push({ label: t("delete"), danger: true, run: () => this.removeCatalogue(node) });
    }
    if (node.kind === "recycle") {
      items.push({ label: t("restoreAll"), run: () => this.restore([]) });
      items.push({ label: t("emptyBin"), danger: true, run: () => this.emptyBin() });
    }
    if (items.length) popupMenu(items, at);
  }

  // --- Downloads -------------------------------------------------------------

  downloadsFinished() {
    // The program shows the finished-download notice; the books are on the shelf now.
    this.ch.flash("BokDownOk").catch(() => {});
    this.refresh();
  }

  async requestDownload(url) {
    try {
      await this.library.requestDownload(url);
      notice(t("downloadAsked"), { stayMs: 3000 });
      return true;
    } catch (e) {
      notice(e instanceof RefusedError ? t("downloadRefused") : t("lostConnection"), { kind: "error" });
      return false;
    }
  }
}

async function main() {
  let ch;
  try {
    ch = await openChannel({ window: "shelf" });
  } catch (e) {
    setLanguage((navigator.language || "").startsWith("zh") ? "zh-CN" : "en");
    applyTexts();
    $("Boot").hidden = true;
    $("FatalText").textContent = t("loadFailed");
    $("Fatal").hidden = false;
    document.body.dataset.ready = "error";
    return;
  }
  const page = new ShelfPage(ch);
  window.vellumShelf = page; // for the browser tests and the benchmark
  await page.start();
}

main();
