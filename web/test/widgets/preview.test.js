import assert from "node:assert/strict";
import test from "node:test";

import { layoutWarningText } from "../../src/widgets/previewrules.js";
import { isSafeHref } from "../../src/widgets/svgsafe.js";
import { layoutSecondLanguage, mergeSecondLanguage, secondTextSlots } from "../../src/shared/secondlang.js";
import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import { insertToken, tokensAsLabels } from "../../src/core/tokens.js";
import { interfaceTables } from "../tables.js";

installTables(interfaceTables);
setCurrentLanguage("en");

const blocks = [
  { id: "p1", kind: "party", props: { labels: { heading: "  Supplier " } } },
  { id: "p2", kind: "party", props: { labels: { heading: "   " } } },
  { id: "t1", kind: "line_table", props: {} },
  { id: "x1", kind: "mystery", props: {} },
];

test("a finding's text names its block when the block is known", () => {
  const cases = [
    [{ code: "overflow", block_id: "p1" }, blocks,
      "Part of the Supplier details is cut off: the box is too short. In the layout editor, drag the box's bottom edge down or make the text smaller."],
    [{ code: "overflow", block_id: "p2" }, blocks,
      "Part of the Bill to details is cut off: the box is too short. In the layout editor, drag the box's bottom edge down or make the text smaller."],
    [{ code: "overflow", block_id: "gone" }, blocks,
      "Part of a box's text is cut off: the box is too short. In the layout editor, drag the box's bottom edge down or make the text smaller."],
    [{ code: "out_of_page", block_id: "t1", field: "x" }, blocks,
      "The box for the line table sits outside the page. In the layout editor, drag it back onto the page."],
    [{ code: "overflow_x", block_id: "x1" }, blocks,
      "A line in a box is cut off: the box is too narrow. In the layout editor, drag the box wider or make the text smaller."],
    [{ code: "negative_size", block_id: "t1" }, undefined,
      "A box has a negative size. In the layout editor, drag its edge to make it larger."],
    [{ code: "empty_field", field: "party_name" }, blocks, "A mapped field is still empty: party_name"],
    [{ code: "empty_field", block_id: "i1", field: "tax_id" }, [{ id: "i1", kind: "issuer", props: {} }],
      "A mapped field is still empty: Tax ID"],
    [{ code: "empty_field", field: "second_id" }, blocks, "A mapped field is still empty: Second ID"],
    [{ code: "unlinked_credit_note" }, blocks,
      "This credit note is not linked to the document it corrects, so its page does not name it. Link it before you issue it."],
    [{ code: "no_blocks" }, [], "The layout has no blocks. In the layout editor, add a block."],
    [{ code: "brand_new_code" }, blocks, "brand_new_code"],
    [{ code: "brand_new_code", field: "f" }, blocks, "brand_new_code: f"],
    [{ code: "overflow", block_id: "p1", message: "Told by the back end" }, blocks, "Told by the back end"],
    [{ code: "overflow", message: "Told", field: "notes" }, blocks, "Told: notes"],
  ];
  for (const [finding, given, expected] of cases) assert.equal(layoutWarningText(finding, given), expected, JSON.stringify(finding));
});

test("only links inside the drawing and embedded pictures are safe", () => {
  for (const safe of ["#glyph-1", " #a", "data:image/png;base64,AAAA", "DATA:image/svg+xml,<svg/>"]) assert.ok(isSafeHref(safe), safe);
  for (const unsafe of ["javascript:alert(1)", " javascript:x", "https://example.com/x.png", "data:text/html,x", "", "file:///etc/passwd"]) {
    assert.ok(!isSafeHref(unsafe), unsafe);
  }
});

test("mergeSecondLanguage follows the type and keeps only texts that say something", () => {
  const doc = { label_lang: "en", second_lang: "fr", second_texts: { old: "x" }, blocks: [] };
  const merged = mergeSecondLanguage(doc, { label_lang: "en", second_lang: "ar" }, { title: "  ", b3: " Hola " });
  assert.equal(merged.second_lang, "ar");
  assert.deepEqual(merged.second_texts, { b3: "Hola" });
  assert.equal(doc.second_lang, "fr", "the given layout is not changed");

  const off = mergeSecondLanguage(doc, { label_lang: "es", second_lang: "es" }, { title: "" });
  assert.ok(!("second_lang" in off) && !("second_texts" in off));
  // Without a type the document's own second language stands.
  assert.equal(mergeSecondLanguage(doc, undefined, {}).second_lang, "fr");
  assert.equal(mergeSecondLanguage({ second_lang: "de" }, null, {}).second_lang, undefined);
});

test("the second language in effect and the slots of a layout", () => {
  assert.equal(layoutSecondLanguage({ second_lang: "ar" }), "ar");
  assert.equal(layoutSecondLanguage({ label_lang: "ar", second_lang: "ar" }), undefined);
  assert.equal(layoutSecondLanguage({ label_lang: "xx", second_lang: "en" }), undefined);
  const layout = {
    blocks: [
      { id: "n", kind: "notes" }, { id: "c1", kind: "custom", props: { text: "Ref {{ doc_number }}" } },
      { id: "c2", kind: "custom", hidden: true, props: { text: "hidden" } }, { id: "t", kind: "title" },
      { id: "pn", kind: "payment_note" }, { id: "c3", kind: "custom" },
    ],
  };
  assert.deepEqual(secondTextSlots(layout).map((s) => s.key), ["title", "c1", "c3", "notes", "payment_note"]);
  assert.equal(tokensAsLabels("Ref {{ doc_number }} {{nope}} {{Bad}}"), "Ref [Document number] [nope] {{Bad}}");
});

test("a token goes in at the selection and the caret lands after it", () => {
  const cases = [
    ["Total {{page}}", 6, 6, "Total {{doc_number}}{{page}}", 20],
    ["Total {{page}}", 0, 14, "{{doc_number}}", 14],
    ["Total {{page}}", 14, 0, "{{doc_number}}", 14],
    ["abc", 99, -5, "{{doc_number}}", 14],
    ["", undefined, undefined, "{{doc_number}}", 14],
  ];
  for (const [text, a, b, expected, caret] of cases) assert.deepEqual(insertToken(text, "doc_number", a, b), { text: expected, caret });
});
