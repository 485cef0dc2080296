import assert from "node:assert/strict";
import test from "node:test";

import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import {
  checkDateRange,
  classifyMessage,
  failurePrefixes,
  forgetFailurePrefixes,
  numberPreview,
  statusName,
} from "../../src/widgets/widgets.js";
import { interfaceTables } from "../tables.js";

const en = {
  "document.saving": "Saving…",
  "common.saved": "Saved.",
  "document.saveFailed": "Could not save: {reason}",
  "profile.namesRequired": "Display name and legal name are required.",
  "short.failure": "Failed: {x}",
  "plain": "Done",
};
const fr = {
  "document.saving": "Enregistrement…",
  "common.saved": "Enregistré.",
  "document.saveFailed": "Impossible d’enregistrer\u00a0: {reason}",
  "profile.namesRequired": "Le nom d’usage et la raison sociale sont obligatoires.",
  // Under five characters once cut at the brace: no prefix.
  "short.failure": "Non {x}",
  "plain": "Fait",
};

test("classifyMessage sorts messages into ok, info and error", () => {
  forgetFailurePrefixes();
  installTables({ en, fr, ar: {}, es: {} });
  setCurrentLanguage("en");
  const cases = [
    ["Saving…", "info"], ["Loading...", "info"], ["Saved.", "ok"], ["", "ok"],
    ["Could not save: disk full", "error"], ["  can't open it", "error"], ["ERROR 12", "error"],
    ["Display name and legal name are required.", "error"], ["The rate must be a number", "error"],
    ["An invalid date", "error"], ["Failedness is not a word", "ok"], ["Unable…", "error"],
  ];
  for (const [text, kind] of cases) assert.equal(classifyMessage(text), kind, text);
});

test("a French message that starts like a translated failure is an error", () => {
  forgetFailurePrefixes();
  installTables({ en, fr, ar: {}, es: {} });
  setCurrentLanguage("fr");
  assert.deepEqual(failurePrefixes("fr"), [
    "Le nom d’usage et la raison sociale sont obligatoires.",
    "Impossible d’enregistrer\u00a0:",
  ]);
  assert.equal(classifyMessage("Impossible d’enregistrer\u00a0: disque plein"), "error");
  assert.equal(classifyMessage("Enregistrement…"), "info");
  assert.equal(classifyMessage("Enregistré."), "ok");
  assert.equal(classifyMessage("Non merci"), "ok");
  assert.deepEqual(failurePrefixes("en"), []);
  setCurrentLanguage("en");
  assert.equal(classifyMessage("Impossible d’enregistrer\u00a0: disque plein"), "ok");
  forgetFailurePrefixes();
});

test("numberPreview pads only with a finite width above zero", () => {
  const cases = [
    [["INV-", 4, 7], "INV-0007"], [["INV-", 0, 7], "INV-7"], [["INV-", "", 7], "INV-7"],
    [["INV-", -3, 7], "INV-7"], [["INV-", null, 7], "INV-7"], [["INV-", Number.NaN, 7], "INV-7"],
    [["", 2.9, 7.8], "07"], [["Q", "3", 12], "Q012"], [["A", 2, 12345], "A12345"],
  ];
  for (const [args, want] of cases) assert.equal(numberPreview(...args), want, JSON.stringify(args));
});

test("checkDateRange marks the field that is wrong", () => {
  const cases = [
    ["2024-01-01", "2024-12-31", false, false],
    ["2024-12-31", "2024-01-01", true, false],
    ["2024-05-05", "2024-05-05", false, false],
    ["2024-1-01", "2024-12-31", true, false],
    ["2024-01-01", "", false, true],
    ["2025-01-01", "31/12/2024", false, true],
    ["", "", true, true],
  ];
  for (const [from, to, fromBad, toBad] of cases) {
    assert.deepEqual(checkDateRange(from, to), { from: fromBad, to: toBad }, `${from}..${to}`);
  }
});

test("statusName names the seven statuses and passes any other code through", () => {
  installTables(interfaceTables);
  setCurrentLanguage("en");
  assert.deepEqual(
    ["draft", "issued", "sent", "paid", "part_paid", "overdue", "void", "archived"].map(statusName),
    ["Draft", "Issued", "Sent", "Paid", "Part paid", "Overdue", "Void", "archived"],
  );
  setCurrentLanguage("fr");
  assert.equal(statusName("part_paid"), "Payé en partie");
  setCurrentLanguage("en");
});
