// Reading a new drawing of a page against the one shown: the groups both
// hold are cut out of the text before it is parsed, and the parsed drawing
// is patched into the shown one, keeping what the two share.

import {
  attributePattern, isAllowed, keyOf, safeAttribute, scrub, tagPattern,
} from "./svgsafe.js";

// The attribute a cut element carries in the text that is parsed: "content"
// when only what lies inside it was cut (its own attributes are read), "whole"
// when the element was cut as it stands. A text that already holds the name
// is read whole.
export const keptMark = "data-qv-kept";
// What a drawing read against a shown one was cut against.
export const cutDrawings = new WeakMap();
// Per drawing, shown or read: the text of each keyed empty element outside
// every keyed group (the glyph outlines), by key; null for a key met twice.
export const plainTags = new WeakMap();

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
export function cutKnownGroups(text, shown) {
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

// touching only those that differ.
export function syncAttributes(target, source) {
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
export function patchChildren(target, source, cut) {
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
