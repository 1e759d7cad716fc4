// SPDX-License-Identifier: MIT
// The shelf's data through the program's `do` commands: listings, the
// catalogue tree, book operations, the recycle bin and the download list.
// Answers are parsed here; the views get plain objects.
import { recordLanguage } from "./i18n.js";

export const FIELDS = ["seriestitle", "title", "volume", "country", "author", "issuer",
  "translator", "copyright", "description", "keywords"];

// Built-in catalogue ids of the library.
export const SYSTEM = "velSystem";
export const CUSTOM = "velCustom";
export const RECENT = "velRecent";
export const UNREAD = "velUnread";
export const RECYCLE = "velRecycle";
// Views of the page that are not catalogues: every book of the library
// (newest first), and the legacy books the program hands over.
export const ALL = "all";
export const LEGACY = "legacy";
export const ALL_BOOKS_ORDER = "vellums.createTime DESC";
const SHARED_ENTRIES = "vellums.uid = ''";
// Covers asked for in one request, and covers the page keeps.
const COVER_BATCH = 50;
const MAX_COVERS = 600;
const coverKey = (book, flag) => `${flag}/${book.language}/${book.id}`;

export class RefusedError extends Error {
  constructor(command) {
    super(`${command} refused`);
    this.kind = "refused";
  }
}

export class Library {
  constructor(channel) {
    this.ch = channel;
    this.uid = "";
    this.covers = new Map(); // coverKey -> address or null (no image); see cover()
  }

  async text(params, method = "GET") {
    let response;
    try {
      response = await this.ch.request({ ...params, uid: this.uid }, { method });
    } catch (e) {
      if (e && e.kind === "status" && e.status === 404) throw new RefusedError(params.do);
      throw e;
    }
    if (response.status === 404) throw new RefusedError(params.do);
    if (!response.ok) {
      const error = new Error(`${params.do}: ${response.status}`);
      error.kind = "status";
      throw error;
    }
    return response.text();
  }

  async truth(params) {
    const answer = (await this.text(params, "POST")).trim();
    if (answer !== "True") throw new RefusedError(params.do);
  }

  // One page of a catalogue or built-in shelf.
  async listShelf(cata, page, pageSize) {
    return parseListing(await this.text({ do: "spine", cata, language: recordLanguage(),
      page, pageSize }));
  }

  // A search over the library's books: their shared entries, so a book the
  // user also placed in catalogues of their own is found once.
  async search({ where = "", orderby = "" }, page, pageSize) {
    const condition = where ? `${SHARED_ENTRIES} AND (${where})` : SHARED_ENTRIES;
    return parseListing(await this.text({ do: "spineSearch", where: condition, orderby,
      language: recordLanguage(), page, pageSize }));
  }

  async catalogues() {
    return parseCatalogues(await this.text({ do: "cata" }));
  }

  coverUrl(book, flag) {
    return this.ch.url({ do: "spineImage", id: book.id, flag, language: book.language, uid: this.uid });
  }

  // The program's default spine, one address for every book without covers.
  defaultSpineUrl() {
    return this.ch.key ? `/2/spine1?vkey=${encodeURIComponent(this.ch.key)}` : "/2/spine1";
  }

  // Where the cover of kind `flag` ("frontcover", "thumb") of `book` is
  // drawn from: an address, null when the book has none, undefined when not
  // known yet (its own "spineImage" address is then tried).
  cover(book, flag) {
    const key = coverKey(book, flag);
    const url = this.covers.get(key);
    if (url !== undefined) this.noteCover(book, flag, url); // recently used: kept longest
    return url;
  }

  // Fetches the covers of a page of books not known yet, one request per
  // language instead of one per cover. A failed request leaves them unknown.
  async loadCovers(books, flag) {
    const wanted = new Map(); // language -> [book]
    for (const book of books) {
      if (this.covers.has(coverKey(book, flag))) continue;
      if (!wanted.has(book.language)) wanted.set(book.language, []);
      wanted.get(book.language).push(book);
    }
    const batches = [];
    for (const [language, list] of wanted) {
      for (let i = 0; i < list.length; i += COVER_BATCH) batches.push({ language, list: list.slice(i, i + COVER_BATCH) });
    }
    await Promise.all(batches.map(async ({ language, list }) => {
      let answer;
      try {
        answer = JSON.parse(await this.text({ do: "spineImages", flag, language,
          ids: list.map((b) => b.id).join(",") }));
      } catch {
        return;
      }
      const separate = new Set(answer.separate ?? []);
      for (const book of list) {
        const image = answer.covers?.[book.id];
        this.noteCover(book, flag, image ? `data:image/jpeg;base64,${image}`
          : separate.has(book.id) ? this.coverUrl(book, flag) : null);
      }
    }));
  }

  // A book's cover seen missing after all (its image would not load).
  noteNoCover(book, flag) {
    this.noteCover(book, flag, null);
  }

  forgetCovers() {
    this.covers.clear();
  }

