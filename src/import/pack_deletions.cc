/*
 * Works out how deletions recorded on this device and in a pack bear on each other's records, and
 * returns a plan without carrying it out. The Planner first goes through the pack's own records
 * and marks those deleted here since the pack last saved them as left out. It then takes the
 * pack's deletions and lists the records here that should go. In both directions the later act
 * wins, a tie keeps the record, and a document past draft is not dropped. Each decision that
 * changes something, or that overrides a deletion, also gets an entry for the report.
 */
#include "import/pack_deletions.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <unordered_set>

#include "locale/date.h"
#include "money/currency.h"

namespace quorvane {

namespace {

std::string day_of(std::int64_t t) { return today_iso_at(static_cast<std::time_t>(t)); }

// This device's copy of a record a deletion of the pack names: its profile,
// its last edit (a payment's creation), and what the user knows it by.
struct HereRecord {
  std::string profile_id;
  std::int64_t edited_at = 0;
  std::string name;
  // A payment's: its day, amount, and its document's currency, number and
  // whether that document is a read-only duplicate here.
  std::string date;
  std::int64_t amount = 0;
  std::string currency;
  std::optional<std::string> document;
  bool on_duplicate = false;
};

// here_record reads these columns by position: profile, edit time and name first, then five more
// for a payment. A payment takes its profile from its document through the join, so one whose
// document row is absent gives no row.
std::string_view here_sql(DeletedKind kind) {
  switch (kind) {
    case DeletedKind::payment:
      return "SELECT d.profile_id, p.created_at, '', p.paid_on, p.amount_minor, d.currency, d.number_text, "
             "d.imported_duplicate FROM payments p JOIN documents d ON d.id = p.document_id WHERE p.id = ?1";
    case DeletedKind::catalog_line:
      return "SELECT profile_id, edited_at, description FROM catalog_lines WHERE id = ?1";
    case DeletedKind::signer:
      return "SELECT profile_id, edited_at, name FROM signers WHERE id = ?1";
    case DeletedKind::document:
      break;
  }
  // A draft may have no number, and column 2 is read as plain text, so null becomes an empty name
  // here.
  return "SELECT profile_id, edited_at, coalesce(number_text, '') FROM documents WHERE id = ?1";
}

ImportResult<std::optional<HereRecord>> here_record(Connection& db, DeletedKind kind, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, from_db(db.prepare(here_sql(kind))));
  QV_TRY(from_db(stmt.bind_all(id)));
  QV_ASSIGN_OR_RETURN(const bool row, from_db(stmt.step()));
  if (!row) return std::optional<HereRecord>();
  HereRecord r;
  QV_ASSIGN_OR_RETURN(r.profile_id, from_db(stmt.read_text(0)));
  QV_ASSIGN_OR_RETURN(r.edited_at, from_db(stmt.read_i64(1)));
  QV_ASSIGN_OR_RETURN(r.name, from_db(stmt.read_text(2)));
  if (kind == DeletedKind::payment) {
    QV_ASSIGN_OR_RETURN(r.date, from_db(stmt.read_text(3)));
    QV_ASSIGN_OR_RETURN(r.amount, from_db(stmt.read_i64(4)));
    QV_ASSIGN_OR_RETURN(r.currency, from_db(stmt.read_text(5)));
    QV_ASSIGN_OR_RETURN(r.document, from_db(stmt.read_optional_text(6)));
    QV_ASSIGN_OR_RETURN(r.on_duplicate, from_db(stmt.read_flag(7)));
  }
  return std::optional(std::move(r));
}

LeftOutPayment payment_of(const Payment& p, std::string currency) {
  // Must come before the return, which moves the currency away.
  const std::uint32_t digits = currency_digits_or_default(currency);
  return LeftOutPayment{.id = p.id, .date = p.date, .amount = p.amount, .currency = std::move(currency), .digits = digits};
}

class Planner {
 public:
  Planner(Connection& db, PackMeeting& meeting, const PackContents& pack) : db_(db), meeting_(meeting), pack_(pack) {
    for (const Profile& p : pack.profiles) profiles_.insert(p.id);
  }

