import assert from "node:assert/strict";
import test from "node:test";

import { documentBrief, latestDocuments } from "../../src/widgets/datatable.js";
import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import { interfaceTables } from "../tables.js";

installTables(interfaceTables);

const doc = (id, issue_date, number_text) => ({ id, issue_date, ...(number_text ? { number_text } : {}) });
const ids = (list) => list.map((d) => d.id);

test("latestDocuments: newest date, then the higher number, then input order", () => {
  const list = [
    doc("draft", "2026-03-01"),
    doc("nine", "2026-03-01", "INV-9"),
    doc("older", "2026-02-28", "INV-99"),
    doc("ten", "2026-03-01", "INV-10"),
    doc("later", "2026-03-02", "INV-1"),
    doc("accent", "2026-03-01", "inv-9"),
  ];
  assert.deepEqual(ids(latestDocuments(list, 10)), ["later", "ten", "nine", "accent", "draft", "older"]);
  assert.deepEqual(ids(latestDocuments(list)), ["later", "ten", "nine", "accent", "draft"]);
  assert.deepEqual(ids(latestDocuments(list, 2)), ["later", "ten"]);
  assert.deepEqual(latestDocuments(list, -1), []);
  assert.deepEqual(ids(list), ["draft", "nine", "older", "ten", "later", "accent"], "the input is left as it was");
});

test("documentBrief names a draft by the draft text, in the current language", () => {
  const draft = { id: "D", profile_id: "P", status: "draft", party: { name: "Acme" }, currency: "EUR" };
  setCurrentLanguage("en");
  assert.deepEqual(documentBrief(draft), {
    id: "D", profileId: "P", numberText: "(draft)", partyName: "Acme", status: "draft",
    dueDate: null, reference: null, currency: "EUR",
  });
  setCurrentLanguage("fr");
  assert.equal(documentBrief(draft).numberText, interfaceTables.fr["common.draftNumber"]);
  setCurrentLanguage("en");
  const issued = { ...draft, status: "issued", number_text: "INV-7", due_date: "2026-04-01", reference: "PO 1" };
  const brief = documentBrief(issued);
  assert.equal(brief.numberText, "INV-7");
  assert.equal(brief.dueDate, "2026-04-01");
  assert.equal(brief.reference, "PO 1");
});

