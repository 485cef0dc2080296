// What the check screen decides: the file name a verdict names, and how
// each answer of a check is told.

import { styledDateText } from "../../core/dates.js";
import { translate } from "../../core/text.js";
import { statusName } from "../../core/statuses.js";

// The last part of a path, whichever separator the system used.
export function fileNameOf(path) {
  const parts = String(path ?? "").split(/[\\/]/).filter((part) => part !== "");
  return parts.length ? parts[parts.length - 1] : String(path ?? "");
}

function documentValues(doc, dateStyle) {
  return {
    number: doc.number_text ?? "",
    type: doc.type_name ?? "",
    date: styledDateText(doc.issue_date ?? "", dateStyle),
    recipient: doc.recipient ?? "",
    profile: doc.profile_name ?? "",
    status: statusName(doc.status),
  };
}

function validityNote(doc, today, dateStyle) {
  if (!doc.valid_until || doc.status === "void") return "";
  const date = styledDateText(doc.valid_until, dateStyle);
  if (today > doc.valid_until) return translate("check.expiredOn", { date });
  return translate("check.validUntil", { date });
}

function withNote(text, note) {
  return note ? `${text} ${note}` : text;
}

function validKind(doc, today) {
  return doc.valid_until && today > doc.valid_until ? "info" : "ok";
}

// A check's answer as the text and kind of the status box; `today` is the
// local date as "YYYY-MM-DD"; dates are written in `dateStyle`, the
// issuing profile's.
export function verdictView(result, today, dateStyle) {
  const doc = result?.document;
  switch (result?.verdict) {
    case "issued":
    case "match": {
      const values = documentValues(doc, dateStyle);
      const isFile = result.verdict === "issued";
      if (doc.status === "void") {
        return { text: translate(isFile ? "check.issuedVoid" : "check.codeMatchVoid", values), kind: "error" };
      }
      const text = translate(isFile ? "check.issued" : "check.codeMatch", values);
      return { text: withNote(text, validityNote(doc, today, dateStyle)), kind: validKind(doc, today) };
    }
    case "different":
      return { text: withNote(translate("check.different", documentValues(doc, dateStyle)), validityNote(doc, today, dateStyle)), kind: "error" };
    case "not_issued":
      return { text: translate("check.notIssued"), kind: "error" };
    case "unidentified":
      return { text: translate("check.unidentified"), kind: "info" };
    case "wrong_code":
      return { text: translate("check.codeWrong", { number: result.number_text ?? "" }), kind: "error" };
    case "no_code_issued":
      return { text: translate("check.codeNone", { number: result.number_text ?? "" }), kind: "error" };
    case "unknown_number":
      return { text: translate("check.codeUnknown", { number: result.number_text ?? "" }), kind: "error" };
    case "malformed":
      return { text: translate("check.codeMalformed"), kind: "error" };
    default:
      throw new Error(`unknown verdict ${JSON.stringify(result?.verdict)}`);
  }
}
