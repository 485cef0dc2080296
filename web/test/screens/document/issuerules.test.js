import assert from "node:assert/strict";
import test from "node:test";

import { creditRefusalText, issueGapKeys } from "../../../src/screens/document/issuerules.js";
import { layoutWarningText } from "../../../src/widgets/previewrules.js";
import { installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { interfaceTables } from "../../tables.js";

installTables(interfaceTables);

const refused = (document, fault) => `refused: ${document} ${fault}: a credit note corrects an issued invoice`;

// The back end's own words for every fault are replayed by
// check-refusals.mjs; these hold what the page makes of them.
test("a credit link's refusal is said in the interface language, naming the document", () => {
  setCurrentLanguage("en");
  assert.equal(creditRefusalText(refused("EST-1", "is an estimate")),
    "EST-1 is an estimate: a credit note corrects an issued invoice.");
  assert.equal(creditRefusalText(new Error(refused("the credited document", "is still a draft"))),
    "The credited document is still a draft: a credit note corrects an issued invoice.");
  // A number holding the words of a fault is still the number.
  assert.equal(creditRefusalText(refused("LTR is a letter", "is void")),
    "LTR is a letter is void: a credit note corrects an issued invoice.");
  setCurrentLanguage("fr");
  assert.equal(creditRefusalText(refused("DN-4", "is a delivery note")),
    "DN-4 est un bon de livraison\u00a0: un avoir corrige une facture émise.");
  setCurrentLanguage("ar");
  assert.equal(creditRefusalText(refused("the credited document", "no longer exists")),
    "المستند المربوط لم يعد موجودًا: الإشعار الدائن يصحح فاتورة صادرة.");
  // Other refusals pass as they came.
  assert.equal(creditRefusalText("refused: the original document is in a different currency"),
    "refused: the original document is in a different currency");
  // The preview's warning of a link its issue would refuse says the same.
  assert.equal(layoutWarningText({ code: "unlinked_credit_note", message: refused("INV-3", "is void") }, []),
    "INV-3 ملغى: الإشعار الدائن يصحح فاتورة صادرة.");
  setCurrentLanguage("en");
});

test("an empty sales draft's confirmation says what it lacks, and nothing for other kinds", () => {
  const line = { id: "l1", description: "Work", qty: 100, unit_price: 10000, tax_rate: 0 };
  const zero = [{ code: "zero_total" }];
  const cases = [
    [{ purpose: "sales", party: { name: "" }, lines: [] }, [], ["noParty", "noLines", "zeroTotal"], "empty"],
    [{ purpose: "sales", party: { name: "  " }, lines: [line] }, [], ["noParty"], "a blank name"],
    [{ purpose: "sales", party: { name: "Bee" }, lines: [line] }, zero, ["zeroTotal"], "lines of no amount"],
    [{ purpose: "sales", party: { name: "Bee" }, lines: [line] }, [{ code: "zero_lines" }], [], "a full draft"],
    [{ purpose: "other", party: { name: "" }, lines: [] }, [], [], "a letter"],
    [{ purpose: "credit", party: { name: "" }, lines: [] }, zero, [], "a credit note"],
  ];
  for (const [doc, warnings, gaps, what] of cases) {
    assert.deepEqual(issueGapKeys(doc, warnings), gaps.map((gap) => `document.issueGap.${gap}`), what);
  }
});
