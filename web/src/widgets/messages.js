// Status messages: a line that says how something went, in a kind (ok,
// error, info) read from the text where the caller does not say it, the
// status pill inside a document's status line, and the clearing of old ok
// messages. Every message shown is also announced.

import { announce, politenessFor } from "../core/a11y.js";
import { currentLanguage, languageTable, rawText } from "../core/text.js";
import { dateInText, el, withWholeDates } from "../core/dom.js";

const failureStart = /^(could not|can't|cannot|not done|failed|unable|error)\b/i;
const failureWords = /\b(is required|are required|must be|invalid)\b/i;
const prefixCache = new Map();

function looksLikeFailure(text) {
  return failureStart.test(text) || failureWords.test(text);
}

// A translated failure does not carry the English words, so each language
// learns its own openings from the texts whose English reads as a failure.
export function failurePrefixes(lang) {
  if (lang === "en") return [];
  if (prefixCache.has(lang)) return prefixCache.get(lang);
  const english = languageTable("en") ?? {};
  const table = languageTable(lang) ?? {};
  const found = new Set();
  for (const [key, value] of Object.entries(english)) {
    if (typeof value !== "string" || !looksLikeFailure(value.trim())) continue;
    const translated = table[key];
    if (typeof translated !== "string") continue;
    const cut = translated.split("{")[0].trim();
    if (cut.length >= 5) found.add(cut);
  }
  const list = [...found].sort((a, b) => b.length - a.length);
  prefixCache.set(lang, list);
  return list;
}

// Tables installed again (tests) must not keep prefixes of the old ones.
export function forgetFailurePrefixes() {
  prefixCache.clear();
}

export function classifyMessage(text) {
  const trimmed = String(text ?? "").trim();
  if (looksLikeFailure(trimmed)) return "error";
  if (failurePrefixes(currentLanguage()).some((prefix) => trimmed.startsWith(prefix))) return "error";
  if (trimmed.endsWith("…") || trimmed.endsWith("...")) return "info";
  return "ok";
}

const kindClasses = ["status-ok", "status-error", "status-info"];

function writeStatus(element, text, kind) {
  element.classList.add("status-box");
  element.classList.remove(...kindClasses);
  element.removeAttribute("role");
  element.removeAttribute("aria-live");
  // The box lays its badge and its text out as a row, so a text with
  // dates kept whole goes in as one piece.
  if (dateInText.test(text ?? "")) element.replaceChildren(withWholeDates(el("span"), text));
  else element.textContent = text ?? "";
  if (!text) return null;
  const chosen = kind ?? classifyMessage(text);
  element.classList.add(`status-${chosen}`);
  return chosen;
}

// The live regions speak instead of the box, so the box carries no role.
export function showStatus(element, text, kind, politeness) {
  const chosen = writeStatus(element, text, kind);
  if (chosen) announce(text, politeness ?? politenessFor(chosen));
}

export function setStatusQuietly(element, text, kind) {
  writeStatus(element, text, kind);
}

export function plainStatus(element, text) {
  element.classList.remove("status-box", ...kindClasses);
  element.removeAttribute("role");
  element.textContent = text ?? "";
}

export function replaceWithStatus(container, text, kind) {
  const p = el("p");
  container.replaceChildren(p);
  showStatus(p, text, kind);
  return p;
}

export function clearOkStatuses(root = document) {
  for (const box of root.querySelectorAll(".status-box.status-ok")) {
    box.textContent = "";
    box.classList.remove("status-ok");
  }
}

// Ok messages vanish at the next interaction; info and error stay.
export function installOkStatusClearing() {
  document.addEventListener(
    "click",
    (event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target || target.closest(".status-box")) return;
      if (target.closest("button, a, select, input, summary, label")) clearOkStatuses();
    },
    true,
  );
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function statusPillPattern() {
  const template = (rawText("actions.statusLine") ?? "").trim();
  const match = /^(.+)\{status\}\.$/su.exec(template);
  return match ? new RegExp(`${escapeRegExp(match[1])}[^.]+\\.`, "u") : /Status: [^.]+\./u;
}

export function renderStatusLine(element, text, statusCode) {
  const match = statusPillPattern().exec(text);
  if (!match) {
    element.textContent = text;
    return;
  }
  const pill = el("span", `status-pill pill-${statusCode}`, match[0]);
  element.replaceChildren(text.slice(0, match.index), pill, text.slice(match.index + match[0].length));
}
