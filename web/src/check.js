// The check screen: is this PDF, or this printed page, one that was issued
// on this device? A file is picked, dropped or handed over by the system;
// a printed page is checked by its number and check code. Nothing is
// changed by any check.

import { markInvalid, withdrawAndFocus } from "./a11y.js";
import { currentWebview, dialog } from "./bridge.js";
import { checkDocumentCode, checkDocumentFile, getProfile } from "./client.js";
import { localDateText, styledDateText } from "./dates.js";
import { registerScreen } from "./shell.js";
import { fileErrorText, translate } from "./text.js";
import { addFieldHint, makeCard, makeScreenIntro, showStatus, statusName, withBusy } from "./widgets.js";
import { el } from "./dom.js";

// The last part of a path, whichever separator the system used.
export function fileNameOf(path) {
  const parts = String(path ?? "").split(/[\\/]/).filter((part) => part !== "");
  return parts.length ? parts[parts.length - 1] : String(path ?? "");
}

function documentValues(doc, dateStyle) {
  return {
    number: doc.number_text ?? "",
    type: doc.type_name ?? "",
    date: styledDateText(doc.issue_date ?? "", dateStyle),
    recipient: doc.recipient ?? "",
    profile: doc.profile_name ?? "",
    status: statusName(doc.status),
  };
}

function validityNote(doc, today, dateStyle) {
  if (!doc.valid_until || doc.status === "void") return "";
  const date = styledDateText(doc.valid_until, dateStyle);
  if (today > doc.valid_until) return translate("check.expiredOn", { date });
  return translate("check.validUntil", { date });
}

// The date style of the profile that issued the checked document; none
// (dates as stored) when there is no document or its profile cannot be read.
async function dateStyleOf(result) {
  const id = result?.document?.profile_id;
  if (!id) return undefined;
  return getProfile(id).then((profile) => profile?.date_style, () => undefined);
}

function withNote(text, note) {
  return note ? `${text} ${note}` : text;
}

function validKind(doc, today) {
  return doc.valid_until && today > doc.valid_until ? "info" : "ok";
}

// A check's answer as the text and kind of the status box; `today` is the
// local date as "YYYY-MM-DD"; dates are written in `dateStyle`, the
// issuing profile's.
export function verdictView(result, today, dateStyle) {
  const doc = result?.document;
  switch (result?.verdict) {
    case "issued":
    case "match": {
      const values = documentValues(doc, dateStyle);
      const isFile = result.verdict === "issued";
      if (doc.status === "void") {
        return { text: translate(isFile ? "check.issuedVoid" : "check.codeMatchVoid", values), kind: "error" };
      }
      const text = translate(isFile ? "check.issued" : "check.codeMatch", values);
      return { text: withNote(text, validityNote(doc, today, dateStyle)), kind: validKind(doc, today) };
    }
    case "different":
      return { text: withNote(translate("check.different", documentValues(doc, dateStyle)), validityNote(doc, today, dateStyle)), kind: "error" };
    case "not_issued":
      return { text: translate("check.notIssued"), kind: "error" };
    case "unidentified":
      return { text: translate("check.unidentified"), kind: "info" };
    case "wrong_code":
      return { text: translate("check.codeWrong", { number: result.number_text ?? "" }), kind: "error" };
    case "no_code_issued":
      return { text: translate("check.codeNone", { number: result.number_text ?? "" }), kind: "error" };
    case "unknown_number":
      return { text: translate("check.codeUnknown", { number: result.number_text ?? "" }), kind: "error" };
    case "malformed":
      return { text: translate("check.codeMalformed"), kind: "error" };
    default:
      throw new Error(`unknown verdict ${JSON.stringify(result?.verdict)}`);
  }
}

// Kept for the page's life, so that a new drawing ends the old subscription
// and a subscription that arrives late for an old drawing is ended at once.
let removeDropListener = null;
let drawings = 0;

function labelledField(labelText, input, hintText) {
  const label = el("label", "field");
  label.append(el("span", undefined, labelText), input);
  addFieldHint(input, hintText);
  return label;
}

