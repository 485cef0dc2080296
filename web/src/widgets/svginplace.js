// Changing attributes in place: a new drawing of a page whose text differs
// from the shown one's only inside tags is written into the shown elements
// as attribute writes, without being parsed.

import { plainTags } from "./svgcut.js";
import { animations, attributePattern, keepsValue, runnable, tagPattern } from "./svgsafe.js";

// Per drawing, read or shown: the text it was read from, and that text's
// tags and the texts between them once scanned.
export const drawnFrom = new WeakMap();
// A drawing read as a list of attribute writes into the shown one.
export const inPlacePlans = new WeakMap();

const xmlWhitespace = /[\t\n\r]/;

// The tags of a text, their names ("/" before the name of a closing tag)
// and the texts around them (one more than the tags), or null where the
// plain tag scan cannot follow it.
function scanTags(text) {
  if (text.includes("<!") || text.includes("<?")) return null;
  const tags = [];
  const names = [];
  const gaps = [];
  let end = 0;
  tagPattern.lastIndex = 0;
  let m;
  while ((m = tagPattern.exec(text)) !== null) {
    if (text.indexOf("<", end) !== m.index) return null;
    gaps.push(text.slice(end, m.index));
    tags.push(m[0]);
    names.push(m[1] ? `/${m[2]}` : m[2]);
    end = m.index + m[0].length;
  }
  const rest = text.slice(end);
  if (rest.includes("<")) return null;
  gaps.push(rest);
  return { tags, names, gaps };
}

function scannedTags(shown) {
  const from = drawnFrom.get(shown);
  if (!from) return null;
  if (from.scan === undefined) from.scan = scanTags(from.text);
  return from.scan;
}

// A tag's attributes by name, or null when any would need more than the
// plain reading (an entity, a character the parser normalises, a name met
// twice, anything that is not an attribute).
function tagAttributes(tag, nameLength) {
  const body = tag.slice(nameLength, tag.endsWith("/>") ? -2 : -1);
  const attributes = new Map();
  attributePattern.lastIndex = 0;
  let at = 0;
  let m;
  while ((m = attributePattern.exec(body)) !== null) {
    const value = m[2].slice(1, -1);
    if (attributes.has(m[1]) || !plainValue(value)) return null;
    attributes.set(m[1], value);
    at = attributePattern.lastIndex;
  }
  return /^\s*$/.test(body.slice(at)) ? attributes : null;
}

const plainValue = (value) => !value.includes("&") && !value.includes("<") && !xmlWhitespace.test(value);

// The writes of attributes whose values alone changed, read from the two
// tags cut at their double quotes (the names and the texts around the
// values are then the same, and the shown tag was read as good XML); null
// when the tags differ otherwise.
function valueWrites(before, after) {
  const old = before.split('"');
  const next = after.split('"');
  if (old.length !== next.length) return null;
  const writes = [];
  for (let i = 0; i < next.length; i += 2) {
    if (next[i] !== old[i] || next[i].includes("'")) return null;
  }
  for (let i = 1; i < next.length; i += 2) {
    const value = next[i];
    if (value === old[i]) continue;
    if (!plainValue(value)) return null;
    const name = /([^\s=]+)\s*=\s*$/.exec(next[i - 1])?.[1];
    if (!name || name.includes(":") || name.startsWith("xmlns")) return null;
    writes.push([name, keepsValue(name, value) ? value : null]);
  }
  return writes;
}

// The writes that turn the attributes of tag `before` into those of tag
// `after` (a value, or null to take the attribute off), as the scrub would
// leave them; null when they cannot be written as plain attributes (a
// namespace or a prefixed name changes).
function attributeWrites(before, after, nameLength) {
  const quick = valueWrites(before, after);
  if (quick) return quick;
  const old = tagAttributes(before, nameLength);
  const next = tagAttributes(after, nameLength);
  if (!old || !next) return null;
  const writes = [];
  for (const [name, value] of next) {
    if (old.get(name) === value) continue;
    if (name.includes(":") || name.startsWith("xmlns")) return null;
    writes.push([name, keepsValue(name, value) ? value : null]);
  }
  for (const name of old.keys()) {
    if (next.has(name)) continue;
    if (name.includes(":") || name.startsWith("xmlns")) return null;
    writes.push([name, null]);
  }
  return writes;
}

