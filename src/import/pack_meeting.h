#pragma once
// How a pack's records meet this device's copies of them, decided alike by
// the check, the inspection and the import:
//   - a document this device holds is replaced by the pack's copy when that
//     is further along in a document's life (draft; issued or sent; void),
//     and kept otherwise, and always when the two copies took different
//     numbers (issued twice);
//   - two drafts of one id, and a profile, type, catalogue line, signer or
//     party this device holds: the copy edited later wins, the pack copy's
//     edit time read as no later than the pack's export; equal times keep
//     the copy here, and copies equal in all they store are unchanged. A
//     pack without the records' times compares the edit here with the
//     pack's export instead (and leaves a party present here as it is).
//
// The caller holds the database lock; nothing here writes.

#include <cstdint>
#include <functional>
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
  std::int64_t edited_at = 0;  // when last saved as a draft
};

// Whether this device's copy and the pack's of one document both took a
// number, and different ones: the document was issued twice, and neither
// copy can replace the other.
bool issued_twice(const StoredDocument& stored, Status pack_status, const std::optional<std::string>& pack_number);

// What the user reads of a document issued twice.
std::string issued_twice_message(const IssuedTwiceEntry& entry, NumberStyle style);

// What the import does with this device's copy (none: absent) of a
// document whose pack copy has `pack_status` and the number text
// `pack_number` (a document issued twice is kept), and, as a draft, the
// edit time `pack_edited_at` (none in a pack made before it travelled): a
// later edit of a draft takes the place of the draft here.
ImportDocumentClassifier::OnDevice on_device_of(const std::optional<StoredDocument>& stored, Status pack_status,
                                                const std::optional<std::string>& pack_number,
                                                std::optional<std::int64_t> pack_edited_at,
                                                std::int64_t exported_at);

// How a pack's record meets this device's copy of it.
enum class RecordMeeting : std::uint8_t { absent, replaced, kept, unchanged };

struct RecordMet {
  RecordMeeting how = RecordMeeting::absent;
  // Both edit times: here (none when absent), and the pack copy's as the
  // comparison reads it (its export time in a pack without times).
  std::optional<std::int64_t> here;
  std::int64_t pack = 0;
  // The dates the inspection lists a replaced or kept record with.
  KeptRecord dates(std::int64_t exported_at) const;
};

// The words a refusal names a document by: its number, else its id.
std::string document_name(const std::optional<std::string>& number_text, std::string_view id);

// Payments as a refusal lists them: "{amount} {currency} on {date}", joined
// by ", ".
std::string payments_text(const std::vector<Payment>& payments, std::string_view currency, NumberStyle style);

// Whether this device's copy of the record stores what the pack's does
// (all but its times; a type also but its counter and next run date). The
// copy here must exist.
ImportResult<bool> same_profile_here(Connection& db, const Profile& p);
ImportResult<bool> same_type_here(Connection& db, const DocType& t);
ImportResult<bool> same_catalog_line_here(Connection& db, const CatalogLine& l);
ImportResult<bool> same_signer_here(Connection& db, const Signer& s);
ImportResult<bool> same_party_here(Connection& db, const Party& p);

// Whether a row of one of the pack's fixed tables has `id`. The table is
// chosen from a closed list, never from text.
DbResult<bool> row_exists_by_id(Connection& db, PackTable table, std::string_view id);

// The number a document's number text carries: the text after the
// resolved prefix when that is nothing but ASCII digits (at least one) and
// fits a 64-bit integer; none otherwise.
std::optional<std::int64_t> number_of_text(std::string_view number_text, std::string_view resolved_prefix);

class PackMeeting;

// The pack's documents issued twice (issued_twice), in documents.json's
// order, each with the pack's payments on it that are not here: the
// inspection and the import list them alike, and the import leaves them
// out. Reads payments.json once when there is one.
ImportResult<std::vector<IssuedTwiceEntry>> issued_twice_documents(Connection& db, PackMeeting& meeting,
                                                                   const PackContents& pack);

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

  // How the pack's record `id` of `kind` meets this device's copy in
  // `table`; `same_here` answers whether the copy here stores what the
  // pack's does, asked only when there is one.
  ImportResult<RecordMet> meet(EditedTable table, std::string_view kind, std::string_view id,
                               const std::function<ImportResult<bool>()>& same_here);

  // The edit time the pack's record `id` of `kind` is stored with: its own,
  // no later than the pack's export, else the export's.
  std::int64_t pack_edit_time(std::string_view kind, std::string_view id) const;
  // When the pack says the record was made; none when it does not say.
  std::optional<std::int64_t> pack_created_at(std::string_view kind, std::string_view id) const;
  // Whether the pack carries the records' edit times.
  bool carries_times() const { return pack_.times.has_value(); }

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
