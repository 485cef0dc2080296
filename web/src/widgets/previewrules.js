// The texts of layout findings, in the interface language: the block a
// finding names, as the layout editor names it, and the field.

import { creditFindingText } from "../core/credit.js";
import { translate } from "../core/text.js";

const kindDescriptions = new Set([
  "logo", "title", "issuer", "party", "meta", "line_table", "totals", "tax_breakdown", "payment_note",
  "notes", "custom", "page_number", "rule", "spacer", "stamp", "signature",
]);

// Codes whose text names the block, each with its text with and without a description.
const placedCodes = {
  overflow: ["warning.overflow", "warning.overflowAny"],
  overflow_x: ["warning.overflowX", "warning.overflowXAny"],
  out_of_page: ["warning.outOfPage", "warning.outOfPageAny"],
  negative_size: ["warning.negativeSize", "warning.negativeSizeAny"],
  after_table_without_table: ["warning.afterTable", "warning.afterTableAny"],
};

const codeTexts = {
  no_blocks: "warning.noBlocks",
  duplicate_line_table: "warning.duplicateLineTable",
  missing_glyphs: "warning.missingGlyphs",
  empty_field: "warning.emptyField",
  number_moved: "warning.numberMoved",
  zero_lines: "warning.zeroLines",
  unlinked_credit_note: "warning.unlinkedCreditNote",
  zero_total: "warning.zeroTotal",
};

// A field is named as the layout editor names it, in the interface
// language: by the name of the block kind's field (issuer fields when the
// block is not known, since those are the fields a finding names).
function fieldName(field, block) {
  const kind = ["issuer", "party", "meta"].includes(block?.kind) ? block.kind : "issuer";
  const key = `inspector.${kind}Field.${field}`;
  const name = translate(key);
  return name === key ? field : name;
}

export function describeBlock(block) {
  if (!block || !kindDescriptions.has(block.kind)) return undefined;
  if (block.kind === "party") {
    const heading = block.props?.labels?.heading;
    const typed = typeof heading === "string" ? heading.trim() : "";
    if (typed) return translate("warning.kind.partyNamed", { heading: typed });
  }
  return translate(`warning.kind.${block.kind}`);
}

const present = (value) => typeof value === "string" && value !== "";

export function layoutWarningText(finding, blocks) {
  const field = finding?.field;
  if (present(finding?.message)) {
    // A credit note's link that its issue would refuse, said from its fault.
    const text = finding.code === "unlinked_credit_note" ? creditFindingText(finding) : finding.message;
    return present(field) ? translate("warning.withField", { text, field }) : text;
  }
  const id = finding?.block_id;
  const block = present(id) && Array.isArray(blocks) ? blocks.find((b) => b?.id === id) : undefined;
  const code = String(finding?.code ?? "");
  if (Object.hasOwn(placedCodes, code)) {
    const what = describeBlock(block);
    const [named, any] = placedCodes[code];
    return what === undefined ? translate(any) : translate(named, { what });
  }
  const text = Object.hasOwn(codeTexts, code) ? translate(codeTexts[code]) : code;
  return present(field) ? translate("warning.withField", { text, field: fieldName(field, block) }) : text;
}
