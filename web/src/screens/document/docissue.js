// The document screen's issue card: a confirmed issue of the saved draft,
// its outcome told in the screen's result area, and the screen turned to
// the issued document it became.

import { getDocument, issueDocument, listCreditCandidates, revealPdf } from "../../core/client.js";
import { creditLeftText } from "./creditlink.js";
import { onDocumentActions, reportChange } from "./docfields.js";
import { announceFocusedHeading } from "../../core/a11y.js";
import { documentHeadingText, errorText } from "./docrules.js";
import { creditRefusalText, issueGapKeys } from "../../shared/issuerules.js";
import { button, el } from "../../core/dom.js";
import { issuedToast } from "../../widgets/issued.js";
import { layoutWarningText } from "../../widgets/previewrules.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, showConfirmRow, showStatus, showToast } from "../../widgets/widgets.js";

// The kinds the back end gives a change it stored before something else
// failed, and a change whose commit the disk failed, which the next start
// may find stored: in neither case may the screen offer to do it again.
// The failure after the stored work is the detail's "then".
const storedKinds = Object.freeze(["StoredThen", "MayHaveBeenStored"]);

export const place = "issue";
export const draftsOnly = true;

// Draws the card into `container` and tells the issue's outcome in
// `result`, the screen's area that stays in view once the draft is issued.
// It follows the state's `issueEnabled` and `confirming` (its question gives
// way to the remove card's), and answers the head's `request` to issue.
export function mount(container, service, { result }) {
  const card = makeCard(translate("document.issueCard"), translate("document.issueCardDescription"));
  card.classList.add("issue-card");
  const go = button(translate("document.issueDocument"), "primary");
  go.title = translate("document.issueTip");
  go.dataset.documentAction = "issue";
  const row = el("div", "button-row");
  row.append(go);
  const confirm = el("div");
  confirm.hidden = true;
  card.append(row);
  addFieldHint(go, translate("document.hintIssue"));
  card.append(confirm);
  const parts = { card, go, confirm, result };
  let opening = false;
  const issue = async () => {
    if (opening) return;
    opening = true;
    try {
      await openIssueConfirm(service, parts);
    } finally {
      opening = false;
    }
  };
  onDocumentActions(card, { issue });
  container.append(card);
  let shownRequest = service.state.request;
  return {
    update(state) {
      go.disabled = !state.issueEnabled;
      if (state.confirming !== "issue") confirm.hidden = true;
      const asked = state.request !== shownRequest && state.request?.name === "issue";
      shownRequest = state.request;
      // The head's request is answered as the card's own button would be,
      // which does nothing while it is disabled.
      if (asked && !go.disabled) issue();
    },
  };
}

// The confirmation says above its button what an empty sales draft lacks,
// before it takes a number: the warnings card says so too, but it may be out
// of view. The draft is saved first, so that the check of its page that the
// save asks for sees what the form holds. The focus is on the confirmation's
// button, which the list describes.
async function openIssueConfirm(service, parts) {
  reportChange(parts.card, { confirming: "issue" });
  let warnings = [];
  if (service.state.doc.purpose === "sales" && (await service.saveDraftNow())) {
    warnings = (await service.warningsChecked()) ?? [];
  }
  const credit = await creditDetails(service.state.doc);
  showConfirmRow(parts.confirm, {
    text: translate("document.issueConfirm"),
    confirmLabel: translate("document.issueNow"),
    onConfirm: () => issueFromScreen(service, parts),
    detailsLead: credit ? undefined : translate("document.issueGapsLead"),
    details: credit ?? issueGapKeys(service.state.doc, warnings).map((key) => translate(key)),
  });
  parts.confirm.scrollIntoView({ block: "center" });
}

