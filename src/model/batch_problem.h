#pragma once
// One problem found when a list of batch rows is checked before anything is
// issued, and the JSON list that carries the problems to the page. Only
// written, never read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/codec.h"
#include "json/writer.h"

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
struct EnumTraits<BatchField> {
  static constexpr std::array<std::pair<BatchField, std::string_view>, 10> names{{
      {BatchField::party_name, "party_name"},
      {BatchField::party_address, "party_address"},
      {BatchField::party_email, "party_email"},
      {BatchField::party_phone, "party_phone"},
      {BatchField::party_tax_id, "party_tax_id"},
      {BatchField::reference, "reference"},
      {BatchField::issue_date, "issue_date"},
      {BatchField::due_date, "due_date"},
      {BatchField::valid_until, "valid_until"},
      {BatchField::notes, "notes"},
  }};
};

enum class BatchProblemCode { no_rows, too_many_rows, missing_name, bad_date, bad_email };

template <>
struct EnumTraits<BatchProblemCode> {
  static constexpr std::array<std::pair<BatchProblemCode, std::string_view>, 5> names{{
      {BatchProblemCode::no_rows, "no_rows"},
      {BatchProblemCode::too_many_rows, "too_many_rows"},
      {BatchProblemCode::missing_name, "missing_name"},
      {BatchProblemCode::bad_date, "bad_date"},
      {BatchProblemCode::bad_email, "bad_email"},
  }};
};

struct BatchProblem {
  std::uint64_t row = 0;              // from 1; 0 for a problem of the whole list
  std::optional<BatchField> field{};  // absent when the problem concerns the whole list
  BatchProblemCode code = BatchProblemCode::no_rows;
  std::string value{};  // the offending value as found; may be empty

  bool operator==(const BatchProblem&) const = default;
};

// Writes `problems` as one compact JSON array, in list order, each problem an
// object with "row", "field" (only when present, never null), "code" and
// "value"; an empty list is []. Never fails.
void serialize_batch_problems(json::Writer& w, const std::vector<BatchProblem>& problems);
std::string serialize_batch_problems(const std::vector<BatchProblem>& problems);

}  // namespace quorvane

namespace quorvane::json {

template <>
struct Record<BatchProblem> {
  static constexpr std::string_view name = "BatchProblem";
  static constexpr auto fields =
      std::make_tuple(field("row", &BatchProblem::row), optional("field", &BatchProblem::field),
                      field("code", &BatchProblem::code), field("value", &BatchProblem::value));
};

}  // namespace quorvane::json
