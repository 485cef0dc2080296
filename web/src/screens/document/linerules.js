// The lines grid's rules that need no page: a discount typed with a percent
// sign, the amounts sent for a row, the sentences made from the line
// parser's reasons, and the document's lines made from the rows.

import { westernNumberText } from "../../core/digits.js";
import { amountText, rateText } from "../../core/money.js";
import { translate } from "../../core/text.js";

// A discount typed with a percent sign ("10%", "10 %", and "10,5 %" where
// the profile writes a decimal comma) is a rate, whatever the kind select
// says: its number without the sign, with the decimal point the back end
// reads. Other texts are not touched here; the back end judges them.
export function percentDiscount(text, numberStyle) {
  const match = /^(.*?)[\s\u00a0\u202f]*%$/u.exec(String(text ?? "").trim());
  if (!match || match[1].trim() === "") return null;
  const number = match[1].trim();
  return commaDecimalStyles.has(numberStyle) && /^[^.]*,[^,]*$/u.test(number) ? number.replace(",", ".") : number;
}
const commaDecimalStyles = new Set(["period_thousands_comma_decimal", "space_thousands_comma_decimal"]);

// The texts sent for a row, in the digits the back end reads: a number typed
// in Arabic-Indic digits is sent in ASCII ones.
export function lineAmountsText(row, numberStyle) {
  const discount = westernNumberText(row.discount).trim();
  const percent = percentDiscount(discount, numberStyle);
  let amount = null;
  if (percent !== null) amount = { kind: "rate", value: percent };
  else if (discount !== "") amount = { kind: row.discountKind === "fixed" ? "fixed" : "rate", value: discount };
  return {
    qty: westernNumberText(row.qty),
    unit_price: westernNumberText(row.unitPrice),
    tax_rate: westernNumberText(row.taxRate),
    discount: amount,
  };
}

const lineColumnKeys = {
  qty: "document.col.qty",
  unit_price: "document.col.unitPrice",
  tax_rate: "document.col.taxRate",
  discount: "document.col.discount",
};

// The reasons the line parser answers for a field, by their code, each as a
// sentence of the interface language naming the line and the field; a
// decimal-places reason carries its count beside the code.
export const lineReasons = Object.freeze({
  not_a_number: "lines.reason.notNumber",
  negative: "lines.reason.negative",
  too_many_places: "lines.reason.decimals",
  too_large: "lines.reason.tooLarge",
  exceeds_line: "lines.reason.exceedsLine",
});

// One sentence per bad field, in grid order. A reason this page does not
// know is shown as it came, after a translated lead naming line and field.
export function lineErrorMessage(errors) {
  return errors
    .map((error) => {
      const values = {
        line: error.line + 1,
        field: lineColumnKeys[error.field] ? translate(lineColumnKeys[error.field]) : error.field,
        message: error.message,
      };
      if (Object.hasOwn(lineReasons, error.reason ?? "")) {
        return translate(lineReasons[error.reason], { ...values, count: Number(error.places ?? 0) });
      }
      return translate("document.lineError", values);
    })
    .join(" ");
}

// The document's new lines from the rows' texts and the parsed amounts; a
// row starts from its stored line (or the catalogue line it was built
// from), so fields the grid does not edit travel on.
export function linesFromRows(rows, parsed, storedLines) {
  const stored = new Map((storedLines ?? []).map((line) => [line.id, line]));
  return rows.map((row, index) => {
    const amounts = parsed[index];
    const line = { ...(stored.get(row.id) ?? row.base ?? {}) };
    line.id = row.id;
    line.description = String(row.description ?? "").trim();
    const unit = String(row.unit ?? "").trim();
    if (unit === "") delete line.unit;
    else line.unit = unit;
    line.qty = amounts.qty;
    line.unit_price = amounts.unit_price;
    line.tax_rate = amounts.tax_rate;
    if (amounts.discount === undefined || amounts.discount === null) delete line.discount;
    else line.discount = amounts.discount;
    return line;
  });
}

// A line's discount as its document prints it: a rate with its percent sign,
// a fixed amount in the currency's digits, nothing when there is none. `how`
// holds the currency's digits, the number style and whether the label
// language puts a space before a percent sign.
export function printedDiscountText(discount, how) {
  if (!discount) return "";
  if (discount.kind === "fixed") return amountText(discount.value, how.digits, how.style);
  return rateText(discount.value, how.style, how.spaceBeforePercent);
}
