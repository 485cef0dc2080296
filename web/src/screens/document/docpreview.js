// The document screen's preview card: every page of the stored draft or
// the issued document, drawn on request and again once the draft is issued.

import { markAltText, marksShown, previewSummary } from "../../core/a11y.js";
import { renderPreview } from "../../core/client.js";
import { styledDateText } from "../../core/dates.js";
import { onDocumentActions, reportChange } from "./docfields.js";
import { errorText } from "./docrules.js";
import { button, el } from "../../core/dom.js";
import { renderPreviewPanel } from "../../widgets/preview.js";
import { layoutDirection } from "../../shared/secondlang.js";
import { signerOrDefault } from "../../core/signers.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, showStatus, showToast, withBusy } from "../../widgets/widgets.js";

export const place = "body";

// Draws the card into `container`. It follows the state's `readOnly` (its
// labels, and its pages drawn again when a draft it showed is issued) and
// answers the head's `request` for a preview.
export function mount(container, service) {
  const card = makeCard(translate("document.previewCard"), translate("document.previewCardDescription"));
  card.classList.add("preview-card");
  const go = button(translate("document.preview"));
  go.dataset.documentAction = "preview";
  const row = el("div", "button-row");
  row.append(go);
  const output = el("div", "preview-output");
  card.append(row);
  const hint = addFieldHint(go, "");
  card.append(output);
  const parts = { card, go, hint, output };
  label(parts, service.state.readOnly);
  const preview = () => previewClicked(service, parts);
  onDocumentActions(card, { preview });
  container.append(card);

  let shown = { readOnly: service.state.readOnly, request: service.state.request };
  return {
    update(state) {
      if (state.request !== shown.request && state.request?.name === "preview") {
        // As the card's own button would: nothing while a preview is drawn.
        if (!go.disabled) preview();
        card.scrollIntoView({ block: "start" });
      }
      if (state.readOnly !== shown.readOnly) {
        label(parts, state.readOnly);
        if (state.previewShown) redraw(service, parts);
      }
      shown = { readOnly: state.readOnly, request: state.request };
    },
  };
}

function previewClicked(service, parts) {
  return withBusy(parts.go, async () => {
    if (!(await service.saveDraftNow())) {
      failLine(parts, translate("document.fixFieldsFirst"));
      return;
    }
    try {
      await showPreview(service, parts);
    } catch (error) {
      failLine(parts, translate("document.previewFailed", { error: errorText(error) }));
      showToast(translate("document.previewFailedToast", { error: errorText(error) }), "error");
    }
  });
}

function redraw(service, parts) {
  showPreview(service, parts).catch((error) => {
    failLine(parts, translate("document.redrawFailed", { error: errorText(error) }));
  });
}

function failLine(parts, text) {
  const p = el("p");
  parts.output.replaceChildren(p);
  showStatus(p, text, "error");
}

function label(parts, readOnly) {
  parts.go.title = translate(readOnly ? "document.previewTipIssued" : "document.previewTipDraft");
  parts.hint.textContent = translate(readOnly ? "document.previewHintIssued" : "document.previewHintDraft");
}

// The marks the pages show, as the screen reader's summary names them: a
// draft's signature when its signer has one, an issued document's frozen marks.
function shownMarks(service, layout) {
  const { doc, signerId } = service.state;
  const issuerName = doc.issuer?.display_name ?? "";
  if (service.isDraft) {
    const signer = signerOrDefault(service.signers, signerId ?? doc.signer_id);
    const shown = signer?.asset_id ? marksShown(layout?.blocks ?? [], issuerName, signer.name) : [];
    return shown.filter((mark) => mark.kind === "signature");
  }
  const frozen = doc.issuer?.marks ?? {};
  return marksShown(layout?.blocks ?? [], issuerName, doc.issuer?.signer?.name).filter((mark) => frozen[mark.kind]);
}

async function showPreview(service, parts) {
  const { doc } = service.state;
  const answer = await renderPreview({ typeId: doc.doc_type_id, documentId: doc.id, layoutOverride: null, pages: "all" });
  const layout = service.isDraft ? service.type?.layout : service.state.doc.layout;
  const blocks = service.type?.layout?.blocks ?? [];
  const marks = shownMarks(service, layout);
  const description = previewSummary({
    type: service.typeName,
    number: service.isDraft ? undefined : service.state.doc.number_text,
    party: String(service.state.doc.party?.name ?? "").trim(),
    validUntil: styledDateText(service.state.doc.valid_until, service.profile?.date_style),
    marks: marks.map((mark) => markAltText(mark.kind, mark.name)),
    pageCount: answer.page_count,
  });
  renderPreviewPanel(parts.output, answer, blocks, layoutDirection(service.type?.layout ?? layout), description);
  reportChange(parts.card, { previewShown: true });
}
