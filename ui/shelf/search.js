// SPDX-License-Identifier: MIT
// The advanced search dialog: conditions built from fields, never typed SQL.
import { el, icon } from "./dom.js";
import { t } from "./i18n.js";
import { showDialog } from "./dialogs.js";
import { TEXT_FIELDS, NUMBER_FIELDS, TEXT_OPERATORS, NUMBER_OPERATORS, ORDER_FIELDS, combine,
  orderClause } from "./conditions.js";

let remembered = { rows: [{ field: "title", op: "contains", value: "" }], match: "all", order: "",
  descending: false };

function select(options, value, label, onchange) {
  const node = el("select", { "aria-label": label, onchange },
    options.map(([v, text]) => el("option", { value: v, selected: v === value }, text)));
  return node;
}

// Resolves with {where, orderby} or null when cancelled.
export function advancedSearch() {
  const state = structuredClone(remembered);
  return showDialog({
    title: t("advancedTitle"),
    cancelValue: null,
    className: "advanced",
    build: (close) => {
      const list = el("div", { class: "conditions" });
      const fieldOptions = [...TEXT_FIELDS, ...NUMBER_FIELDS].map((f) => [f, t(`field_${f}`)]);
      const drawRows = () => {
        list.replaceChildren(...state.rows.map((row, i) => {
          const numeric = NUMBER_FIELDS.includes(row.field);
          const ops = (numeric ? NUMBER_OPERATORS : TEXT_OPERATORS).map((o) => [o, t(`op_${o}`)]);
          if (!ops.some(([o]) => o === row.op)) row.op = ops[0][0];
          const value = el("input", { type: numeric ? "number" : "text", value: row.value,
            "aria-label": t("value"), class: "condition-value",
            oninput: (event) => { row.value = event.target.value; } });
          return el("div", { class: "condition" },
            select(fieldOptions, row.field, t("field"), (event) => { row.field = event.target.value; drawRows(); }),
            select(ops, row.op, t("operator"), (event) => { row.op = event.target.value; }),
            value,
            el("button", { type: "button", class: "icon-button", "aria-label": t("removeCondition"),
              title: t("removeCondition"), disabled: state.rows.length === 1,
              onclick: () => { state.rows.splice(i, 1); drawRows(); } }, icon("close")));
        }));
      };
      drawRows();
      const form = el("form", { class: "advanced-form", onsubmit: (event) => {
        event.preventDefault();
        const where = combine(state.rows, state.match);
        const orderby = orderClause(state.order, state.descending);
        if (!where && !orderby) return;
        remembered = state;
        close({ where, orderby });
      } },
      el("div", { class: "match" }, el("span", {}, t("matchLead")),
        select([["all", t("matchAll")], ["any", t("matchAny")]], state.match, t("matchLead"),
          (event) => { state.match = event.target.value; }), t("matchTail") ? el("span", {}, t("matchTail")) : null),
      list,
      el("button", { type: "button", class: "link-button add-condition", onclick: () => {
        state.rows.push({ field: "author", op: "contains", value: "" });
        drawRows();
        list.lastElementChild.querySelector("input").focus();
      } }, icon("plus"), t("addCondition")),
      el("div", { class: "order" }, el("span", {}, t("orderBy")),
        select([["", t("orderNone")], ...ORDER_FIELDS.map((f) => [f, t(`field_${f}`)])], state.order,
          t("orderBy"), (event) => { state.order = event.target.value; }),
        el("label", { class: "check" }, el("input", { type: "checkbox", checked: state.descending,
          onchange: (event) => { state.descending = event.target.checked; } }), t("descending"))),
      el("div", { class: "dialog-buttons" },
        el("button", { type: "button", class: "button", onclick: () => close(null) }, t("cancel")),
        el("button", { type: "submit", class: "button primary", id: "AdvancedFind" }, t("find"))));
      setTimeout(() => list.querySelector("input")?.focus(), 0);
      return form;
    },
  });
}
