/*
 * Answers one page of a profile's document list: it checks the request, turns it into a ListQuery,
 * then counts the matches and selects the rows with that same query, so total and page follow the
 * same filters.
 */
#include "commands/list_page_commands.h"

#include <algorithm>

#include "commands/command_dates.h"
#include "db/short_search.h"
#include "locale/date.h"

namespace quorvane {

CommandResult<DocumentPageAnswer> list_document_page_body(Connection& db, std::string_view profile_id,
                                                          const DocumentPageRequest& request) {
  if (request.expiring_until && !read_iso_date(*request.expiring_until)) {
    return unexpected(CommandError::message("refused: expiringUntil is not a date"));
  }
  const DocumentFilter filter{.query = request.query, .status = request.status};
  QV_ASSIGN_OR_RETURN(const bool unlisted, profile_has_unlisted_rows(db, profile_id));
  // Run with an empty filter, so the request's own filter cannot hide the document that fails.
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
  // The index is brought up to date only when the needle can use it.
  q.short_index = short_search_takes(q.needle) && bring_short_search_up_to_date(db);
  DocumentPageAnswer answer;
  QV_ASSIGN_OR_RETURN(answer.total, count_document_list(db, q));
  q.matched = answer.total;
  QV_ASSIGN_OR_RETURN(answer.page.rows, select_document_list_page(db, q));
  const auto count = static_cast<std::int64_t>(answer.page.rows.size());
  // With 95 matches, offset 10 and 20 rows from the end, first is 65; an offset beyond the total
  // gives 0, not a negative position.
  answer.first = request.from_end ? std::max<std::int64_t>(0, answer.total - request.offset - count) : request.offset;
  return answer;
}

}  // namespace quorvane
