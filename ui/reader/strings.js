// SPDX-License-Identifier: MIT
// The reader's page texts, in English and Simplified Chinese.
export const READER_STRINGS = {
  en: {
    waitingTitle: "Waiting...",
    opening: "Opening the book…",
    readerTitle: "Vellum Reader",
    minimize: "Minimize",
    close: "Close",
    by: "by {author}",
    loading: "Loading the book…",
    lost: "The reader is not answering. Trying again…",
    refused: "This page has expired. Open the book again from the shelf.",
  },
  "zh-CN": {
    waitingTitle: "请稍候...",
    opening: "正在打开图书…",
    readerTitle: "维伦书阅读器",
    minimize: "最小化",
    close: "关闭",
    by: "{author} 著",
    loading: "正在载入图书…",
    lost: "阅读器没有响应，正在重试…",
    refused: "此页面已失效，请从书架重新打开图书。",
  },
};

// A text of the page's language, with {name} filled from `values`.
export function text(language, key, values = {}) {
  const table = READER_STRINGS[language] || READER_STRINGS.en;
  const template = table[key] ?? READER_STRINGS.en[key] ?? key;
  return template.replace(/\{(\w+)\}/g, (_, name) => (name in values ? String(values[name]) : ""));
}

// The language the page shows before the program has told it.
export function browserLanguage() {
  return (navigator.language || "").startsWith("zh") ? "zh-CN" : "en";
}

// Tells the program the screen's size, which it places its window by.
export function reportScreen(channel) {
  channel.event("screen", { width: String(screen.availWidth), height: String(screen.availHeight) })
    .catch(() => {});
}
