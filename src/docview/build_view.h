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

// What a view is made of besides its document (a stored one, or the
// sample): the name of the document's type and its profile's styles. Of the
// document, its issuer and party snapshots, purpose, lines and printed values
// (DOCUMENT_VALUE_SOURCES) are read; its layout, status and ids are no part
// of the view, and the document is read in place, never copied whole. Dates
// are stored texts ("YYYY-MM-DD"); anything else is printed as it stands.
struct ViewSettings {
  std::string title{};
  PricesIncludeTax prices_include_tax = PricesIncludeTax::No;
  NumberStyle number_style = NumberStyle::comma_thousands_period_decimal;
  DateStyle date_style = DateStyle::ymd;
};

// The settings of a view of a document of `doc_type`: the title from the
// type's name, prices-include-tax and the number and date styles from the
// profile.
ViewSettings view_settings(const Profile& profile, const DocType& doc_type);

// The view of `document` under `settings`: each line's gross, discount, net
// and tax from compute_line_amounts; totals summing the lines' net,
// discount, tax and total (as gross) with the tax breakdown by rate; each
// printed value as its row of DOCUMENT_VALUES says, a date through
// format_date_by_style with its spaces made no-break spaces so that its
// parts stay on one line (a text that is no date as it is); the styles as
// their sample and pattern. Fails with the money error of the first line
// that cannot be computed, or Overflow when a sum leaves the 64-bit range;
// no view is returned then.
MoneyResult<DocumentView> assemble_document_view(const Document& document, const ViewSettings& settings);

// The view of a stored document: assemble_document_view under its
// view_settings. Fails as assemble_document_view does.
MoneyResult<DocumentView> build_document_view(const Profile& profile, const DocType& doc_type,
                                              const Document& document);

// What a credit note prints of the document it corrects: the original's
// number and its issue date in `date_style` (on one line, as the view's
// dates); nothing when the original has
// no number yet (a draft), since there is nothing to quote.
std::optional<CorrectedDocument> corrected_document(const Document& original, DateStyle date_style);

}  // namespace quorvane
