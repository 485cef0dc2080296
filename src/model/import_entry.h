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
#include "model/status.h"
#include "util/chunked_bytes.h"
#include "util/open_slots.h"

namespace quorvane {

// A record of the pack that this device holds too, which the import keeps
// (edited here as late as, or later than, the pack's copy) or replaces
// (the pack's copy edited later): the days of both edits and of the pack.
// All are local dates, "YYYY-MM-DD".
struct KeptRecord {
  std::string edited_on{};    // when it was last edited here
  std::string exported_on{};  // when the pack was made
  // When the pack's copy was last edited (its export day in a pack that
  // does not carry edit times).
  std::string pack_edited_on{};

  bool operator==(const KeptRecord&) const = default;
};

// A pack payment that an import leaves out: its document was issued twice.
struct LeftOutPayment {
  std::string id{};
  std::string date{};
  std::int64_t amount = 0;  // minor units of `currency`
  std::string currency{};
  std::uint32_t digits = 2;  // the currency's minor-unit digits

  bool operator==(const LeftOutPayment&) const = default;
};

// A document issued on this device and in the pack under two numbers: it
// stays as it is here, with its payments, while the rest of the pack comes
// in. `pack_duplicate` is the pack document that holds `number_here` in the
// pack, which comes in as an imported duplicate; `message` names both
// numbers and says what the user can do.
struct IssuedTwiceEntry {
  std::string id{};
  std::string profile_id{};
  std::string number_here{};
  std::string number_in_pack{};
  std::optional<std::string> pack_duplicate = std::nullopt;
  std::vector<LeftOutPayment> payments_left_out{};
  std::string message{};

  bool operator==(const IssuedTwiceEntry&) const = default;
};

// What a deletion does to one record in an import: a record of the pack
// deleted here after its copy was last edited is left out; a draft deleted
// here that the pack holds issued, sent or void comes in (imported); a
// record here that the other copy deleted after its last edit here is
// removed; a document here that the other copy deleted as a draft, but that
// is issued, sent or void here, is kept with its payments.
enum class DeletionOutcome : std::uint8_t { left_out, imported, removed, kept };

template <>
struct EnumTraits<DeletionOutcome> {
  static constexpr std::array<std::pair<DeletionOutcome, std::string_view>, 4> names{{
      {DeletionOutcome::left_out, "left_out"},
      {DeletionOutcome::imported, "imported"},
      {DeletionOutcome::removed, "removed"},
      {DeletionOutcome::kept, "kept"},
  }};
};

// `kind` is "document", "payment", "catalog_line" or "signer"; `name` what
// the user knows the record by (a document's number, a line's description,
// a signer's name; empty for a draft without a number and for a payment,
// which `payment` and `document` name); `deleted_on` the local day of the
// deletion; `number` the number of an imported or kept document.
struct ImportDeletionEntry {
  std::string kind{};
  std::string id{};
  DeletionOutcome outcome = DeletionOutcome::left_out;
  std::string deleted_on{};
  std::string name{};
  std::optional<LeftOutPayment> payment = std::nullopt;
  std::optional<std::string> document = std::nullopt;
  std::optional<std::string> number = std::nullopt;

  bool operator==(const ImportDeletionEntry&) const = default;
};

struct ImportProfileEntry {
  std::string id{};
  std::string display_name{};
  bool is_new = false;  // no profile with this id exists
  std::optional<KeptRecord> kept = std::nullopt;
  std::optional<KeptRecord> replaced = std::nullopt;  // the pack's copy was edited later
  bool unchanged = false;  // both copies store the same

  bool operator==(const ImportProfileEntry&) const = default;
};

// The next numbers between which the user chooses for a type that exists on
// both sides: each side's counter, and the next number each choice really
// gives once the import has stored what it brings (past every number of the
// type's current series that the profile then holds).
struct NumberingChoices {
  std::int64_t device_next_number = 0;
  std::int64_t file_next_number = 0;
  std::int64_t device_choice_next_number = 0;  // after a "device" resolution
  std::int64_t after_max_next_number = 0;      // after an "after_max" resolution

  bool operator==(const NumberingChoices&) const = default;
};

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
  std::optional<KeptRecord> kept = std::nullopt;
  std::optional<KeptRecord> replaced = std::nullopt;  // the pack's copy was edited later
  bool unchanged = false;  // both copies store the same

  bool operator==(const ImportTypeEntry&) const = default;
};

