import assert from "node:assert/strict";
import test from "node:test";

import { CommandRejection } from "../../src/core/rejection.js";
import { creditRefusalText, issueGapKeys } from "../../src/shared/issuerules.js";
import { layoutWarningText } from "../../src/widgets/previewrules.js";
import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import { interfaceTables } from "../tables.js";

installTables(interfaceTables);

const words = (document, fault) => `refused: ${document} ${fault}: a credit note corrects an issued invoice`;
const refused = (document, fault, words_) => new CommandRejection(words_, "CreditTarget", { fault, document });

// The back end's kind for every fault is replayed by check-refusals.mjs;
// these hold what the page makes of it.
test("a credit link's refusal is said in the interface language by its fault, naming the document", () => {
  const cases = [
    ["en", refused("EST-1", "estimate", words("EST-1", "is an estimate")),
      "EST-1 is an estimate: a credit note corrects an issued invoice."],
    ["en", refused(null, "draft", words("the credited document", "is still a draft")),
      "The credited document is still a draft: a credit note corrects an issued invoice."],
    // A number holding the words of a fault is still the number.
    ["en", refused("LTR is a letter", "void", words("LTR is a letter", "is void")),
      "LTR is a letter is void: a credit note corrects an issued invoice."],
    ["fr", refused("DN-4", "delivery_note", words("DN-4", "is a delivery note")),
      "DN-4 est un bon de livraison\u00a0: un avoir corrige une facture émise."],
    ["ar", refused(null, "gone", words("the credited document", "no longer exists")),
      "المستند المربوط لم يعد موجودًا: الإشعار الدائن يصحح فاتورة صادرة."],
    // Other refusals pass as they came: another kind, the same words under
    // another kind or none, a fault the page does not know.
    ["en", new CommandRejection("refused: the original document is in a different currency", "LinkOtherCurrency"),
      "refused: the original document is in a different currency"],
    ["en", new CommandRejection(words("INV-1", "is void"), "Message"), words("INV-1", "is void")],
    ["en", words("INV-1", "is void"), words("INV-1", "is void")],
    ["en", refused("INV-1", "toString", words("INV-1", "is void")), words("INV-1", "is void")],
  ];
  try {
    for (const [language, error, said] of cases) {
      setCurrentLanguage(language);
      assert.equal(creditRefusalText(error), said, `${language}: ${error}`);
    }
    // The preview's warning of a link its issue would refuse says the same
    // from its own fault and document.
    setCurrentLanguage("ar");
    assert.equal(layoutWarningText({ code: "unlinked_credit_note", message: words("INV-3", "is void"), fault: "void",
      document: "INV-3" }, []), "INV-3 ملغى: الإشعار الدائن يصحح فاتورة صادرة.");
    assert.equal(layoutWarningText({ code: "unlinked_credit_note", message: words("INV-3", "is void") }, []),
      words("INV-3", "is void"));
  } finally {
    setCurrentLanguage("en");
  }
});

// A credit beyond the invoice's gross is said from its detail: with nothing
// credited before, with some left, and with nothing left.
test("a credit beyond its invoice's gross says what is left to credit", () => {
  const beyond = (detail) => new CommandRejection("refused", "CreditBeyondGross", {
    document: "INV-1", gross: "120.00", credited: "0.00", credited_by: "", left: "120.00", left_minor: "12000",
    credit: "150.00", ...detail,
  });
  const cases = [
    ["en", beyond({}), "INV-1 is 120.00: a credit of 150.00 is more than that. Lower this credit note's amount."],
    ["en", beyond({ credited: "50.00", credited_by: "CN-1, CN-2", left: "70.00", left_minor: "7000" }),
      "INV-1 is 120.00, of which 50.00 is already credited by CN-1, CN-2: 70.00 is left to credit. Lower this credit note's amount."],
    ["en", beyond({ credited: "120.00", credited_by: "CN-1", left: "0.00", left_minor: "0" }),
      "INV-1 is 120.00, of which 120.00 is already credited by CN-1: nothing is left to credit."],
    ["ar", beyond({ credited: "120.00", credited_by: "CN-1", left: "0.00", left_minor: "0" }),
      "قيمة \u2068INV-1\u2069 هي \u2068120.00\u2069، خفّض منها \u2068CN-1\u2069 مبلغ \u2068120.00\u2069: لم يبق شيء للتخفيض."],
  ];
  try {
    for (const [language, error, said] of cases) {
      setCurrentLanguage(language);
      assert.equal(creditRefusalText(error), said, language);
    }
  } finally {
    setCurrentLanguage("en");
  }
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
