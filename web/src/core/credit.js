// Why a credit note's link may not stand, in the user's language: the back
// end's refusal of the document a credit note is linked to, which the issue
// card, the payments panel and the preview's findings all show.

import { errorText } from "./rejection.js";
import { translate } from "./text.js";

// A credit note corrects an issued invoice: the back end refuses any other
// document it is linked to with the kind "CreditTarget", naming what that
// document is (`fault`) and its number (`document`, null for one without);
// the page says the sentence in the user's language. Any other refusal is
// shown as it came, whatever its words.
const creditFaults = Object.freeze({
  credit_note: "credit.refused.creditNote",
  estimate: "credit.refused.estimate",
  purchase_order: "credit.refused.purchaseOrder",
  delivery_note: "credit.refused.deliveryNote",
  payment_receipt: "credit.refused.paymentReceipt",
  letter: "credit.refused.letter",
  certificate: "credit.refused.certificate",
  blank: "credit.refused.blank",
  not_invoice: "credit.refused.notInvoice",
  draft: "credit.refused.draft",
  void: "credit.refused.void",
  gone: "credit.refused.gone",
});

// A credit note that would credit its invoice beyond its gross is refused
// with the kind "CreditBeyondGross", its detail naming the invoice
// (`document`), its gross, what is credited already and by which credit
// notes (`credited_by`), what is left and this note's credit, the amounts
// as plain decimals.
function beyondGrossText(detail) {
  const values = {
    document: detail.document ?? translate("credit.refused.document"),
    gross: detail.gross ?? "",
    credited: detail.credited ?? "",
    notes: detail.credited_by ?? "",
    left: detail.left ?? "",
    credit: detail.credit ?? "",
  };
  if (!detail.credited_by) return translate("credit.refused.beyondGross", values);
  if (detail.left_minor === "0") return translate("credit.refused.nothingLeft", values);
  return translate("credit.refused.beyondCredited", values);
}

export function creditRefusalText(error) {
  const text = errorText(error);
  if (error?.kind === "CreditBeyondGross" && error.detail) return beyondGrossText(error.detail);
  const fault = error?.kind === "CreditTarget" ? error.detail?.fault : undefined;
  if (!Object.hasOwn(creditFaults, fault ?? "")) return text;
  const number = error.detail.document;
  const document = typeof number === "string" && number !== "" ? number : translate("credit.refused.document");
  return translate(creditFaults[fault], { document });
}

// The same for a preview's finding of a link its issue would refuse, which
// carries the refusal's words as `message` and its data as `fault` and
// `document`.
export function creditFindingText(finding) {
  const detail = { fault: finding?.fault, document: finding?.document ?? null };
  return creditRefusalText({ kind: "CreditTarget", message: finding?.message ?? "", detail });
}