// A linked credit note's confirmation names the invoice it credits and what
// that invoice has credited and left, before the number is taken; nothing
// for any other document, or when the invoice cannot be read.
async function creditDetails(doc) {
  if (doc.purpose !== "credit" || !doc.original_doc_id) return null;
  try {
    const candidates = await listCreditCandidates({ profileId: doc.profile_id, currency: doc.currency, creditNoteId: doc.id });
    const invoice = candidates.find((candidate) => candidate.id === doc.original_doc_id);
    if (!invoice) return null;
    const number = invoice.number_text ?? translate("common.draftNumber");
    return [translate("document.issueCredits", { document: number }), await creditLeftText(doc, invoice)];
  } catch {
    return null;
  }
}

function setIssueEnabled(parts, enabled) {
  reportChange(parts.card, { issueEnabled: enabled });
}

async function issueFromScreen(service, parts) {
  parts.confirm.hidden = true;
  setIssueEnabled(parts, false);
  parts.result.replaceChildren();
  if (!(await service.saveDraftNow())) {
    resultLine(parts, translate("document.notIssued"), "error");
    setIssueEnabled(parts, true);
    return;
  }
  let result;
  try {
    result = await issueDocument({ id: service.state.doc.id });
  } catch (error) {
    // The issue was stored and something failed after it: the document is
    // issued, so the screen shows it as such instead of offering a retry.
    const kind = error?.kind;
    if (storedKinds.includes(kind) && (await showIssuedAfterFailure(service, parts, error))) return;
    // A credit note's link its issue refuses is said in the user's language.
    resultLine(parts, translate("document.issueFailed", { error: creditRefusalText(error) }), "error");
    showToast(translate("document.issueFailedToast", { error: creditRefusalText(error) }), "error");
    // Whether an issue of unknown outcome was stored is known at the next
    // start; a retry now could only be refused or number it again.
    setIssueEnabled(parts, kind !== "MayHaveBeenStored");
    return;
  }
  // From here on the document is issued, whatever else fails.
  service.cancelAutosave();
  reportChange(parts.card, { doc: result.document });
  await showIssued(service, parts, result);
  reportChange(parts.card, { knownPath: result.pdf_path, readOnly: true });
}

// The issued document's number and file, and what the issue found.
async function showIssued(service, parts, result) {
  let revealFailure = null;
  try {
    await revealPdf({ path: result.pdf_path });
  } catch (error) {
    revealFailure = errorText(error);
  }
  const number = service.state.doc.number_text ?? "";
  // Said once, and at once: the result answers the user's own "Issue now",
  // and what is said assertively reaches the desktop's screen reader too.
  resultLine(parts, translate("document.issuedAs", { number, path: result.pdf_path }), "ok", "assertive");
  // Focus goes to the heading the document now has.
  announceFocusedHeading(documentHeadingText(service.state.doc));
  showToast(issuedToast(translate("document.issuedLead", { number }), result.pdf_path), "ok", { announce: false });
  if (revealFailure) resultLine(parts, revealFailure, "info");
  if (result.warnings?.length) {
    const blocks = service.type?.layout?.blocks ?? [];
    const list = el("ul", "warnings");
    for (const finding of result.warnings) list.append(el("li", undefined, layoutWarningText(finding, blocks)));
    parts.result.append(list);
  }
  if (result.folder_warning) parts.result.append(el("p", "note", result.folder_warning));
}

async function showIssuedAfterFailure(service, parts, error) {
  let stored;
  try {
    stored = await getDocument({ id: service.state.doc.id });
  } catch {
    return false;
  }
  if (!stored || stored.status === "draft") return false;
  service.cancelAutosave();
  reportChange(parts.card, { doc: stored });
  const message = String(error?.detail?.then ?? "");
  resultLine(parts, translate("document.issuedThenFailed", { error: errorText(message) }), "error");
  // A stored document does not carry its PDF's path: the actions look it
  // up, and check the file, when one is first used.
  reportChange(parts.card, { knownPath: null, readOnly: true });
  return true;
}

function resultLine(parts, text, kind, politeness) {
  const p = el("p");
  parts.result.append(p);
  showStatus(p, text, kind, politeness);
}
