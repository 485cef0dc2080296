// Why a credit note's link may not stand, in the user's language: the back
// end's refusal of the document a credit note is linked to, which the issue
// card, the payments panel and the preview's findings all show.

import { errorText } from "./rejection.js";
import { translate } from "./text.js";

// A credit note corrects an issued invoice: the back end refuses any other
// document it is linked to by naming that document (its number, or "the
// credited document" for one without) and what it is, in words that do not
// change; the page says the sentence in the user's language. Any other text
// is shown as it came.
const creditFaults = new Map([
  ["is a credit note", "credit.refused.creditNote"],
  ["is an estimate", "credit.refused.estimate"],
  ["is a purchase order", "credit.refused.purchaseOrder"],
  ["is a delivery note", "credit.refused.deliveryNote"],
  ["is a payment receipt", "credit.refused.paymentReceipt"],
  ["is a letter", "credit.refused.letter"],
  ["is a certificate", "credit.refused.certificate"],
  ["is a blank document", "credit.refused.blank"],
  ["is not an invoice", "credit.refused.notInvoice"],
  ["is still a draft", "credit.refused.draft"],
  ["is void", "credit.refused.void"],
  ["no longer exists", "credit.refused.gone"],
]);
const creditRefusal = new RegExp(
  `^refused: (.+?) (${[...creditFaults.keys()].join("|")}): a credit note corrects an issued invoice$`,
  "su",
);

export function creditRefusalText(error) {
  const text = errorText(error);
  const match = creditRefusal.exec(text);
  if (!match) return text;
  const document = match[1] === "the credited document" ? translate("credit.refused.document") : match[1];
  return translate(creditFaults.get(match[2]), { document });
}
