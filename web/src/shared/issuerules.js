// What a draft is told before it is issued, without a page: why a credit
// note's link may not stand (the back end's refusal said in the user's
// language) and what an empty sales draft lacks.

import { creditRefusalText } from "../core/credit.js";

// Offered here too, where the document screen has always found it.
export { creditRefusalText };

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
