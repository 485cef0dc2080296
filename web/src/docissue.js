// The document screen's issue card: a confirmed issue of the saved draft,
// its outcome told in the screen's result area, and the screen turned to
// the issued document it became.

import { getDocument, issueDocument, revealPdf } from "./client.js";
import { onDocumentActions } from "./docfields.js";
import { enterReadOnly, mountIssuedParts, refreshCheckCode } from "./docissued.js";
import { errorText } from "./docrules.js";
import { creditRefusalText, issueGapKeys } from "./issuerules.js";
import { button, el } from "./dom.js";
import { issuedToast } from "./issued.js";
import { layoutWarningText } from "./previewrules.js";
import { translate } from "./text.js";
import { addFieldHint, makeCard, showConfirmRow, showStatus, showToast } from "./widgets.js";

// The kinds the back end gives a change it stored before something else
// failed, and a change whose commit the disk failed, which the next start
// may find stored: in neither case may the screen offer to do it again.
// Each text starts with its lead, then the failure.
const storedLeads = Object.freeze({
  StoredThen: "stored; then: ",
  MayHaveBeenStored: "the change may have been stored; then: ",
});

// Draws the card into `container`; its elements join `screen.parts`.
export function mount(container, screen) {
  const { parts } = screen;
  const card = makeCard(translate("document.issueCard"), translate("document.issueCardDescription"));
  card.classList.add("issue-card");
  parts.issueButton = button(translate("document.issueDocument"), "primary");
  parts.issueButton.title = translate("document.issueTip");
  parts.issueButton.dataset.documentAction = "issue";
  const row = el("div", "button-row");
  row.append(parts.issueButton);
  parts.issueConfirm = el("div");
  parts.issueConfirm.hidden = true;
  card.append(row);
  addFieldHint(parts.issueButton, translate("document.hintIssue"));
  card.append(parts.issueConfirm);
  let opening = false;
  onDocumentActions(card, {
    issue: async () => {
      if (opening) return;
      opening = true;
      try {
        await openIssueConfirm(screen);
      } finally {
        opening = false;
      }
    },
  });
  container.append(card);
  return { update() {} };
}

// The confirmation says above its button what an empty sales draft lacks,
// before it takes a number: the warnings card says so too, but it may be out
// of view. The draft is saved first, so that the check of its page that the
// save asks for sees what the form holds. The focus is on the confirmation's
// button, which the list describes.
async function openIssueConfirm(screen) {
  const { parts } = screen;
  if (parts.deleteConfirm) parts.deleteConfirm.hidden = true;
  let warnings = [];
  if (screen.state.doc.purpose === "sales" && (await screen.saveDraftNow())) {
    warnings = (await screen.cards.warnings.checked()) ?? [];
  }
  showConfirmRow(parts.issueConfirm, {
    text: translate("document.issueConfirm"),
    confirmLabel: translate("document.issueNow"),
    onConfirm: () => issueFromScreen(screen),
    detailsLead: translate("document.issueGapsLead"),
    details: issueGapKeys(screen.state.doc, warnings).map((key) => translate(key)),
  });
  parts.issueConfirm.scrollIntoView({ block: "center" });
}

function setIssueEnabled(parts, enabled) {
  parts.issueButton.disabled = !enabled;
  parts.issueTop.disabled = !enabled;
}

async function issueFromScreen(screen) {
  const { parts } = screen;
  parts.issueConfirm.hidden = true;
  setIssueEnabled(parts, false);
  parts.issueResult.replaceChildren();
  if (!(await screen.saveDraftNow())) {
    resultLine(parts, translate("document.notIssued"), "error");
    setIssueEnabled(parts, true);
    return;
  }
  let result;
  try {
    result = await issueDocument({ id: screen.state.doc.id });
  } catch (error) {
    // The issue was stored and something failed after it: the document is
    // issued, so the screen shows it as such instead of offering a retry.
    const kind = error?.kind;
    const prefix = Object.hasOwn(storedLeads, kind) ? storedLeads[kind] : undefined;
    if (prefix && (await showIssuedAfterFailure(screen, error, prefix))) return;
    // A credit note's link its issue refuses is said in the user's language.
    resultLine(parts, translate("document.issueFailed", { error: creditRefusalText(error) }), "error");
    showToast(translate("document.issueFailedToast", { error: creditRefusalText(error) }), "error");
    // Whether an issue of unknown outcome was stored is known at the next
    // start; a retry now could only be refused or number it again.
    setIssueEnabled(parts, kind !== "MayHaveBeenStored");
    return;
  }
  // From here on the document is issued, whatever else fails.
  screen.autosavePause.cancel();
  screen.update({ doc: result.document });
  await showIssued(screen, result);
  screen.update({ knownPath: result.pdf_path });
  afterIssue(screen);
}

// The issued document's number and file, and what the issue found.
async function showIssued(screen, result) {
  const { parts } = screen;
  let revealFailure = null;
  try {
    await revealPdf({ path: result.pdf_path });
  } catch (error) {
    revealFailure = errorText(error);
  }
  const number = screen.state.doc.number_text ?? "";
  // Said once, and at once: the result answers the user's own "Issue now",
  // and what is said assertively reaches the desktop's screen reader too.
  resultLine(parts, translate("document.issuedAs", { number, path: result.pdf_path }), "ok", "assertive");
  showToast(issuedToast(translate("document.issuedLead", { number }), result.pdf_path), "ok", { announce: false });
  if (revealFailure) resultLine(parts, revealFailure, "info");
  if (result.warnings?.length) {
    const blocks = screen.type?.layout?.blocks ?? [];
    const list = el("ul", "warnings");
    for (const finding of result.warnings) list.append(el("li", undefined, layoutWarningText(finding, blocks)));
    parts.issueResult.append(list);
  }
  if (result.folder_warning) parts.issueResult.append(el("p", "note", result.folder_warning));
}

async function showIssuedAfterFailure(screen, error, prefix) {
  let stored;
  try {
    stored = await getDocument({ id: screen.state.doc.id });
  } catch {
    return false;
  }
  if (!stored || stored.status === "draft") return false;
  screen.autosavePause.cancel();
  screen.update({ doc: stored });
  const message = String(error?.message ?? error).slice(prefix.length);
  resultLine(screen.parts, translate("document.issuedThenFailed", { error: errorText(message) }), "error");
  screen.update({ knownPath: stored.pdf_path ?? null });
  afterIssue(screen);
  return true;
}

function resultLine(parts, text, kind, politeness) {
  const p = el("p");
  parts.issueResult.append(p);
  showStatus(p, text, kind, politeness);
}

function afterIssue(screen) {
  const { parts } = screen;
  enterReadOnly(parts);
  parts.removeArea.replaceChildren();
  parts.issueArea.replaceChildren();
  parts.heading.tabIndex = -1;
  parts.heading.focus();
  refreshCheckCode(screen);
  mountIssuedParts(screen);
  screen.cards.preview.label();
  if (screen.state.previewShown) {
    screen.cards.preview.show().catch((error) => {
      const p = el("p");
      parts.previewOutput.replaceChildren(p);
      showStatus(p, translate("document.redrawFailed", { error: errorText(error) }), "error");
    });
  }
}
