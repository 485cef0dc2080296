// The type screen's layout cards: the typeset first page with the built-in
// layout chooser and the save status above it, the palette, the arrange
// toolbar and the inspector, all driven by one layout editor whose every
// change is saved at once.

import { importImage, presetLayout } from "../../core/client.js";
import { createLayoutEditor } from "../editor/editor.js";
import { builtinKindEnglishName, builtinKindForType, builtinKinds, builtinLayoutAppliedText, builtinLayoutConfirmText } from "../../core/kinds.js";
import { markNoun, profileText } from "../editor/panels.js";
import { layoutLabelLanguage } from "../../shared/secondlang.js";
import { translate } from "../../core/text.js";
import { introTexts, makeCard, makeScreenIntro, setStatusQuietly, showConfirmRow, showStatus, showToast } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

function statusSlot() {
  const box = el("div", "status-slot autosave-slot autosave-slot-static");
  const span = el("span", "save-status");
  box.append(span);
  const time = () => new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(new Date());
  return {
    element: box,
    saving: () => setStatusQuietly(span, translate("type.saving"), "info"),
    saved: () => setStatusQuietly(span, translate("formactions.savedAt", { time: time() }), "ok"),
    message: (text) => setStatusQuietly(span, text, "ok"),
    failed: (text) => showStatus(span, text, "error"),
    info: (text) => setStatusQuietly(span, text, "info"),
  };
}

const markLabels = { logo: "markLogo", stamp: "markStamp", signature: "markSignature" };

// Draws the layout cards into `element` and makes their editor. `ctx` holds
// the type's id, the type as loaded (`stored`), the record being edited
// (`working()`), `setLayout(layout)` that changes it, `save()` that queues
// its save and `onCommit()` that refreshes the cards showing the layout.
// The chooser's button answers through one click listener on its card.
export function mountTypeLayout(element, { typeId, stored, working, setLayout, save, onCommit }) {
  const layoutCard = makeCard(translate("type.layoutCard"));
  layoutCard.classList.add("layout-card");
  const kindSelect = el("select");
  kindSelect.setAttribute("aria-label", translate("type.builtinAria"));
  kindSelect.title = translate("type.builtinSelectTip");
  for (const kind of builtinKinds) kindSelect.append(new Option(kind.name, kind.value));
  kindSelect.value = builtinKindForType(stored.name, stored.purpose);
  const useBuiltin = button(translate("type.useBuiltin"), undefined, translate("type.useBuiltinTip"));
  useBuiltin.dataset.action = "useBuiltin";
  const builtinRow = el("div", "button-row");
  builtinRow.append(kindSelect, useBuiltin);
  const confirmBox = el("div");
  confirmBox.hidden = true;
  const slot = statusSlot();
  const canvas = el("div", "editor-canvas");
  layoutCard.append(makeScreenIntro(introTexts["type-layout"]), builtinRow, confirmBox, slot.element, canvas);
  const paletteCard = makeCard(translate("type.addBlock"), translate("type.addBlockDescription"));
  const toolbarCard = makeCard(translate("type.arrange"), translate("type.arrangeDescription"));
  const inspectorCard = makeCard(translate("type.inspector"));
  const palette = el("div", "palette");
  const toolbar = el("div");
  const inspector = el("div", "inspector");
  paletteCard.append(palette);
  toolbarCard.append(toolbar);
  inspectorCard.append(inspector);
  element.append(layoutCard, paletteCard, toolbarCard, inspectorCard);

  const importMark = async (kind, path) => {
    const noun = markNoun(kind);
    slot.info(translate("type.importing", { noun }));
    try {
      await importImage({ profileId: working().profile_id, kind, path });
      await editor.refreshPreview();
      slot.saved();
      showToast(translate("type.markAdded", { label: profileText(markLabels[kind]) }));
    } catch (error) {
      slot.failed(translate("type.importFailed", { noun, error: String(error) }));
      showToast(profileText("markFailed", { noun, error: String(error) }), "error");
    }
  };

  const editor = createLayoutEditor({
    typeId,
    containers: { canvas, palette, toolbar, inspector },
    slot,
    record: working,
    setLayout,
    save,
    onCommit,
    importMark,
  });

  function chooseBuiltin() {
    const kind = kindSelect.value;
    const english = builtinKindEnglishName(kind);
    showConfirmRow(confirmBox, {
      text: builtinLayoutConfirmText(kind),
      confirmLabel: translate("type.useBuiltinNamed", { name: english }),
      onConfirm: async () => {
        try {
          const layout = await presetLayout({ builtin: kind, paper: working().layout?.paper ?? null, lang: layoutLabelLanguage(working().layout) });
          confirmBox.hidden = true;
          editor.clearSelection();
          editor.commitLayoutChange(layout, { savedMessage: builtinLayoutAppliedText() });
        } catch (error) {
          confirmBox.hidden = true;
          slot.failed(translate("type.builtinFailed", { error: String(error) }));
          showToast(translate("type.builtinFailedToast", { error: String(error) }), "error");
        }
      },
    });
  }
  layoutCard.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-action]") : null;
    if (pressed?.dataset.action === "useBuiltin" && layoutCard.contains(pressed)) chooseBuiltin();
  });

  return {
    editor,
    // The editor ends and the card says why when it cannot start.
    failed(error) {
      editor.end();
      layoutCard.append(el("p", "note", translate("type.editorFailed", { error: String(error) })));
    },
  };
}
