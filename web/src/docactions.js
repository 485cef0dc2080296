// What the user does with an issued document on the document screen: open,
// print, save a copy of and share its PDF, mark it sent or not sent, void
// it. The PDF goes through the issued-PDF road, which makes sure the file
// on disk is the one that was issued.

import { withShortcut } from "./appcommands.js";
import { dialog, listen } from "./bridge.js";
import { events, getMarkSentAfterShare, regeneratePdf, savePdfAs, setStatus, sharePdf, voidDocument } from "./client.js";
import { actionErrorText, allowedActions, voidReasonLimit, voidReasonText } from "./docrules.js";
import { openIssuedPdf, printIssuedPdf, printNotice, shareTitle } from "./issued.js";
import { translate } from "./text.js";
import { makeCard, showConfirmRow, showStatus, showToast, withBusy } from "./widgets.js";
import { button, el } from "./dom.js";

export function fileNameOfPath(path) {
  const parts = String(path ?? "").split(/[/\\]/);
  const last = parts[parts.length - 1];
  return last ? last : translate("actions.defaultFileName");
}

// ------------------------------------------------------------ pending share

// One share waits for its target at a time, for the whole page.
let pendingShare = null;
let shareListening = false;

function listenForShareTarget() {
  if (shareListening) return;
  shareListening = true;
  listen(events.shareTargetChosen, (payload) => {
    if (!pendingShare || pendingShare.path !== payload) return;
    const { onChosen } = pendingShare;
    pendingShare = null;
    onChosen();
  });
}

export function sharePending() {
  return pendingShare;
}

// ------------------------------------------------------------ the card

