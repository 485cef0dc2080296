#include "batch/recurring_sweep.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/database.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/profiles.h"
#include "db/types.h"
#include "locale/date.h"
#include "locale/day_number.h"
#include "model/issuer_snap.h"
#include "recurring/recurring.h"

namespace quorvane {

namespace {

struct RecurringDue {
  DocType doc_type;
  Profile profile;
  std::optional<RecurringCopy> template_copy;
  // The payment term of the drafts in days, when the type shows a due date:
  // the template's party's terms, else the profile's.
  std::optional<std::int32_t> due_terms;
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

// Whether `text` holds a token "{{ name }}" (blanks allowed inside the
// braces) whose name begins with "due_date".
bool text_names_due_date_token(std::string_view text) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  const auto is_name = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t at = text.find("{{"); at != std::string_view::npos; at = text.find("{{", at + 2)) {
    std::size_t i = at + 2;
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t name_start = i;
    while (i < text.size() && is_name(text[i])) ++i;
    const std::string_view name = text.substr(name_start, i - name_start);
    while (i < text.size() && is_blank(text[i])) ++i;
    if (!name.empty() && text.substr(i, 2) == "}}" && name.starts_with("due_date")) return true;
  }
  return false;
}

// Whether the document screen shows a due date for a type, by the rule of
// its field plan: every purpose but "other" does; an "other" type only when
// a shown meta block lists the due date (a meta block without a field list
// lists every field) or a shown text names a due_date token.
bool type_shows_due_date(const DocType& type) {
  if (type.purpose != Purpose::other) return true;
  for (const Block& block : type.layout.blocks) {
    if (block.hidden) continue;
    if (block.kind == BlockKind::meta) {
      if (!block.props.fields) return true;
      if (std::ranges::find(*block.props.fields, "due_date") != block.props.fields->end()) return true;
    }
    if (block.props.text && text_names_due_date_token(*block.props.text)) return true;
  }
  return false;
}

// The issue date plus the term, as a new document's due date is made; none
// for a term that leaves the four-digit years.
std::optional<std::string> due_date_after(const CalendarDate& issue, std::int32_t days) {
  const CalendarDate due = date_of_day_number(day_number(issue) + days);
  if (due.year < 0 || due.year > 9999) return std::nullopt;
  return format_iso_date(due);
}

Document build_draft(const RecurringDue& due, const CalendarDate& today) {
  Document d;
  d.id = new_uuid_string();
  d.profile_id = due.profile.id;
  d.doc_type_id = due.doc_type.id;
  d.purpose = due.doc_type.purpose;
  d.status = Status::draft;
  d.issuer = issuer_snap_from_profile(due.profile);
  d.layout = due.doc_type.layout;
  d.issue_date = format_iso_date(today);
  if (due.due_terms) d.due_date = due_date_after(today, *due.due_terms);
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

// The terms `due` gives its drafts (see RecurringDue). A template's party
// that is gone leaves the profile's terms.
DbResult<std::optional<std::int32_t>> draft_due_terms(Connection& db, const RecurringDue& due) {
  if (!type_shows_due_date(due.doc_type)) return std::optional<std::int32_t>{};
  if (due.template_copy && due.template_copy->party_id) {
    auto party = select_party_by_id(db, *due.template_copy->party_id);
    if (party && party->default_due_terms) return party->default_due_terms;
    if (!party && party.error().kind() != DbError::Kind::NotFound) return unexpected(std::move(party).error());
  }
  return std::optional<std::int32_t>(due.profile.due_in_days);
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
    QV_ASSIGN_OR_RETURN(d.due_terms, draft_due_terms(db, d));
    d.due_count = walked->first;
    d.next_text = format_iso_date(walked->second);
    due.push_back(std::move(d));
  }
  return due;
}

DbResult<void> write_drafts(Connection& db, const RecurringDue& due, const CalendarDate& today, std::int64_t now,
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
  for (const RecurringDue& d : due) QV_TRY(write_drafts(db, d, *day, now, result.created));
  QV_TRY(tx.commit());
  return result;
}

std::string write_sweep_result_json(const SweepResult& r) { return json::to_json(r); }

}  // namespace quorvane
