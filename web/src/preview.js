// The preview panel, the texts of layout findings and the one road by which
// a typeset page (SVG from the back end) enters the page.
//
// Pages carry text from data packs and pasted batch lists, so their SVG is
// never parsed as HTML: it is read as an XML document of its own,
// scrubbed of everything that could run or load something, and imported.

import { ensureId } from "./a11y.js";
import { translate } from "./text.js";
import { el } from "./dom.js";

export const svgNamespace = "http://www.w3.org/2000/svg";

// ------------------------------------------------------------ safe SVG import

// A style sheet inside an inline drawing applies to the whole page, not to
// the drawing, so it goes too; the drawing's own attributes carry its look.
const runnable = new Set(["script", "foreignobject", "style"]);
const animations = new Set(["set", "animate", "animatemotion", "animatetransform"]);

// Only links inside the drawing and embedded pictures may stay.
export function isSafeHref(value) {
  const text = String(value ?? "").trim();
  return text.startsWith("#") || /^data:image\//iu.test(text);
}

function isHrefName(name) {
  return name.toLowerCase() === "href" || name.toLowerCase().endsWith(":href");
}

function scrub(root) {
  const doomed = [];
  for (const element of [root, ...root.getElementsByTagName("*")]) {
    const name = element.localName.toLowerCase();
    // An element outside the SVG namespace (HTML smuggled into the drawing)
    // would become a live element of the page once imported.
    if (element.namespaceURI !== svgNamespace || runnable.has(name)) {
      doomed.push(element);
      continue;
    }
    // An animation can write a link or a handler after the scrub.
    const animated = element.getAttribute("attributeName") ?? "";
    if (animations.has(name) && (isHrefName(animated) || /^on/iu.test(animated))) {
      doomed.push(element);
      continue;
    }
    for (const attribute of [...element.attributes]) {
      const attributeName = attribute.localName.toLowerCase();
      if (attributeName.startsWith("on") || (isHrefName(attribute.name) && !isSafeHref(attribute.value))) {
        element.removeAttributeNode(attribute);
      }
    }
  }
  for (const element of doomed) if (element !== root) element.remove();
}

function parseSvg(text) {
  const parsed = new DOMParser().parseFromString(text, "image/svg+xml");
  const root = parsed.documentElement;
  const error = parsed.getElementsByTagName("parsererror")[0];
  if (error || !root || root.namespaceURI !== svgNamespace || root.localName !== "svg") {
    const complaint = (error?.textContent ?? "").trim().split("\n")[0];
    throw new Error(complaint || "the page drawing is not an SVG document");
  }
  return root;
}

// Reads a page drawing without taking anything of it into the page yet;
// throws with the parser's complaint when the text is not an SVG document.
// Given the drawing shown in its place (`shown`, to be patched with the
// answer at once), the groups it already holds are cut out of the text
// first: the XML parse costs most of a redraw, and reads only what changed.
// A text that differs from the shown one's only inside tags (the same
// elements in the same places, some attributes changed: what moving groups
// and renaming them gives) is not parsed at all: its changed tags are
// written into the shown elements in one batch.
export function readSvgPage(text, shown = null) {
  const whole = String(text ?? "");
  const inPlace = shown ? planInPlace(whole, shown) : null;
  if (inPlace) return inPlace;
  const cut = shown ? cutKnownGroups(whole, shown) : null;
  if (cut?.text) {
    try {
      const root = parseSvg(cut.text);
      cutDrawings.set(root, cut);
      drawnFrom.set(root, { text: whole });
      return root;
    } catch {
      // The whole text says what is wrong with it, in its own words.
    }
  }
  const root = parseSvg(whole);
  if (cut) plainTags.set(root, cut.plainTags);
  drawnFrom.set(root, { text: whole });
  return root;
}

// The page's own scrubbed copy of a drawing read by readSvgPage.
export function adoptSvgPage(root) {
  if (cutDrawings.has(root) || inPlacePlans.has(root)) throw new Error("a drawing read against a shown one can only be patched into it");
  scrub(root);
  const page = document.importNode(root, true);
  if (plainTags.has(root)) plainTags.set(page, plainTags.get(root));
  if (drawnFrom.has(root)) drawnFrom.set(page, drawnFrom.get(root));
  return page;
}

// Answers the page's own copy of the drawing, or throws with the parser's
// complaint when the text is not an SVG document.
export function importSvgPage(text) {
  return adoptSvgPage(readSvgPage(text));
}