export function renderDocumentActions(container, { doc, pdfPath, typeName, onChanged }) {
  let current = doc;
  let knownPath = pdfPath ?? null;

  const card = makeCard(translate("actions.cardTitle"), translate("actions.cardDescription"));
  card.classList.add("actions-card");
  // The document screen's status line says the status, once for the
  // screen; the card holds only what can be done.
  const buttons = el("div", "button-row actions-buttons");
  const confirmArea = el("div", "actions-confirm");
  confirmArea.hidden = true;
  const note = el("p", "actions-note");
  card.append(buttons, confirmArea, note);
  container.replaceChildren(card);

  function fail(error, toastKey = "actions.notDoneToast") {
    const reason = actionErrorText(error);
    showStatus(note, translate("actions.notDone", { reason }), "error");
    showToast(translate(toastKey, { reason }), "error");
  }

  function tell(text, kind) {
    showStatus(note, text, kind);
    showToast(text, kind);
  }

  async function pathForCopy() {
    if (!knownPath) knownPath = await regeneratePdf(current.id);
    return knownPath;
  }

  function statusChanged(answered, message) {
    current = answered;
    onChanged?.(answered);
    drawButtons();
    tell(message, "ok");
  }

  const actions = {
    async open() {
      const { path, notice } = await openIssuedPdf(current.id);
      knownPath = path;
      tell(notice.text, notice.level === "info" ? "info" : "error");
    },
    async print() {
      const result = await printIssuedPdf(current.id, shareTitle(typeName, current.number_text));
      knownPath = result.path;
      const { text, kind } = printNotice(result);
      tell(text, kind);
    },
    async saveAs() {
      const source = await pathForCopy();
      const dest = await dialog.save({
        defaultPath: fileNameOfPath(source),
        filters: [{ name: translate("actions.pdfFilter"), extensions: ["pdf"] }],
      });
      if (dest === null || dest === undefined) return;
      const written = await savePdfAs(source, dest);
      showStatus(note, translate("actions.savedCopy", { path: written }), "ok");
      showToast(translate("actions.savedCopyToast", { path: written }));
    },
    async share() {
      const path = await pathForCopy();
      const wasIssued = current.status === "issued";
      let autoMark = false;
      if (wasIssued) {
        try {
          autoMark = (await getMarkSentAfterShare()) === true;
        } catch {
          autoMark = false;
        }
      }
      if (autoMark) {
        const docId = current.id;
        pendingShare = {
          path,
          onChosen: async () => {
            try {
              const answered = await setStatus(docId, "sent");
              if (current.id === docId) statusChanged(answered, translate("actions.sharedMarked"));
            } catch (error) {
              fail(error, "actions.notDoneMarkInstead");
            }
          },
        };
        listenForShareTarget();
      }
      const outcome = await sharePdf(path, shareTitle(typeName, current.number_text));
      if (outcome !== "shared" && pendingShare?.path === path) pendingShare = null;
      const base = translate(outcome === "shared" ? "actions.shareShared" : "actions.shareFallback");
      let text = base;
      if (wasIssued) {
        text = autoMark && outcome === "shared"
          ? translate("actions.shareThenAutoMark", { base })
          : translate("actions.shareThenMarkSent", { base });
      }
      tell(text, "info");
    },
    async markSent() {
      statusChanged(await setStatus(current.id, "sent"), translate("actions.markedSent"));
    },
    async markNotSent() {
      statusChanged(await setStatus(current.id, "issued"), translate("actions.markedIssued"));
    },
  };

  function actionButton(labelKey, tipText, name) {
    const b = button(translate(labelKey), undefined, tipText);
    b.dataset.issuedAction = name;
    buttons.append(b);
    return b;
  }

  function run(pressed, action) {
    return withBusy(pressed, async () => {
      showStatus(note, "");
      try {
        await action();
      } catch (error) {
        fail(error);
      }
    });
  }

  function askVoid() {
    showStatus(note, "");
    const reasonInput = el("input");
    reasonInput.type = "text";
    reasonInput.maxLength = voidReasonLimit;
    reasonInput.title = translate("actions.voidReasonTip");
    reasonInput.placeholder = translate("actions.voidReasonTip");
    const reasonField = el("label", "field void-reason");
    reasonField.append(el("span", undefined, translate("actions.voidReason")), reasonInput);
    showConfirmRow(confirmArea, {
      text: translate("actions.voidConfirm"),
      confirmLabel: translate("actions.voidDocument"),
      danger: true,
      onConfirm: async () => {
        confirmArea.hidden = true;
        showStatus(note, "");
        const reason = voidReasonText(reasonInput.value);
        try {
          const answered = await voidDocument(current.id, reason);
          statusChanged(answered, translate(reason ? "actions.voidedWithReason" : "actions.voided"));
        } catch (error) {
          const text = translate("actions.notDone", { reason: actionErrorText(error) });
          showStatus(note, text, "error");
          showToast(text, "error");
        }
      },
    });
    confirmArea.firstElementChild.after(reasonField);
    reasonInput.focus();
  }

  function drawButtons() {
    buttons.replaceChildren();
    const allowed = allowedActions(current);
    if (allowed.pdf) {
      actionButton("actions.openPdf", translate("actions.openPdfTip"), "open");
      const print = actionButton("actions.print", withShortcut(translate("actions.printTip"), "print"), "print");
      print.dataset.command = "print";
      actionButton("actions.saveAs", translate("actions.saveAsTip"), "saveAs");
      actionButton("actions.share", translate("actions.shareTip"), "share");
    }
    if (allowed.markSent) actionButton("actions.markSent", translate("actions.markSentTip"), "markSent");
    if (allowed.markNotSent) actionButton("actions.markNotSent", translate("actions.markNotSentTip"), "markNotSent");
    if (allowed.voidDocument) actionButton("actions.void", translate("actions.voidTip"), "void");
  }

  // The card's buttons answer through one listener, by their
  // `data-issued-action`: voiding asks first, the others run at once.
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-issued-action]") : null;
    if (!pressed || !card.contains(pressed) || pressed.disabled) return;
    const name = pressed.dataset.issuedAction;
    if (name === "void") askVoid();
    else if (Object.hasOwn(actions, name)) run(pressed, actions[name]);
  });

  drawButtons();
  return { card };
}
