// SPDX-License-Identifier: MIT
// The page's language, its texts and locale formatting.
import { STRINGS } from "./strings.js";

let language = "en";

export function setLanguage(lang) {
  language = STRINGS[lang] ? lang : "en";
  document.documentElement.lang = language;
}

export function currentLanguage() {
  return language;
}

// The language code of the library's bibliographic records for the page's language.
export function recordLanguage() {
  return language === "zh-CN" ? "cn" : "en";
}

// A text with {name} filled from `values`; with a count of 1 the key's
// "_one" form is taken where the language has one.
export function t(key, values = {}) {
  const table = STRINGS[language];
  const one = Number(values.count) === 1 && table[`${key}_one`];
  const template = one || (table[key] ?? STRINGS.en[key] ?? key);
  return template.replace(/\{(\w+)\}/g, (_, name) =>
    name in values ? String(values[name]) : `{${name}}`);
}

// Both languages group thousands with ",". Written out rather than through
// Intl, whose first use loads locale data in the middle of the first paint.
export function formatNumber(n) {
  const [whole, fraction] = String(n).split(".");
  return whole.replace(/\B(?=(\d{3})+$)/g, ",") + (fraction ? `.${fraction}` : "");
}

export function bookCount(n) {
  if (n === 0) return t("noBooks");
  if (n === 1) return t("oneBook");
  return t("books", { count: formatNumber(n) });
}

export function formatBytes(bytes) {
  const units = ["B", "KB", "MB", "GB"];
  let i = 0;
  while (bytes >= 1024 && i < units.length - 1) {
    bytes /= 1024;
    ++i;
  }
  const rounded = i ? Math.round(bytes * 10) / 10 : Math.round(bytes);
  return `${formatNumber(rounded)} ${units[i]}`;
}

// Fills the static texts: data-text (content), data-label (aria-label and
// tooltip), data-placeholder.
export function applyTexts(root = document) {
  for (const node of root.querySelectorAll("[data-text]")) node.textContent = t(node.dataset.text);
  for (const node of root.querySelectorAll("[data-label]")) {
    node.setAttribute("aria-label", t(node.dataset.label));
    node.title = t(node.dataset.label);
  }
  for (const node of root.querySelectorAll("[data-placeholder]")) {
    node.placeholder = t(node.dataset.placeholder);
  }
}
