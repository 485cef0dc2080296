#pragma once
// The answers of the report commands that are records of their own: the
// register's counts and the range summary. Each is written once, compactly,
// as one JSON object whose members come in declaration order; members marked
// "or null" are always written, null when absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/path_json.h"

namespace quorvane {

// The answer of register_pdf.
struct RegisterResult {
  std::filesystem::path path{};  // the register PDF written
  std::uint64_t issued = 0;      // issued numbers listed
  std::uint64_t voided = 0;      // how many of those are void
  std::uint64_t gaps = 0;        // numbers in the sequence never issued

  bool operator==(const RegisterResult&) const = default;
};

json::JsonResult<std::string> write_register_result_json(const RegisterResult& r);

// One currency of the range summary; amounts in minor units of `code`.
struct CurrencySummaryRow {
  std::string code{};
  std::int64_t count_issued = 0;
  std::int64_t net = 0;
  std::int64_t tax = 0;
  std::int64_t gross = 0;
  std::int64_t credit = 0;

  bool operator==(const CurrencySummaryRow&) const = default;
};

// One purchase order of the range summary. number_text: or null.
struct PurchaseOrderRow {
  std::optional<std::string> number_text = std::nullopt;
  std::string party_name{};
  std::string issue_date{};
  std::string currency{};
  std::int64_t gross = 0;

  bool operator==(const PurchaseOrderRow&) const = default;
};

// The answer of range_summary.
struct RangeSummary {
  std::string from{};
  std::string to{};
  std::vector<CurrencySummaryRow> currencies{};
  std::vector<PurchaseOrderRow> purchase_orders{};

  bool operator==(const RangeSummary&) const = default;
};

std::string write_range_summary_json(const RangeSummary& r);

// ---- JSON declarations (write side; json::to_json gives each answer)

template <>
struct json::Record<CurrencySummaryRow> {
  static constexpr std::string_view name = "CurrencySummaryRow";
  static constexpr auto fields = std::make_tuple(
      json::field("code", &CurrencySummaryRow::code),
      json::field("count_issued", &CurrencySummaryRow::count_issued),
      json::field("net", &CurrencySummaryRow::net), json::field("tax", &CurrencySummaryRow::tax),
      json::field("gross", &CurrencySummaryRow::gross),
      json::field("credit", &CurrencySummaryRow::credit));
};

template <>
struct json::Record<PurchaseOrderRow> {
  static constexpr std::string_view name = "PurchaseOrderRow";
  static constexpr auto fields =
      std::make_tuple(json::optional_null("number_text", &PurchaseOrderRow::number_text),
                      json::field("party_name", &PurchaseOrderRow::party_name),
                      json::field("issue_date", &PurchaseOrderRow::issue_date),
                      json::field("currency", &PurchaseOrderRow::currency),
                      json::field("gross", &PurchaseOrderRow::gross));
};

template <>
struct json::Record<RangeSummary> {
  static constexpr std::string_view name = "RangeSummary";
  static constexpr auto fields = std::make_tuple(
      json::field("from", &RangeSummary::from), json::field("to", &RangeSummary::to),
      json::field("currencies", &RangeSummary::currencies),
      json::field("purchase_orders", &RangeSummary::purchase_orders));
};

}  // namespace quorvane
