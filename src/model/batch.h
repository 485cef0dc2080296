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
#include "model/path_json.h"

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
  std::string delimiter{};  // ",", ";" or a tab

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

// One document of an issued batch.
struct BatchIssuedDocument {
  std::string document_id{};
  std::string number_text{};  // empty when it has none
  std::string party_name{};
  std::filesystem::path pdf_path{};

  bool operator==(const BatchIssuedDocument&) const = default;
};

// The answer of issue_batch, tagged by "kind":
//   issued: every row was issued; `documents` in row order, `warned` the
//     rows issued with at least one warning, `folder_warning` left out when
//     none;
//   refused: the rows failed the check and nothing was issued; `problems`
//     as check_batch gives them;
//   rolled_back: issuing failed at row `row` (from 1) with `error`, and
//     everything the batch had issued was undone.
struct BatchOutcome {
  enum class Kind : std::uint8_t { issued, refused, rolled_back };

  Kind kind = Kind::issued;
  std::vector<BatchIssuedDocument> documents{};  // issued
  std::uint64_t warned = 0;                      // issued
  std::optional<std::string> folder_warning{};   // issued
  std::vector<BatchProblem> problems{};          // refused
  std::uint64_t row = 0;                         // rolled_back
  std::string error{};                           // rolled_back

  static BatchOutcome issued(std::vector<BatchIssuedDocument> documents, std::uint64_t warned,
                             std::optional<std::string> folder_warning) {
    BatchOutcome o;
    o.kind = Kind::issued;
    o.documents = std::move(documents);
    o.warned = warned;
    o.folder_warning = std::move(folder_warning);
    return o;
  }
  static BatchOutcome refused(std::vector<BatchProblem> problems) {
    BatchOutcome o;
    o.kind = Kind::refused;
    o.problems = std::move(problems);
    return o;
  }
  static BatchOutcome rolled_back(std::uint64_t row, std::string error) {
    BatchOutcome o;
    o.kind = Kind::rolled_back;
    o.row = row;
    o.error = std::move(error);
    return o;
  }

  bool operator==(const BatchOutcome&) const = default;
};

// The compact answer: "kind" first, then the members of that kind. Fails
// only on a PDF path that is not valid UTF-8, with "path contains invalid
// UTF-8 characters".
json::JsonResult<std::string> encode_batch_outcome_json(const BatchOutcome& outcome);

}  // namespace quorvane