// The shown element of each opening tag of the text `shown` was drawn from
// (null for a closing tag and for what the scrub took out), found by
// walking the shown elements alongside the tags; null when the walk meets
// an element it did not expect (the page's copy is then not what its text
// says) or a tag that changes what the scrub keeps. Attribute writes in
// place keep the elements and tags in step, so the walk is made once for
// each drawing that was parsed.
function shownElements(scan, shown) {
  const elements = new Array(scan.tags.length).fill(null);
  const parents = [];
  let parent = null;
  // The node of `shown` the scan meets next: a text or an element.
  /** @type {*} */
  let next = null;
  let rootSeen = false;
  // The depth inside an element the scrub takes out.
  let dropped = 0;
  for (let i = 0; i < scan.tags.length; i += 1) {
    const tag = scan.tags[i];
    const closing = scan.names[i].startsWith("/");
    const name = closing ? scan.names[i].slice(1) : scan.names[i];
    // Text between tags inside a shown element is a node of its own.
    if (parent && dropped === 0 && scan.gaps[i] !== "") {
      if (next?.nodeType !== Node.TEXT_NODE) return null;
      next = next.nextSibling;
    }
    if (closing) {
      if (dropped > 0) {
        dropped -= 1;
        continue;
      }
      if (!parent || next !== null) return null;
      next = parents.pop();
      parent = parents.length > 0 ? parent.parentNode : null;
      continue;
    }
    const empty = tag.endsWith("/>");
    if (dropped > 0) {
      if (!empty) dropped += 1;
      continue;
    }
    // A namespace declared below the root, or an animation (which the scrub
    // may take out for what it targets), changes what the walk expects.
    if (animations.has(name.toLowerCase()) || (parent && tag.includes("xmlns"))) return null;
    let element;
    if (!parent) {
      if (rootSeen || shown.localName !== name) return null;
      rootSeen = true;
      element = shown;
    } else {
      // Another namespace (a prefix) or a runnable element: the scrub took it out.
      if (name.includes(":") || runnable.has(name.toLowerCase())) {
        if (!empty) dropped = 1;
        continue;
      }
      element = next;
      if (element?.nodeType !== Node.ELEMENT_NODE || element.localName !== name) return null;
      next = element.nextSibling;
    }
    elements[i] = element;
    if (!empty) {
      parents.push(next);
      parent = element;
      next = element.firstChild;
    }
  }
  return rootSeen && parent === null ? elements : null;
}

// Reads `text` as attribute writes into `shown`; null when the text differs
// from the one `shown` was drawn from anywhere but inside tags, or its
// changes cannot be written as plain attributes.
export function planInPlace(text, shown) {
  const before = scannedTags(shown);
  if (!before) return null;
  const after = scanTags(text);
  if (!after || after.tags.length !== before.tags.length) return null;
  for (let i = 0; i < after.gaps.length; i += 1) if (after.gaps[i] !== before.gaps[i]) return null;
  if (before.elements === undefined) before.elements = shownElements(before, shown);
  const { elements } = before;
  if (!elements) return null;
  const changes = [];
  let resized = false;
  let glyphs = false;
  for (let i = 0; i < after.tags.length; i += 1) {
    const tag = after.tags[i];
    const old = before.tags[i];
    if (tag === old) continue;
    const name = after.names[i];
    if (name !== before.names[i]) return null;
    const element = elements[i];
    // A closing tag, or one the scrub took out, writes nothing.
    if (element === null) continue;
    const writes = attributeWrites(old, tag, name.length + 1);
    if (!writes) return null;
    if (element === shown) resized = writes.some(([n]) => n === "width" || n === "height" || n === "viewBox");
    if (tag.endsWith("/>")) glyphs = true;
    changes.push(element, writes);
  }
  after.elements = elements;
  const plan = Object.freeze({});
  inPlacePlans.set(plan, { shown, before, after: { text, scan: after }, changes, resized, glyphs });
  return plan;
}

export function applyInPlace(target, plan) {
  if (plan.shown !== target || scannedTags(target) !== plan.before) {
    throw new Error("a drawing read against a shown one can only be patched into it");
  }
  const { changes } = plan;
  for (let i = 0; i < changes.length; i += 2) {
    const element = changes[i];
    for (const [name, value] of changes[i + 1]) {
      if (value === null) element.removeAttribute(name);
      else element.setAttribute(name, value);
    }
  }
  drawnFrom.set(target, plan.after);
  // A glyph outline changed in place: the texts the cut knows are stale.
  if (plan.glyphs) plainTags.delete(target);
  return plan.resized;
}