struct ImportCatalogEntry {
  std::string id{};
  std::string profile_id{};
  std::string description{};
  bool is_new = false;
  std::optional<KeptRecord> kept = std::nullopt;
  std::optional<KeptRecord> replaced = std::nullopt;  // the pack's copy was edited later
  bool unchanged = false;  // both copies store the same

  bool operator==(const ImportCatalogEntry&) const = default;
};

// A signer of one of the pack's profiles, which the import takes.
struct ImportSignerEntry {
  std::string id{};
  std::string profile_id{};
  std::string name{};
  bool is_new = false;
  std::optional<KeptRecord> kept = std::nullopt;
  std::optional<KeptRecord> replaced = std::nullopt;  // the pack's copy was edited later
  bool unchanged = false;  // both copies store the same

  bool operator==(const ImportSignerEntry&) const = default;
};

// A party of the pack that this device holds and stores otherwise: the
// import replaces it (the pack's copy edited later) or keeps it.
struct ImportPartyEntry {
  std::string id{};
  std::string profile_id{};
  std::string name{};
  std::optional<KeptRecord> kept = std::nullopt;
  std::optional<KeptRecord> replaced = std::nullopt;

  bool operator==(const ImportPartyEntry&) const = default;
};

template <>
struct json::Record<ImportPartyEntry> {
  static constexpr std::string_view name = "ImportPartyEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportPartyEntry::id),
                      json::field("profile_id", &ImportPartyEntry::profile_id),
                      json::field("name", &ImportPartyEntry::name),
                      json::optional("kept", &ImportPartyEntry::kept),
                      json::optional("replaced", &ImportPartyEntry::replaced));
};

// What an import does with one document of the pack: adds it (new), keeps
// this device's copy, as far along in its life or further
// (already_present), replaces this device's copy by the pack's, further
// along (updated), or adds it, or puts it in place of this device's copy,
// marked as an imported duplicate, as its number is taken (duplicate).
enum class ImportEntryStatus : std::uint8_t { new_, already_present, duplicate, updated };

template <>
struct EnumTraits<ImportEntryStatus> {
  static constexpr std::array<std::pair<ImportEntryStatus, std::string_view>, 4> names{{
      {ImportEntryStatus::new_, "new"},
      {ImportEntryStatus::already_present, "already_present"},
      {ImportEntryStatus::duplicate, "duplicate"},
      {ImportEntryStatus::updated, "updated"},
  }};
};

// A document whose copy here the pack's replaces: its status here, and the
// pack's.
struct StatusMove {
  Status from = Status::draft;
  Status to = Status::draft;

  bool operator==(const StatusMove&) const = default;
};

struct ImportDocumentEntry {
  std::string id{};
  std::optional<std::string> number_text = std::nullopt;
  ImportEntryStatus status = ImportEntryStatus::new_;
  std::optional<StatusMove> move = std::nullopt;  // present exactly when this device's copy is replaced

  bool operator==(const ImportDocumentEntry&) const = default;
};

namespace import_entry_written {
// "unchanged" is left out unless it holds.
inline constexpr auto set = [](bool b) { return b; };
}  // namespace import_entry_written

// ---- JSON forms (compact, members in declaration order, absent optional
// members left out).

template <>
struct json::Record<LeftOutPayment> {
  static constexpr std::string_view name = "LeftOutPayment";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &LeftOutPayment::id), json::field("date", &LeftOutPayment::date),
      json::field("amount", &LeftOutPayment::amount), json::field("currency", &LeftOutPayment::currency),
      json::field("digits", &LeftOutPayment::digits));
};

template <>
struct json::Record<ImportDeletionEntry> {
  static constexpr std::string_view name = "ImportDeletionEntry";
  static constexpr auto fields = std::make_tuple(
      json::field("kind", &ImportDeletionEntry::kind), json::field("id", &ImportDeletionEntry::id),
      json::field("outcome", &ImportDeletionEntry::outcome),
      json::field("deleted_on", &ImportDeletionEntry::deleted_on), json::field("name", &ImportDeletionEntry::name),
      json::optional("payment", &ImportDeletionEntry::payment),
      json::optional("document", &ImportDeletionEntry::document),
      json::optional("number", &ImportDeletionEntry::number));
};

