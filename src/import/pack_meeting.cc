/*
 * Works out what happens when a pack's records meet those already in the database: which copy
 * stands, and what the user is told when both sides issued one document under different numbers.
 * Documents are judged by their stage in life and, between drafts, by edit time; the other edited
 * records first by whether they are equal, then by edit time. The pack's edit times are capped at
 * its export time, so a fast clock on the other device cannot win. PackMeeting holds the pack, the
 * connection, and the statements and prefixes it has looked up, so that repeated questions stay
 * cheap. The functions here read and compare but write nothing to the database.
 */
#include "import/pack_meeting.h"

#include <algorithm>
#include <charconv>

#include "db/catalog.h"
#include "db/parties.h"
#include "db/profiles.h"
#include "db/signers.h"
#include "db/types.h"
#include "locale/date.h"
#include "tokens/tokens.h"
#include "money/currency.h"
#include "money/decimal.h"

namespace quorvane {

// Prepares its statement anew on each call, which suits a single question; issued_twice_documents
// prepares the same SQL once and reuses it for a whole list.
DbResult<bool> row_exists_by_id(Connection& db, PackTable table, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(pack_existing_row_sql(table)));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> row, query_pack_existing_row(stmt, id));
  return row.has_value();
}

// The prefix must already be resolved. With "INV-" the text "INV-0042" gives 42; "INV-", "INV-42a"
// and digits too large for 64 bits give nothing. An empty prefix matches, so the whole text must
// then be digits.
std::optional<std::int64_t> number_of_text(std::string_view number_text, std::string_view resolved_prefix) {
  if (!number_text.starts_with(resolved_prefix)) return std::nullopt;
  const std::string_view digits = number_text.substr(resolved_prefix.size());
  // from_chars would take a leading minus; a number's digits never have one.
  if (digits.empty() || digits.front() == '-') return std::nullopt;
  std::int64_t n = 0;
  const char* last = digits.data() + digits.size();
  // from_chars stops quietly at the first character that is not a digit, so `end` has to be
  // compared with `last` as well as the error code.
  const auto [end, ec] = std::from_chars(digits.data(), last, n);
  if (ec != std::errc() || end != last) return std::nullopt;
  return n;
}

// Both copies must be past stage 0 and carry numbers that differ. A copy without a number, or the
// same number on both sides, is no conflict.
bool issued_twice(const StoredDocument& stored, Status pack_status, const std::optional<std::string>& pack_number) {
  return life_stage(stored.status) > 0 && life_stage(pack_status) > 0 && stored.number_text && pack_number &&
         *stored.number_text != *pack_number;
}

// The parts about a duplicate and about left out payments appear only when the entry has them, so
// both must be filled in before this is called.
std::string issued_twice_message(const IssuedTwiceEntry& e, NumberStyle style) {
  std::string text = "one document was issued twice, as " + e.number_here + " on this device and as " +
                     e.number_in_pack + " in this file: it stays as it is on this device, with its payments";
  if (e.pack_duplicate) text += "; the file's document numbered " + e.number_here + " comes in as a duplicate";
  if (!e.payments_left_out.empty()) {
    // payments_text takes Payment records, so the entries are turned back into them with the
    // fields at hand. The first one's currency serves for the list, since issued_twice_documents
    // gives the payments of one document that document's currency.
    std::vector<Payment> left;
    for (const LeftOutPayment& p : e.payments_left_out) {
      left.push_back(Payment{.id = p.id, .document_id = e.id, .date = p.date, .amount = p.amount});
    }
    text += "; the file's payments on it are left out (" +
            payments_text(left, e.payments_left_out.front().currency, style) + ")";
  }
  return text + "; both numbers are with the customer: credit or void one of them, then record the payments left out";
}

