// The export and import card's rules that need no page: the texts of an
// export's counts and of an import's plan and outcome, the numbering choices
// a pack asks for, and a file's name from its path.

import { fileErrorText, listText, translate } from "./text.js";
import { numberPreview } from "./widgets.js";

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

export function replacedRows(report) {
  const rows = [];
  for (const p of report.profiles ?? []) {
    if (!p.is_new) rows.push(translate("export.replacedRow", { kind: translate("export.kindProfile"), name: profileName(p) }));
  }
  for (const t of report.types ?? []) {
    if (!t.is_new) rows.push(translate("export.replacedRow", { kind: translate("export.kindType"), name: typeName(t) }));
  }
  for (const l of report.catalog_lines ?? []) {
    if (!l.is_new) rows.push(translate("export.replacedRow", { kind: translate("export.kindLine"), name: lineName(l) }));
  }
  return rows;
}

export function countRows(report) {
  const split = (list) => {
    const items = list ?? [];
    const fresh = items.filter((item) => item.is_new).length;
    return { new: fresh, replaced: items.length - fresh };
  };
  const docs = report.documents ?? [];
  const byStatus = (status) => docs.filter((d) => d.status === status).length;
  const present = byStatus("already_present");
  const fresh = byStatus("new");
  return [
    translate("export.countReplaced", { label: translate("export.labelProfiles"), ...split(report.profiles) }),
    translate("export.countReplaced", { label: translate("export.labelTypes"), ...split(report.types) }),
    translate("export.countReplaced", { label: translate("export.labelCatalog"), ...split(report.catalog_lines) }),
    translate("export.countPresent", {
      label: translate("export.labelParties"), new: report.parties_new ?? 0, present: report.parties_already_present ?? 0,
    }),
    translate("export.countPresent", {
      label: translate("export.labelPayments"), new: report.payments_new ?? 0, present: report.payments_already_present ?? 0,
    }),
    translate("export.docCounts", { new: fresh, present, duplicate: docs.length - fresh - present }),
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
  const types = (report.types ?? []).filter((t) => t.numbering);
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
