// What the user does with an issued document on the document screen: open,
// print, save a copy of and share its PDF, mark it sent or not sent, void
// it. The PDF goes through the issued-PDF road, which makes sure the file
// on disk is the one that was issued.

import { nameByLabelText } from "../../core/a11y.js";
import { withShortcut } from "../../app/appcommands.js";
import { dialog, listen } from "../../core/bridge.js";
import { keptSubscription, pageState } from "../../core/pagestate.js";
import { events, getMarkSentAfterShare, regeneratePdf, savePdfAs, setStatus, sharePdf, voidDocument } from "../../core/client.js";
import { actionErrorText, allowedActions, voidReasonLimit, voidReasonText } from "./docrules.js";
import { openIssuedPdf, printIssuedPdf, printNotice, shareTitle } from "../../widgets/issued.js";
import { translate } from "../../core/text.js";
import { makeCard, showConfirmRow, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

export function fileNameOfPath(path) {
  const parts = String(path ?? "").split(/[/\\]/);
  const last = parts[parts.length - 1];
  return last ? last : translate("actions.defaultFileName");
}

// ------------------------------------------------------------ pending share

// One share waits for its target at a time, for the whole page
// (pageState.pendingShare, written here alone).
function listenForShareTarget() {
  if (pageState.shareListener) return;
  pageState.shareListener = keptSubscription(() => listen(events.shareTargetChosen, (payload) => {
    const pending = pageState.pendingShare;
    if (!pending || pending.path !== payload) return;
    pageState.pendingShare = null;
    pending.onChosen();
  }));
}

export function sharePending() {
  return pageState.pendingShare;
}

// ------------------------------------------------------------ the card

export function renderDocumentActions(container, { doc, pdfPath, typeName, onChanged }) {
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

  // The card's own state, shared by its parts: the document as last
  // answered, the issued PDF's path once known, and the elements it draws into.
  const ctx = { current: doc, knownPath: pdfPath ?? null, typeName, onChanged, buttons, confirmArea, note };
  const actions = cardActions(ctx);
  // The card's buttons answer through one listener, by their
  // `data-issued-action`: voiding asks first, the others run at once.
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-issued-action]") : null;
    if (!pressed || !card.contains(pressed) || pressed.disabled) return;
    const name = pressed.dataset.issuedAction;
    if (name === "void") askVoid(ctx);
    else if (Object.hasOwn(actions, name)) run(ctx, pressed, actions[name]);
  });

  drawButtons(ctx);
  return { card };
}

function fail(ctx, error, toastKey = "actions.notDoneToast") {
  const reason = actionErrorText(error);
  showStatus(ctx.note, translate("actions.notDone", { reason }), "error");
  showToast(translate(toastKey, { reason }), "error");
}

// A card action's answer is said at once, status and toast as one notice:
// the user pressed its button and waits for it.
function tell(ctx, text, kind) {
  showStatus(ctx.note, text, kind, "assertive");
  showToast(text, kind, { politeness: "assertive" });
}

async function pathForCopy(ctx) {
  if (!ctx.knownPath) ctx.knownPath = await regeneratePdf({ id: ctx.current.id });
  return ctx.knownPath;
}

function statusChanged(ctx, answered, message) {
  ctx.current = answered;
  ctx.onChanged?.(answered);
  drawButtons(ctx);
  tell(ctx, message, "ok");
}

function cardActions(ctx) {
  return {
    async open() {
      const { path, notice } = await openIssuedPdf(ctx.current.id);
      ctx.knownPath = path;
      tell(ctx, notice.text, notice.level === "info" ? "info" : "error");
    },
    async print() {
      const result = await printIssuedPdf(ctx.current.id, shareTitle(ctx.typeName, ctx.current.number_text));
      ctx.knownPath = result.path;
      const { text, kind } = printNotice(result);
      tell(ctx, text, kind);
    },
    async saveAs() {
      const source = await pathForCopy(ctx);
      const dest = await dialog.save({
        defaultPath: fileNameOfPath(source),
        filters: [{ name: translate("actions.pdfFilter"), extensions: ["pdf"] }],
      });
      if (dest === null || dest === undefined) return;
      const written = await savePdfAs({ source, dest });
      showStatus(ctx.note, translate("actions.savedCopy", { path: written }), "ok");
      showToast(translate("actions.savedCopyToast", { path: written }));
    },
    share: () => share(ctx),
    async markSent() {
      statusChanged(ctx, await setStatus({ id: ctx.current.id, to: "sent" }), translate("actions.markedSent"));
    },
    async markNotSent() {
      statusChanged(ctx, await setStatus({ id: ctx.current.id, to: "issued" }), translate("actions.markedIssued"));
    },
  };
}

