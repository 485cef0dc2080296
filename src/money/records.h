#pragma once
// The document-side records that money is computed on, and the records the
// line editor exchanges with the page. They are plain values: every member is
// public, optional members are std::optional and lists std::vector, so their
// JSON forms can be declared beside them without touching the layout.
//
// Scales (all signed 64-bit): amounts in minor units of the document's
// currency; quantities in hundredths (150 is 1.5); unit prices with four
// decimals more than the currency's minor unit (1'000'000 is 1.00 of a
// two-digit currency); rates in thousandths of a percent (19'000 is 19 %).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The discount of one line: a rate of the line's gross amount, or a fixed
// amount in minor units. A line without a discount holds no Discount at all.
struct Discount {
  enum class Kind : std::uint8_t { Rate, Fixed };

  Kind kind = Kind::Rate;
  std::int64_t value = 0;

  static constexpr Discount rate(std::int64_t thousandths_of_percent) {
    return {Kind::Rate, thousandths_of_percent};
  }
  static constexpr Discount fixed(std::int64_t minor) { return {Kind::Fixed, minor}; }

  bool operator==(const Discount&) const = default;
};

// One priced line of a document: only what was entered. Its amounts are
// computed whenever needed (compute_line_amounts) and never stored here.
struct Line {
  std::string id;
  std::optional<std::string> catalog_id = std::nullopt;
  std::string description;
  std::int64_t qty = 0;
  std::optional<std::string> unit = std::nullopt;
  std::int64_t unit_price = 0;
  std::optional<Discount> discount = std::nullopt;
  std::int64_t tax_rate = 0;

  bool operator==(const Line&) const = default;
};

// The sums of net and tax over the lines of one tax rate.
struct TaxBreakdownRow {
  std::int64_t rate = 0;
  std::int64_t net = 0;
  std::int64_t tax = 0;

  bool operator==(const TaxBreakdownRow&) const = default;
};

// The money summary of a document. gross is the sum of the lines' totals
// (tax included), the amount the document asks for.
struct Totals {
  std::int64_t net = 0;
  std::int64_t discount = 0;
  std::int64_t tax = 0;
  std::int64_t gross = 0;
  std::vector<TaxBreakdownRow> breakdown = {};

  bool operator==(const Totals&) const = default;
};

// A discount as typed in the line editor. kind "fixed" (exactly) is a fixed
// amount; every other kind text is read as a rate.
struct DiscountText {
  std::string kind;
  std::string value;

  bool operator==(const DiscountText&) const = default;
};

// The four amount fields of one line as typed text.
struct LineAmountsText {
  std::string qty;
  std::string unit_price;
  std::string tax_rate;
  std::optional<DiscountText> discount = std::nullopt;  // written as null when absent

  bool operator==(const LineAmountsText&) const = default;
};

// The four amount fields of one line as scaled integers (the scales of Line).
struct LineAmounts {
  std::int64_t qty = 0;
  std::int64_t unit_price = 0;
  std::int64_t tax_rate = 0;
  std::optional<Discount> discount = std::nullopt;  // left out when absent

  bool operator==(const LineAmounts&) const = default;
};

// One field of one request line that could not be read.
struct LineAmountsError {
  std::uint64_t line = 0;  // position in the request, from 0
  std::string field;       // "qty", "unit_price", "tax_rate" or "discount"
  std::string message;     // e.g. "cannot be negative"
  // The page's sentence is chosen by this code, never by the message:
  // "not_a_number", "negative", "too_many_places", "too_large" or
  // "exceeds_line".
  std::string reason;
  std::optional<std::uint32_t> places = std::nullopt;  // too_many_places only: the most allowed

  bool operator==(const LineAmountsError&) const = default;
};

// The answer to a parse request: every line and no error, or no line and
// every error.
struct LineAmountsParse {
  std::vector<LineAmounts> lines = {};
  std::vector<LineAmountsError> errors = {};

  bool operator==(const LineAmountsParse&) const = default;
};

}  // namespace quorvane
