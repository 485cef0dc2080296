// The document screen's warnings card: what the layout check found on the
// stored draft's first page, which the screen asks again after each save.

import { el } from "../../core/dom.js";
import { layoutWarningText } from "../../widgets/previewrules.js";
import { translate } from "../../core/text.js";
import { makeCard } from "../../widgets/widgets.js";

export const place = "body";

// Draws the card into `container`; it follows the state's `warnings`, the
// findings of the last check that answered (none before the first).
export function mount(container, service) {
  const list = el("ul", "warnings-strip");
  const card = makeCard(translate("document.warnings"), translate("document.warningsDescription"));
  card.append(list);
  container.append(card);
  let shown;
  const made = {
    update(state) {
      if (shown === state.warnings && list.firstChild) return;
      shown = state.warnings;
      const blocks = service.type?.layout?.blocks ?? [];
      const warnings = state.warnings ?? [];
      list.replaceChildren(
        ...(warnings.length
          ? warnings.map((finding) => el("li", undefined, layoutWarningText(finding, blocks)))
          : [el("li", undefined, translate("document.warningsNone"))]),
      );
    },
  };
  made.update(service.state);
  return made;
}
