// The road by which the page opens or prints an issued PDF: first make sure
// the file on disk is the one that was issued, putting the stored copy back
// when it can, and say plainly when it cannot.

import { checkIssuedPdf, openPdf, printPdf, regeneratePdf } from "../core/client.js";
import { translate } from "../core/text.js";

// What to tell the user for a check, and which file to use then:
// "file" the one on disk, "stored" the stored copy written back, null none.
export function issuedPdfNotice({ record_intact, on_disk }, number, path) {
  if (record_intact) {
    if (on_disk === "matches") return { level: "info", text: translate("actions.openingPdf"), use: "file" };
    if (on_disk === "missing") return { level: "info", text: translate("records.pdfRestored", { number, path }), use: "stored" };
    return { level: "warn", text: translate("records.pdfDiffers", { number, path }), use: "stored" };
  }
  if (on_disk === "missing") return { level: "error", text: translate("records.pdfUnavailable", { number, path }), use: null };
  return { level: "warn", text: translate("records.pdfRecordChanged", { number, path }), use: "file" };
}

export async function resolveIssuedPdf(documentId) {
  const check = await checkIssuedPdf({ id: documentId });
  const numberText = check.number_text ?? "";
  const { level, text, use } = issuedPdfNotice(check, numberText, check.path);
  if (use === null) throw text;
  const path = use === "stored" ? await regeneratePdf({ id: documentId }) : check.path;
  return { path, notice: { level, text }, numberText };
}

export async function openIssuedPdf(documentId) {
  const resolved = await resolveIssuedPdf(documentId);
  await openPdf({ path: resolved.path });
  return { path: resolved.path, notice: resolved.notice };
}

export async function printIssuedPdf(documentId, title) {
  const resolved = await resolveIssuedPdf(documentId);
  const outcome = await printPdf({ path: resolved.path, title });
  return { ...resolved, outcome };
}

export function printNotice({ notice, numberText, outcome }) {
  const key = outcome === "printing" ? "print.printing" : "print.opened";
  const printed = translate(key, { number: numberText });
  if (notice.level === "info") return { text: printed, kind: "info" };
  return { text: `${notice.text} ${printed}`, kind: "error" };
}

export function shareTitle(typeName, numberText) {
  const name = typeName ? typeName : translate("actions.defaultShareTitle");
  return `${name} ${numberText ?? ""}`.trim();
}

export function issuedToast(lead, path) {
  const parts = String(path ?? "").split(/[/\\]+/).filter((part) => part !== "");
  const folder = parts.length >= 2 ? parts[parts.length - 2] : null;
  if (folder !== null && !/^[A-Za-z]:$/.test(folder)) return translate("pdf.inFolder", { lead, folder });
  return translate("pdf.saved", { lead });
}
