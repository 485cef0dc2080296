#pragma once
// The records that exist only for the data pack: the manifest that heads
// every pack, the five link records that carry what a Document does not
// hold (one per document or profile that has the value), and the answer of
// the two export commands.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/doctype.h"
#include "model/document.h"
#include "model/line_json.h"
#include "money/records.h"

namespace quorvane {

// "manifest.json". `kind` is free text: only the exact "pack" lets
// check-code secrets through on import.
struct Manifest {
  std::string product{};         // the writer's bundle identifier
  std::uint32_t format = 0;      // the pack format; 1 is written
  std::string kind{};            // "pack" or "setup"
  std::int64_t exported_at = 0;  // Unix seconds; 0 when the clock stood before 1970
  std::string app_version{};
  std::vector<std::string> scope{};  // the exported profile ids, in the order asked

  bool operator==(const Manifest&) const = default;
};

// "document_parties.json": the document's link to a party record.
struct DocumentParty {
  std::string document_id{};
  std::string party_id{};

  bool operator==(const DocumentParty&) const = default;
};

// "document_recurring.json": the type whose schedule created the document.
struct DocumentRecurring {
  std::string document_id{};
  std::string source_id{};

  bool operator==(const DocumentRecurring&) const = default;
};

// "document_void_reasons.json".
struct DocumentVoidReason {
  std::string document_id{};
  std::string reason{};

  bool operator==(const DocumentVoidReason&) const = default;
};

// "document_totals.json": the totals frozen into the document.
struct DocumentTotals {
  std::string document_id{};
  Totals totals{};

  bool operator==(const DocumentTotals&) const = default;
};

// A document as "documents.json" carries it: the record, and the times of
// its row an audit asks for that the record does not hold (Unix seconds):
// when it was made and, once issued, when it was issued. A pack made before
// they travelled has neither, and a reader that knows only the record skips
// them.
struct PackDocument : Document {
  std::optional<std::int64_t> created_at{};
  std::optional<std::int64_t> issued_at{};
  // When the user last saved it as a draft; a restore keeps the later of
  // two drafts of one id.
  std::optional<std::int64_t> edited_at{};

  bool operator==(const PackDocument&) const = default;
};

// A type as "types.json" carries it: the record, and the built-in kind of a
// type the system made (none for one the user made, and in a pack made
// before the kind travelled).
struct PackDocType : DocType {
  std::optional<BuiltinType> builtin{};

  bool operator==(const PackDocType&) const = default;
};

// "recurring_log.json": one draft a recurring schedule made, as the
// recurring log keeps it (the schedule's kind and id, when it ran, in Unix
// seconds, and the draft it made).
struct RecurringLogEntry {
  std::string id{};
  std::string source_kind{};
  std::string source_id{};
  std::int64_t ran_at = 0;
  std::optional<std::string> created_document_id{};

  bool operator==(const RecurringLogEntry&) const = default;
};

// "record_times.json": when a record the pack carries (a profile, type,
// catalogue line, signer, party or payment, named by `kind` and `id`) was
// made and last edited by the user, in Unix seconds; a payment, never
// edited, has no edit time of its own. A restore keeps the later edit of
// each record; a pack made before the times travelled falls back to its
// export time.
struct RecordTime {
  std::string kind{};
  std::string id{};
  std::int64_t created_at = 0;
  std::optional<std::int64_t> edited_at{};

  bool operator==(const RecordTime&) const = default;
};

namespace record_kinds {
inline constexpr std::string_view kProfile = "profile";
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kCatalogLine = "catalog_line";
inline constexpr std::string_view kSigner = "signer";
inline constexpr std::string_view kParty = "party";
inline constexpr std::string_view kPayment = "payment";
inline constexpr std::string_view kDocument = "document";
}  // namespace record_kinds

// "deletions.json": a record the user deleted (a draft "document", a
// "payment", a "catalog_line" or a "signer", by `id`) and when, in Unix
// seconds. A restore removes what the other copy deleted after its last
// edit here, and never brings back what was deleted here since the pack's
// copy was last edited.
struct Deletion {
  std::string kind{};
  std::string id{};
  std::int64_t deleted_at = 0;

