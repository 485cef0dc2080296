// What screen readers hear and where focus goes: the two live regions with
// the announcer, generated ids and ARIA links, modal scopes, focus after a
// screen change, and the accessible labels shared by several screens.

import { after, afterFrame, now as clockNow } from "./scheduler.js";
import { pageState } from "./pagestate.js";
import { translate } from "./text.js";

// ------------------------------------------------------------ announcing

const repeatWindowMs = 1500;
const announcer = { lastText: "", lastAt: -Infinity, request: 0, hushed: false };

function liveRegion(politeness) {
  const id = politeness === "assertive" ? "sr-assertive" : "sr-polite";
  let region = document.getElementById(id);
  if (!region) {
    region = document.createElement("div");
    region.id = id;
    region.className = "sr-only";
    region.setAttribute("aria-live", politeness === "assertive" ? "assertive" : "polite");
    region.setAttribute("role", politeness === "assertive" ? "alert" : "status");
    region.setAttribute("aria-atomic", "true");
    document.body.append(region);
  }
  return region;
}

export function ensureLiveRegions() {
  liveRegion("polite");
  liveRegion("assertive");
}

// Emptying the region first and filling it a frame later makes screen
// readers speak a text even when it equals what the region held before.
function afterNextTick(fn) {
  afterFrame(30, fn);
}

// Each message comes as a new child of its region: the desktop's
// accessibility bus reports a child added to a live region, where a text
// replaced in place reached the screen reader as nothing at all. Messages
// asked for in the same moment (an issue's result and its toast) join as
// children of one fill, each said once: one that a waiting message already
// holds whole adds nothing, and a longer one replaces the shorter it holds.
// `announcer.request` counts withdrawals, which drop the waiting fills.
const waiting = new Map();

// In the program's window, what is said assertively goes to the window's
// own notice instead of the assertive region: the desktop's screen reader
// presents a notification that appears, and reads no live region of the
// window's web engine. A browser has no such notice; there the region
// speaks, and so it does when the notice fails.
// Set once as the page starts (main.js), for the page's life: the window's notice.
let desktopNotice = null;

export function announceUrgentThrough(show) {
  desktopNotice = typeof show === "function" ? show : null;
}

function fillRegion(region, texts) {
  region.replaceChildren(...texts.map((line) => {
    const message = document.createElement("div");
    message.textContent = line;
    return message;
  }));
}

// A screen the user asked for names itself through the notice once drawn.
// What is said urgently while it draws (the result that opened it) waits
// for that name and goes first in the same notice: a second notice would
// cut the first off mid-sentence.
// The desktop's one notice is the page's, so what waits for it is too.
let screenHold = null;

// Sentences joined into one notice each end as a sentence does, so the
// screen reader pauses between them.
function joinSentences(texts) {
  return texts.map((text, i) => (i < texts.length - 1 && !/[.!?…:؟]$/u.test(text) ? `${text}.` : text)).join(" ");
}

// The desktop's screen reader says a notice shown again within a moment of
// the last one twice, so each waits for the one before it to have stood a
// while.
const noticeGapMs = 1500;
// The gap is between the desktop's notices, whichever screen said them.
let lastNoticeAt = -Infinity;

function sayThroughNotice(region, texts) {
  const wait = Math.max(0, lastNoticeAt + noticeGapMs - clockNow());
  lastNoticeAt = clockNow() + wait;
  const show = () => Promise.resolve()
    .then(() => desktopNotice(joinSentences(texts)))
    .catch(() => fillRegion(region, texts));
  if (wait > 0) after(wait, show);
  else show();
}

function sayFill(region, texts, politeness) {
  if (politeness !== "assertive" || !desktopNotice) {
    fillRegion(region, texts);
    return;
  }
  if (screenHold) screenHold.texts.push(...texts);
  else sayThroughNotice(region, texts);
}

// A heading that takes focus where it stands (a draft issued, named by its
// number now) is read by a browser's screen reader on its own, and not by
// the window's: there it follows what is said with it, in one notice.
export function announceFocusedHeading(text) {
  if (desktopNotice) announce(text, "assertive");
}

// Called as a screen change the user asked for starts drawing.
export function holdForScreen() {
  // A screen left before it had its name said hands what it held on.
  if (desktopNotice) screenHold = { texts: screenHold?.texts ?? [], pending: [] };
}

// A screen that goes on working for the user after it is drawn (a pack
// opened with the program, read as the screen shows) has its result said
// before its name, in the same notice.
export function screenResultPending(promise) {
  screenHold?.pending.push(Promise.resolve(promise).catch(() => undefined));
}