// ------------------------------------------------------------ patching a drawing in place

// The engine names each group of a drawing by a digest of what it draws
// (`data-tid`; a moved group keeps its name, only its own transform
// changes, while the groups around it get new names). A new drawing of the
// same page therefore shares most of its groups with the one shown, and
// only what differs needs to be read, scrubbed and laid out again.
const keyOf = (node) =>
  node.nodeType === Node.ELEMENT_NODE
    ? (node.getAttribute("data-tid") ?? (node.id ? `#${node.id}` : null))
    : null;

// ------------------------------------------------------------ cutting what is shown out of a text

// The attribute a cut element carries in the text that is parsed: "content"
// when only what lies inside it was cut (its own attributes are read), "whole"
// when the element was cut as it stands. A text that already holds the name
// is read whole.
const keptMark = "data-qv-kept";
// What a drawing read against a shown one was cut against.
const cutDrawings = new WeakMap();
// Per drawing, shown or read: the text of each keyed empty element outside
// every keyed group (the glyph outlines), by key; null for a key met twice.
const plainTags = new WeakMap();

const tagPattern = /<(\/?)([A-Za-z_][\w.:-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;
const attributePattern = /\s+([^\s=]+)\s*=\s*("[^"]*"|'[^']*')/y;

// The key a tag's attributes give, as keyOf gives it once parsed; null when
// it has none, undefined when it holds an entity (its parsed value could be
// any key, so the text is read whole).
function keyOfTag(attributes) {
  if (!attributes.includes("id")) return null;
  let tid = null;
  let id = null;
  attributePattern.lastIndex = 0;
  let m;
  while ((m = attributePattern.exec(attributes)) !== null) {
    if (m[1] === "data-tid") tid = m[2].slice(1, -1);
    else if (m[1] === "id") id = m[2].slice(1, -1);
  }
  const key = tid ?? (id ? `#${id}` : null);
  return key?.includes("&") ? undefined : key;
}

// The shown elements by key.
function shownByKey(shown) {
  const index = new Map();
  for (const node of shown.querySelectorAll("[data-tid], [id]")) {
    const key = keyOf(node);
    if (key === null) continue;
    if (!index.has(key)) index.set(key, []);
    index.get(key).push(node);
  }
  return index;
}

// Answers the text with what `shown` already holds cut out, or null when
// nothing can be: a keyed element (the engine names a group by what it
// draws) whose key names a shown element of its kind keeps its opening tag,
// and loses what lies inside it; a keyed empty element outside every keyed
// group whose text is the one shown, unique on both sides, is cut whole.
// Anything the plain tag scan cannot follow (comments, declarations,
// unbalanced tags) leaves the text whole.
function cutKnownGroups(text, shown) {
  if (text.includes(keptMark) || text.includes("<!") || text.includes("<?")) return null;
  const index = shownByKey(shown);
  if (index.size === 0) return null;
  const shownTags = plainTags.get(shown);
  const edits = [];
  const open = [];
  const seen = new Map();
  const tags = new Map();
  // The depth of the cut element while inside it, and of keyed groups above.
  let cutAt = -1;
  let keyedAbove = 0;
  let end = 0;
  tagPattern.lastIndex = 0;
  let m;
  while ((m = tagPattern.exec(text)) !== null) {
    // A `<` the scan stepped over is a construct it does not know.
    if (text.indexOf("<", end) !== m.index) return null;
    end = m.index + m[0].length;
    const [tag, closing, name, attributes] = m;
    if (closing) {
      const top = open.pop();
      if (!top || top.name !== name) return null;
      if (top.keyed) keyedAbove -= 1;
      if (open.length === cutAt) {
        edits.push({ from: top.inside, to: m.index, with: "" });
        cutAt = -1;
      }
      continue;
    }
    if (cutAt >= 0) {
      if (!attributes.endsWith("/")) open.push({ name, keyed: false });
      continue;
    }
    const key = keyOfTag(attributes);
    if (key === undefined) return null;
    const empty = attributes.endsWith("/");
    if (key !== null) seen.set(key, (seen.get(key) ?? 0) + 1);
    const known = key !== null && index.get(key)?.some((node) => node.localName === name);
    if (empty) {
      if (key !== null && keyedAbove === 0) {
        tags.set(key, tags.has(key) ? null : tag);
        if (known && shownTags?.get(key) === tag && !attributes.includes("xmlns")) edits.push({ from: m.index, to: end, key, name });
      }
      continue;
    }
    open.push({ name, keyed: key !== null, inside: end });
    if (key !== null) keyedAbove += 1;
    if (known) {
      cutAt = open.length - 1;
      edits.push({ from: m.index, to: end, with: `${tag.slice(0, -1)} ${keptMark}="content">`, cuts: key });
    }
  }
  if (open.length > 0 || text.indexOf("<", end) >= 0) return null;
  const pieces = [];
  const keys = new Set();
  let from = 0;
  for (const edit of edits) {
    let replacement = edit.with;
    if (edit.key !== undefined) {
      // Cut whole only when the one element shown is the only one read.
      if (seen.get(edit.key) !== 1 || index.get(edit.key).length !== 1) continue;
      const keyAttribute = edit.key.startsWith("#") ? `id="${edit.key.slice(1)}"` : `data-tid="${edit.key}"`;
      replacement = `<${edit.name} ${keyAttribute} ${keptMark}="whole"/>`;
      keys.add(edit.key);
    } else {
      keys.add(edit.cuts);
    }
    pieces.push(text.slice(from, edit.from), replacement);
    from = edit.to;
  }
  if (pieces.length === 0) return { text: null, plainTags: tags };
  pieces.push(text.slice(from));
  return { text: pieces.join(""), shown, index, keys, plainTags: tags };
}

function isAllowed(element) {
  const name = element.localName.toLowerCase();
  if (element.namespaceURI !== svgNamespace || runnable.has(name)) return false;
  const animated = element.getAttribute("attributeName") ?? "";
  return !(animations.has(name) && (isHrefName(animated) || /^on/iu.test(animated)));
}

const safeAttribute = (attribute) =>
  !attribute.localName.toLowerCase().startsWith("on") && !(isHrefName(attribute.name) && !isSafeHref(attribute.value));

// Gives `target` the attributes of `source` that the scrub would keep,
// touching only those that differ.
function syncAttributes(target, source) {
  for (const attribute of [...target.attributes]) {
    if (!source.hasAttributeNS(attribute.namespaceURI, attribute.localName)) target.removeAttributeNode(attribute);
  }
  for (const attribute of source.attributes) {
    if (!safeAttribute(attribute)) {
      target.removeAttributeNS(attribute.namespaceURI, attribute.localName);
    } else if (target.getAttributeNS(attribute.namespaceURI, attribute.localName) !== attribute.value) {
      target.setAttributeNS(attribute.namespaceURI, attribute.name, attribute.value);
    }
  }
}

// The shown element a cut one stands for, as a copy: a shown element of a
// key that was cut is never made into another (see patchChildren), so it
// still holds what the cut text held.
function copyOfShown(cut, kept, how) {
  const key = keyOf(kept);
  const shown = cut.index.get(key)?.find((node) => node.localName === kept.localName);
  if (!shown) throw new Error(`the drawing lost the group ${key} it was read against`);
  const copy = shown.cloneNode(true);
  if (how !== "whole") syncAttributes(copy, kept);
  return copy;
}

// Takes the mark off a cut element, answering how it was cut; null for an
// element that was not.
function keptHow(cut, element) {
  const how = cut ? element.getAttribute(keptMark) : null;
  if (how !== null) element.removeAttribute(keptMark);
  return how;
}

function fresh(node, cut) {
  if (node.nodeType !== Node.ELEMENT_NODE) return document.importNode(node, true);
  scrub(node);
  const made = document.importNode(node, true);
  if (cut) {
    for (const kept of made.querySelectorAll(`[${keptMark}]`)) kept.replaceWith(copyOfShown(cut, kept, keptHow(cut, kept)));
  }
  return made;
}

// Makes the children of `target` (shown) those of `source` (parsed, not
// scrubbed): a child with the name of a shown one is kept as it is (its
// content is the same, its own attributes are brought over), a child of
// the same kind in the same place is patched in turn, any other is
// scrubbed and imported. Nodes that stay where they are are not moved.
// `cut` is what the source's text was cut against (see cutKnownGroups), or
// null: a cut child takes the shown one of its name, here or elsewhere.
function patchChildren(target, source, cut) {
  const byKey = new Map();
  const spare = [];
  const unkeyed = [];
  for (const child of target.childNodes) {
    const key = keyOf(child);
    if (key === null) {
      unkeyed.push(child);
      continue;
    }
    if (!cut?.keys.has(key)) spare.push(child);
    if (!byKey.has(key)) byKey.set(key, []);
    byKey.get(key).push(child);
  }
  const claimed = new Set();
  const wanted = [];
  for (const child of source.childNodes) {
    const element = child.nodeType === Node.ELEMENT_NODE;
    if (element && !isAllowed(child)) continue;
    const key = keyOf(child);
    const kept = element ? keptHow(cut, child) : null;
    const same = key === null ? undefined : byKey.get(key)?.find((c) => !claimed.has(c) && c.localName === child.localName);
    if (same) {
      claimed.add(same);
      if (kept !== "whole") syncAttributes(same, child);
      wanted.push(same);
    } else if (kept !== null) {
      wanted.push(copyOfShown(cut, child, kept));
    } else {
      wanted.push({ child, key });
    }
  }
  // A keyed child without its name among the shown ones takes a shown keyed
  // child of the same kind that nothing claimed, in order (the group around
  // a moved block); an unkeyed one the shown unkeyed child in its place.
  const unclaimed = spare.filter((c) => !claimed.has(c));
  let unkeyedAt = 0;
  for (let i = 0; i < wanted.length; i += 1) {
    if (wanted[i] instanceof Node) continue;
    const { child, key } = wanted[i];
    let shown;
    if (key !== null) {
      const at = unclaimed.findIndex((c) => c.localName === child.localName);
      if (at >= 0) shown = unclaimed.splice(at, 1)[0];
    } else {
      const candidate = unkeyed[unkeyedAt];
      if (candidate && candidate.nodeType === child.nodeType && candidate.localName === child.localName) {
        shown = candidate;
        unkeyedAt += 1;
      }
    }
    if (!shown) {
      wanted[i] = fresh(child, cut);
    } else if (child.nodeType === Node.ELEMENT_NODE) {
      syncAttributes(shown, child);
      patchChildren(shown, child, cut);
      wanted[i] = shown;
    } else {
      if (shown.nodeValue !== child.nodeValue) shown.nodeValue = child.nodeValue;
      wanted[i] = shown;
    }
  }
  let cursor = target.firstChild;
  for (const node of wanted) {
    if (node === cursor) {
      cursor = cursor.nextSibling;
      continue;
    }
    target.insertBefore(node, cursor);
  }
  while (cursor) {
    const next = cursor.nextSibling;
    cursor.remove();
    cursor = next;
  }
}

// Turns the drawing `target` (a page's SVG element, shown) into `root` (a
// drawing read by readSvgPage), keeping what the two share. Answers whether
// the drawing's size changed.
export function patchSvgPage(target, root) {
  const plan = inPlacePlans.get(root);
  if (plan) return applyInPlace(target, plan);
  const cut = cutDrawings.get(root) ?? null;
  if (cut && cut.shown !== target) throw new Error("a drawing read against a shown one can only be patched into it");
  const resized = ["width", "height", "viewBox"].some((name) => target.getAttribute(name) !== root.getAttribute(name));
  // Until the patch is through, the page's copy is no text's drawing.
  drawnFrom.delete(target);
  syncAttributes(target, root);
  patchChildren(target, root, cut);
  const tags = cut?.plainTags ?? plainTags.get(root);
  if (tags) plainTags.set(target, tags);
  else plainTags.delete(target);
  if (drawnFrom.has(root)) drawnFrom.set(target, drawnFrom.get(root));
  return resized;
}

// ------------------------------------------------------------ changing attributes in place

// Per drawing, read or shown: the text it was read from, and that text's
// tags and the texts between them once scanned.
const drawnFrom = new WeakMap();
// A drawing read as a list of attribute writes into the shown one.
const inPlacePlans = new WeakMap();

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

const keepsValue = (name, value) =>
  !name.toLowerCase().startsWith("on") && !(isHrefName(name) && !isSafeHref(value));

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
function planInPlace(text, shown) {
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

function applyInPlace(target, plan) {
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

// ------------------------------------------------------------ finding texts

const kindDescriptions = new Set([
  "logo", "title", "issuer", "party", "meta", "line_table", "totals", "tax_breakdown", "payment_note",
  "notes", "custom", "page_number", "rule", "spacer", "stamp", "signature",
]);

// Codes whose text names the block, each with its text with and without a description.
const placedCodes = {
  overflow: ["warning.overflow", "warning.overflowAny"],
  overflow_x: ["warning.overflowX", "warning.overflowXAny"],
  out_of_page: ["warning.outOfPage", "warning.outOfPageAny"],
  negative_size: ["warning.negativeSize", "warning.negativeSizeAny"],
  after_table_without_table: ["warning.afterTable", "warning.afterTableAny"],
};

const codeTexts = {
  no_blocks: "warning.noBlocks",
  duplicate_line_table: "warning.duplicateLineTable",
  missing_glyphs: "warning.missingGlyphs",
  empty_field: "warning.emptyField",
  number_moved: "warning.numberMoved",
  zero_lines: "warning.zeroLines",
  unlinked_credit_note: "warning.unlinkedCreditNote",
};

// A field is named as the layout editor names it, in the interface
// language: by the name of the block kind's field (issuer fields when the
// block is not known, since those are the fields a finding names).
function fieldName(field, block) {
  const kind = ["issuer", "party", "meta"].includes(block?.kind) ? block.kind : "issuer";
  const key = `inspector.${kind}Field.${field}`;
  const name = translate(key);
  return name === key ? field : name;
}

export function describeBlock(block) {
  if (!block || !kindDescriptions.has(block.kind)) return undefined;
  if (block.kind === "party") {
    const heading = block.props?.labels?.heading;
    const typed = typeof heading === "string" ? heading.trim() : "";
    if (typed) return translate("warning.kind.partyNamed", { heading: typed });
  }
  return translate(`warning.kind.${block.kind}`);
}

const present = (value) => typeof value === "string" && value !== "";

export function layoutWarningText(finding, blocks) {
  const field = finding?.field;
  if (present(finding?.message)) {
    return present(field) ? translate("warning.withField", { text: finding.message, field }) : finding.message;
  }
  const id = finding?.block_id;
  const block = present(id) && Array.isArray(blocks) ? blocks.find((b) => b?.id === id) : undefined;
  const code = String(finding?.code ?? "");
  if (Object.hasOwn(placedCodes, code)) {
    const what = describeBlock(block);
    const [named, any] = placedCodes[code];
    return what === undefined ? translate(any) : translate(named, { what });
  }
  const text = Object.hasOwn(codeTexts, code) ? translate(codeTexts[code]) : code;
  return present(field) ? translate("warning.withField", { text, field: fieldName(field, block) }) : text;
}

// ------------------------------------------------------------ preview panel

// A page that cannot be read says so in its own place; the others still show.
function pageContent(svgText) {
  try {
    return importSvgPage(svgText);
  } catch (error) {
    return el("p", "status-box status-error", translate("type.renderFailed", { error: error.message }));
  }
}

export function renderPreviewPanel(container, preview, blocks, direction, description) {
  container.replaceChildren();
  const group = el("div", "preview-pages");
  group.setAttribute("role", "group");
  group.setAttribute("aria-label", translate("a11y.preview.label"));
  if (description) {
    const alt = el("p", "sr-only", description);
    container.append(alt);
    group.setAttribute("aria-describedby", ensureId(alt, "preview-alt"));
  }
  group.dir = direction === "rtl" ? "rtl" : "ltr";
  const pages = Array.isArray(preview?.svg_pages) ? preview.svg_pages : [];
  if (pages.length === 0) group.append(el("p", "note", translate("preview.noPages")));
  pages.forEach((svg, index) => {
    const page = el("div", "preview-page");
    page.setAttribute("role", "img");
    page.setAttribute("aria-label", translate("a11y.preview.page", { n: index + 1, of: pages.length }));
    page.append(pageContent(svg));
    group.append(page);
  });
  container.append(group);
  container.append(
    el(
      "p",
      "note preview-meta",
      translate("preview.meta", {
        count: preview?.page_count ?? 0,
        w: Math.round(Number(preview?.page_w_pt) || 0),
        h: Math.round(Number(preview?.page_h_pt) || 0),
      }),
    ),
  );
  const warnings = Array.isArray(preview?.warnings) ? preview.warnings : [];
  if (warnings.length) {
    const list = el("ul", "warnings");
    for (const finding of warnings) list.append(el("li", undefined, layoutWarningText(finding, blocks)));
    container.append(list);
  }
  return group;
}
