// What a draft is told before it is issued, without a page: why a credit
// note's link may not stand (the back end's refusal said in the user's
// language) and what an empty sales draft lacks.

import { errorText } from "./docrules.js";
import { translate } from "../../core/text.js";

// ------------------------------------------------------------ credit links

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

// ------------------------------------------------------------ issuing

// What a sales draft lacks, said in the issue confirmation before it takes
// a number: no party, no lines, a total of zero (a draft without lines
// comes to nothing; one with lines as the back end's check of its page
// finds, since the page holds no amounts). Other kinds have none of these
// to lack.
export function issueGapKeys(doc, warnings = []) {
  if (doc?.purpose !== "sales") return [];
  const keys = [];
  if (String(doc.party?.name ?? "").trim() === "") keys.push("document.issueGap.noParty");
  const noLines = !Array.isArray(doc.lines) || doc.lines.length === 0;
  if (noLines) keys.push("document.issueGap.noLines");
  if (noLines || warnings.some((finding) => finding?.code === "zero_total")) keys.push("document.issueGap.zeroTotal");
  return keys;
}
