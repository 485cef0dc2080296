#pragma once
// The document view: everything document markup prints about one document
// apart from its layout and images. Amounts are computed and dates formatted
// when the view is built, so markup never reads the database and never does
// money arithmetic; it only formats the view's amounts with the view's
// number style and the currency's digits. A view is a plain value: building
// one changes nothing, and it may be handed to any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/issuer_snap.h"
#include "model/party_snap.h"
#include "model/purpose.h"
#include "money/currency.h"
#include "money/decimal.h"
#include "money/records.h"
#include "tokens/tokens.h"

namespace quorvane {

// One document line with its computed amounts, all in minor units of the
// document's currency. The line's total is not kept: it is summed into the
// view's totals.
struct ViewLine {
  Line line{};
  std::int64_t gross = 0;            // quantity times unit price
  std::int64_t discount_amount = 0;  // 0 without a discount
  std::int64_t net = 0;              // without tax
  std::int64_t tax = 0;
  // How many of the unit price's four decimals beyond the currency's are
  // printed: 0 prints it at the currency's digits; more keeps the decimals
  // it was entered with where rounding them away would make the printed
  // quantity times price disagree with the line's amount.
  std::uint8_t unit_price_extra_digits = 0;

  bool operator==(const ViewLine&) const = default;
};

// The document a credit note corrects, as the credit note prints it: its
// number and its issue date in the profile's date style.
struct CorrectedDocument {
  std::string number{};
  std::string issue_date{};

  bool operator==(const CorrectedDocument&) const = default;
};

struct DocumentView {
  IssuerSnap issuer{};
  PartySnap party{};
  std::string title{};  // the name of the document's type
  // The document's printed values: the dates in the profile's date style,
  // the currency its code as stored, the number absent on an unnumbered
  // draft.
  DocumentValues values{};
  Purpose purpose = Purpose::sales;
  std::vector<ViewLine> lines{};  // in the document's order
  Totals totals{};
  // The profile's number style as its sample ("1,234.56", "1.234,56" or
  // "1 234,56") and its date style as its pattern ("YYYY-MM-DD",
  // "DD/MM/YYYY", "MM/DD/YYYY" or "D Month YYYY").
  std::string number_style_sample{};
  std::string date_pattern{};
  // A credit note's original, from the link stored with it; absent for any
  // other document and for a credit note whose original has no number.
  std::optional<CorrectedDocument> corrects{};
  // The number is the one the next issue would take, read from the type's
  // counter for a draft's preview, not allocated.
  bool number_provisional = false;
  // The line rows print their unit price and amount tax included: the
  // profile's prices include tax, so the unit price is typed that way, and
  // the amount beside it is quantity times that price less the discount
  // rather than the net. A receipt's rows keep the net.
  bool rows_include_tax = false;

  bool operator==(const DocumentView&) const = default;
};

// The number style the view's amounts are printed in (the style whose sample
// the view carries).
inline NumberStyle view_number_style(const DocumentView& view) {
  return number_style_from_sample(view.number_style_sample);
}

// The minor-unit digits of the view's currency; 2 for a code the currency
// table lacks.
inline std::uint8_t view_currency_digits(const DocumentView& view) {
  return currency_digits_or_default(view.values.currency);
}

// An amount of the view as printed: its number style and its currency's
// digits, without a currency code.
inline std::string format_view_amount(const DocumentView& view, std::int64_t minor) {
  return format_money_amount(minor, view_currency_digits(view), view_number_style(view));
}

// What the text tokens of bands and text blocks read of the view: the issuer
// fields from its issuer snapshot, the party fields from its party snapshot,
// the document's own values (dates already printed) from the view's, whole.
inline TokenContext view_token_context(const DocumentView& view) {
  TokenContext c;
  c.display_name = view.issuer.display_name;
  c.legal_name = view.issuer.legal_name;
  c.trading_name = view.issuer.trading_name;
  c.address = view.issuer.address;
  c.phone = view.issuer.phone;
  c.email = view.issuer.email;
  c.website = view.issuer.website;
  c.tax_id = view.issuer.tax_id;
  c.tax_id_label = view.issuer.tax_id_label;
  c.second_id = view.issuer.second_id;
  c.second_id_label = view.issuer.second_id_label;
  c.payment_note = view.issuer.payment_note;
  c.doc_title = view.title;
  c.values = view.values;
  c.party_name = view.party.name;
  c.party_address = view.party.address;
  c.party_tax_id = view.party.tax_id;
  c.party_email = view.party.email;
  c.party_phone = view.party.phone;
  return c;
}

}  // namespace quorvane