// Goes over the documents twice and the payments once: first the conflicts, then the pack's other
// documents that use a number issued here, then the payments. When there is no conflict the later
// passes are skipped.
ImportResult<std::vector<IssuedTwiceEntry>> issued_twice_documents(Connection& db, PackMeeting& meeting,
                                                                   const PackContents& pack) {
  std::vector<IssuedTwiceEntry> found;
  std::map<std::string, std::pair<std::size_t, std::string>, std::less<>> by_id;  // place, currency
  for (std::size_t i = 0; i < pack.documents.size(); ++i) {
    const PackDocumentBrief d = pack.documents[i];
    QV_ASSIGN_OR_RETURN(const std::optional<StoredDocument> stored, meeting.stored_document(d.id));
    // A document stored under another profile is passed over. Once issued_twice has answered true
    // both numbers are present, which is what allows them to be read below without a check.
    if (!stored || stored->profile_id != d.profile_id || !issued_twice(*stored, d.status, d.number_text)) continue;
    // The place is taken before the entry is pushed, so it is the index the entry will have. An
    // index stays right while `found` grows, where a pointer could be left dangling.
    by_id.emplace(d.id, std::pair(found.size(), stored->currency));
    found.push_back(IssuedTwiceEntry{.id = d.id,
                                     .profile_id = d.profile_id,
                                     .number_here = *stored->number_text,
                                     .number_in_pack = *d.number_text});
  }
  if (found.empty()) return found;
  // This needs a pass of its own because the other document may come earlier in the pack than the
  // conflict. If the document is 7 here and 8 in the pack, another pack document numbered 7 in the
  // same profile is noted; the first one found is kept.
  for (std::size_t i = 0; i < pack.documents.size(); ++i) {
    const PackDocumentBrief d = pack.documents[i];
    if (!d.number_text || by_id.contains(d.id)) continue;
    for (IssuedTwiceEntry& e : found) {
      if (!e.pack_duplicate && e.profile_id == d.profile_id && e.number_here == *d.number_text) e.pack_duplicate = d.id;
    }
  }
  QV_ASSIGN_OR_RETURN(Statement payment_row, from_db(db.prepare(pack_existing_row_sql(PackTable::payments))));
  QV_TRY(for_each_pack_payment(pack, [&](Payment&& p) -> ImportResult<void> {
    const auto on = by_id.find(p.document_id);
    if (on == by_id.end()) return {};
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> here, from_db(query_pack_existing_row(payment_row, p.id)));
    // A payment already on this device is not lost by leaving the pack's copy out, so it is not
    // reported.
    if (here) return {};
    // The currency is the one stored with the document here, not one read from the pack, and the
    // digits follow from it.
    found[on->second.first].payments_left_out.push_back(
        LeftOutPayment{.id = p.id,
                       .date = p.date,
                       .amount = p.amount,
                       .currency = on->second.second,
                       .digits = currency_digits_or_default(on->second.second)});
    return {};
  }));
  // The messages are made last, when the duplicates and payments they mention are known. A profile
  // missing from the pack's list falls back to a default number style instead of failing.
  for (IssuedTwiceEntry& e : found) {
    const auto profile = std::find_if(pack.profiles.begin(), pack.profiles.end(),
                                      [&](const Profile& p) { return p.id == e.profile_id; });
    e.message = issued_twice_message(
        e, profile != pack.profiles.end() ? profile->number_style : NumberStyle::comma_thousands_period_decimal);
  }
  return found;
}

// Decides in a fixed order: absent, issued twice, further in life, later draft. The issued twice
// test has to come before the stages, or a pack copy that is further on would replace a document
// carrying a different number.
ImportDocumentClassifier::OnDevice on_device_of(const std::optional<StoredDocument>& stored, Status pack_status,
                                                const std::optional<std::string>& pack_number,
                                                std::optional<std::int64_t> pack_edited_at,
                                                std::int64_t exported_at) {
  using OnDevice = ImportDocumentClassifier::OnDevice;
  if (!stored) return OnDevice::absent;
  // Neither copy of a document issued twice can stand for the other: the
  // one here stays, whatever the stages.
  if (issued_twice(*stored, pack_status, pack_number)) return OnDevice::kept;
  // Past this point the pack's copy is not ahead, so it can still win only as a later edit of a
  // draft that is a draft on both sides.
  if (further_in_life(pack_status, stored->status)) return OnDevice::replaced;
  // A clock running fast on the other side wins nothing: no copy counts as
  // edited after its pack was made.
  const bool later_draft = pack_status == Status::draft && stored->status == Status::draft && pack_edited_at &&
                           std::min(*pack_edited_at, exported_at) > stored->edited_at;
  // With a pack made at 1000, a draft it dates 5000 counts as edited at 1000 and loses to one
  // edited here at 1200. Equal times, or no edit time in the pack, also keep the copy here.
  return later_draft ? OnDevice::replaced : OnDevice::kept;
}

// A record that is not here has no edit time and is dated from time 0, so edited_on means
// something only when `here` is set.
KeptRecord RecordMet::dates(std::int64_t exported_at) const {
  return KeptRecord{.edited_on = today_iso_at(static_cast<std::time_t>(here.value_or(0))),
                    .exported_on = today_iso_at(static_cast<std::time_t>(exported_at)),
                    .pack_edited_on = today_iso_at(static_cast<std::time_t>(pack))};
}

