#include "commands/list_page_commands.h"

#include <utility>

#include "commands/command_dates.h"
#include "locale/date.h"

namespace quorvane {

namespace {

DocumentRowAnswer row_answer(ListRow&& r) {
  DocumentRowAnswer a;
  DocumentBrief& b = a.brief;
  b.id = std::move(r.id);
  b.type_id = std::move(r.type_id);
  b.number_text = std::move(r.number_text);
  b.status = r.status;
  b.duplicate_flag = r.duplicate_flag;
  b.party_name = std::move(r.party_name);
  b.currency = std::move(r.currency);
  b.issue_date = std::move(r.issue_date);
  b.due_date = std::move(r.due_date);
  b.valid_until = std::move(r.valid_until);
  b.signer_id = std::move(r.signer_id);
  b.signer_name = std::move(r.signer_name);
  if (r.total_minor) b.totals = Totals{.gross = *r.total_minor};
  b.prints_totals = r.total_minor.has_value();
  b.valid_until_printed = r.valid_until_printed;
  a.derived_status = r.derived_status;
  return a;
}

}  // namespace

CommandResult<DocumentPageAnswer> list_document_page_body(Connection& db, std::string_view profile_id,
                                                          const DocumentPageRequest& request) {
  if (request.expiring_until && !read_iso_date(*request.expiring_until)) {
    return unexpected(CommandError::message("refused: expiringUntil is not a date"));
  }
  const DocumentFilter filter{.query = request.query, .status = request.status};
  QV_ASSIGN_OR_RETURN(const bool unlisted, profile_has_unlisted_rows(db, profile_id));
  if (unlisted) {
    // The documents' own rows say which one does not read.
    QV_TRY(list_document_rows_body(db, profile_id, DocumentFilter{}));
  }
  ListQuery q{.profile_id = std::string(profile_id),
              .today = command_today_iso(db.clock()),
              .needle = prepare_document_filter(filter).needle,
              .status = request.status,
              .issued_only = request.issued_only,
              .expiring_until = request.expiring_until,
              .draft_number = request.draft_number,
              .offset = request.offset,
              .limit = request.limit,
              .from_end = request.from_end};
  if (request.sort) q.sort = ListSort{*request.sort, request.direction};
  DocumentPageAnswer answer;
  QV_ASSIGN_OR_RETURN(answer.total, count_document_list(db, q));
  QV_ASSIGN_OR_RETURN(std::vector<ListRow> rows, select_document_list_page(db, q));
  const auto count = static_cast<std::int64_t>(rows.size());
  answer.first = request.from_end ? std::max<std::int64_t>(0, answer.total - request.offset - count) : request.offset;
  answer.page.rows.reserve(rows.size());
  for (ListRow& r : rows) answer.page.rows.push_back(row_answer(std::move(r)));
  return answer;
}

void json::Codec<DocumentPageAnswer>::write(Writer& w, const DocumentPageAnswer& answer) {
  w.begin_object();
  w.key("total");
  w.int64(answer.total);
  w.key("first");
  w.int64(answer.first);
  w.key("page");
  json::Codec<DocumentRowsAnswer>::write(w, answer.page);
  w.end_object();
}

json::JsonResult<DocumentPageAnswer> json::Codec<DocumentPageAnswer>::from_value(const Value&, Road) {
  return unexpected(JsonError{"a document page answer is not read back"});
}

}  // namespace quorvane
