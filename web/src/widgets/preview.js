// The preview panel and the page's reading of a typeset page (SVG from the
// back end): parsed as an XML document of its own, never as HTML, scrubbed
// (svgsafe.js) and imported; read against the drawing shown and patched
// into it (svgcut.js, svginplace.js).

import { ensureId } from "../core/a11y.js";
import { cutDrawings, cutKnownGroups, patchChildren, plainTags, syncAttributes } from "./svgcut.js";
import { applyInPlace, drawnFrom, inPlacePlans, planInPlace } from "./svginplace.js";
import { scrub, svgNamespace } from "./svgsafe.js";
import { layoutWarningText } from "./previewrules.js";
import { translate } from "../core/text.js";
import { el } from "../core/dom.js";

export { describeBlock, layoutWarningText } from "./previewrules.js";
export { isSafeHref, svgNamespace } from "./svgsafe.js";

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
