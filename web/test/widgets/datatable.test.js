import assert from "node:assert/strict";
import test from "node:test";

import { documentBrief, firstPageThenWhole, latestDocuments } from "../../src/widgets/datatable.js";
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

test("firstPageThenWhole: what is asked and shown for each way a two-answer load can go", async () => {
  const cases = [
    { name: "a long list: its first page, then the whole", rows: 5, want: ["ask 2", "first 2 busy", "ask all", "whole 5"] },
    { name: "a first page shorter than asked is the whole", rows: 1, want: ["ask 2", "first 1 whole"] },
    { name: "a page of exactly the limit asks again", rows: 2, want: ["ask 2", "first 2 busy", "ask all", "whole 2"] },
    { name: "no first page", rows: 5, first: 0, want: ["ask all", "whole 5"] },
    { name: "a newer load before the first page shows", rows: 5, staleAt: "ask 2", want: ["ask 2"] },
    { name: "a newer load before the whole shows", rows: 5, staleAt: "ask all", want: ["ask 2", "first 2 busy", "ask all"] },
    { name: "the whole fails", rows: 5, failAll: true, want: ["ask 2", "first 2 busy", "ask all", "failed"], error: true },
    { name: "the whole fails after a newer load", rows: 5, failAll: true, staleAt: "ask all", want: ["ask 2", "first 2 busy", "ask all"], error: true },
    { name: "the first page fails", rows: 5, failFirst: true, want: ["ask 2"], error: true },
  ];
  for (const c of cases) {
    const log = [];
    let stale = false;
    const run = firstPageThenWhole({
      first: c.first ?? 2,
      ask: async (limit) => {
        const step = limit === undefined ? "ask all" : `ask ${limit}`;
        log.push(step);
        if (c.staleAt === step) stale = true;
        if (limit === undefined ? c.failAll : c.failFirst) throw new Error("disk I/O error");
        return Array.from({ length: Math.min(c.rows, limit ?? c.rows) }, (_, at) => at);
      },
      count: (rows) => rows.length,
      stale: () => stale,
      showFirst: async (rows, whole) => { log.push(`first ${rows.length} ${whole ? "whole" : "busy"}`); },
      showWhole: async (rows) => { log.push(`whole ${rows.length}`); },
      wholeFailed: async () => { log.push("failed"); },
    });
    if (c.error) await assert.rejects(run, /disk I\/O error/, c.name);
    else await run;
    assert.deepEqual(log, c.want, c.name);
  }
});
