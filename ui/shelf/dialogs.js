// SPDX-License-Identifier: MIT
// Modal dialogs (message boxes, confirmations, name prompts and the larger
// panels built on them), the notices sliding in at the corner, and menus.
import { el } from "./dom.js";
import { t } from "./i18n.js";

let openDialogs = 0;

export function dialogOpen() {
  return openDialogs > 0;
}

// Shows a modal dialog. `build(close)` returns the body; close(value) ends it.
// Esc and a click outside answer `cancelValue`. Resolves with the answer.
export function showDialog({ title, build, cancelValue = "cancel", className = "", labelledBy }) {
  return new Promise((resolve) => {
    const previousFocus = document.activeElement;
    const titleId = `DialogTitle${Date.now()}${Math.random().toString(36).slice(2, 6)}`;
    const backdrop = el("div", { class: "backdrop" });
    const box = el("div", { class: `dialog ${className}`, role: "dialog", "aria-modal": "true",
      "aria-labelledby": labelledBy ?? titleId });
    let done = false;
    const close = (value) => {
      if (done) return;
      done = true;
      --openDialogs;
      backdrop.remove();
      document.removeEventListener("keydown", onKey, true);
      if (previousFocus && previousFocus.isConnected) previousFocus.focus();
      resolve(value);
    };
    const onKey = (event) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        close(cancelValue);
      } else if (event.key === "Tab") {
        // Focus stays inside the dialog.
        const focusable = [...box.querySelectorAll("button, input, select, textarea, [tabindex='0']")]
          .filter((n) => !n.disabled && n.offsetParent !== null);
        if (!focusable.length) return;
        const first = focusable[0];
        const last = focusable[focusable.length - 1];
        if (event.shiftKey && document.activeElement === first) {
          event.preventDefault();
          last.focus();
        } else if (!event.shiftKey && document.activeElement === last) {
          event.preventDefault();
          first.focus();
        }
      }
    };
    if (title) box.append(el("h2", { class: "dialog-title", id: titleId }, title));
    box.append(build(close));
    backdrop.append(box);
    backdrop.addEventListener("mousedown", (event) => {
      if (event.target === backdrop) close(cancelValue);
    });
    document.body.append(backdrop);
    ++openDialogs;
    document.addEventListener("keydown", onKey, true);
    const autofocus = box.querySelector("[data-autofocus]") ||
      box.querySelector("input, select, .dialog-buttons .primary, button");
    if (autofocus) autofocus.focus();
  });
}

function buttonRow(buttons, close) {
  return el("div", { class: "dialog-buttons" }, buttons.map(([value, label, primary]) =>
    el("button", { type: "button", class: `button${primary ? " primary" : ""}`,
      "data-autofocus": primary, onclick: () => close(value) }, label)));
}

// A program or page message: buttons "ok" | "yesno" | "okcancel".
export function messageBox(text, buttons = "ok", title = t("appName")) {
  const sets = {
    ok: [["ok", t("ok"), true]],
    yesno: [["no", t("no")], ["yes", t("yes"), true]],
    okcancel: [["cancel", t("cancel")], ["ok", t("ok"), true]],
  };
  const cancel = buttons === "yesno" ? "no" : buttons === "ok" ? "ok" : "cancel";
  return showDialog({
    title,
    cancelValue: cancel,
    className: "message",
    build: (close) => el("div", {}, el("p", { class: "message-text" }, text),
      buttonRow(sets[buttons] ?? sets.ok, close)),
  });
}

export async function confirm(text, action) {
  const answer = await showDialog({
    title: t("appName"),
    className: "message",
    build: (close) => el("div", {}, el("p", { class: "message-text" }, text),
      buttonRow([["cancel", t("cancel")], ["ok", action, true]], close)),
  });
  return answer === "ok";
}

// Asks for a name; resolves with the trimmed text, or null when cancelled.
export function prompt(title, label, value = "") {
  return showDialog({
    title,
    cancelValue: null,
    className: "message",
    build: (close) => {
      const input = el("input", { type: "text", value, "aria-label": label, maxlength: 100,
        "data-autofocus": true });
      const form = el("form", { class: "prompt", onsubmit: (event) => {
        event.preventDefault();
        const text = input.value.trim();
        if (text) close(text);
      } }, el("label", { class: "field" }, el("span", {}, label), input),
      el("div", { class: "dialog-buttons" },
        el("button", { type: "button", class: "button", onclick: () => close(null) }, t("cancel")),
        el("button", { type: "submit", class: "button primary" }, t("ok"))));
      setTimeout(() => input.select(), 0);
      return form;
    },
  });
}

const kMostNotices = 3;

// A notice at the window's corner. Resolves when it goes away.
export function notice(text, { action, onAction, stayMs = 5000, kind = "info" } = {}) {
  const box = el("div", { class: `notice ${kind}`, role: kind === "error" ? "alert" : "status" });
  const remove = () => {
    box.classList.add("leaving");
    setTimeout(() => box.remove(), 200);
  };
  box.append(el("p", {}, text));
  const row = el("div", { class: "notice-buttons" });
  if (action) {
    row.append(el("button", { type: "button", class: "button primary small", onclick: () => {
      remove();
      onAction?.();
    } }, action));
  }
  row.append(el("button", { type: "button", class: "button small", onclick: remove }, t("dismiss")));
  box.append(row);
  const shelf = document.getElementById("Notices");
  shelf.append(box);
  if (stayMs > 0) setTimeout(remove, stayMs);
  // Plain notices that pass by themselves give way to newer ones, so a burst
  // of actions never buries the window; those offering an action stay.
  if (stayMs > 0 && !action) box.passing = remove;
  const shown = [...shelf.children].filter((n) => !n.classList.contains("leaving"));
  for (const old of shown.slice(0, Math.max(0, shown.length - kMostNotices))) old.passing?.();
  return box;
}

// A small menu at a point or under an element: items [{label, run, danger}].
export function popupMenu(items, at) {
  document.querySelector(".menu.popup")?.remove();
  const menu = el("div", { class: "menu popup", role: "menu" });
  const close = () => {
    menu.remove();
    document.removeEventListener("mousedown", outside, true);
    document.removeEventListener("keydown", keys, true);
  };
  const outside = (event) => { if (!menu.contains(event.target)) close(); };
  const keys = (event) => {
    const buttons = [...menu.querySelectorAll("button")];
    const i = buttons.indexOf(document.activeElement);
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      close();
      at.focusBack?.focus();
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const next = (i + (event.key === "ArrowDown" ? 1 : -1) + buttons.length) % buttons.length;
      buttons[next].focus();
    }
  };
  for (const item of items) {
    menu.append(el("button", { type: "button", role: "menuitem", class: item.danger ? "danger" : "",
      onclick: () => { close(); item.run(); } }, item.label));
  }
  document.body.append(menu);
  const { innerWidth, innerHeight } = window;
  const rect = menu.getBoundingClientRect();
  menu.style.left = `${Math.min(at.x, innerWidth - rect.width - 8)}px`;
  menu.style.top = `${Math.min(at.y, innerHeight - rect.height - 8)}px`;
  document.addEventListener("mousedown", outside, true);
  document.addEventListener("keydown", keys, true);
  menu.querySelector("button")?.focus();
  return close;
}
