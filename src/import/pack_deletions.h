#pragma once
// What deletions do to an import, decided alike by the inspection and the
// import, so that the plan the user reads is what the import does:
//   - a draft, payment, catalogue line or signer of the pack that this
//     device does not hold, and deleted here after the pack's copy was last
//     edited (a payment's creation is its edit), is left out; a document
//     deleted here as a draft that the pack holds issued, sent or void comes
//     in, the copy further along in its life winning;
//   - a deletion the pack carries removes this device's record, of one of
//     the pack's profiles and not carried by the pack itself, when it is
//     later than the record's last edit here (the deletion read as no later
//     than the pack's export); a document issued, sent or void here is
//     never removed (nor are its payments), since the delete commands
//     refuse it: it is listed as kept.
// Nothing else is removed; a pack without deletions removes nothing.
//
// The caller holds the database lock; nothing here writes.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/deletions.h"
#include "db/sqlite.h"
#include "import/errors.h"
#include "import/pack_meeting.h"
#include "import/pack_reader.h"
#include "model/import_entry.h"

namespace quorvane {

class DeletionPlan {
 public:
  struct Removal {
    DeletedKind kind = DeletedKind::document;
    std::string id;
    std::int64_t deleted_at = 0;
  };

  // What the inspection lists: left out, imported, removed and kept.
  const std::vector<ImportDeletionEntry>& entries() const { return entries_; }
  // This device's records the import removes, and when the other copy
  // deleted each.
  const std::vector<Removal>& removals() const { return removals_; }
  // Whether the import leaves out the pack's record `id` of `kind`.
  bool leaves_out(DeletedKind kind, std::string_view id) const;

  void leave_out(DeletedKind kind, std::string id, ImportDeletionEntry entry);
  void note(ImportDeletionEntry entry) { entries_.push_back(std::move(entry)); }
  void remove(Removal removal, ImportDeletionEntry entry);

 private:
  std::vector<ImportDeletionEntry> entries_;
  std::vector<Removal> removals_;
  std::set<std::pair<DeletedKind, std::string>, std::less<>> left_out_;
};

ImportResult<DeletionPlan> plan_deletions(Connection& db, PackMeeting& meeting, const PackContents& pack);

}  // namespace quorvane
