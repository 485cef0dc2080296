// The export and import card's rules that need no page: the texts of an
// export's counts and of an import's plan and outcome, the numbering choices
// a pack asks for, and a file's name from its path.

import { fileErrorText, listText, translate } from "../../core/text.js";
import { numberPreview } from "../../core/statuses.js";
import { moneyText } from "../../core/money.js";

export const errorText = (error) => fileErrorText(String(error?.message ?? error));

export function fileNameOf(path) {
  const parts = String(path ?? "").split(/[\\/]/).filter((part) => part !== "");
  return parts.length ? parts[parts.length - 1] : String(path ?? "");
}

// The numbers the user compares read as the documents will: prefix and padding.
export function numberingTexts(type) {
  const n = type.numbering ?? {};
  return {
    device: numberPreview(type.prefix, type.pad, n.device_choice_next_number),
    afterMax: numberPreview(type.prefix, type.pad, n.after_max_next_number),
  };
}

const profileName = (p) => (p?.display_name ? p.display_name : translate("profiles.untitled"));
export const typeName = (t) => (t?.name ? t.name : translate("export.untitledType"));
const lineName = (l) => (l?.description ? l.description : translate("export.untitledLine"));
const signerName = (s) => (s?.name ? s.name : translate("signers.unnamed"));
const partyName = (p) => (p?.name ? p.name : translate("export.untitledParty"));

// The records of a report this device holds too, each with the words it is
// listed by: the setup records, then the signers and parties (which the
// report lists only where they meet a copy here).
function metRecords(report) {
  return [
    ...(report.profiles ?? []).map((record) => ({ record, kind: "export.kindProfile", name: profileName(record) })),
    ...(report.types ?? []).map((record) => ({ record, kind: "export.kindType", name: typeName(record) })),
    ...(report.catalog_lines ?? []).map((record) => ({ record, kind: "export.kindLine", name: lineName(record) })),
    ...(report.signers ?? []).map((record) => ({ record, kind: "export.kindSigner", name: signerName(record) })),
    ...(report.parties ?? []).map((record) => ({ record, kind: "export.kindParty", name: partyName(record) })),
  ];
}

// Each record the import replaces or keeps, with the day it was changed
// here and in the file: the later change wins.
function metRows(report, how, key) {
  return metRecords(report).filter(({ record }) => record[how]).map(({ record, kind, name }) =>
    translate(key, {
      kind: translate(kind), name, edited: record[how].edited_on, pack: record[how].pack_edited_on,
      exported: record[how].exported_on,
    }));
}

// What an import replaces: the records changed later in the file.
export const replacedRows = (report) => metRows(report, "replaced", "export.replacedRow");

// What an import keeps as it is: the records changed here as late or later.
export const keptRows = (report) => metRows(report, "kept", "export.keptRow");

// The documents whose copy here the pack's, further along in its life,
// replaces: each with its status here and in the pack.
export function updatedRows(report) {
  const status = (name) => translate(`status.${name}`);
  return (report.documents ?? []).filter((d) => d.status === "updated" && d.move).map((d) =>
    translate("export.updatedLine", { number: d.number_text || d.id, from: status(d.move.from), to: status(d.move.to) }));
}

export function countRows(report) {
  const split = (list) => {
    const items = list ?? [];
    const count = (test) => items.filter(test).length;
    return {
      new: count((item) => item.is_new), replaced: count((item) => item.replaced), kept: count((item) => item.kept),
      unchanged: count((item) => item.unchanged),
    };
  };
  const setupText = (label, counts) =>
    translate(counts.kept ? "export.countKept" : "export.countReplaced", { label: translate(label), ...counts });
  const setupCount = (label, list) => setupText(label, split(list));
  // Only the parties that meet a copy stored otherwise here are listed.
  const met = split(report.parties);
  const parties = {
    new: report.parties_new ?? 0, replaced: met.replaced, kept: met.kept,
    unchanged: (report.parties_already_present ?? 0) - met.replaced - met.kept,
  };
  const docs = report.documents ?? [];
  const byStatus = (status) => docs.filter((d) => d.status === status).length;
  const present = byStatus("already_present");
  const fresh = byStatus("new");
  const updated = byStatus("updated");
  return [
    setupCount("export.labelProfiles", report.profiles),
    setupCount("export.labelTypes", report.types),
    setupCount("export.labelCatalog", report.catalog_lines),
    setupText("export.labelParties", parties),
    translate("export.countPresent", {
      label: translate("export.labelPayments"), new: report.payments_new ?? 0, present: report.payments_already_present ?? 0,
    }),
    translate("export.docCounts", { new: fresh, present, updated, duplicate: byStatus("duplicate") }),
  ];
}

// Types whose stored schedule is later than the pack's: the import keeps
// the stored next run date, and says so before it runs.
export function keptScheduleRows(report) {
  return (report.types ?? []).filter((t) => t.kept_schedule).map((t) => translate("export.scheduleKeptLine", {
    type: typeName(t), pack: t.kept_schedule.pack_next_run_date, stored: t.kept_schedule.stored_next_run_date,
  }));
}

