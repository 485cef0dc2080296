// The head of the document screen: its heading, intro and status line, the
// check code of an issued document, and a draft's preview and issue
// buttons with the autosave line beside them.

import { retitle } from "../../core/a11y.js";
import { onDocumentActions, reportChange } from "./docfields.js";
import { documentHeadingText, documentIntroKey, documentStatusLineKey } from "./docrules.js";
import { button, el } from "../../core/dom.js";
import { translate } from "../../core/text.js";
import { createAutosaveSlot, makeScreenIntro, renderStatusLine, statusName } from "../../widgets/widgets.js";

export const place = "head";

// Draws the head into `container`. It follows the state's `doc`, `derived`
// status, `checkCode`, `saveReport`, `issueEnabled` and `readOnly`; its top
// buttons ask for the preview card's and the issue card's press.
export function mount(container, service) {
  const { doc } = service.state;
  let heading = el("h2", undefined, documentHeadingText(doc));
  const intro = makeScreenIntro(translate(documentIntroKey(doc)));
  const sub = el("p", "note", translate("document.subheading", { profile: service.profile.display_name, type: service.typeName }));
  // A draft's status line says it is a draft, so its heading need not.
  const statusLine = el("p", "status-line document-status");
  const checkNote = el("p", "note check-code");
  checkNote.hidden = true;
  const autosave = createAutosaveSlot(translate("document.autosaveStart"));
  autosave.element.hidden = !service.isDraft;

  const pageActions = el("div", "page-actions button-row");
  const previewTop = button(translate("document.preview"));
  previewTop.dataset.documentAction = "previewTop";
  const issueTop = button(translate("document.issueDocument"), "primary");
  issueTop.dataset.documentAction = "issueTop";
  issueTop.title = translate("document.issueTip");
  pageActions.append(previewTop, issueTop, autosave.element);
  pageActions.hidden = !service.isDraft;
  // The buttons at the top press the preview and issue cards' own; the
  // issue card brings its confirmation into view itself.
  onDocumentActions(pageActions, {
    previewTop: () => reportChange(pageActions, { request: { name: "preview" } }),
    issueTop: () => reportChange(pageActions, { request: { name: "issue" } }),
  });
  container.append(heading, intro, sub, statusLine, checkNote, pageActions);

  let shown = {};
  return {
    update(state) {
      if (shown.doc !== state.doc) {
        heading = retitle(heading, documentHeadingText(state.doc));
        const text = translate(documentIntroKey(state.doc));
        if (intro.textContent !== text) intro.textContent = text;
      }
      if (shown.doc !== state.doc || shown.derived !== state.derived) drawStatusLine(statusLine, state);
      if (shown.checkCode !== state.checkCode) drawCheckCode(checkNote, state.checkCode);
      if (shown.saveReport !== state.saveReport && state.saveReport) drawSaveReport(autosave, state.saveReport);
      issueTop.disabled = !state.issueEnabled;
      if (state.readOnly) {
        pageActions.hidden = true;
        autosave.element.hidden = true;
        statusLine.hidden = false;
      }
      // A draft just issued: its focus, which was on the issue card's
      // button, goes to the heading of the document it became.
      if (shown.readOnly === false && state.readOnly) {
        heading.tabIndex = -1;
        heading.focus();
      }
      shown = { ...state };
    },
  };
}

function drawStatusLine(element, state) {
  const code = state.derived ?? state.doc.status;
  renderStatusLine(element, translate(documentStatusLineKey(state.doc), { status: statusName(code) }), code);
}

function drawCheckCode(note, code) {
  note.hidden = !code;
  note.textContent = code ? `${translate("document.checkCode", { code })} ${translate("document.checkCodeHint")}` : "";
}

function drawSaveReport(autosave, report) {
  if (report.kind === "saving") autosave.progress(translate("document.saving"));
  else if (report.kind === "saved") autosave.saved(report.at);
  else autosave.failed(report.reason, translate("document.saveFailedFix"));
}