  ImportResult<DeletionPlan> run() {
    // documents and payments must run before removal, since they fill the id sets that carried
    // looks in. Otherwise a deletion could remove a record that the same pack brings.
    QV_TRY(documents());
    QV_TRY(payments());
    for (const CatalogLine& l : pack_.catalog) {
      const std::int64_t edited = meeting_.pack_edit_time(record_kinds::kCatalogLine, l.id);
      QV_TRY(left_out_if_deleted(DeletedKind::catalog_line, EditedTable::catalog_lines, l.id, edited, l.description));
    }
    for (const Signer& s : pack_.signers) {
      // A signer of a profile the pack does not carry takes no part in the plan, so it is not
      // reported as left out.
      if (!profiles_.contains(s.profile_id)) continue;
      const std::int64_t edited = meeting_.pack_edit_time(record_kinds::kSigner, s.id);
      QV_TRY(left_out_if_deleted(DeletedKind::signer, EditedTable::signers, s.id, edited, s.name));
    }
    if (pack_.deletions) {
      for (const Deletion& d : *pack_.deletions) QV_TRY(removal(d));
    }
    // Moves the plan out, so a Planner serves for one run.
    return std::move(plan_);
  }

 private:
  ImportResult<std::optional<std::int64_t>> deleted_here(DeletedKind kind, std::string_view id) {
    return from_db(deletion_time(db_, kind, id));
  }

