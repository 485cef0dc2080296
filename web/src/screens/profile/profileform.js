// The profile editor's form cards: identity, address, contact, tax and
// defaults, each field with its hint. Every control goes into `controls`
// by its field name, from which the form's values are read.

import { translate } from "../../core/text.js";
import { addFieldHint, makeCard } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

const selects = {
  is_company: [["true", "profile.company"], ["false", "profile.individual"]],
  prices_include_tax: [["false", "profile.pricesExclude"], ["true", "profile.pricesInclude"]],
  paper_size: [["A4", null, "A4"], ["Letter", null, "Letter"]],
  number_style: [
    ["comma_thousands_period_decimal", null, "1,234.56"],
    ["period_thousands_comma_decimal", null, "1.234,56"],
    ["space_thousands_comma_decimal", null, "1 234,56"],
  ],
  date_style: [["ymd", null, "YYYY-MM-DD"], ["dmy", null, "DD/MM/YYYY"], ["mdy", null, "MM/DD/YYYY"], ["d_month_yyyy", "profile.dateMonthName"]],
};

function makeSelect(options, selected) {
  const select = el("select");
  for (const [value, key, fixed] of options) {
    const option = el("option", undefined, key ? translate(key) : fixed);
    option.value = value;
    select.append(option);
  }
  select.value = String(selected);
  return select;
}

function field(labelKey, control, hintKey) {
  const label = el("label", "field");
  label.append(el("span", undefined, translate(labelKey)), control);
  addFieldHint(control, translate(hintKey));
  return label;
}

function textBox(value, type = "text") {
  const input = el("input");
  input.type = type;
  input.value = value ?? "";
  return input;
}

// Makers of the controls of `controls`: a text box and a choice by name.
function makers(controls) {
  return {
    box: (name, value, type) => (controls[name] = textBox(value, type)),
    choice: (name, selected) => (controls[name] = makeSelect(selects[name], selected)),
  };
}

export function identityCard(profile, controls) {
  const { box, choice } = makers(controls);
  const identity = makeCard(translate("profile.identity"), translate("profile.identityDescription"));
  identity.append(
    field("profile.fieldDisplayName", box("display_name", profile.display_name), "profile.hintDisplayName"),
    field("profile.fieldLegalName", box("legal_name", profile.legal_name), "profile.hintLegalName"),
    field("profile.fieldTradingName", box("trading_name", profile.trading_name), "profile.hintTradingName"),
    field("profile.fieldPersonOrCompany", choice("is_company", profile.is_company !== false), "profile.hintIsCompany"),
  );
  controls.display_name.setAttribute("aria-required", "true");
  controls.legal_name.setAttribute("aria-required", "true");
  return identity;
}

const addressFields = [
  ["line1", "profile.fieldLine1", "profile.hintLine1"], ["line2", "profile.fieldLine2", "profile.hintLine2"],
  ["city", "profile.fieldCity", "profile.hintCity"], ["region", "profile.fieldRegion", "profile.hintRegion"],
  ["postcode", "profile.fieldPostcode", "profile.hintPostcode"], ["country", "profile.fieldCountry", "profile.hintCountry"],
];

function taxCard(profile, controls, startRate) {
  const { box, choice } = makers(controls);
  const tax = makeCard(translate("profile.tax"), translate("profile.taxDescription"));
  box("tax_id_label", profile.tax_id_label).placeholder = translate("profile.taxIdLabelPlaceholder");
  box("default_tax_rate", startRate).placeholder = translate("profile.taxRatePlaceholder");
  controls.default_tax_rate.inputMode = "decimal";
  const note = el("textarea");
  note.rows = 3;
  note.value = profile.payment_note ?? "";
  controls.payment_note = note;
  tax.append(
    field("profile.fieldTaxId", box("tax_id", profile.tax_id), "profile.hintTaxId"),
    field("profile.fieldTaxIdLabel", controls.tax_id_label, "profile.hintTaxIdLabel"),
    field("profile.fieldSecondId", box("second_id", profile.second_id), "profile.hintSecondId"),
    field("profile.fieldSecondIdLabel", box("second_id_label", profile.second_id_label), "profile.hintSecondIdLabel"),
    field("profile.fieldDefaultTaxRate", controls.default_tax_rate, "profile.hintDefaultTaxRate"),
    field("profile.fieldTaxDisplay", choice("prices_include_tax", profile.prices_include_tax === true), "profile.hintPricesIncludeTax"),
    field("profile.fieldPaymentNote", note, "profile.hintPaymentNote"),
  );
  return tax;
}

// The address, contact, tax and defaults cards; `startRate` is the stored
// tax rate as the box shows it.
export function detailCards(profile, controls, startRate) {
  const { box, choice } = makers(controls);
  const address = makeCard(translate("profile.address"), translate("profile.addressDescription"));
  for (const [name, label, hint] of addressFields) address.append(field(label, box(name, profile.address?.[name]), hint));

  const contact = makeCard(translate("profile.contact"), translate("profile.contactDescription"));
  contact.append(
    field("profile.fieldPhone", box("phone", profile.phone, "tel"), "profile.hintContact"),
    field("profile.fieldEmail", box("email", profile.email, "email"), "profile.hintContact"),
    field("profile.fieldWebsite", box("website", profile.website), "profile.hintContact"),
  );

  const tax = taxCard(profile, controls, startRate);

  const defaults = makeCard(translate("profile.defaults"), translate("profile.defaultsDescription"));
  const days = box("due_in_days", String(profile.due_in_days ?? ""), "number");
  days.min = "0";
  defaults.append(
    field("profile.fieldCurrency", box("currency", profile.currency), "profile.hintCurrency"),
    field("profile.fieldDueInDays", days, "profile.hintDueInDays"),
    field("profile.fieldPaperSize", choice("paper_size", profile.paper_size ?? "A4"), "profile.hintPaperSize"),
    field("profile.fieldNumberStyle", choice("number_style", profile.number_style ?? "comma_thousands_period_decimal"), "profile.hintNumberStyle"),
    field("profile.fieldDateStyle", choice("date_style", profile.date_style ?? "ymd"), "profile.hintDateStyle"),
  );
  return [address, contact, tax, defaults];
}