  noteCover(book, flag, url) {
    // The least recently used go first.
    const key = coverKey(book, flag);
    this.covers.delete(key);
    if (this.covers.size >= MAX_COVERS) {
      for (const old of [...this.covers.keys()].slice(0, MAX_COVERS / 4)) this.covers.delete(old);
    }
    this.covers.set(key, url);
  }

  async bookPath(bookid) {
    try {
      return (await this.text({ do: "spinePathName", bookid })).trim();
    } catch (e) {
      if (e instanceof RefusedError) return "";
      throw e;
    }
  }

  addCatalogue(parent, title) {
    return this.text({ do: "cataAdd", parent, title }, "POST").then((xml) => {
      const id = parseXml(xml).querySelector("ID")?.textContent ?? "";
      if (!id) throw new RefusedError("cataAdd");
      return id;
    });
  }
  renameCatalogue(item, title) { return this.truth({ do: "cataModify", item, title }); }
  moveCatalogue(item, parent) { return this.truth({ do: "cataMove", item, parent }); }
  deleteCatalogue(item) { return this.truth({ do: "cataDel", item }); }

  // Into catalogue `cata`, or into the recycle bin out of `from`.
  moveBook(bookid, cata, from) { return this.truth({ do: "spineMove", bookid, cata, cataId: from }); }
  // Takes books out of `from`; out of the recycle bin that is for good.
  removeBooks(ids, from) {
    return this.text({ do: "spineDelete", items: ids.join(","), cataId: from }, "POST");
  }
  restore(bookid = "") { return this.truth({ do: "RestoreRecyleBin", bookid }); }
  emptyRecycleBin() { return this.truth({ do: "CleanupRecyleBin" }); }

  requestDownload(url) { return this.truth({ do: "downloadFiles", url }); }
  pauseDownloads(ids) { return this.truth({ do: "downloadPause", bookid: ids.join(",") }); }
  resumeDownloads(ids) { return this.truth({ do: "downloadStart", bookid: ids.join(",") }); }
  removeDownloads(ids) { return this.truth({ do: "downloadDelete", bookid: ids.join(",") }); }
}

export function parseXml(text) {
  const doc = new DOMParser().parseFromString(text, "application/xml");
  if (doc.querySelector("parsererror")) throw new Error("malformed answer");
  return doc;
}

function child(node, name) {
  for (const c of node.children) if (c.localName === name) return c.textContent;
  return "";
}

function readBook(node) {
  const book = { id: node.getAttribute("id") ?? "", language: node.getAttribute("language") ?? "" };
  for (const field of FIELDS) book[field] = child(node, field);
  const path = child(node, "filePath");
  if (path) book.filePath = path;
  return book;
}

// A listing document: {count, pages, page, books}. Legacy book lists use the
// same layout with BookInfo elements.
export function parseListing(text) {
  const doc = parseXml(text);
  const info = doc.querySelector("searchinfo");
  const books = [];
  const list = doc.querySelector("BookList");
  if (list) {
    for (const node of list.children) {
      if (node.localName === "bookinfo" || node.localName === "BookInfo") books.push(readBook(node));
    }
  }
  return {
    count: Number(info?.getAttribute("count") ?? books.length) || 0,
    pages: Number(info?.getAttribute("pagecount") ?? 1) || 0,
    page: Number(info?.getAttribute("page") ?? 1) || 1,
    books,
  };
}

// The catalogue tree: [{id, label, readonly, children}].
export function parseCatalogues(text) {
  const doc = parseXml(text);
  const read = (node) => ({
    id: node.getAttribute("id") ?? "",
    label: node.getAttribute("label") ?? "",
    readonly: node.getAttribute("readonly") !== "False",
    children: [...node.children].filter((c) => c.localName === "Catalogue").map(read),
  });
  return [...doc.documentElement.children].filter((c) => c.localName === "Catalogue").map(read);
}

// The download list: [{id, name, size, date, position (0..1), pause, error, wait, times}].
export function parseDownloads(text) {
  if (!text) return [];
  const doc = parseXml(text);
  return [...doc.getElementsByTagName("File")].map((node) => ({
    id: node.getAttribute("id") ?? "",
    name: node.getAttribute("name") ?? "",
    size: node.getAttribute("size") ?? "",
    date: node.getAttribute("date") ?? "",
    position: Math.max(0, Math.min(1, Number(node.getAttribute("pos") ?? 0) || 0)),
    pause: node.getAttribute("pause") === "True",
    error: node.getAttribute("error") === "True",
    wait: node.getAttribute("wait") === "True",
    times: Number(node.getAttribute("times") ?? 0) || 0,
  }));
}

// The signed-in user from the information document.
export function parseUser(text) {
  const doc = parseXml(text);
  const info = doc.querySelector("UserInfo");
  const read = (name) => info?.querySelector(name)?.textContent?.trim() ?? "";
  return { uid: read("name") || read("uid"), email: read("Email"), webLink:
    doc.querySelector("Info > WebLink")?.textContent?.trim() ?? "" };
}