std::string document_name(const std::optional<std::string>& number_text, std::string_view id) {
  return number_text ? *number_text : "document " + std::string(id);
}

// The payments must share one currency, as its digits are looked up once for the whole list. The
// result reads like "12.50 EUR on 2024-03-01, 3.00 EUR on 2024-04-01", with dates as stored, and
// is empty for no payments.
std::string payments_text(const std::vector<Payment>& payments, std::string_view currency, NumberStyle style) {
  const std::uint8_t digits = currency_digits_or_default(currency);
  std::string out;
  for (const Payment& p : payments) {
    if (!out.empty()) out += ", ";
    append_money_amount(out, p.amount, digits, style);
    out += ' ';
    out += currency;
    out += " on ";
    out += p.date;
  }
  return out;
}

namespace {

// A failed read comes back as an error and not as "different", which would let a broken read pass
// for an edit. meet() asks for this comparison only after edit_time has found the record.
template <class T>
ImportResult<bool> same_as_read(DbResult<T> here, const T& pack) {
  if (!here) return unexpected(ImportError::db(here.error()));
  return *here == pack;
}

}  // namespace

ImportResult<bool> same_profile_here(Connection& db, const Profile& p) {
  return same_as_read(select_profile_by_id(db, p.id), p);
}

ImportResult<bool> same_type_here(Connection& db, const DocType& t) {
  DbResult<DocType> here = select_doc_type_by_id(db, t.id);
  if (!here) return unexpected(ImportError::db(here.error()));
  // The counter and the schedule's next run move by issuing and by the
  // sweep, and follow their own rules on import: neither is an edit.
  DocType a = *here;
  DocType b = t;
  a.next_number = b.next_number = 0;
  a.last_alloc_year = b.last_alloc_year = std::nullopt;
  // The next run is evened out only when both copies have a schedule, so a schedule added or
  // removed on one side still counts as a difference. The changes are made to local copies.
  if (a.recurring && b.recurring) a.recurring->next_run_date = b.recurring->next_run_date;
  return a == b;
}

ImportResult<bool> same_catalog_line_here(Connection& db, const CatalogLine& l) {
  return same_as_read(select_catalog_line_by_id(db, l.id), l);
}

ImportResult<bool> same_signer_here(Connection& db, const Signer& s) {
  return same_as_read(select_signer_by_id(db, s.id), s);
}

ImportResult<bool> same_party_here(Connection& db, const Party& p) {
  return same_as_read(select_party_by_id(db, p.id), p);
}

// Prepares a statement on first use and keeps it in its slot. The pointer answered is into that
// slot, so it must not outlive this object; a failed prepare leaves the slot empty, and the next
// call tries again.
ImportResult<Statement*> PackMeeting::prepared(std::optional<Statement>& slot, std::string_view sql) {
  if (!slot) {
    QV_ASSIGN_OR_RETURN(Statement stmt, from_db(db_.prepare(sql)));
    slot = std::move(stmt);
  }
  return &*slot;
}

ImportResult<std::optional<StoredDocument>> PackMeeting::stored_document(std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement* const stmt, prepared(stored_, row_sql::kStoredDocumentState));
  QV_ASSIGN_OR_RETURN(std::optional<StoredDocumentStateRow> row, from_db(query_stored_document_state_row(*stmt, id)));
  if (!row) return std::optional<StoredDocument>();
  const std::optional<Status> status = enum_from_name<Status>(row->status);
  // A status this build has no name for is an error, not a missing document; answering "absent"
  // would let the import treat a stored document as new.
  if (!status) return unexpected(ImportError::db(DbError(SqliteError::invalid_column_type(1, "status", ValueKind::Text))));
  return std::optional(StoredDocument{.profile_id = std::move(row->profile_id),
                                      .status = *status,
                                      .number_text = std::move(row->number_text),
                                      .imported_duplicate = row->imported_duplicate,
                                      .currency = std::move(row->currency),
                                      .edited_at = row->edited_at});
}

ImportResult<bool> PackMeeting::number_taken_by_other(std::string_view profile_id, std::string_view number_text,
                                                     std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement* const stmt, prepared(taken_, row_sql::kNumberTakenByOther));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> count,
                      from_db(query_number_taken_by_other_row(*stmt, profile_id, number_text, id)));
  // No count is read as not taken.
  return count.value_or(0) > 0;
}

