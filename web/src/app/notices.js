// The open-source notices: the fonts' licence, then the library notices cut
// into one section per licence, with a table of contents.

import { licencesText } from "../core/client.js";
import { translate } from "../core/text.js";
import { el } from "../core/dom.js";

const blockStart = /^-{20,}\n([^\n]*)\n-{20,}\n/gm;

function usedByEntries(body) {
  if (!body.startsWith("Used by:")) return { entries: [], rest: body };
  const lines = body.split("\n");
  const entries = [];
  let at = 1;
  for (; at < lines.length; at++) {
    if (lines[at].trim() === "") break;
    const entry = /^\s*-\s+(.*)$/.exec(lines[at]);
    if (entry && entry[1].trim() !== "") entries.push(entry[1].trim());
  }
  return { entries, rest: lines.slice(at).join("\n") };
}

function blockHeading(line, entries) {
  if (entries.length === 0) return line.trim();
  const inParens = /\(([^()]*)\)\s*$/.exec(line);
  const name = inParens ? inParens[1] : line.trim();
  const names = [];
  for (const entry of entries) {
    const words = entry.split(/\s+/);
    const component = words.length > 1 ? words.slice(0, -1).join(" ") : entry;
    if (!names.includes(component)) names.push(component);
  }
  const list = names.slice(0, 3).join(", ");
  if (names.length <= 3) return translate("licences.heading", { name, list });
  return translate("licences.headingMore", { name, list, count: names.length - 3 });
}

export function noticeSections({ fonts_text, font_families, libraries_text }) {
  const families = Array.isArray(font_families) ? font_families : [];
  const sections = [{
    id: "licence-fonts",
    heading: translate("licences.fonts", { families: families.length ? families.join(", ") : translate("licences.none") }),
    usedBy: [],
    text: String(fonts_text ?? "").trim(),
  }];
  const text = String(libraries_text ?? "");
  const starts = [...text.matchAll(blockStart)];
  if (starts.length === 0) {
    if (text.trim() !== "") {
      sections.push({ id: "licence-1", heading: translate("licences.libraries"), usedBy: [], text: text.trim() });
    }
    return sections;
  }
  starts.forEach((match, n) => {
    const bodyStart = match.index + match[0].length;
    const bodyEnd = n + 1 < starts.length ? starts[n + 1].index : text.length;
    const { entries, rest } = usedByEntries(text.slice(bodyStart, bodyEnd));
    sections.push({ id: `licence-${n + 1}`, heading: blockHeading(match[1], entries), usedBy: entries, text: rest.trim() });
  });
  return sections;
}

export async function renderNotices(view) {
  const sections = noticeSections(await licencesText());
  view.replaceChildren();
  const page = el("article", "licence-page");
  const column = el("div", "licence-column");
  column.append(el("h2", undefined, translate("licences.title")), el("p", "screen-intro", translate("licences.intro")));
  const nav = el("nav", "licence-toc-wrap");
  nav.setAttribute("aria-label", translate("licences.components"));
  const toc = el("ol", "licence-toc");
  for (const section of sections) {
    const item = el("li");
    const link = el("a", undefined, section.heading);
    link.href = `#${section.id}`;
    // The hash names routes here, so the link scrolls instead of navigating.
    link.addEventListener("click", (event) => {
      event.preventDefault();
      document.getElementById(section.id)?.scrollIntoView({ block: "start" });
    });
    item.append(link);
    toc.append(item);
  }
  nav.append(toc);
  column.append(nav);
  for (const section of sections) {
    const heading = el("h3", undefined, section.heading);
    heading.id = section.id;
    column.append(heading);
    if (section.usedBy.length) {
      column.append(el("p", "licence-used-by", translate("licences.usedBy", { list: section.usedBy.join(", ") })));
    }
    // The licence texts are English whatever the interface language.
    const pre = el("pre", "licence-text", section.text);
    pre.dir = "auto";
    column.append(pre);
  }
  page.append(column);
  view.append(page);
}
