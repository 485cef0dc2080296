#pragma once
// How a pack's records meet this device's copies of them, decided alike by
// the check, the inspection and the import:
//   - a document this device holds is replaced by the pack's copy when that
//     is further along in a document's life (draft; issued or sent; void),
//     and kept otherwise;
//   - a profile, type, catalogue line or signer this device holds is kept
//     when it was edited here after the pack was made (its edit time later
//     than the manifest's exported_at), and replaced otherwise.
//
// The caller holds the database lock; nothing here writes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/queries.h"
#include "db/sqlite.h"
#include "import/errors.h"
#include "import/pack_reader.h"
#include "model/import_entry.h"
#include "model/payment.h"
#include "model/status.h"

namespace quorvane {

// This device's copy of a pack's document.
struct StoredDocument {
  std::string profile_id;
  Status status = Status::draft;
  std::optional<std::string> number_text;
  bool imported_duplicate = false;
  std::string currency;
};

// What the import does with this device's copy (none: absent) of a
// document whose pack copy has `pack_status`.
ImportDocumentClassifier::OnDevice on_device_of(const std::optional<StoredDocument>& stored, Status pack_status);

// The words a refusal names a document by: its number, else its id.
std::string document_name(const std::optional<std::string>& number_text, std::string_view id);

// Payments as a refusal lists them: "{amount} {currency} on {date}", joined
// by ", ".
std::string payments_text(const std::vector<Payment>& payments, std::string_view currency, NumberStyle style);

// The local days a kept record's entry shows.
KeptRecord kept_record(std::int64_t edited_at, std::int64_t exported_at);

// Whether a row of one of the pack's fixed tables has `id`. The table is
// chosen from a closed list, never from text.
DbResult<bool> row_exists_by_id(Connection& db, PackTable table, std::string_view id);

// The number a document's number text carries: the text after the
// resolved prefix when that is nothing but ASCII digits (at least one) and
// fits a 64-bit integer; none otherwise.
std::optional<std::int64_t> number_of_text(std::string_view number_text, std::string_view resolved_prefix);

class PackMeeting {
 public:
  PackMeeting(Connection& db, const PackContents& pack) : db_(db), pack_(pack) {}

  // This device's copy of document `id`; none without one. A stored status
  // that names no variant is the storage error naming the column.
  ImportResult<std::optional<StoredDocument>> stored_document(std::string_view id);

  // Whether another document than `id` of the profile, not an imported
  // duplicate, holds the number text.
  ImportResult<bool> number_taken_by_other(std::string_view profile_id, std::string_view number_text,
                                           std::string_view id);

  // The number prefix of type `type_id`: the pack's type, else this
  // device's, read once.
  ImportResult<std::string> number_prefix_of(const std::string& type_id);

  // The integer number a document of type `type_id` with `number_text`
  // takes (number_of_text, with the prefix's year tokens resolved
  // from `issue_date`, of which only the first four characters count);
  // none when the text is not the prefix and digits.
  ImportResult<std::optional<std::int64_t>> number_of(const std::string& type_id,
                                                     const std::optional<std::string>& number_text,
                                                     std::string_view issue_date);

  // When this device's record `id` was last edited; none when there is no
  // such record.
  ImportResult<std::optional<std::int64_t>> edit_time(EditedTable table, std::string_view id);

  // Whether a record edited at `edit_time` here is kept: edited after the
  // pack was made.
  bool kept(const std::optional<std::int64_t>& edit_time) const {
    return edit_time && *edit_time > pack_.manifest.exported_at;
  }

 private:
  // The statement in `slot`, prepared from `sql` the first time.
  ImportResult<Statement*> prepared(std::optional<Statement>& slot, std::string_view sql);

  Connection& db_;
  const PackContents& pack_;
  std::optional<Statement> stored_;
  std::optional<Statement> taken_;
  std::optional<Statement> edited_[kEditedTables];
  std::map<std::string, std::string, std::less<>> prefixes_;
};

}  // namespace quorvane
