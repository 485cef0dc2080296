// The head of the document screen: its heading, intro and status line, the
// check code of an issued document, and a draft's preview and issue
// buttons with the autosave line beside them.

import { retitle } from "../../core/a11y.js";
import { onDocumentActions } from "./docfields.js";
import { documentHeadingText, documentIntroKey, documentStatusLineKey } from "./docrules.js";
import { button, el } from "../../core/dom.js";
import { translate } from "../../core/text.js";
import { createAutosaveSlot, makeScreenIntro, renderStatusLine, statusName } from "../../widgets/widgets.js";

// Draws the head into `container`; its elements join `screen.parts`. The
// head follows the screen's `doc` and `derived` status.
export function mount(container, screen) {
  const { parts } = screen;
  parts.heading = el("h2", undefined, documentHeadingText(screen.state.doc));
  parts.intro = makeScreenIntro(translate(documentIntroKey(screen.state.doc)));
  const sub = el("p", "note", translate("document.subheading", { profile: screen.profile.display_name, type: screen.typeName }));
  // A draft's status line says it is a draft, so its heading need not.
  parts.statusLine = el("p", "status-line document-status");
  parts.checkNote = el("p", "note check-code");
  parts.checkNote.hidden = true;
  parts.autosave = createAutosaveSlot(translate("document.autosaveStart"));
  parts.autosave.element.hidden = !screen.isDraft;

  parts.pageActions = el("div", "page-actions button-row");
  const previewTop = button(translate("document.preview"));
  previewTop.dataset.documentAction = "previewTop";
  parts.issueTop = button(translate("document.issueDocument"), "primary");
  parts.issueTop.dataset.documentAction = "issueTop";
  parts.issueTop.title = translate("document.issueTip");
  parts.pageActions.append(previewTop, parts.issueTop, parts.autosave.element);
  parts.pageActions.hidden = !screen.isDraft;
  // The buttons at the top press the preview and issue cards' own.
  onDocumentActions(parts.pageActions, {
    previewTop: () => {
      parts.previewButton.click();
      parts.previewCardElement.scrollIntoView({ block: "start" });
    },
    // The issue card brings its confirmation into view itself.
    issueTop: () => parts.issueButton.click(),
  });
  container.append(parts.heading, parts.intro, sub, parts.statusLine, parts.checkNote, parts.pageActions);

  let shown = null;
  return {
    update(state) {
      if (shown?.doc === state.doc && shown.derived === state.derived) return;
      if (shown?.doc !== state.doc) {
        parts.heading = retitle(parts.heading, documentHeadingText(state.doc));
        const intro = translate(documentIntroKey(state.doc));
        if (parts.intro.textContent !== intro) parts.intro.textContent = intro;
      }
      drawStatusLine(parts.statusLine, state);
      shown = { doc: state.doc, derived: state.derived };
    },
  };
}

function drawStatusLine(element, state) {
  const code = state.derived ?? state.doc.status;
  renderStatusLine(element, translate(documentStatusLineKey(state.doc), { status: statusName(code) }), code);
}
