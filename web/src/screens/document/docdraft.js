// The draft the document screen saves, made from what its cards hold: the
// lines card's rows parsed by the back end, and the fields merged with what
// the document and the party picked already have.

import { parseLineAmounts } from "../../core/client.js";
import { draftFromFields } from "./docrules.js";
import { linesFromRows } from "./linerules.js";
import { mergeSecondLanguage } from "../../shared/secondlang.js";

// The lines of the lines card's rows (`collect`'s `lineRows`) in `currency`,
// each keeping what `stored` has of it: `{ lines }`, or `{ errors }` naming
// every field that does not parse. No rows ask the back end nothing.
export async function parseLineRows({ texts, values }, currency, stored) {
  if (texts.length === 0) return { lines: [] };
  const answer = await parseLineAmounts({ currency, lines: texts });
  const errors = answer.errors ?? [];
  if (errors.length) return { errors };
  return { errors, lines: linesFromRows(values, answer.lines, stored) };
}

// The draft of the screen's `state` with the cards' `fields`, the lines
// parsed and the second language's texts; the party's fields the form does
// not show keep the picked party's or the document's values.
export function formDraft(state, fields, { type, secondTexts, currency, lines }) {
  const { doc } = state;
  const party = {};
  for (const key of ["name", "address", "email", "phone", "tax_id"]) {
    party[key] = fields[key] ?? state.pickedHidden?.[key] ?? doc.party?.[key];
  }
  const layout = type ? mergeSecondLanguage(doc.layout, type.layout, secondTexts) : doc.layout;
  return draftFromFields(
    doc,
    {
      ...party,
      issueDate: fields.issueDate,
      supplyDate: fields.supplyDate,
      dueDate: fields.dueDate,
      validUntil: fields.validUntil,
      signerId: fields.signerId,
      reference: fields.reference,
      notes: fields.notes,
      currency,
    },
    lines,
    layout,
  );
}