// Called once the screen is drawn, with its heading's text (none when the
// screen failed: what was held is said alone). In a browser the heading
// that took focus is read by the screen reader itself, so the name is
// said only where focus went elsewhere.
export async function nameScreen(name, headingFocused) {
  const trimmed = String(name ?? "").trim();
  if (!desktopNotice || !screenHold) {
    if (trimmed && !headingFocused) announce(trimmed);
    return;
  }
  const hold = screenHold;
  while (hold.pending.length) await Promise.all(hold.pending.splice(0));
  // The results said in the pending work's last moment are still on their
  // way to the hold.
  await new Promise((resolve) => afterNextTick(resolve));
  if (screenHold !== hold) return;
  screenHold = null;
  // A result that names the screen already (a command's "Check a document:
  // choose…") says it once.
  const named = !trimmed || hold.texts.some((text) => text.includes(trimmed));
  const texts = named ? hold.texts : [...hold.texts, trimmed];
  if (texts.length) sayThroughNotice(liveRegion("assertive"), texts);
}

export function announce(text, politeness = "polite") {
  const now = clockNow();
  const trimmed = String(text ?? "").trim();
  if (trimmed === "") return;
  if (trimmed === announcer.lastText && now - announcer.lastAt < repeatWindowMs) return;
  announcer.lastText = trimmed;
  announcer.lastAt = now;
  if (announcer.hushed) return;
  const level = politeness === "assertive" ? "assertive" : "polite";
  const region = liveRegion(level);
  let entry = waiting.get(region);
  if (!entry || entry.generation !== announcer.request) {
    const fill = { generation: announcer.request, texts: [] };
    entry = fill;
    waiting.set(region, fill);
    region.replaceChildren();
    afterNextTick(() => {
      if (waiting.get(region) === fill) waiting.delete(region);
      if (fill.generation !== announcer.request) return;
      sayFill(region, fill.texts, level);
    });
  }
  if (entry.texts.some((said) => said.includes(trimmed))) return;
  entry.texts = entry.texts.filter((said) => !trimmed.includes(said));
  entry.texts.push(trimmed);
}

export function withdrawAndFocus(element) {
  announcer.request += 1;
  announcer.hushed = true;
  afterNextTick(() => {
    announcer.hushed = false;
  });
  element?.focus();
}

export function politenessFor(kind) {
  return kind === "error" ? "assertive" : "polite";
}

// ------------------------------------------------------------ ids and ARIA

// An id counter lives as long as the page: an id once given is never given again.
let nextId = 1;

export function ensureId(element, prefix = "a11y") {
  if (!element.id) element.id = `${prefix}-${nextId++}`;
  return element.id;
}

function idList(element, attribute) {
  return (element.getAttribute(attribute) ?? "").split(/\s+/).filter(Boolean);
}

export function addIdTo(element, attribute, id) {
  const ids = idList(element, attribute);
  if (!ids.includes(id)) ids.push(id);
  element.setAttribute(attribute, ids.join(" "));
}

export function markInvalid(field, message, invalid) {
  if (invalid) field.setAttribute("aria-invalid", "true");
  else field.removeAttribute("aria-invalid");
  const id = ensureId(message, "a11y-msg");
  const others = idList(field, "aria-describedby").filter((x) => x !== id);
  const ids = invalid ? [...others, id] : others;
  if (ids.length) field.setAttribute("aria-describedby", ids.join(" "));
  else field.removeAttribute("aria-describedby");
}

// Modals live outside #app, so keeping #app inert while any is open keeps
// focus inside the top dialog; stacked dialogs count, not toggle
// (pageState.openModals, written here alone).
export function openModalScope(refocus) {
  const app = document.getElementById("app");
  pageState.openModals += 1;
  app?.setAttribute("inert", "");
  let closed = false;
  return () => {
    if (closed) return;
    closed = true;
    pageState.openModals = Math.max(0, pageState.openModals - 1);
    if (pageState.openModals === 0) document.getElementById("app")?.removeAttribute("inert");
    if (refocus && refocus.isConnected) refocus.focus();
  };
}

// A field inside its label is named by the label's words alone: a name
// taken from the whole label would take in the field's own value too, and
// the screen reader would read that twice. A name the field was given
// stays.
export function nameByLabelText(control, text) {
  if (control.hasAttribute("aria-label") || control.hasAttribute("aria-labelledby")) return;
  control.setAttribute("aria-labelledby", ensureId(text, "field-label"));
}

export function labelDialogBy(dialog, title) {
  dialog.setAttribute("aria-labelledby", ensureId(title, "dialog-title"));
  dialog.removeAttribute("aria-label");
}

// A heading whose text changes is made anew: the window's web engine keeps
// a heading's accessible name from when the heading was made, and its
// screen reader would go on hearing the old text. Answers the heading that
// stands in the page now, focused if the old one was.
export function retitle(heading, text) {
  if (heading.textContent === text) return heading;
  const fresh = heading.cloneNode(false);
  fresh.textContent = text;
  const hadFocus = document.activeElement === heading;
  heading.replaceWith(fresh);
  if (hadFocus) fresh.focus();
  return fresh;
}

const firstFieldRoutes = ["profile", "document", "type"];

