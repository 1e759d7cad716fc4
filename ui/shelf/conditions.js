// SPDX-License-Identifier: MIT
// Search conditions in the library's condition language, built from what a
// person typed into fields. Values only ever become quoted literals.

export const TEXT_FIELDS = ["title", "author", "seriestitle", "issuer", "translator", "country",
  "keywords", "description", "copyright"];
export const NUMBER_FIELDS = ["volume"];
export const TEXT_OPERATORS = ["contains", "notContains", "is", "isNot", "startsWith"];
export const NUMBER_OPERATORS = ["is", "isNot", "less", "greater"];
export const ORDER_FIELDS = ["title", "author", "seriestitle", "issuer", "volume"];

// The fields the search box looks in.
const SIMPLE_FIELDS = ["title", "author", "keywords", "seriestitle"];

export function quote(text) {
  return `'${String(text).replaceAll("'", "''")}'`;
}

function column(field) {
  if (!TEXT_FIELDS.includes(field) && !NUMBER_FIELDS.includes(field)) {
    throw new Error(`unknown field ${field}`);
  }
  return `bookinfo.${field}`;
}

// One condition; null when its value is empty (or not a number where one is needed).
export function fieldCondition({ field, op, value }) {
  const text = String(value ?? "").trim();
  if (!text) return null;
  const col = column(field);
  if (NUMBER_FIELDS.includes(field)) {
    if (!/^-?\d+$/.test(text)) return null;
    const symbol = { is: "=", isNot: "<>", less: "<", greater: ">" }[op];
    if (!symbol) throw new Error(`unknown operator ${op}`);
    return `${col} ${symbol} ${text}`;
  }
  switch (op) {
    case "contains": return `${col} LIKE ${quote(`%${text}%`)}`;
    case "notContains": return `${col} NOT LIKE ${quote(`%${text}%`)}`;
    case "is": return `${col} = ${quote(text)}`;
    case "isNot": return `${col} <> ${quote(text)}`;
    case "startsWith": return `${col} LIKE ${quote(`${text}%`)}`;
    default: throw new Error(`unknown operator ${op}`);
  }
}

// Every condition joined with AND (match "all") or OR (match "any").
export function combine(rows, match = "all") {
  const parts = rows.map(fieldCondition).filter(Boolean);
  if (!parts.length) return "";
  return parts.map((p) => `(${p})`).join(match === "any" ? " OR " : " AND ");
}

// The search box: every word must appear in one of the usual fields.
export function simpleCondition(query) {
  const words = String(query).trim().split(/\s+/).filter(Boolean);
  return words.map((word) => `(${SIMPLE_FIELDS.map((field) =>
    fieldCondition({ field, op: "contains", value: word })).join(" OR ")})`).join(" AND ");
}

export function orderClause(field, descending) {
  if (!field) return "";
  if (!ORDER_FIELDS.includes(field)) throw new Error(`unknown order ${field}`);
  return `bookinfo.${field} ${descending ? "DESC" : "ASC"}`;
}