  // A draft deleted here after the pack's copy was last saved stays
  // deleted; one the pack took further in its life comes in.
  ImportResult<void> documents() {
    for (std::size_t i = 0; i < pack_.documents.size(); ++i) {
      const PackDocumentBrief d = pack_.documents[i];
      // Noted before any of the exits below, so a document that ends up left out still counts as
      // carried.
      pack_documents_.insert(d.id);
      QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> deleted, deleted_here(DeletedKind::document, d.id));
      if (!deleted) continue;
      QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> stored, meeting_.stored_document(d.id));
      // The document is on this device again, so the recorded deletion no longer decides anything.
      if (stored) continue;
      ImportDeletionEntry e{.kind = std::string(record_kinds::kDocument),
                            .id = d.id,
                            .deleted_on = day_of(*deleted),
                            .name = d.number_text.value_or("")};
      // Past draft, the document comes in however late it was deleted here, and the entry tells
      // the user so.
      if (d.status != Status::draft) {
        e.outcome = DeletionOutcome::imported;
        e.number = d.number_text;
        plan_.note(std::move(e));
        continue;
      }
      // A missing edit time counts as the export's, and a later one is cut back to it, as no copy
      // in the pack can be newer than the pack. Exported at 1000 with an edit at 1200 gives 1000,
      // so a deletion here at 1100 leaves the draft out.
      const std::int64_t edited = std::min(d.edited_at.value_or(pack_.manifest.exported_at), pack_.manifest.exported_at);
      if (*deleted > edited) plan_.leave_out(DeletedKind::document, d.id, std::move(e));
    }
    return {};
  }

  ImportResult<void> payments() {
    return for_each_pack_payment(pack_, [&](Payment&& p) -> ImportResult<void> {
      pack_payments_.insert(p.id);
      QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> deleted, deleted_here(DeletedKind::payment, p.id));
      if (!deleted || *deleted <= meeting_.pack_edit_time(record_kinds::kPayment, p.id)) return {};
      QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> here, meeting_.edit_time(EditedTable::payments, p.id));
      if (here) return {};
      QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> doc, meeting_.stored_document(p.document_id));
      std::optional<std::string> number;
      if (doc) {
        // The number shown comes from this device's document, else from the pack's, and if neither
        // has one the document id stands in.
        number = doc->number_text;
      } else if (const std::optional<std::size_t> at = pack_.documents.find(p.document_id)) {
        number = pack_.documents[*at].number_text;
      }
      plan_.leave_out(DeletedKind::payment, p.id,
                      ImportDeletionEntry{.kind = std::string(record_kinds::kPayment),
                                          .id = p.id,
                                          .deleted_on = day_of(*deleted),
                                          .payment = payment_of(p, doc ? doc->currency : std::string()),
                                          .document = number.value_or(p.document_id)});
      return {};
    });
  }

  // The common rule for catalogue lines and signers: left out only if deleted here strictly after
  // the pack's edit and not held here now. With both times at 500 the record comes in.
  ImportResult<void> left_out_if_deleted(DeletedKind kind, EditedTable table, const std::string& id,
                                         std::int64_t pack_edited, const std::string& name) {
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> deleted, deleted_here(kind, id));
    if (!deleted || *deleted <= pack_edited) return {};
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> here, meeting_.edit_time(table, id));
    if (here) return {};
    plan_.leave_out(kind, id,
                    ImportDeletionEntry{.kind = std::string(deleted_kind_name(kind)),
                                        .id = id,
                                        .deleted_on = day_of(*deleted),
                                        .name = name});
    return {};
  }

  bool carried(DeletedKind kind, std::string_view id) const {
    switch (kind) {
      case DeletedKind::document: return pack_documents_.contains(std::string(id));
      case DeletedKind::payment: return pack_payments_.contains(std::string(id));
      case DeletedKind::catalog_line:
        return std::any_of(pack_.catalog.begin(), pack_.catalog.end(), [&](const CatalogLine& l) { return l.id == id; });
      case DeletedKind::signer:
        return std::any_of(pack_.signers.begin(), pack_.signers.end(), [&](const Signer& s) { return s.id == id; });
    }
    return false;
  }

  ImportResult<void> removal(const Deletion& d) {
    // A kind with no match here is passed over instead of failing the import, and a record the
    // pack also carries is not removed by its deletion.
    const std::optional<DeletedKind> kind = deleted_kind_of(d.kind);
    if (!kind || carried(*kind, d.id)) return {};
    QV_ASSIGN_OR_RETURN(const std::optional<HereRecord> here, here_record(db_, *kind, d.id));
    // The profile is that of the record on this device, so a pack cannot delete anything in a
    // profile it does not carry.
    if (!here || !profiles_.contains(here->profile_id)) return {};
    // Without the cap, a deletion time from a clock running ahead would beat every edit made here.
    // A deletion at 9000 in a pack exported at 1000 counts as 1000, and a record edited here at
    // 1500 stays.
    const std::int64_t at = std::min(d.deleted_at, pack_.manifest.exported_at);
    if (at <= here->edited_at) return {};
    ImportDeletionEntry e{.kind = d.kind, .id = d.id, .deleted_on = day_of(at), .name = here->name};
    if (*kind == DeletedKind::document) {
      QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> stored, meeting_.stored_document(d.id));
      if (stored && stored->status != Status::draft) {
        e.outcome = DeletionOutcome::kept;
        e.number = stored->number_text;
        plan_.note(std::move(e));
        return {};
      }
    }
    if (*kind == DeletedKind::payment) {
      e.payment = LeftOutPayment{.id = d.id,
                                 .date = here->date,
                                 .amount = here->amount,
                                 .currency = here->currency,
                                 .digits = currency_digits_or_default(here->currency)};
      e.document = here->document;
      // A payment on a read-only duplicate is one delete_payment refuses.
      if (here->on_duplicate) {
        e.outcome = DeletionOutcome::kept;
        plan_.note(std::move(e));
        return {};
      }
    }
    e.outcome = DeletionOutcome::removed;
    // The removal carries the capped time, not the one the pack states.
    plan_.remove(DeletionPlan::Removal{.kind = *kind, .id = d.id, .deleted_at = at}, std::move(e));
    return {};
  }

  Connection& db_;
  PackMeeting& meeting_;
  const PackContents& pack_;
  std::unordered_set<std::string> profiles_;
  std::unordered_set<std::string> pack_documents_;
  std::unordered_set<std::string> pack_payments_;
  DeletionPlan plan_;
};

}  // namespace

bool DeletionPlan::leaves_out(DeletedKind kind, std::string_view id) const {
  return left_out_.find(std::pair(kind, std::string(id))) != left_out_.end();
}

// Sets the outcome itself, whatever the entry held, while remove and note take the entry as given,
// so their callers must set it first.
void DeletionPlan::leave_out(DeletedKind kind, std::string id, ImportDeletionEntry entry) {
  entry.outcome = DeletionOutcome::left_out;
  left_out_.emplace(kind, std::move(id));
  entries_.push_back(std::move(entry));
}

void DeletionPlan::remove(Removal removal, ImportDeletionEntry entry) {
  removals_.push_back(std::move(removal));
  entries_.push_back(std::move(entry));
}

ImportResult<DeletionPlan> plan_deletions(Connection& db, PackMeeting& meeting, const PackContents& pack) {
  return Planner(db, meeting, pack).run();
}

}  // namespace quorvane