// Types with a numbering choice, grouped under the report's profiles in
// report order; a type whose profile the report lacks goes to a last group.
export function numberingGroups(report) {
  // A choice whose two answers give the same next number is no choice.
  const types = (report.types ?? []).filter((t) =>
    t.numbering && t.numbering.device_choice_next_number !== t.numbering.after_max_next_number);
  const profiles = report.profiles ?? [];
  const known = new Set(profiles.map((p) => p.id));
  const groups = [];
  for (const p of profiles) {
    const members = types.filter((t) => t.profile_id === p.id);
    if (members.length) groups.push({ heading: profileName(p), types: members });
  }
  const orphans = types.filter((t) => !known.has(t.profile_id));
  if (orphans.length) groups.push({ heading: translate("profiles.untitled"), types: orphans });
  return groups;
}

// Each count as the language counts it ("1 profile", "3 profiles"); kinds
// with none are left out.
function countList(pairs) {
  return listText(pairs.filter(([, n]) => Number(n) > 0).map(([key, n]) => translate(key, { count: Number(n) })));
}

// The documents issued on both sides under two numbers, which stay as they
// are here: each with both numbers, the pack's document that took this
// device's number, the pack's payments left out and what the user can do.
export function issuedTwiceRows(entries = []) {
  return entries.map((e) => {
    const parts = [translate("export.issuedTwiceLine", { here: e.number_here, pack: e.number_in_pack })];
    if (e.pack_duplicate) parts.push(translate("export.issuedTwiceDuplicate", { number: e.number_here }));
    if (e.payments_left_out?.length) {
      const payments = listText(e.payments_left_out.map((p) =>
        translate("export.leftOutPayment", { amount: moneyText(p.amount, p.digits, p.currency), date: p.date })));
      parts.push(translate("export.issuedTwicePayments", { payments }));
    }
    parts.push(translate("export.issuedTwiceAdvice"));
    return parts.join(" ");
  });
}

// The records a deletion on either copy touches, of one `outcome`: what the
// pack brings that was deleted here (left_out), this device's records the
// other copy deleted (removed), and a document issued on one copy that the
// other deleted as a draft, which stays (imported, kept).
export function deletionRows(entries = [], outcomes) {
  const what = (e) => {
    if (e.kind === "payment" && e.payment) {
      return translate("export.deletedPayment", {
        amount: moneyText(e.payment.amount, e.payment.digits, e.payment.currency), date: e.payment.date,
        document: e.document ?? "",
      });
    }
    if (e.kind === "catalog_line") return translate("export.deletedLine", { name: e.name });
    if (e.kind === "signer") return translate("export.deletedSigner", { name: e.name });
    return translate("export.deletedDraft", { name: e.name || e.id });
  };
  const row = {
    left_out: (e) => translate("export.leftOutRow", { what: what(e), deleted: e.deleted_on }),
    removed: (e) => translate("export.removedRow", { what: what(e), deleted: e.deleted_on }),
    imported: (e) => translate("export.deletedImportedRow", { deleted: e.deleted_on, number: e.number ?? e.name }),
    kept: (e) => translate("export.deletedKeptRow", { what: e.number ?? what(e), deleted: e.deleted_on }),
  };
  return entries.filter((e) => outcomes.includes(e.outcome)).map((e) => row[e.outcome](e));
}

export function exportedText(path, counts = {}) {
  const items = countList([
    ["count.profiles", counts.profiles], ["count.types", counts.types], ["count.catalogLines", counts.catalog_lines],
    ["count.images", counts.assets], ["count.parties", counts.parties], ["count.documents", counts.documents],
    ["count.payments", counts.payments], ["count.pdfs", counts.pdfs],
  ]);
  return translate("export.exported", { file: fileNameOf(path), items });
}

export function outcomeText(s) {
  const sentences = [
    ["export.outcomeAdded", [
      ["count.profiles", s.profiles_inserted], ["count.types", s.types_inserted], ["count.catalogLines", s.catalog_lines_inserted],
      ["count.images", s.assets_inserted], ["count.parties", s.parties_inserted], ["count.documents", s.documents_inserted],
      ["count.payments", s.payments_inserted],
    ]],
    ["export.outcomeReplaced", [
      ["count.profiles", s.profiles_replaced], ["count.types", s.types_replaced], ["count.catalogLines", s.catalog_lines_replaced],
      ["count.parties", s.parties_replaced],
    ]],
    ["export.outcomeUpdated", [["count.documents", s.documents_updated]]],
    ["export.outcomeKept", [
      ["count.profiles", s.profiles_kept], ["count.types", s.types_kept], ["count.catalogLines", s.catalog_lines_kept],
      ["count.signers", s.signers_kept], ["count.parties", s.parties_kept],
    ]],
    ["export.outcomePresent", [
      ["count.parties", s.parties_already_present], ["count.documents", s.documents_already_present],
      ["count.payments", s.payments_already_present],
    ]],
    ["export.outcomeDuplicate", [["count.documents", s.documents_duplicated]]],
    ["export.outcomeWritten", [["count.pdfs", s.pdfs_written]]],
  ].map(([key, pairs]) => [key, countList(pairs)]).filter(([, items]) => items !== "");
  const parts = sentences.length === 0
    ? translate("export.outcomeNothing")
    : sentences.map(([key, items]) => translate(key, { items })).join(" ");
  return translate("export.outcome", { parts });
}
