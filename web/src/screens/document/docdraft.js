// The draft the document screen saves, made from what its cards hold: the
// lines card's rows with their amounts as typed, which the save reads, and
// the fields merged with what the document and the party picked already
// have.

import { draftFromFields } from "./docrules.js";
import { linesFromRows } from "./linerules.js";
import { mergeSecondLanguage } from "../../shared/secondlang.js";

// The lines card's rows (`collect`'s `lineRows`) as the save takes them:
// `lines`, each keeping what `stored` has of it, and `lineTexts`, their
// amounts as typed. The save reads the texts and puts the amounts on the
// lines it stores, so the lines' own amounts are only placeholders.
export function typedLines({ texts, values }, stored) {
  const unread = texts.map(() => ({ qty: 0, unit_price: 0, tax_rate: 0 }));
  return { lines: linesFromRows(values, unread, stored), lineTexts: texts };
}

// `draft` with the amounts its save answered, one per line, in place of
// the placeholders: the lines as they are stored.
export function withStoredAmounts(draft, amounts) {
  const lines = draft.lines.map((line, index) => {
    const { qty, unit_price, tax_rate, discount } = amounts[index];
    const next = { ...line, qty, unit_price, tax_rate };
    if (discount === undefined || discount === null) delete next.discount;
    else next.discount = discount;
    return next;
  });
  return { ...draft, lines };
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
      boxes: fields.boxes,
      signerId: fields.signerId,
      notes: fields.notes,
      currency,
    },
    lines,
    layout,
  );
}
