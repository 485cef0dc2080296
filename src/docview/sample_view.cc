/*
 * Fills an in-memory Document with fixed texts and sends it through assemble_document_view, so
 * amounts, totals and dates are computed and not written out here. The profile supplies the
 * issuer, currency and styles, and the document type supplies the title and purpose. Prices are
 * kept as text until the currency's digits are known, then parsed to scaled integers. A separate
 * helper cleans up lists of optional texts and shares no state with the sample.
 */
#include "docview/sample_view.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "docview/build_view.h"
#include "model/issuer_snap.h"
#include "money/currency.h"
#include "money/decimal.h"

namespace quorvane {

namespace {

struct SampleLineText {
  std::string_view id;
  std::string_view description;
  std::string_view qty;
  std::string_view unit;
  std::string_view unit_price;
  // A percentage; nullopt leaves the line without a discount.
  std::optional<std::string_view> discount_rate;
};

// The lines come to 150.00, 108.00 (120.00 less 12.00) and 27.00, so the sample's net total is
// 285.00.
constexpr std::array<SampleLineText, 3> kSampleLines{{
    {"sample-1", "Consulting hours", "2.00", "hr", "75.00", std::nullopt},
    {"sample-2", "Design review", "1.00", "session", "120.00", "10"},
    {"sample-3", "Printed binder", "3.00", "pc", "9.00", std::nullopt},
}};

// The fixed texts are well inside every scale, so parsing them cannot fail.
std::int64_t parse_fixed(std::string_view text, std::uint32_t decimals) {
  // The result is unwrapped unchecked, so a text changed in kSampleLines must still parse at its
  // scale.
  return parse_decimal_i64(text, decimals).value();
}

PartySnap sample_party() {
  // A domain reserved for examples, so the sample never names a real mailbox.
  return PartySnap{.name = "Acme Trading LLC",
                   .address = join_address(Address{.line1 = "48 Example Street",
                                                         .city = "Sampleton",
                                                         .postcode = "SP1 1AA",
                                                         .country = "Sampland"}),
                   .email = "accounts@acme-trading.example"};
}

std::vector<Line> sample_lines(const Profile& profile) {
  // Unit prices carry four decimals beyond the currency's own. With 2 digits the scale is 6 and
  // "75.00" becomes 75000000; with 0 digits it is 4 and gives 750000.
  const std::uint32_t price_scale = currency_digits_or_default(profile.currency) + 4u;
  std::vector<Line> lines;
  lines.reserve(kSampleLines.size());
  for (const SampleLineText& s : kSampleLines) {
    Line line{.id = std::string(s.id),
              .description = std::string(s.description),
              .qty = parse_fixed(s.qty, 2),
              .unit = std::string(s.unit),
              .unit_price = parse_fixed(s.unit_price, price_scale),
              .tax_rate = 0};
    // Rates have three decimals, so "10" is stored as 10000.
    if (s.discount_rate) line.discount = Discount::rate(parse_fixed(*s.discount_rate, 3));
    lines.push_back(std::move(line));
  }
  return lines;
}

// The sample's printed values: each row's sample text, none where the row
// has none.
void set_sample_values(Document& document) {
  // Row i of both tables describes the same value, so they must stay in step.
  for (std::size_t i = 0; i < DOCUMENT_VALUES.size(); ++i) {
    const std::optional<std::string_view> sample = DOCUMENT_VALUES[i].sample;
    if (!sample) continue;
    const DocumentValueSource& source = DOCUMENT_VALUE_SOURCES[i];
    if (source.text != nullptr) {
      document.*source.text = std::string(*sample);
    } else {
      document.*source.optional_text = std::string(*sample);
    }
  }
}

}  // namespace

DocumentView build_sample_document_view(const Profile& profile, const DocType& doc_type) {
  Document document;
  document.purpose = doc_type.purpose;
  document.issuer = issuer_snap_from_profile(profile);
  document.party = sample_party();
  document.lines = sample_lines(profile);
  // Must be the currency whose digits scaled the prices in sample_lines.
  document.currency = profile.currency;
  set_sample_values(document);
  // The fixed lines are small and non-negative: they always compute.
  return assemble_document_view(document, view_settings(profile, doc_type)).value();
}

std::vector<std::string> collect_nonempty_trimmed_parts(
    std::span<const std::optional<std::string>> parts) {
  std::vector<std::string> out;
  for (const std::optional<std::string>& part : parts) {
    if (!part) continue;
    const std::string_view trimmed = trim_unicode_space(*part);
    // Copies the trimmed text, so the result does not depend on `parts` afterwards. The inputs " A
    // ", none and "  " give just "A".
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

}  // namespace quorvane