  bool operator==(const Deletion&) const = default;
};

// "check_codes.json": a profile's check-code secret as stored, 64 lower-case
// hexadecimal characters. Travels only in the full pack.
struct CheckCodeSecret {
  std::string profile_id{};
  std::string secret_hex{};

  bool operator==(const CheckCodeSecret&) const = default;
};

// How many records of each kind an export wrote. The setup export leaves the
// four optional counts absent; the full pack sets all of them, 0 included.
struct ExportCounts {
  std::uint64_t profiles = 0;
  std::uint64_t types = 0;
  std::uint64_t catalog_lines = 0;
  std::uint64_t assets = 0;
  std::optional<std::uint64_t> parties = std::nullopt;
  std::optional<std::uint64_t> documents = std::nullopt;
  std::optional<std::uint64_t> payments = std::nullopt;
  std::optional<std::uint64_t> pdfs = std::nullopt;

  bool operator==(const ExportCounts&) const = default;
};

// What an export that wrote its whole pack could not finish after it: the
// pack is complete and may be used. `code` names the kind
// ("backup_date_not_recorded": the last-backup date was not stored),
// `error` is the storage's reason, `message` the sentence in English.
struct ExportWarning {
  std::string code{};
  std::string message{};
  std::string error{};

  bool operator==(const ExportWarning&) const = default;
};

// The answer of export_pack and export_setup. `path` is the destination the
// command was given, as text.
struct ExportResult {
  std::string path{};
  ExportCounts counts{};
  std::optional<ExportWarning> warning = std::nullopt;

  bool operator==(const ExportResult&) const = default;
};

// ---- JSON forms. Every member of the manifest and of the link records is
// written and required; ExportCounts leaves absent counts out.

template <>
struct json::Record<Manifest> {
  static constexpr std::string_view name = "Manifest";
  static constexpr auto fields = std::make_tuple(
      json::field("product", &Manifest::product), json::field("format", &Manifest::format),
      json::field("kind", &Manifest::kind), json::field("exported_at", &Manifest::exported_at),
      json::field("app_version", &Manifest::app_version), json::field("scope", &Manifest::scope));
};

template <>
struct json::Record<DocumentParty> {
  static constexpr std::string_view name = "DocumentParty";
  static constexpr auto fields =
      std::make_tuple(json::field("document_id", &DocumentParty::document_id),
                      json::field("party_id", &DocumentParty::party_id));
};

template <>
struct json::Record<DocumentRecurring> {
  static constexpr std::string_view name = "DocumentRecurring";
  static constexpr auto fields =
      std::make_tuple(json::field("document_id", &DocumentRecurring::document_id),
                      json::field("source_id", &DocumentRecurring::source_id));
};

template <>
struct json::Record<DocumentVoidReason> {
  static constexpr std::string_view name = "DocumentVoidReason";
  static constexpr auto fields =
      std::make_tuple(json::field("document_id", &DocumentVoidReason::document_id),
                      json::field("reason", &DocumentVoidReason::reason));
};

template <>
struct json::Record<DocumentTotals> {
  static constexpr std::string_view name = "DocumentTotals";
  static constexpr auto fields =
      std::make_tuple(json::field("document_id", &DocumentTotals::document_id),
                      json::field("totals", &DocumentTotals::totals));
};

// The record's members as its own form has them, then the extra ones; the
// descriptions in reading errors stay the record's own.
template <>
struct json::Record<PackDocument> {
  static constexpr std::string_view name = "Document";
  static constexpr auto fields =
      std::tuple_cat(json::fields_of<PackDocument>(json::Record<Document>::fields),
                     std::make_tuple(json::optional("created_at", &PackDocument::created_at),
                                     json::optional("issued_at", &PackDocument::issued_at),
                                     json::optional("edited_at", &PackDocument::edited_at)));
};

template <>
struct json::Record<PackDocType> {
  static constexpr std::string_view name = "DocType";
  static constexpr auto fields = std::tuple_cat(json::fields_of<PackDocType>(json::Record<DocType>::fields),
                                                std::make_tuple(json::optional("builtin", &PackDocType::builtin)));
};

template <>
struct json::Record<RecurringLogEntry> {
  static constexpr std::string_view name = "RecurringLogEntry";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &RecurringLogEntry::id), json::field("source_kind", &RecurringLogEntry::source_kind),
      json::field("source_id", &RecurringLogEntry::source_id), json::field("ran_at", &RecurringLogEntry::ran_at),
      json::optional("created_document_id", &RecurringLogEntry::created_document_id));
};

