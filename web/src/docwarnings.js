// The document screen's warnings card: what the layout check found on the
// stored draft's first page, asked again after each save, and kept for the
// issue confirmation.

import { renderPreview } from "./client.js";
import { el } from "./dom.js";
import { layoutWarningText } from "./previewrules.js";
import { translate } from "./text.js";
import { makeCard } from "./widgets.js";

export function mount(container, screen) {
  const list = el("ul", "warnings-strip");
  list.append(el("li", undefined, translate("document.warningsNone")));
  const card = makeCard(translate("document.warnings"), translate("document.warningsDescription"));
  card.append(list);
  container.append(card);
  // A check that cannot be made leaves the last findings shown.
  async function check() {
    let answer;
    try {
      answer = await renderPreview({ typeId: screen.state.doc.doc_type_id, documentId: screen.state.doc.id, layoutOverride: null, pages: "first" });
    } catch {
      return null;
    }
    const blocks = screen.type?.layout?.blocks ?? [];
    const warnings = answer?.warnings ?? [];
    list.replaceChildren(
      ...(warnings.length
        ? warnings.map((finding) => el("li", undefined, layoutWarningText(finding, blocks)))
        : [el("li", undefined, translate("document.warningsNone"))]),
    );
    return warnings;
  }
  let latest = Promise.resolve(null);
  return {
    update() {},
    refresh() {
      latest = check();
      return latest;
    },
    // The findings of the latest check once it answers; null when it could
    // not be made or none was asked for.
    checked() {
      return latest;
    },
  };
}
