#include "batch/recurring_sweep.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/documents.h"
#include "db/profiles.h"
#include "db/types.h"
#include "locale/date.h"
#include "model/issuer_snap.h"
#include "recurring/recurring.h"

namespace quorvane {

namespace {

struct RecurringDue {
  DocType doc_type;
  Profile profile;
  std::optional<RecurringCopy> template_copy;
  std::size_t due_count = 0;
  std::string next_text;
};

// How many scheduled dates from `next` on fall on or before `today`, at most
// the cap, and the first date after them; none when a step leaves the
// supported years.
std::optional<std::pair<std::size_t, CalendarDate>> walk_schedule(const RecurringTypeRow& row, CalendarDate next,
                                                                  const CalendarDate& today) {
  std::size_t count = 0;
  while (next <= today && count < kMaxSweepDraftsPerType) {
    std::optional<CalendarDate> after = step_recurrence_date(row.interval, next, row.anchor_day);
    if (!after) return std::nullopt;
    ++count;
    next = *after;
  }
  return std::pair{count, next};
}

Document build_draft(const RecurringDue& due, std::string_view today) {
  Document d;
  d.id = new_uuid_string();
  d.profile_id = due.profile.id;
  d.doc_type_id = due.doc_type.id;
  d.purpose = due.doc_type.purpose;
  d.status = Status::draft;
  d.issuer = issuer_snap_from_profile(due.profile);
  d.layout = due.doc_type.layout;
  d.issue_date = std::string(today);
  if (due.template_copy) {
    const Document& t = due.template_copy->document;
    d.party = t.party;
    d.currency = t.currency;
    d.reference = t.reference;
    d.notes = t.notes;
    d.lines = t.lines;
    d.signer_id = t.signer_id;
  } else {
    d.currency = due.profile.currency;
    d.notes = due.doc_type.default_notes;
  }
  return d;
}

DbResult<std::vector<RecurringDue>> find_due(Connection& db, const CalendarDate& today) {
  QV_ASSIGN_OR_RETURN(const std::vector<RecurringTypeRow> rows, select_recurring_doc_types(db));
  std::vector<RecurringDue> due;
  for (const RecurringTypeRow& row : rows) {
    const std::optional<CalendarDate> next = read_iso_date(row.next_run_date);
    if (!next) continue;
    const auto walked = walk_schedule(row, *next, today);
    if (!walked || walked->first == 0) continue;
    RecurringDue d;
    QV_ASSIGN_OR_RETURN(d.doc_type, select_doc_type_by_id(db, row.id));
    QV_ASSIGN_OR_RETURN(d.profile, select_profile_by_id(db, d.doc_type.profile_id));
    QV_ASSIGN_OR_RETURN(d.template_copy, select_latest_recurring_copy(db, row.id));
    d.due_count = walked->first;
    d.next_text = format_iso_date(walked->second);
    due.push_back(std::move(d));
  }
  return due;
}

DbResult<void> write_drafts(Connection& db, const RecurringDue& due, std::string_view today, std::int64_t now,
                            std::vector<std::string>& created) {
  const std::optional<std::string_view> party_id =
      due.template_copy && due.template_copy->party_id ? std::optional<std::string_view>(*due.template_copy->party_id)
                                                       : std::nullopt;
  for (std::size_t i = 0; i < due.due_count; ++i) {
    const Document draft = build_draft(due, today);
    QV_TRY(insert_document_row(db, draft, party_id, now));
    QV_TRY(update_document_recurring_source(db, draft.id, due.doc_type.id));
    QV_ASSIGN_OR_RETURN(
        CachedStatement log,
        db.prepare_cached("INSERT INTO recurring_log(id, source_kind, source_id, ran_at, created_document_id) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)"));
    QV_TRY(log->bind_all(new_uuid_string(), "type", due.doc_type.id, now, draft.id));
    QV_TRY(log->run());
    created.push_back(draft.id);
  }
  QV_TRY(db.execute("UPDATE doc_types SET recurring_next = ?1, updated_at = ?2 WHERE id = ?3", due.next_text, now,
                    due.doc_type.id));
  return {};
}

}  // namespace

DbResult<SweepResult> run_recurring_sweep(Connection& db, std::string_view today) {
  const std::optional<CalendarDate> day = read_iso_date(today);
  if (!day) return SweepResult{};
  QV_ASSIGN_OR_RETURN(const std::vector<RecurringDue> due, find_due(db, *day));
  if (due.empty()) return SweepResult{};

  const std::int64_t now = now_unix_secs(db);
  QV_ASSIGN_OR_RETURN(Transaction tx, Transaction::begin(db, Transaction::Mode::Deferred));
  SweepResult result;
  for (const RecurringDue& d : due) QV_TRY(write_drafts(db, d, today, now, result.created));
  QV_TRY(tx.commit());
  return result;
}

std::string write_sweep_result_json(const SweepResult& r) { return json::to_json(r); }

}  // namespace quorvane
