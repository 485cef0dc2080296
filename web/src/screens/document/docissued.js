// The face of an issued, sent or void document on its screen: the form read
// as final text, the check code, the document's actions, its payments and
// its credit-note link.

import { documentBalance, documentCheckCode } from "../../core/client.js";
import { renderDocumentActions } from "./docactions.js";
import { errorText, showsCreditLink } from "./docrules.js";
import { el } from "../../core/dom.js";
import { renderCreditLink } from "./creditlink.js";
import { renderPaymentsPanel } from "./payments.js";
import { showStatus } from "../../widgets/widgets.js";

// A final document's value read as text that wraps, in place of its box,
// which would cut a long address or name off at its edge.
function finalText(control) {
  if (control.nextElementSibling?.classList.contains("final-text")) return;
  const text = control instanceof HTMLSelectElement ? control.selectedOptions[0]?.textContent ?? "" : control.value;
  control.hidden = true;
  control.after(el("div", "final-text", text));
}

// An issued or void document reads as the final text it is: its fields
// lose their boxes, empty ones go, and what can still be done with it
// (its actions, its payments) comes first, under the status. The cards
// hide their own parts for a final document; these are the screen's: the
// form, the lines and the areas around the cards. `headEnd` is the last
// element of the screen's head.
export function enterReadOnly(parts, headEnd) {
  const { form } = parts;
  for (const element of form.querySelectorAll("input, textarea, button, select")) element.disabled = true;
  form.classList.add("is-final");
  for (const label of form.querySelectorAll("label.field")) {
    const control = label.querySelector("input, textarea, select");
    if (!control || control.type === "checkbox") continue;
    if (control.value.trim() === "") label.hidden = true;
    else finalText(control);
  }
  // What told the user how to fill a card in has nothing left to say.
  for (const description of form.querySelectorAll(".card-description")) description.hidden = true;
  // A line's description is read whole: a box would cut a long one off.
  for (const box of form.querySelectorAll(".lines-grid tbody td:first-child > textarea")) {
    if (box.nextElementSibling?.classList.contains("line-text")) continue;
    box.hidden = true;
    box.after(el("div", "line-text", box.value));
  }
  parts.grid.showFinal().catch(() => {});
  parts.saveStatus.hidden = true;
  headEnd.after(parts.issueResult, parts.actionsArea, parts.paymentsArea);
  parts.grid.addButton.disabled = true;
  parts.issueArea.hidden = true;
  parts.removeArea.hidden = true;
}

// The check code printed on the document, for the head to show; none when
// it prints none or the code cannot be read.
export async function refreshCheckCode(screen) {
  screen.update({ checkCode: null });
  if (screen.isDraft || !screen.state.doc.layout?.check_code) return;
  let code = null;
  try {
    code = (await documentCheckCode({ documentId: screen.state.doc.id })) || null;
  } catch {
    code = null;
  }
  screen.update({ checkCode: code });
}

// The document's actions and payments, drawn into their areas; an action
// that changes the document's status redraws the payments.
export function mountIssuedParts(screen) {
  const { parts } = screen;
  parts.actions = renderDocumentActions(parts.actionsArea, {
    doc: screen.state.doc,
    pdfPath: screen.state.knownPath,
    typeName: screen.type?.name,
    onChanged: (answered) => {
      screen.update({ doc: answered, derived: null });
      if (!showsCreditLink(answered)) parts.creditArea.replaceChildren();
      drawPayments(screen);
    },
  });
  drawPayments(screen);
}

function drawPayments(screen) {
  const showDerived = (code) => screen.update({ derived: code });
  renderPaymentsPanel(screen.parts.paymentsArea, screen.state.doc, (balance) => showDerived(balance.derived_status)).catch(() => {});
  documentBalance({ id: screen.state.doc.id }).then(
    (balance) => showDerived(balance.derived_status),
    () => {},
  );
}

export async function mountCreditLink(screen) {
  try {
    await renderCreditLink(screen.parts.creditArea, screen.state.doc, (answered) => {
      const linked = { ...screen.state.doc, original_doc_id: answered.original_doc_id };
      if (answered.original_doc_id === undefined) delete linked.original_doc_id;
      screen.update({ doc: linked });
    });
  } catch (error) {
    showStatus(screen.parts.creditArea, errorText(error), "error");
  }
}
