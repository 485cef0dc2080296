// The document screen's preview card: every page of the stored draft or
// the issued document, drawn on request and again once the draft is issued.

import { markAltText, marksShown, previewSummary } from "./a11y.js";
import { renderPreview } from "./client.js";
import { styledDateText } from "./dates.js";
import { onDocumentActions } from "./docfields.js";
import { errorText } from "./docrules.js";
import { button, el } from "./dom.js";
import { renderPreviewPanel } from "./preview.js";
import { layoutDirection } from "./secondlang.js";
import { signerOrDefault } from "./signers.js";
import { translate } from "./text.js";
import { addFieldHint, makeCard, showStatus, showToast, withBusy } from "./widgets.js";

// Draws the card into `container`; its elements join `screen.parts`.
// Besides `update`, the card answers its labels set for the document's
// status and its pages drawn again.
export function mount(container, screen) {
  const { parts } = screen;
  const card = makeCard(translate("document.previewCard"), translate("document.previewCardDescription"));
  card.classList.add("preview-card");
  parts.previewCardElement = card;
  parts.previewButton = button(translate("document.preview"));
  parts.previewButton.dataset.documentAction = "preview";
  const row = el("div", "button-row");
  row.append(parts.previewButton);
  parts.previewOutput = el("div", "preview-output");
  card.append(row);
  parts.previewHint = addFieldHint(parts.previewButton, "");
  card.append(parts.previewOutput);
  label(screen);
  onDocumentActions(card, { preview: () => previewClicked(screen) });
  container.append(card);
  return { update() {}, label: () => label(screen), show: () => showPreview(screen) };
}

function previewClicked(screen) {
  const { parts } = screen;
  return withBusy(parts.previewButton, async () => {
    if (!(await screen.saveDraftNow())) {
      const p = el("p");
      parts.previewOutput.replaceChildren(p);
      showStatus(p, translate("document.fixFieldsFirst"), "error");
      return;
    }
    try {
      await showPreview(screen);
    } catch (error) {
      const p = el("p");
      parts.previewOutput.replaceChildren(p);
      showStatus(p, translate("document.previewFailed", { error: errorText(error) }), "error");
      showToast(translate("document.previewFailedToast", { error: errorText(error) }), "error");
    }
  });
}

function label(screen) {
  const { parts } = screen;
  parts.previewButton.title = translate(screen.isDraft ? "document.previewTipDraft" : "document.previewTipIssued");
  parts.previewHint.textContent = translate(screen.isDraft ? "document.previewHintDraft" : "document.previewHintIssued");
}

// The marks the pages show, as the screen reader's summary names them: a
// draft's signature when its signer has one, an issued document's frozen marks.
function shownMarks(screen, layout) {
  const { doc } = screen.state;
  const issuerName = doc.issuer?.display_name ?? "";
  if (screen.isDraft) {
    const signer = signerOrDefault(screen.signers, screen.parts.signerSelect?.value ?? doc.signer_id);
    const shown = signer?.asset_id ? marksShown(layout?.blocks ?? [], issuerName, signer.name) : [];
    return shown.filter((mark) => mark.kind === "signature");
  }
  const frozen = doc.issuer?.marks ?? {};
  return marksShown(layout?.blocks ?? [], issuerName, doc.issuer?.signer?.name).filter((mark) => frozen[mark.kind]);
}

async function showPreview(screen) {
  const { doc } = screen.state;
  const answer = await renderPreview({ typeId: doc.doc_type_id, documentId: doc.id, layoutOverride: null, pages: "all" });
  const layout = screen.isDraft ? screen.type?.layout : screen.state.doc.layout;
  const blocks = screen.type?.layout?.blocks ?? [];
  const marks = shownMarks(screen, layout);
  const description = previewSummary({
    type: screen.typeName,
    number: screen.isDraft ? undefined : screen.state.doc.number_text,
    party: String(screen.state.doc.party?.name ?? "").trim(),
    validUntil: styledDateText(screen.state.doc.valid_until, screen.profile?.date_style),
    marks: marks.map((mark) => markAltText(mark.kind, mark.name)),
    pageCount: answer.page_count,
  });
  renderPreviewPanel(screen.parts.previewOutput, answer, blocks, layoutDirection(screen.type?.layout ?? layout), description);
  screen.update({ previewShown: true });
}
