// The settings screen's and the export and import card's pure parts: the
// PIN rules, the import plan's texts and groups, and the Updates card's
// own four-language table.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installKindNames } from "../../../src/core/kinds.js";
import { fileErrorText, installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { interfaceTables, labelTables } from "../../tables.js";

installTables(interfaceTables);
installKindNames(labelTables);
register("../../bridge-hook.js", import.meta.url);
const { pinProblem } = await import("../../../src/screens/settings/settingsrules.js");
const {
  countRows, deletionRows, exportedText, fileNameOf, issuedTwiceRows, keptRows, keptScheduleRows, numberingGroups, numberingTexts, outcomeText, replacedRows,
  updatedRows,
} = await import("../../../src/screens/settings/exchangerules.js");
const { updateTextNames, updateTextTable } = await import("../../../src/app/updatetexts.js");
const { progressFraction, progressText } = await import("../../../src/widgets/packprogress.js");
const { closeActionOf } = await import("../../../src/app/appcommands.js");

test("a PIN is exactly six digits 0 to 9, the same in both boxes", () => {
  setCurrentLanguage("en");
  const cases = [
    ["12345", "12345", "Enter a 6-digit PIN."],
    ["1234567", "1234567", "Enter a 6-digit PIN."],
    ["١٢٣٤٥٦", "١٢٣٤٥٦", "Enter a 6-digit PIN."],
    ["12a456", "12a456", "Enter a 6-digit PIN."],
    ["123456", "123465", "The two PINs do not match."],
    ["123456", "", "The two PINs do not match."],
    ["012345", "012345", null],
  ];
  for (const [pin, confirmation, problem] of cases) assert.equal(pinProblem(pin, confirmation), problem, pin);
});

test("the close choice asks unless tray or close is stored", () => {
  for (const [stored, shown] of [["tray", "tray"], ["close", "close"], ["ask", "ask"], ["Tray", "ask"], [null, "ask"], [undefined, "ask"], ["", "ask"]]) {
    assert.equal(closeActionOf(stored), shown, String(stored));
  }
});

test("numbering choices read as number texts, padded to the type's width", () => {
  const type = (prefix, pad, device, afterMax) => ({ prefix, pad, numbering: { device_choice_next_number: device, after_max_next_number: afterMax } });
  assert.deepEqual(numberingTexts(type("INV-", 4, 12, 40)), { device: "INV-0012", afterMax: "INV-0040" });
  assert.deepEqual(numberingTexts(type("INV-", 2, 123, 124)), { device: "INV-123", afterMax: "INV-124" });
  assert.deepEqual(numberingTexts(type("", undefined, 7, 9)), { device: "7", afterMax: "9" });
});

const report = {
  profiles: [{ id: "P1", display_name: "Acme", is_new: false }, { id: "P2", display_name: "", is_new: true }],
  types: [
    { id: "T1", profile_id: "P1", name: "Invoice", is_new: false, prefix: "INV-", pad: 4, numbering: { device_choice_next_number: 12, after_max_next_number: 30 } },
    { id: "T2", profile_id: "P2", name: "", is_new: true, prefix: "Q-" },
    { id: "T3", profile_id: "P9", name: "Receipt", is_new: false, prefix: "R-", numbering: { device_choice_next_number: 3, after_max_next_number: 5 } },
    { id: "T4", profile_id: "P1", name: "", is_new: false, prefix: "E-", numbering: { device_choice_next_number: 1, after_max_next_number: 2 } },
  ],
  catalog_lines: [{ id: "C1", profile_id: "P1", description: "", is_new: false }, { id: "C2", profile_id: "P1", description: "Hour", is_new: true }],
  parties_new: 2,
  parties_already_present: 5,
  documents: [
    { id: "D1", status: "new", number_text: "INV-0001" },
    { id: "D2", status: "already_present", number_text: "INV-0002" },
    { id: "D3", status: "duplicate", number_text: "INV-0003" },
    { id: "D4", status: "duplicate", number_text: null },
  ],
  payments_new: 1,
  payments_already_present: 0,
};

test("the import plan lists what is replaced and counts each kind", () => {
  setCurrentLanguage("en");
  const replaced = { edited_on: "2025-01-02", exported_on: "2025-03-01", pack_edited_on: "2025-02-03" };
  const plan = {
    ...report,
    profiles: report.profiles.map((p) => (p.is_new ? p : { ...p, replaced })),
    types: report.types.map((t) => (t.is_new ? t : { ...t, replaced })),
    catalog_lines: report.catalog_lines.map((l) => (l.is_new ? l : { ...l, unchanged: true })),
    parties: [{ id: "C1", name: "Client", replaced }],
  };
  assert.deepEqual(replacedRows(plan), [
    "Profile: Acme, changed in this file on 2025-02-03, here on 2025-01-02",
    "Type: Invoice, changed in this file on 2025-02-03, here on 2025-01-02",
    "Type: Receipt, changed in this file on 2025-02-03, here on 2025-01-02",
    "Type: (untitled type), changed in this file on 2025-02-03, here on 2025-01-02",
    "Party: Client, changed in this file on 2025-02-03, here on 2025-01-02",
  ]);
  assert.deepEqual(replacedRows({ profiles: [{ id: "P", is_new: true }], types: [], catalog_lines: [] }), []);
  assert.deepEqual(countRows(plan), [
    "Profiles: 1 new, 1 replaced, 0 unchanged",
    "Types: 1 new, 3 replaced, 0 unchanged",
    "Catalog lines: 1 new, 0 replaced, 1 unchanged",
    "Parties: 2 new, 1 replaced, 4 unchanged",
    "Payments: 1 new, 0 already present (left as they are)",
    "Documents: 1 new, 1 already present, 0 updated from a later copy, 2 duplicate",
  ]);
});

// Records stored the same on both sides are neither replaced nor kept.
test("records changed here as late or later are kept, not replaced, and listed with both days", () => {
  setCurrentLanguage("en");
  const kept = { edited_on: "2026-03-14", exported_on: "2025-03-01", pack_edited_on: "2025-02-01" };
  const later = {
    profiles: [{ id: "P1", display_name: "Acme", is_new: false, kept }],
    types: [{ id: "T1", name: "Invoice", is_new: false, unchanged: true }, { id: "T2", name: "Quote", is_new: false, kept }],
    catalog_lines: [{ id: "C1", description: "Hour", is_new: true }],
    signers: [{ id: "S1", name: "", is_new: false, kept }, { id: "S2", name: "Ann", is_new: false, unchanged: true }],
    parties: [{ id: "C1", name: "Client", kept }],
    parties_already_present: 1,
    documents: [
      { id: "D1", status: "updated", number_text: "INV-0001", move: { from: "draft", to: "issued" } },
      { id: "D2", status: "updated", move: { from: "sent", to: "void" } },
      { id: "D3", status: "duplicate", number_text: "INV-0003", move: { from: "draft", to: "issued" } },
    ],
  };
  assert.deepEqual(replacedRows(later), []);
  assert.deepEqual(keptRows(later), [
    "Profile: Acme, changed here on 2026-03-14, in this file on 2025-02-01",
    "Type: Quote, changed here on 2026-03-14, in this file on 2025-02-01",
    "Signer: Unnamed signer, changed here on 2026-03-14, in this file on 2025-02-01",
    "Party: Client, changed here on 2026-03-14, in this file on 2025-02-01",
  ]);
  assert.deepEqual(countRows(later).slice(0, 4), [
    "Profiles: 0 new, 0 replaced, 1 kept, 0 unchanged",
    "Types: 0 new, 0 replaced, 1 kept, 1 unchanged",
    "Catalog lines: 1 new, 0 replaced, 0 unchanged",
    "Parties: 0 new, 0 replaced, 1 kept, 0 unchanged",
  ]);
  assert.equal(countRows(later)[5], "Documents: 0 new, 0 already present, 2 updated from a later copy, 1 duplicate");
  assert.deepEqual(updatedRows(later), ["INV-0001: Draft here, Issued in this file", "D2: Sent here, Void in this file"]);
  assert.deepEqual(keptRows(report), []);
});

test("a document issued twice is named with both numbers, the duplicate beside it and the payments left out", () => {
  setCurrentLanguage("en");
  const entry = {
    id: "d1", profile_id: "p1", number_here: "INV-1", number_in_pack: "INV-2",
    payments_left_out: [{ id: "pay1", date: "2024-02-10", amount: 21450, currency: "EUR", digits: 2 }],
  };
  const advice = "Both numbers are with the customer: credit or void one of them, then record the payments left out.";
  const line = "One document was issued twice, as INV-1 on this device and as INV-2 in this file; it stays as it is here, with its payments.";
  assert.deepEqual(issuedTwiceRows([{ ...entry, pack_duplicate: "d3" }]), [
    `${line} The file's INV-1 comes in as a duplicate. Left out, the file's payments on it: EUR 214.50 of 2024-02-10. ${advice}`,
  ]);
  assert.deepEqual(issuedTwiceRows([{ ...entry, payments_left_out: [] }]), [`${line} ${advice}`]);
  assert.deepEqual(issuedTwiceRows(undefined), []);
});

test("deletions on either copy are listed under what the import does with each", () => {
  setCurrentLanguage("en");
  const entries = [
    { kind: "payment", id: "pay1", outcome: "left_out", deleted_on: "2027-12-30", name: "", document: "F-2026-0416",
      payment: { id: "pay1", date: "2026-11-03", amount: 21450, currency: "EUR", digits: 2 } },
    { kind: "document", id: "d0", outcome: "removed", deleted_on: "2027-12-01", name: "" },
    { kind: "signer", id: "s1", outcome: "left_out", deleted_on: "2027-12-02", name: "Ann" },
    { kind: "document", id: "d5", outcome: "imported", deleted_on: "2027-11-30", name: "F-2026-0005", number: "F-2026-0005" },
    { kind: "document", id: "d6", outcome: "kept", deleted_on: "2027-11-29", name: "F-2026-0006", number: "F-2026-0006" },
  ];
  assert.deepEqual(deletionRows(entries, ["left_out"]), [
    "payment of EUR 214.50 of 2026-11-03 on F-2026-0416: deleted here on 2027-12-30, left out",
    "signer Ann: deleted here on 2027-12-02, left out",
  ]);
  assert.deepEqual(deletionRows(entries, ["removed"]), ["draft d0: deleted on the other copy on 2027-12-01: will be removed"]);
  assert.deepEqual(deletionRows(entries, ["imported", "kept"]), [
    "deleted here as a draft on 2027-11-30, issued on the other copy as F-2026-0005: imported",
    "F-2026-0006: deleted on the other copy on 2027-11-29, issued here: kept",
  ]);
  assert.deepEqual(deletionRows(undefined, ["left_out"]), []);
});

test("numbering groups follow the report's profiles, strays last", () => {
  setCurrentLanguage("en");
  const groups = numberingGroups(report);
  assert.deepEqual(groups.map((g) => [g.heading, g.types.map((t) => t.id)]), [
    ["Acme", ["T1", "T4"]],
    [interfaceTables.en["profiles.untitled"] ?? "profiles.untitled", ["T3"]],
  ]);
  assert.deepEqual(numberingGroups({ profiles: [], types: [{ id: "T", profile_id: "P" }] }), []);
  // Two choices that give one next number ask nothing.
  const same = { device_choice_next_number: 4, after_max_next_number: 4 };
  assert.deepEqual(numberingGroups({ profiles: [{ id: "P" }], types: [{ id: "T", profile_id: "P", numbering: same }] }), []);
});

test("the plan names each type whose stored schedule is kept over the pack's older one", () => {
  setCurrentLanguage("en");
  const kept = { stored_next_run_date: "2026-06-01", pack_next_run_date: "2026-01-01" };
  assert.deepEqual(keptScheduleRows({ types: [{ id: "T1", name: "Rent", kept_schedule: kept }, { id: "T2", name: "Fee" }] }), [
    "Rent: the schedule in this file (next run 2026-01-01) is older than the one here (next run 2026-06-01); the one here is kept, so no period is drafted twice",
  ]);
  assert.deepEqual(keptScheduleRows({}), []);
});

test("a pack's progress reads as a share done, an import's reading and writing a half each", () => {
  setCurrentLanguage("en");
  assert.equal(progressText("export", null), "Exporting the pack…");
  assert.equal(progressText("export", { operation: "export", phase: "collecting", done: 0, total: 0 }), "Exporting the pack…");
  assert.equal(progressText("export", { operation: "export", phase: "writing", done: 421, total: 1000 }),
    "Exporting the pack: 42% done");
  assert.equal(progressFraction({ operation: "import", phase: "reading", done: 5, total: 10 }), 0.25);
  assert.equal(progressFraction({ operation: "import", phase: "writing", done: 10, total: 10 }), 1);
  assert.equal(progressFraction({ operation: "inspect", phase: "reading", done: 20, total: 10 }), 1);
  setCurrentLanguage("ar");
  assert.match(progressText("import", { operation: "import", phase: "writing", done: 0, total: 4 }), /استيراد/);
  setCurrentLanguage("en");
});

test("the outcome says every count in sentences with the language's plurals, and leaves out kinds with none", () => {
  setCurrentLanguage("en");
  const summary = {
    profiles_inserted: 1, profiles_replaced: 2, types_inserted: 3, types_replaced: 4, catalog_lines_inserted: 5,
    catalog_lines_replaced: 6, assets_inserted: 7, parties_inserted: 8, parties_already_present: 9, documents_inserted: 10,
    documents_already_present: 11, documents_duplicated: 12, payments_inserted: 13, payments_already_present: 14, pdfs_written: 15,
  };
  const cases = [
    [summary, "Imported. Added: 1 profile, 3 document types, 5 catalog lines, 7 images, 8 parties, 10 documents, and 13 payments. "
      + "Replaced: 2 profiles, 4 document types, and 6 catalog lines. Already here, left as they were: 9 parties, 11 documents, and "
      + "14 payments. Imported read-only as duplicates: 12 documents. Written: 15 PDFs."],
    [{ parties_inserted: 1, documents_duplicated: 1 }, "Imported. Added: 1 party. Imported read-only as duplicates: 1 document."],
    [{ documents_updated: 2, profiles_kept: 1, types_kept: 3, catalog_lines_kept: 0, signers_kept: 1 },
      "Imported. Updated from a later copy: 2 documents. Kept as they are newer here: 1 profile, 3 document types, and 1 signer."],
    [{}, "Imported. Nothing was new in this file."],
  ];
  for (const [given, expected] of cases) assert.equal(outcomeText(given), expected);
  assert.equal(exportedText("/home/a/backup.cvpack", { profiles: 1, types: 4, catalog_lines: 0, assets: 2, parties: 1, documents: 9, payments: 1, pdfs: 9 }),
    "Exported to backup.cvpack: 1 profile, 4 document types, 2 images, 1 party, 9 documents, 1 payment, and 9 PDFs.");
  for (const lang of ["fr", "es", "ar"]) {
    setCurrentLanguage(lang);
    const text = outcomeText(summary);
    for (let n = 1; n <= 15; n += 1) assert.match(text, new RegExp(`(^|\\D)${n}(\\D|$)`), `${lang}: ${n}`);
    assert.doesNotMatch(text, /\{|count\./, lang);
  }
  setCurrentLanguage("fr");
  assert.equal(exportedText("b.cvsetup", { profiles: 1, types: 2 }), "Exporté vers b.cvsetup\u00a0: 1 profil et 2 types de document.");
  setCurrentLanguage("en");
});

test("a failed file call reads as words, not as the system's error code", () => {
  setCurrentLanguage("en");
  const cases = [
    ["could not write /a/b.pdf: No such file or directory (os error 2)", "could not write /a/b.pdf: the file or folder does not exist"],
    ["Permission denied (os error 13)", "Quorvane is not allowed to use this place"],
    ["No space left on device (os error 28)", "the disk is full"],
    ["Something odd (os error 99)", "Something odd"],
    ["nothing from the system", "nothing from the system"],
  ];
  for (const [given, expected] of cases) assert.equal(fileErrorText(given), expected, given);
});

test("a file's name is the last part of its path on either system", () => {
  assert.equal(fileNameOf("C:\\Users\\a\\backup.cvpack"), "backup.cvpack");
  assert.equal(fileNameOf("/home/a/books/"), "books");
  assert.equal(fileNameOf("plain.cvsetup"), "plain.cvsetup");
});

test("the Updates card has every text in every language, placeholders kept", () => {
  const english = updateTextTable("en");
  for (const lang of ["en", "fr", "es", "ar"]) {
    const table = updateTextTable(lang);
    assert.deepEqual(Object.keys(table), updateTextNames, lang);
    for (const name of updateTextNames) {
      assert.ok(table[name].trim(), `${lang} ${name}`);
      assert.deepEqual(table[name].match(/\{\w+\}/g), english[name].match(/\{\w+\}/g), `${lang} ${name}`);
    }
  }
  assert.doesNotMatch(Object.values(updateTextTable("ar")).join(" "), /[,;?]/);
  assert.equal(updateTextTable("de"), english);
});