export function focusScreen(view, route) {
  const active = document.activeElement;
  if (active && active !== document.body && view.contains(active)) return;
  if (document.querySelector("dialog.modal[open]")) return;
  // A screen that opens something to read rather than to fill in says so.
  if (firstFieldRoutes.includes(route) && !view.querySelector('[data-focus="heading"]')) {
    const fields = view.querySelectorAll('input:not([type="hidden"]), select, textarea');
    const first = [...fields].find((field) => field.offsetParent !== null);
    if (first && !first.disabled) {
      first.focus();
      return;
    }
  }
  const heading = view.querySelector("h2");
  if (heading) {
    heading.tabIndex = -1;
    heading.focus();
  }
}

// ------------------------------------------------------------ lists by keyboard

// Up and Down move focus among a list's items (a menu or a listbox), Home
// and End to its ends; moving past an end wraps round. `items()` answers the
// items in order; disabled and hidden ones are passed over. The items keep
// one tab stop between them, on the one last focused, so Tab leaves the list
// instead of walking through it. `beforeFirst` takes Up on the first item
// (a search field above its results) in place of wrapping.
/** @param {*} container @param {() => Array<*>} items @param {{ beforeFirst?: () => void }} [options] */
export function arrowKeys(container, items, { beforeFirst } = {}) {
  const usable = () => items().filter((item) => !item.disabled && !item.hidden);
  container.addEventListener("keydown", (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const list = usable();
    const at = list.indexOf(document.activeElement);
    if (at < 0) return;
    const last = list.length - 1;
    let next;
    if (event.key === "ArrowDown") next = at === last ? 0 : at + 1;
    else if (event.key === "ArrowUp") {
      if (at === 0 && beforeFirst) {
        event.preventDefault();
        beforeFirst();
        return;
      }
      next = at === 0 ? last : at - 1;
    } else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = last;
    else return;
    event.preventDefault();
    list[next].focus();
  });
  container.addEventListener("focusin", (event) => {
    const list = items();
    if (!list.includes(event.target)) return;
    for (const item of list) {
      item.tabIndex = item === event.target ? 0 : -1;
      if (item.getAttribute("role") === "option") item.setAttribute("aria-selected", String(item === event.target));
    }
  });
}

// ------------------------------------------------------------ message kinds

// The sheet draws a message's kind as a glyph (a tick, "!", "i") that a
// screen reader would read as a letter; it hides the glyph and says these
// words in its place, read from the root so that they follow the language.
const kindWords = { ok: "a11y.kind.ok", error: "a11y.kind.error", info: "a11y.kind.info" };

export function writeKindWords(root = document.documentElement) {
  for (const [kind, key] of Object.entries(kindWords)) {
    root.style?.setProperty(`--kind-word-${kind}`, JSON.stringify(translate(key)));
  }
}

// ------------------------------------------------------------ labels

export const lineFields = ["description", "qty", "unit", "unitPrice", "discount", "discountKind", "taxRate"];

export function lineFieldLabel(field, n) {
  return translate(`a11y.line.${field}`, { n });
}

export function removeLineLabel(n) {
  return translate("a11y.line.remove", { n });
}

export function openPdfLabel(number) {
  return translate("a11y.openPdfOf", { number });
}

const altKeys = { logo: "a11y.altLogo", stamp: "a11y.altStamp", signature: "a11y.altSignature" };

// French "de" elides before a vowel ("Logo d’Atelier Lumière"), as the PDF's
// own alternative text does; "h" is left out, since whether it elides
// depends on the word.
const vowelFirst = /^[aeiouyàáâãäåæèéêëìíîïòóôõöøùúûüýÿœ]/iu;

export function markAltText(kind, issuerName) {
  const key = altKeys[kind];
  if (!key) return "";
  const issuer = String(issuerName ?? "").trim();
  if (!issuer) return translate(`${key}Bare`);
  return translate(vowelFirst.test(issuer) ? `${key}BeforeVowel` : key, { issuer });
}

export function previewPageLabel(n, of) {
  return translate("a11y.preview.page", { n, of });
}

/** @param {{ type: string, number?: string, party?: string, total?: string, validUntil?: string, marks?: string[], pageCount?: number }} preview */
export function previewSummary({ type, number, party, total, validUntil, marks = [], pageCount }) {
  const parts = [
    number ? translate("a11y.preview.typeNumber", { type, number }) : translate("a11y.preview.typeDraft", { type }),
  ];
  if (party) parts.push(translate("a11y.preview.party", { party }));
  if (total) parts.push(translate("a11y.preview.total", { total }));
  if (validUntil) parts.push(translate("a11y.preview.validUntil", { date: validUntil }));
  if (marks.length) parts.push(translate("a11y.preview.marks", { marks: marks.join(translate("a11y.listJoin")) }));
  parts.push(translate("a11y.preview.pages", { count: pageCount }));
  return parts.join(" ");
}

export function marksShown(blocks, issuerName, signerName) {
  const signer = String(signerName ?? "").trim();
  const shown = [];
  for (const kind of ["logo", "stamp", "signature"]) {
    if (!blocks.some((block) => block.kind === kind && !block.hidden)) continue;
    shown.push({ kind, name: kind === "signature" && signer ? signer : issuerName });
  }
  return shown;
}
