#pragma once
// One problem found when a list of batch rows is checked before anything is
// issued. Only written (to the page), never read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/layout_enums.h"

namespace quorvane {

// The members of a batch row, named as the row's keys.
enum class BatchField {
  party_name,
  party_address,
  party_email,
  party_phone,
  party_tax_id,
  reference,
  issue_date,
  due_date,
  valid_until,
  notes,
};

template <>
struct EnumNames<BatchField> {
  static constexpr std::array<std::string_view, 10> names{
      "party_name", "party_address", "party_email", "party_phone", "party_tax_id",
      "reference",  "issue_date",    "due_date",    "valid_until", "notes"};
};

enum class BatchProblemCode { no_rows, too_many_rows, missing_name, bad_date, bad_email };

template <>
struct EnumNames<BatchProblemCode> {
  static constexpr std::array<std::string_view, 5> names{"no_rows", "too_many_rows", "missing_name",
                                                         "bad_date", "bad_email"};
};

struct BatchProblem {
  std::uint64_t row = 0;            // from 1; 0 for a problem of the whole list
  std::optional<BatchField> field{};  // absent when the problem concerns the whole list
  BatchProblemCode code = BatchProblemCode::no_rows;
  std::string value{};  // the offending value as found; may be empty

  bool operator==(const BatchProblem&) const = default;
};

}  // namespace quorvane