template <>
struct json::Record<IssuedTwiceEntry> {
  static constexpr std::string_view name = "IssuedTwiceEntry";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &IssuedTwiceEntry::id), json::field("profile_id", &IssuedTwiceEntry::profile_id),
      json::field("number_here", &IssuedTwiceEntry::number_here),
      json::field("number_in_pack", &IssuedTwiceEntry::number_in_pack),
      json::optional("pack_duplicate", &IssuedTwiceEntry::pack_duplicate),
      json::field("payments_left_out", &IssuedTwiceEntry::payments_left_out),
      json::field("message", &IssuedTwiceEntry::message));
};

template <>
struct json::Record<KeptRecord> {
  static constexpr std::string_view name = "KeptRecord";
  static constexpr auto fields = std::make_tuple(json::field("edited_on", &KeptRecord::edited_on),
                                                 json::field("exported_on", &KeptRecord::exported_on),
                                                 json::field("pack_edited_on", &KeptRecord::pack_edited_on));
};

template <>
struct json::Record<ImportProfileEntry> {
  static constexpr std::string_view name = "ImportProfileEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportProfileEntry::id),
                      json::field("display_name", &ImportProfileEntry::display_name),
                      json::field("is_new", &ImportProfileEntry::is_new),
                      json::optional("kept", &ImportProfileEntry::kept),
                      json::optional("replaced", &ImportProfileEntry::replaced),
                      json::defaulted("unchanged", &ImportProfileEntry::unchanged).write_if(import_entry_written::set));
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
      json::optional("kept_schedule", &ImportTypeEntry::kept_schedule),
      json::optional("kept", &ImportTypeEntry::kept),
                      json::optional("replaced", &ImportTypeEntry::replaced),
                      json::defaulted("unchanged", &ImportTypeEntry::unchanged).write_if(import_entry_written::set));
};

template <>
struct json::Record<ImportCatalogEntry> {
  static constexpr std::string_view name = "ImportCatalogEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportCatalogEntry::id),
                      json::field("profile_id", &ImportCatalogEntry::profile_id),
                      json::field("description", &ImportCatalogEntry::description),
                      json::field("is_new", &ImportCatalogEntry::is_new),
                      json::optional("kept", &ImportCatalogEntry::kept),
                      json::optional("replaced", &ImportCatalogEntry::replaced),
                      json::defaulted("unchanged", &ImportCatalogEntry::unchanged).write_if(import_entry_written::set));
};

template <>
struct json::Record<ImportSignerEntry> {
  static constexpr std::string_view name = "ImportSignerEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportSignerEntry::id),
                      json::field("profile_id", &ImportSignerEntry::profile_id),
                      json::field("name", &ImportSignerEntry::name), json::field("is_new", &ImportSignerEntry::is_new),
                      json::optional("kept", &ImportSignerEntry::kept),
                      json::optional("replaced", &ImportSignerEntry::replaced),
                      json::defaulted("unchanged", &ImportSignerEntry::unchanged).write_if(import_entry_written::set));
};

template <>
struct json::Record<StatusMove> {
  static constexpr std::string_view name = "StatusMove";
  static constexpr auto fields =
      std::make_tuple(json::field("from", &StatusMove::from), json::field("to", &StatusMove::to));
};

template <>
struct json::Record<ImportDocumentEntry> {
  static constexpr std::string_view name = "ImportDocumentEntry";
  static constexpr auto fields =
      std::make_tuple(json::field("id", &ImportDocumentEntry::id),
                      json::optional("number_text", &ImportDocumentEntry::number_text),
                      json::field("status", &ImportDocumentEntry::status),
                      json::optional("move", &ImportDocumentEntry::move));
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

  // What this device holds of a document of the pack: nothing, a copy the
  // import keeps (as far along in its life or further), or a copy the
  // pack's replaces.
  enum class OnDevice : std::uint8_t { absent, kept, replaced };

  // Classifies the document at place `at`, whose profile and number text
  // are given. `number_taken_on_device`: another document of the profile
  // that is not an imported duplicate has this number text (ignored when
  // number_text is absent, or the copy here is kept). A document stored
  // (new, or in place of its copy here) claims its number as a new one does.
  ImportEntryStatus classify(std::uint32_t at, std::string_view profile_id,
                             const std::optional<std::string>& number_text, OnDevice on_device,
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
  // The hash of the claim held as `held` (its place plus one).
  std::uint64_t hash_of_claim(std::uint32_t held) const;

  ClaimOf claim_of_;
  OpenSlots<std::uint32_t> claims_{};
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
