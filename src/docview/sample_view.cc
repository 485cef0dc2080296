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
  std::optional<std::string_view> discount_rate;
};

constexpr std::array<SampleLineText, 3> kSampleLines{{
    {"sample-1", "Consulting hours", "2.00", "hr", "75.00", std::nullopt},
    {"sample-2", "Design review", "1.00", "session", "120.00", "10"},
    {"sample-3", "Printed binder", "3.00", "pc", "9.00", std::nullopt},
}};

// The fixed texts are well inside every scale, so parsing them cannot fail.
std::int64_t parse_fixed(std::string_view text, std::uint32_t decimals) {
  return parse_decimal_i64(text, decimals).value();
}

SampleParty sample_party() {
  return SampleParty{
      .name = "Acme Trading LLC",
      .address = Address{.line1 = "48 Example Street",
                         .city = "Sampleton",
                         .postcode = "SP1 1AA",
                         .country = "Sampland"},
      // A domain reserved for examples, so the sample never names a real mailbox.
      .email = "accounts@acme-trading.example",
  };
}

}  // namespace

DocumentView build_sample_document_view(const Profile& profile, const DocType& doc_type) {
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
    if (s.discount_rate) line.discount = Discount::rate(parse_fixed(*s.discount_rate, 3));
    lines.push_back(std::move(line));
  }
  SampleViewInput input{
      .number_text = "SAMPLE-001",
      .issue_date = "2026-01-15",
      .supply_date = std::nullopt,
      .due_date = "2026-02-14",
      .valid_until = "2027-01-15",
      .reference = "PO-2026-17",
      .notes = "Sample preview data, not an issued document.",
      .profile = profile,
      .doc_type = doc_type,
      .party = sample_party(),
      .lines = std::move(lines),
  };
  // The fixed lines are small and non-negative: they always compute.
  return compute_sample_view_amounts(std::move(input)).value();
}

MoneyResult<DocumentView> compute_sample_view_amounts(SampleViewInput input) {
  const Profile& profile = input.profile;
  return assemble_document_view(ViewInput{
      .issuer = issuer_snap_from_profile(profile),
      .party = PartySnap{.name = std::move(input.party.name),
                         .address = join_address_lines(input.party.address),
                         .email = std::move(input.party.email),
                         .phone = std::move(input.party.phone),
                         .tax_id = std::move(input.party.tax_id)},
      .title = input.doc_type.name,
      .purpose = input.doc_type.purpose,
      .number_text = std::move(input.number_text),
      .issue_date = std::move(input.issue_date),
      .supply_date = std::move(input.supply_date),
      .due_date = std::move(input.due_date),
      .valid_until = std::move(input.valid_until),
      .reference = std::move(input.reference),
      .notes = std::move(input.notes),
      .currency = profile.currency,
      .lines = std::move(input.lines),
      .prices_include_tax = profile.prices_include_tax ? PricesIncludeTax::Yes : PricesIncludeTax::No,
      .number_style = profile.number_style,
      .date_style = profile.date_style,
  });
}

std::optional<std::string> join_address_lines(const Address& address) {
  const std::array<std::optional<std::string>, 6> parts{address.line1,    address.line2,
                                                        address.city,     address.region,
                                                        address.postcode, address.country};
  std::vector<std::string> lines = collect_nonempty_trimmed_parts(parts);
  if (lines.empty()) return std::nullopt;
  std::string joined = std::move(lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) {
    joined += '\n';
    joined += lines[i];
  }
  return joined;
}

std::vector<std::string> collect_nonempty_trimmed_parts(
    std::span<const std::optional<std::string>> parts) {
  std::vector<std::string> out;
  for (const std::optional<std::string>& part : parts) {
    if (!part) continue;
    const std::string_view trimmed = trim_unicode_space(*part);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

}  // namespace quorvane