async function share(ctx) {
  const path = await pathForCopy(ctx);
  const wasIssued = ctx.current.status === "issued";
  let autoMark = false;
  if (wasIssued) {
    try {
      autoMark = (await getMarkSentAfterShare()) === true;
    } catch {
      autoMark = false;
    }
  }
  if (autoMark) {
    const docId = ctx.current.id;
    pageState.pendingShare = {
      path,
      onChosen: async () => {
        try {
          const answered = await setStatus({ id: docId, to: "sent" });
          if (ctx.current.id === docId) statusChanged(ctx, answered, translate("actions.sharedMarked"));
        } catch (error) {
          fail(ctx, error, "actions.notDoneMarkInstead");
        }
      },
    };
    listenForShareTarget();
  }
  const outcome = await sharePdf({ path, title: shareTitle(ctx.typeName, ctx.current.number_text) });
  if (outcome !== "shared" && pageState.pendingShare?.path === path) pageState.pendingShare = null;
  const base = translate(outcome === "shared" ? "actions.shareShared" : "actions.shareFallback");
  let text = base;
  if (wasIssued) {
    text = autoMark && outcome === "shared"
      ? translate("actions.shareThenAutoMark", { base })
      : translate("actions.shareThenMarkSent", { base });
  }
  tell(ctx, text, "info");
}

function actionButton(ctx, labelKey, tipText, name) {
  const b = button(translate(labelKey), undefined, tipText);
  b.dataset.issuedAction = name;
  ctx.buttons.append(b);
  return b;
}

function run(ctx, pressed, action) {
  return withBusy(pressed, async () => {
    showStatus(ctx.note, "");
    try {
      await action();
    } catch (error) {
      fail(ctx, error);
    }
  });
}

function askVoid(ctx) {
  const { confirmArea, note } = ctx;
  showStatus(note, "");
  const reasonInput = el("input");
  reasonInput.type = "text";
  reasonInput.maxLength = voidReasonLimit;
  reasonInput.title = translate("actions.voidReasonTip");
  reasonInput.placeholder = translate("actions.voidReasonTip");
  const reasonField = el("label", "field void-reason");
  const reasonText = el("span", undefined, translate("actions.voidReason"));
  reasonField.append(reasonText, reasonInput);
  nameByLabelText(reasonInput, reasonText);
  showConfirmRow(confirmArea, {
    text: translate("actions.voidConfirm"),
    confirmLabel: translate("actions.voidDocument"),
    danger: true,
    onConfirm: async () => {
      confirmArea.hidden = true;
      showStatus(note, "");
      const reason = voidReasonText(reasonInput.value);
      try {
        const answered = await voidDocument({ id: ctx.current.id, reason });
        statusChanged(ctx, answered, translate(reason ? "actions.voidedWithReason" : "actions.voided"));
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

function drawButtons(ctx) {
  ctx.buttons.replaceChildren();
  const allowed = allowedActions(ctx.current);
  if (allowed.pdf) {
    actionButton(ctx, "actions.openPdf", translate("actions.openPdfTip"), "open");
    const print = actionButton(ctx, "actions.print", withShortcut(translate("actions.printTip"), "print"), "print");
    print.dataset.command = "print";
    actionButton(ctx, "actions.saveAs", translate("actions.saveAsTip"), "saveAs");
    actionButton(ctx, "actions.share", translate("actions.shareTip"), "share");
  }
  if (allowed.markSent) actionButton(ctx, "actions.markSent", translate("actions.markSentTip"), "markSent");
  if (allowed.markNotSent) actionButton(ctx, "actions.markNotSent", translate("actions.markNotSentTip"), "markNotSent");
  if (allowed.voidDocument) actionButton(ctx, "actions.void", translate("actions.voidTip"), "void");
}
