#pragma once
// Building document views: the amounts of every line and the totals are
// computed, the dates printed in the profile's date style, the styles turned
// into their samples. Building changes nothing and reads no database; any
// thread.

#include <optional>
#include <string>
#include <vector>

#include "model/view.h"
#include "locale/date.h"
#include "model/doctype.h"
#include "model/document.h"
#include "model/issuer_snap.h"
#include "model/party_snap.h"
#include "model/profile.h"
#include "model/purpose.h"
#include "money/decimal.h"
#include "money/line.h"
#include "money/records.h"

namespace quorvane {

// Everything a view is made of, before amounts are computed and dates
// printed. Dates are stored texts ("YYYY-MM-DD"); anything else is printed
// as it stands.
struct ViewInput {
  IssuerSnap issuer{};
  PartySnap party{};
  std::string title{};
  Purpose purpose = Purpose::sales;
  std::optional<std::string> number_text{};
  std::string issue_date{};
  std::optional<std::string> supply_date{};
  std::optional<std::string> due_date{};
  std::optional<std::string> valid_until{};
  std::optional<std::string> reference{};
  std::optional<std::string> notes{};
  std::string currency{};
  std::vector<Line> lines{};
  PricesIncludeTax prices_include_tax = PricesIncludeTax::No;
  NumberStyle number_style = NumberStyle::comma_thousands_period_decimal;
  DateStyle date_style = DateStyle::ymd;
};

// The view of `input`: each line's gross, discount, net and tax from
// compute_line_amounts; totals summing the lines' net, discount, tax and
// total (as gross) with the tax breakdown by rate; the four dates through
// format_date_by_style, a date's spaces made no-break spaces so that its parts
// stay on one line (a text that is no date as it is); the styles as their sample and pattern. Fails with
// the money error of the first line that cannot be computed, or Overflow when
// a sum leaves the 64-bit range; no view is returned then.
MoneyResult<DocumentView> assemble_document_view(ViewInput input);

// The view of a stored document: its issuer and party snapshots, lines,
// dates, number, reference, notes, currency and purpose; the title from the
// type's name; prices-include-tax and the number and date styles from the
// profile. The document's layout, status and ids are no part of the view.
// Fails as assemble_document_view does.
MoneyResult<DocumentView> build_document_view(const Profile& profile, const DocType& doc_type,
                                              const Document& document);

// What a credit note prints of the document it corrects: the original's
// number and its issue date in `date_style` (on one line, as the view's
// dates); nothing when the original has
// no number yet (a draft), since there is nothing to quote.
std::optional<CorrectedDocument> corrected_document(const Document& original, DateStyle date_style);

}  // namespace quorvane
