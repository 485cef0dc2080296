// What the page keeps of a typeset page's drawing (SVG from the back end).
//
// Pages carry text from data packs and pasted batch lists, so a drawing is
// scrubbed of everything that could run or load something before any of
// it becomes part of the page; the plain tag scan's patterns and the names
// by which groups are known are shared by the readings that patch a shown
// drawing.

export const svgNamespace = "http://www.w3.org/2000/svg";

// ------------------------------------------------------------ safe SVG import

// A style sheet inside an inline drawing applies to the whole page, not to
// the drawing, so it goes too; the drawing's own attributes carry its look.
export const runnable = new Set(["script", "foreignobject", "style"]);
export const animations = new Set(["set", "animate", "animatemotion", "animatetransform"]);

// Only links inside the drawing and embedded pictures may stay.
export function isSafeHref(value) {
  const text = String(value ?? "").trim();
  return text.startsWith("#") || /^data:image\//iu.test(text);
}

export function isHrefName(name) {
  return name.toLowerCase() === "href" || name.toLowerCase().endsWith(":href");
}

export function scrub(root) {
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

export function isAllowed(element) {
  const name = element.localName.toLowerCase();
  if (element.namespaceURI !== svgNamespace || runnable.has(name)) return false;
  const animated = element.getAttribute("attributeName") ?? "";
  return !(animations.has(name) && (isHrefName(animated) || /^on/iu.test(animated)));
}

export const safeAttribute = (attribute) =>
  !attribute.localName.toLowerCase().startsWith("on") && !(isHrefName(attribute.name) && !isSafeHref(attribute.value));

// Gives `target` the attributes of `source` that the scrub would keep,

export const keepsValue = (name, value) =>
  !name.toLowerCase().startsWith("on") && !(isHrefName(name) && !isSafeHref(value));

// The engine names each group of a drawing by a digest of what it draws
// (`data-tid`; a moved group keeps its name, only its own transform
// changes, while the groups around it get new names). A new drawing of the
// same page therefore shares most of its groups with the one shown, and
// only what differs needs to be read, scrubbed and laid out again.
export const keyOf = (node) =>
  node.nodeType === Node.ELEMENT_NODE
    ? (node.getAttribute("data-tid") ?? (node.id ? `#${node.id}` : null))
    : null;

// The plain tag scan's patterns: a tag with its name and attributes, and
// one attribute of a tag.
export const tagPattern = /<(\/?)([A-Za-z_][\w.:-]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/g;
export const attributePattern = /\s+([^\s=]+)\s*=\s*("[^"]*"|'[^']*')/y;
