#pragma once
// The entries of the import inspection report: what an import of a data pack
// would do with each of its profiles, document types, catalogue lines and
// documents. Written only (compact), never read.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.h"
#include "util/chunked_bytes.h"

namespace quorvane {

struct ImportProfileEntry {
  std::string id{};
  std::string display_name{};
  bool is_new = false;  // no profile with this id exists

  bool operator==(const ImportProfileEntry&) const = default;
};

// The next numbers between which the user chooses for a type that exists on
// both sides.
struct NumberingChoices {
  std::int64_t device_next_number = 0;
  std::int64_t file_next_number = 0;
  std::int64_t device_choice_next_number = 0;  // equals device_next_number
  std::int64_t after_max_next_number = 0;      // the larger of the two

  bool operator==(const NumberingChoices&) const = default;
};

// The choices for a type whose next number is `device_next` here and
// `file_next` in the pack.
constexpr NumberingChoices numbering_choices(std::int64_t device_next, std::int64_t file_next) {
  return {device_next, file_next, device_next, std::max(device_next, file_next)};
}

// A type whose schedule in the pack is older than the one stored here: the
// import keeps the stored next run date, so that no period is made again.
struct KeptSchedule {
  std::string stored_next_run_date{};
  std::string pack_next_run_date{};

  bool operator==(const KeptSchedule&) const = default;
};

struct ImportTypeEntry {
  std::string id{};
  std::string profile_id{};
  std::string name{};
  bool is_new = false;
  std::string prefix{};
  std::optional<std::uint32_t> pad = std::nullopt;
  std::optional<NumberingChoices> numbering = std::nullopt;  // present exactly when !is_new
  std::optional<KeptSchedule> kept_schedule = std::nullopt;

  bool operator==(const ImportTypeEntry&) const = default;
};

struct ImportCatalogEntry {
  std::string id{};
  std::string profile_id{};
  std::string description{};
  bool is_new = false;

  bool operator==(const ImportCatalogEntry&) const = default;
};

// What an import does with one document of the pack.
enum class ImportEntryStatus : std::uint8_t { new_, already_present, duplicate };

template <>
struct EnumTraits<ImportEntryStatus> {
  static constexpr std::array<std::pair<ImportEntryStatus, std::string_view>, 3> names{{
      {ImportEntryStatus::new_, "new"},
      {ImportEntryStatus::already_present, "already_present"},
      {ImportEntryStatus::duplicate, "duplicate"},
  }};
};

struct ImportDocumentEntry {
  std::string id{};
  std::optional<std::string> number_text = std::nullopt;
  ImportEntryStatus status = ImportEntryStatus::new_;

  bool operator==(const ImportDocumentEntry&) const = default;
};

// ---- JSON forms (compact, members in declaration order, absent optional
// members left out).

template <>
struct json::Record<ImportProfileEntry> {
  static constexpr std::string_view name = "ImportProfileEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportProfileEntry::id),
                      json::field("display_name", &ImportProfileEntry::display_name),
                      json::field("is_new", &ImportProfileEntry::is_new));
};

template <>
struct json::Record<NumberingChoices> {
  static constexpr std::string_view name = "NumberingChoices";
  static constexpr auto fields = std::make_tuple(
      json::field("device_next_number", &NumberingChoices::device_next_number),
      json::field("file_next_number", &NumberingChoices::file_next_number),
      json::field("device_choice_next_number", &NumberingChoices::device_choice_next_number),
      json::field("after_max_next_number", &NumberingChoices::after_max_next_number));
};

template <>
struct json::Record<KeptSchedule> {
  static constexpr std::string_view name = "KeptSchedule";
  static constexpr auto fields =
      std::make_tuple(json::field("stored_next_run_date", &KeptSchedule::stored_next_run_date),
                      json::field("pack_next_run_date", &KeptSchedule::pack_next_run_date));
};

template <>
struct json::Record<ImportTypeEntry> {
  static constexpr std::string_view name = "ImportTypeEntry";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &ImportTypeEntry::id),
      json::field("profile_id", &ImportTypeEntry::profile_id),
      json::field("name", &ImportTypeEntry::name), json::field("is_new", &ImportTypeEntry::is_new),
      json::field("prefix", &ImportTypeEntry::prefix), json::optional("pad", &ImportTypeEntry::pad),
      json::optional("numbering", &ImportTypeEntry::numbering),
      json::optional("kept_schedule", &ImportTypeEntry::kept_schedule));
};

template <>
struct json::Record<ImportCatalogEntry> {
  static constexpr std::string_view name = "ImportCatalogEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportCatalogEntry::id),
                      json::field("profile_id", &ImportCatalogEntry::profile_id),
                      json::field("description", &ImportCatalogEntry::description),
                      json::field("is_new", &ImportCatalogEntry::is_new));
};

template <>
struct json::Record<ImportDocumentEntry> {
  static constexpr std::string_view name = "ImportDocumentEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportDocumentEntry::id),
                      json::optional("number_text", &ImportDocumentEntry::number_text),
                      json::field("status", &ImportDocumentEntry::status));
};

// Classifies the documents of a pack one after the other, in pack order. A
// document classified new claims its number for the rest of the pack, so a
// later one of the same profile with the same number is a duplicate.
class ImportDocumentClassifier {
 public:
  // The profile and number text of the document at a place in pack order,
  // read again from the caller's own copy of the pack: a claim is held as
  // that place alone.
  using ClaimOf = std::function<std::pair<std::string, std::optional<std::string>>(std::uint32_t at)>;
  explicit ImportDocumentClassifier(ClaimOf claim_of) : claim_of_(std::move(claim_of)) {}

  // Classifies the document at place `at`, whose profile and number text
  // are given. `id_on_device`: a document with this id exists.
  // `number_taken_on_device`: a document of the profile that is not an
  // imported duplicate has this number text (ignored when number_text is
  // absent).
  ImportEntryStatus classify(std::uint32_t at, std::string_view profile_id,
                             const std::optional<std::string>& number_text, bool id_on_device,
                             bool number_taken_on_device);
  // Room for `claims` claims in all, so that the table of a whole book is
  // made once rather than grown (and held twice as it moves).
  void reserve(std::size_t claims);

 private:
  // A book claims a number for nearly every document, so a claim is held
  // as its document's place (plus one; 0 is a free slot) in an
  // open-addressed table never more than half full, and its profile and
  // number are read again through claim_of_ where a slot is compared: four
  // to eight bytes a claim, not a tree node and two strings.
  // The slot that holds the claim, or the free one where it would go.
  std::size_t slot_of(std::string_view profile_id, std::string_view number) const;
  void grow();
  void grow_to(std::size_t slots);

  ClaimOf claim_of_;
  std::vector<std::uint32_t> slots_{};
  std::size_t claimed_ = 0;
};

// The report's documents in pack order, packed one after the other (its
// status, then its id and number text after their lengths): a book of many
// documents costs what their ids and numbers hold and a few bytes more, not
// two strings and an optional each.
class ImportDocumentEntries {
 public:
  void push_back(const ImportDocumentEntry& entry);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Hands each entry to `each`, in the order added.
  void for_each(const std::function<void(const ImportDocumentEntry&)>& each) const;
  bool operator==(const ImportDocumentEntries&) const = default;

 private:
  ChunkedBytes bytes_{};
  std::size_t count_ = 0;
};

// The entries as the JSON list of their compact forms.
std::string import_documents_json(const ImportDocumentEntries& entries);

}  // namespace quorvane
