// The check screen's two cards: the file card, which checks a PDF picked,
// dropped or handed over, and the code card, which checks a printed page
// by its number and check code.

import { markInvalid, withdrawAndFocus } from "../../core/a11y.js";
import { dialog } from "../../core/bridge.js";
import { checkDocumentCode, checkDocumentFile, getProfile } from "../../core/client.js";
import { fileNameOf, verdictView } from "./checkrules.js";
import { localDateText } from "../../core/dates.js";
import { fileErrorText, translate } from "../../core/text.js";
import { addFieldHint, makeCard, showStatus, withBusy } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

// The date style of the profile that issued the checked document; none
// (dates as stored) when there is no document or its profile cannot be read.
async function dateStyleOf(result) {
  const id = result?.document?.profile_id;
  if (!id) return undefined;
  return getProfile({ id }).then((profile) => profile?.date_style, () => undefined);
}

function labelledField(labelText, input, hintText) {
  const label = el("label", "field");
  label.append(el("span", undefined, labelText), input);
  addFieldHint(input, hintText);
  return label;
}

// Appends the file card to `element`. `update({ dragOver })` shows whether
// a file is held over the window; `update({ path })` checks that file and
// answers once its verdict is shown.
export function mountCheckFile(element) {
  const fileCard = makeCard(translate("check.fileCard"), translate("check.fileCardDescription"));
  const pickField = el("div", "field");
  const pick = el("button", "primary", translate("check.pick"));
  pick.type = "button";
  pick.title = translate("check.pickTip");
  pick.dataset.action = "pick";
  pickField.append(pick);
  addFieldHint(pick, translate("check.pickTip"));
  const fileStatus = el("p");
  fileCard.append(pickField, el("p", "note", translate("check.dropHint")), fileStatus);
  element.append(fileCard);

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
      result = await checkDocumentFile({ path });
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

  const pickFile = () =>
    withBusy(pick, async () => {
      const chosen = await dialog.open({
        multiple: false,
        filters: [{ name: translate("check.pdfFilter"), extensions: ["pdf"] }],
      });
      if (typeof chosen === "string" && chosen !== "") await checkFile(chosen);
    }).catch((error) => showStatus(fileStatus, translate("check.readFailed", { file: "", error: String(error) }), "error"));
  fileCard.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest("button[data-action]") === pick) pickFile();
  });

  /** @param {{ dragOver?: boolean, path?: string }} changes */
  function update({ dragOver, path }) {
    if (dragOver !== undefined) fileCard.classList.toggle("drag-over", dragOver);
    return path === undefined ? Promise.resolve() : checkFile(path);
  }
  return { update };
}

// Appends the code card to `element`. The card answers its own button and
// Enter key: nothing outside it changes what it shows.
export function mountCheckCode(element) {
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
  checkButton.dataset.action = "check";
  const buttonField = el("div", "field");
  buttonField.append(checkButton);
  addFieldHint(checkButton, translate("check.checkCodeTip"));
  const codeStatus = el("p");
  codeCard.append(numberField, codeField, buttonField, codeStatus);
  element.append(codeCard);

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
      const result = await checkDocumentCode({ number: number.value, code: code.value });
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
  codeCard.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest("button[data-action]") === checkButton) runCheck();
  });
  codeCard.addEventListener("keydown", (event) => {
    if (event.target !== code || event.key !== "Enter") return;
    event.preventDefault();
    runCheck();
  });
  return {};
}