template <>
struct json::Record<RecordTime> {
  static constexpr std::string_view name = "RecordTime";
  static constexpr auto fields =
      std::make_tuple(json::field("kind", &RecordTime::kind), json::field("id", &RecordTime::id),
                      json::field("created_at", &RecordTime::created_at),
                      json::optional("edited_at", &RecordTime::edited_at));
};

template <>
struct json::Record<Deletion> {
  static constexpr std::string_view name = "Deletion";
  static constexpr auto fields =
      std::make_tuple(json::field("kind", &Deletion::kind), json::field("id", &Deletion::id),
                      json::field("deleted_at", &Deletion::deleted_at));
};

template <>
struct json::Record<CheckCodeSecret> {
  static constexpr std::string_view name = "CheckCodeSecret";
  static constexpr auto fields =
      std::make_tuple(json::field("profile_id", &CheckCodeSecret::profile_id),
                      json::field("secret_hex", &CheckCodeSecret::secret_hex));
};

template <>
struct json::Record<ExportCounts> {
  static constexpr std::string_view name = "ExportCounts";
  static constexpr auto fields = std::make_tuple(
      json::field("profiles", &ExportCounts::profiles), json::field("types", &ExportCounts::types),
      json::field("catalog_lines", &ExportCounts::catalog_lines),
      json::field("assets", &ExportCounts::assets),
      json::optional("parties", &ExportCounts::parties),
      json::optional("documents", &ExportCounts::documents),
      json::optional("payments", &ExportCounts::payments),
      json::optional("pdfs", &ExportCounts::pdfs));
};

template <>
struct json::Record<ExportWarning> {
  static constexpr std::string_view name = "ExportWarning";
  static constexpr auto fields = std::make_tuple(json::field("code", &ExportWarning::code),
                                                 json::field("message", &ExportWarning::message),
                                                 json::field("error", &ExportWarning::error));
};

template <>
struct json::Record<ExportResult> {
  static constexpr std::string_view name = "ExportResult";
  static constexpr auto fields = std::make_tuple(json::field("path", &ExportResult::path),
                                                 json::field("counts", &ExportResult::counts),
                                                 json::optional("warning", &ExportResult::warning));
};

// "manifest.json" (pretty) and the manifest inside the inspection report
// (compact).
std::string write_manifest_pretty_json(const Manifest& m);
std::string write_manifest_json(const Manifest& m);
// Reads "manifest.json": exactly one JSON value, only blank space after it.
json::JsonResult<Manifest> read_manifest_from_json_bytes(std::span<const std::uint8_t> bytes);

// The answer of export_pack and export_setup.
std::string write_export_result_json(const ExportResult& r);

// A link-record member of the pack: one pretty JSON array of records, read
// back as an array of records in object or array form (anything but an
// array is refused; the first failing element fails the member).
template <class T>
std::string write_pack_list_pretty_json(const std::vector<T>& records) {
  return json::to_pretty_json(records);
}
template <class T>
json::JsonResult<std::vector<T>> read_pack_list_from_json_bytes(
    std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<T>>(bytes);
}

}  // namespace quorvane
