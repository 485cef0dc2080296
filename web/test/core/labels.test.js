import assert from "node:assert/strict";
import test from "node:test";

import { lineFieldLabel, markAltText, marksShown, previewSummary } from "../../src/core/a11y.js";
import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import { interfaceTables } from "../tables.js";

installTables(interfaceTables);

test("previewSummary says only what the document has", () => {
  setCurrentLanguage("en");
  assert.equal(
    previewSummary({ type: "Invoice", number: "INV-0007", party: "Acme", total: "€120.00", validUntil: "2026-02-01",
      marks: ["Logo of Studio", "Stamp of Studio"], pageCount: 2 }),
    "Invoice INV-0007. To Acme. Total €120.00. Valid until 2026-02-01. Carries: Logo of Studio, Stamp of Studio. 2 pages.",
  );
  assert.equal(previewSummary({ type: "Letter", pageCount: 1 }), "Letter, draft, no number yet. One page.");
  setCurrentLanguage("ar");
  assert.equal(previewSummary({ type: "فاتورة", marks: ["الشعار", "الختم"], pageCount: 2 }), "فاتورة، مسودة، بلا رقم بعد. يحمل: الشعار، الختم. صفحتان.");
  setCurrentLanguage("en");
});

test("marks on a page: logo, stamp, signature in that order, hidden blocks left out", () => {
  const blocks = [
    { kind: "signature", hidden: false }, { kind: "logo", hidden: true }, { kind: "stamp", hidden: false },
    { kind: "logo", hidden: false }, { kind: "title", hidden: false },
  ];
  assert.deepEqual(marksShown(blocks, "Studio", "  Rana  "), [
    { kind: "logo", name: "Studio" }, { kind: "stamp", name: "Studio" }, { kind: "signature", name: "Rana" },
  ]);
  assert.deepEqual(marksShown(blocks, "Studio", "   "), [
    { kind: "logo", name: "Studio" }, { kind: "stamp", name: "Studio" }, { kind: "signature", name: "Studio" },
  ]);
  assert.deepEqual(marksShown([{ kind: "logo", hidden: true }], "Studio", ""), []);
});

test("alternative texts and line labels", () => {
  setCurrentLanguage("en");
  const cases = [
    [markAltText("logo", " Studio "), "Logo of Studio"],
    [markAltText("stamp", "  "), "Stamp"],
    [markAltText("signature", undefined), "Signature"],
    [lineFieldLabel("unitPrice", 3), "Line 3, unit price"],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
  const elided = [
    ["fr", "logo", "Atelier Lumière", "Logo d’Atelier Lumière"],
    ["fr", "stamp", "Élan", "Cachet d’Élan"],
    ["fr", "signature", "Hôtel Lys", "Signature de Hôtel Lys"],
    ["fr", "logo", "Studio", "Logo de Studio"],
    ["es", "logo", "Studio", "Logotipo de Studio"],
    ["es", "logo", "Atelier", "Logotipo de Atelier"],
    ["en", "logo", "Atelier", "Logo of Atelier"],
  ];
  for (const [lang, kind, issuer, expected] of elided) {
    setCurrentLanguage(lang);
    assert.equal(markAltText(kind, issuer), expected, `${lang} ${kind} ${issuer}`);
  }
  setCurrentLanguage("en");
});
