// How a document's status and a number are named on screen: rules that
// need no page, which list screens and the type form share.

import { translate } from "./text.js";

export const statusCodes = ["draft", "issued", "sent", "paid", "part_paid", "overdue", "void"];

export function statusName(code) {
  return statusCodes.includes(code) ? translate(`status.${code}`) : String(code);
}

export function numberPreview(prefix, pad, n) {
  const width = typeof pad === "number" ? pad : Number(pad);
  const digits = String(Math.trunc(Number(n)));
  const padded = Number.isFinite(width) && width > 0 ? digits.padStart(Math.trunc(width), "0") : digits;
  return `${prefix ?? ""}${padded}`;
}
