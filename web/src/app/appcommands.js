// The four application commands with their shortcuts, when the app's state
// refuses them, the window close's stored choice, and the small texts the
// start-up and the lock screen derive from what arrives from outside.

import { translate } from "../core/text.js";

export const shortcuts = Object.freeze([
  { command: "new-document", letter: "n", shift: false },
  { command: "check-document", letter: "k", shift: true },
  { command: "register", letter: "r", shift: true },
  { command: "print", letter: "p", shift: false },
]);

function pressedLetter(event) {
  if (typeof event.key === "string" && /^[a-z]$/i.test(event.key)) return event.key.toLowerCase();
  const code = /^Key([A-Z])$/.exec(event.code ?? "");
  return code ? code[1].toLowerCase() : null;
}

// Ctrl held, Meta and Alt not, no key repeat; Shift must be exactly as the
// table says, so Ctrl+Shift+P is not Print.
export function shortcutCommand(event) {
  if (!event.ctrlKey || event.metaKey || event.altKey || event.repeat) return null;
  const letter = pressedLetter(event);
  if (!letter) return null;
  const row = shortcuts.find((entry) => entry.letter === letter && entry.shift === Boolean(event.shiftKey));
  return row ? row.command : null;
}

export function shortcutKeys(command) {
  const row = shortcuts.find((entry) => entry.command === command);
  if (!row) return "";
  const parts = [translate("shortcut.ctrl")];
  if (row.shift) parts.push(translate("shortcut.shift"));
  parts.push(row.letter.toUpperCase());
  return parts.join("+");
}

export function withShortcut(text, command) {
  return translate("shortcut.withKeys", { text, keys: shortcutKeys(command) });
}

export function fileNameOf(path) {
  const pieces = String(path).split(/[/\\]/).filter((piece) => piece !== "");
  return pieces.length ? pieces[pieces.length - 1] : String(path);
}

// A refused unlock is of the kind "Pin", its reason and wait in the detail;
// anything else is shown as it came.
export function unlockFailureText(error) {
  const detail = error?.kind === "Pin" ? (error.detail ?? {}) : {};
  if (detail.reason === "too_many_attempts") return translate("lock.tooMany", { secs: Math.ceil(Number(detail.seconds ?? 0)) });
  if (detail.reason === "wrong_pin") return translate("lock.incorrect");
  return String(error?.message ?? error ?? "");
}

export function backoffText(seconds) {
  return translate("lock.tooMany", { secs: Math.ceil(seconds) });
}

export const phases = Object.freeze(["starting", "welcome", "locked", "ready"]);

const refusals = { starting: "command.starting", welcome: "command.finishWelcome", locked: "command.unlockFirst" };

export function commandRefusal(phase) {
  return refusals[phase] ?? null;
}

export function closeActionOf(choice) {
  return choice === "tray" || choice === "close" ? choice : "ask";
}