// The pack's own types are searched before the database, so the pack's prefix wins where both have
// the type, and a type that is only in the pack is still found. An answer is kept for this
// object's life, so a prefix changed later goes unnoticed; a failed lookup is not kept.
ImportResult<std::string> PackMeeting::number_prefix_of(const std::string& type_id) {
  if (const auto known = prefixes_.find(type_id); known != prefixes_.end()) return known->second;
  std::string prefix;
  if (const auto it = std::find_if(pack_.types.begin(), pack_.types.end(),
                                   [&](const DocType& t) { return t.id == type_id; });
      it != pack_.types.end()) {
    prefix = it->number_prefix;
  } else {
    DbResult<DocType> type = select_doc_type_by_id(db_, type_id);
    if (!type) return unexpected(ImportError::db(type.error()));
    prefix = type->number_prefix;
  }
  return prefixes_.emplace(type_id, std::move(prefix)).first->second;
}

// Nothing is answered for a document without a number, or one whose text does not fit its type's
// prefix as resolved for the issue date; an error means that the prefix could not be read.
ImportResult<std::optional<std::int64_t>> PackMeeting::number_of(const std::string& type_id,
                                                                 const std::optional<std::string>& number_text,
                                                                 std::string_view issue_date) {
  if (!number_text) return std::optional<std::int64_t>();
  QV_ASSIGN_OR_RETURN(const std::string prefix, number_prefix_of(type_id));
  return number_of_text(*number_text, resolve_prefix(prefix, issue_date));
}

// Falls back to the export time when the pack has no times, or none for this record. With an
// export at 900, a record made at 100 and not edited gives 100, and one edited at 1200 gives 900.
std::int64_t PackMeeting::pack_edit_time(std::string_view kind, std::string_view id) const {
  const std::int64_t exported_at = pack_.manifest.exported_at;
  if (!pack_.times) return exported_at;
  const RecordTime* t = pack_.times->find(kind, id);
  if (!t) return exported_at;
  // A payment is never edited: its creation is its edit.
  return std::min(t->edited_at.value_or(t->created_at), exported_at);
}

// Unlike pack_edit_time, this neither falls back nor caps: a time the pack does not give stays
// unknown.
std::optional<std::int64_t> PackMeeting::pack_created_at(std::string_view kind, std::string_view id) const {
  if (!pack_.times) return std::nullopt;
  const RecordTime* t = pack_.times->find(kind, id);
  if (!t) return std::nullopt;
  return t->created_at;
}

// Compares the contents before the times, so equal copies are unchanged whatever their clocks say.
// `same_here` is called only when the record exists here, which spares a full read for new ones.
ImportResult<RecordMet> PackMeeting::meet(EditedTable table, std::string_view kind, std::string_view id,
                                          const std::function<ImportResult<bool>()>& same_here) {
  RecordMet met;
  met.pack = pack_edit_time(kind, id);
  QV_ASSIGN_OR_RETURN(met.here, edit_time(table, id));
  // A record not on this device leaves with `how` as it was initialised; callers tell the case by
  // the empty `here`.
  if (!met.here) return met;
  QV_ASSIGN_OR_RETURN(const bool same, same_here());
  if (same) {
    met.how = RecordMeeting::unchanged;
    return met;
  }
  // Looked up again because pack_edit_time hides a missing time behind the export time, and the
  // two cases treat a tie differently. If the record here was edited at 500 and the pack was made
  // at 500, a record without its own time is replaced, while one whose own time is 500 is kept
  // here.
  const RecordTime* own = pack_.times ? pack_.times->find(kind, id) : nullptr;
  if (!own) {
    // Without a time of its own the pack's copy counts as edited when the
    // pack was made, and replaces what was not edited here since.
    met.how = *met.here > pack_.manifest.exported_at ? RecordMeeting::kept : RecordMeeting::replaced;
    return met;
  }
  // Equal times keep the copy here: nothing tells which edit came last.
  met.how = met.pack > *met.here ? RecordMeeting::replaced : RecordMeeting::kept;
  return met;
}

ImportResult<std::optional<std::int64_t>> PackMeeting::edit_time(EditedTable table, std::string_view id) {
  // The SQL differs by table, so each table has a statement slot of its own, indexed by the
  // enumerator's value. A table added to EditedTable needs a slot in edited_ as well.
  QV_ASSIGN_OR_RETURN(Statement* const stmt, prepared(edited_[static_cast<std::size_t>(table)], edited_at_sql(table)));
  return from_db(query_edited_at_row(*stmt, id));
}

}  // namespace quorvane