export async function drawCheckScreen(view, context) {
  view.replaceChildren();
  removeDropListener?.();
  removeDropListener = null;
  drawings += 1;
  const drawing = drawings;

  const section = el("section", "check-document");
  section.append(el("h2", undefined, translate("check.title")), makeScreenIntro(translate("check.intro")));

  const fileCard = makeCard(translate("check.fileCard"), translate("check.fileCardDescription"));
  const pickField = el("div", "field");
  const pick = el("button", "primary", translate("check.pick"));
  pick.type = "button";
  pick.title = translate("check.pickTip");
  pickField.append(pick);
  addFieldHint(pick, translate("check.pickTip"));
  const fileStatus = el("p");
  fileCard.append(pickField, el("p", "note", translate("check.dropHint")), fileStatus);

  // Only the file asked about last may write its verdict: a slow check of
  // one file answering after a quick check of another is dropped, and every
  // verdict names its file.
  let fileTicket = 0;
  async function checkFile(path) {
    const ticket = ++fileTicket;
    const file = fileNameOf(path);
    showStatus(fileStatus, translate("check.checking", { file }), "info");
    let result;
    try {
      result = await checkDocumentFile(path);
    } catch (error) {
      if (ticket === fileTicket) showStatus(fileStatus, translate("check.readFailed", { file, error: fileErrorText(String(error)) }), "error");
      return;
    }
    if (ticket !== fileTicket) return;
    const dateStyle = await dateStyleOf(result);
    if (ticket !== fileTicket) return;
    const view = verdictView(result, localDateText(), dateStyle);
    showStatus(fileStatus, translate("check.openedFile", { file, verdict: view.text }), view.kind, "polite");
  }

  pick.addEventListener("click", () =>
    withBusy(pick, async () => {
      const chosen = await dialog.open({
        multiple: false,
        filters: [{ name: translate("check.pdfFilter"), extensions: ["pdf"] }],
      });
      if (typeof chosen === "string" && chosen !== "") await checkFile(chosen);
    }).catch((error) => showStatus(fileStatus, translate("check.readFailed", { file: "", error: String(error) }), "error")));

  function onDrop(event) {
    if (!section.isConnected) return;
    fileCard.classList.toggle("drag-over", event?.type === "over");
    if (event?.type === "drop" && Array.isArray(event.paths) && event.paths.length > 0) {
      checkFile(event.paths[0]);
    }
  }
  try {
    const remove = await currentWebview.onDragDropEvent(onDrop);
    if (drawing === drawings) removeDropListener = remove;
    else remove();
  } catch {
    // Without drag and drop the picker still works.
  }

  const codeCard = makeCard(translate("check.codeCard"), translate("check.codeCardDescription"));
  const number = el("input");
  number.type = "text";
  number.autocomplete = "off";
  const code = el("input");
  code.type = "text";
  code.autocomplete = "off";
  code.maxLength = 12;
  const numberField = labelledField(translate("check.number"), number, translate("check.hintNumber"));
  const codeField = labelledField(translate("check.code"), code, translate("check.hintCode"));
  const checkButton = el("button", "primary", translate("check.checkCode"));
  checkButton.type = "button";
  checkButton.title = translate("check.checkCodeTip");
  const buttonField = el("div", "field");
  buttonField.append(checkButton);
  addFieldHint(checkButton, translate("check.checkCodeTip"));
  const codeStatus = el("p");
  codeCard.append(numberField, codeField, buttonField, codeStatus);

  async function checkCode() {
    const numberBlank = number.value.trim() === "";
    const codeBlank = code.value.trim() === "";
    if (numberBlank || codeBlank) {
      showStatus(codeStatus, translate("check.needBoth"), "error");
      markInvalid(number, codeStatus, numberBlank);
      markInvalid(code, codeStatus, codeBlank);
      withdrawAndFocus(numberBlank ? number : code);
      return;
    }
    markInvalid(number, codeStatus, false);
    markInvalid(code, codeStatus, false);
    try {
      const result = await checkDocumentCode(number.value, code.value);
      const view = verdictView(result, localDateText(), await dateStyleOf(result));
      showStatus(codeStatus, view.text, view.kind, "polite");
    } catch (error) {
      showStatus(codeStatus, translate("check.failed", { error: String(error) }), "error");
    }
  }
  const runCheck = () => {
    if (checkButton.disabled) return;
    withBusy(checkButton, checkCode);
  };
  checkButton.addEventListener("click", runCheck);
  code.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    runCheck();
  });

  section.append(fileCard, codeCard);
  view.append(section);

  const handed = context?.takeHandOver?.("check-path");
  if (typeof handed === "string" && handed !== "") await checkFile(handed);
}

registerScreen("check", drawCheckScreen);
