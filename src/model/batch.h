#pragma once
// The records of batch issue that cross the page boundary: a row as the page
// sends it (read only), the list as read from its text, and the outcome of
// issuing the batch (written only). Compact JSON only; none is stored.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/batch_problem.h"

namespace quorvane {

// One row of a batch: ten optional texts. An absent field and an empty text
// differ here; the batch commands trim every text and treat a blank one as
// not given.
struct BatchRow {
  std::optional<std::string> party_name = std::nullopt;
  std::optional<std::string> party_address = std::nullopt;
  std::optional<std::string> party_email = std::nullopt;
  std::optional<std::string> party_phone = std::nullopt;
  std::optional<std::string> party_tax_id = std::nullopt;
  std::optional<std::string> reference = std::nullopt;
  std::optional<std::string> issue_date = std::nullopt;
  std::optional<std::string> due_date = std::nullopt;
  std::optional<std::string> valid_until = std::nullopt;
  std::optional<std::string> notes = std::nullopt;

  bool operator==(const BatchRow&) const = default;
};

// Read from an object (keys matched exactly, others skipped, each value null
// or a string) or from an array of at most ten elements by position.
template <>
struct json::Record<BatchRow> {
  static constexpr std::string_view name = "BatchRow";
  static constexpr auto fields =
      std::make_tuple(json::optional("party_name", &BatchRow::party_name),
                      json::optional("party_address", &BatchRow::party_address),
                      json::optional("party_email", &BatchRow::party_email),
                      json::optional("party_phone", &BatchRow::party_phone),
                      json::optional("party_tax_id", &BatchRow::party_tax_id),
                      json::optional("reference", &BatchRow::reference),
                      json::optional("issue_date", &BatchRow::issue_date),
                      json::optional("due_date", &BatchRow::due_date),
                      json::optional("valid_until", &BatchRow::valid_until),
                      json::optional("notes", &BatchRow::notes));
};

// A row argument ("row" of preview_batch_row, each element of "rows"):
// anything but an object or an array is refused expecting "struct BatchRow".
json::JsonResult<BatchRow> deserialize_batch_row_from_value(const json::Value& v);

// A list as read from its text: the header cells (trimmed), the cells of
// each further line that is not all blank, and the separator chosen.
struct BatchList {
  std::vector<std::string> headers{};
  std::vector<std::vector<std::string>> rows{};
  std::string delimiter{};  // "," or ";"

  bool operator==(const BatchList&) const = default;
};

template <>
struct json::Record<BatchList> {
  static constexpr std::string_view name = "BatchList";
  static constexpr auto fields = std::make_tuple(json::field("headers", &BatchList::headers),
                                                 json::field("rows", &BatchList::rows),
                                                 json::field("delimiter", &BatchList::delimiter));
};

// The answer of read_batch_list.
std::string encode_batch_list_json(const BatchList& list);

}  // namespace quorvane
