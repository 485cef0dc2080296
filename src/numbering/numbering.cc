#include "numbering/numbering.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "db/database.h"
#include "db/queries.h"
#include "tokens/tokens.h"

namespace quorvane {

namespace {

constexpr std::int64_t kMaxCounter = std::numeric_limits<std::int64_t>::max();

std::string decimal(std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The type's numbering cannot go on: a refusal naming the column concerned,
// so the text says what to correct.
DbError refused_width(std::uint32_t pad) {
  return DbError::refused("document number width " + std::to_string(pad) +
                          " (column pad) is above the largest width " + std::to_string(kMaxNumberPad));
}

DbError refused_counter() {
  return DbError::refused("document number counter (column next_number) is at its maximum " +
                          decimal(kMaxCounter) + "; no further number can be allocated");
}

}  // namespace

std::int32_t issue_year(std::string_view issue_date) {
  if (issue_date.size() < 4) return 0;
  const std::string_view head = issue_date.substr(0, 4);
  std::int32_t sign = 1;
  std::size_t first_digit = 0;
  if (head[0] == '+' || head[0] == '-') {
    sign = head[0] == '-' ? -1 : 1;
    first_digit = 1;
  }
  // Unsigned, so that a second sign is refused as any other non-digit is.
  std::uint32_t year = 0;
  const char* last = head.data() + head.size();
  const auto [end, ec] = std::from_chars(head.data() + first_digit, last, year);
  if (ec != std::errc() || end != last) return 0;
  return sign * static_cast<std::int32_t>(year);
}

std::string format_document_number(std::string_view resolved_prefix, std::int64_t n,
                                   std::optional<std::uint32_t> pad) {
  const std::string digits = decimal(n);
  std::string out(resolved_prefix);
  const std::size_t width = pad.value_or(0);
  if (digits.size() >= width) {
    out += digits;
    return out;
  }
  const bool negative = n < 0;
  if (negative) out += '-';
  out.append(width - digits.size(), '0');
  out.append(digits, negative ? 1 : 0);
  return out;
}

namespace {

// The number the next issue of `document_id` takes and its type, read
// without writing anything.
struct NextNumber {
  NumberAllocation allocation;
  std::string type_id;
  std::int32_t year = 0;
};

DbResult<NextNumber> find_next_number(Connection& db, std::string_view document_id, std::string_view issue_date) {
  // Its statements come from the connection's cache: a batch allocates once
  // per row.
  QV_ASSIGN_OR_RETURN(CachedStatement doc_stmt, db.prepare_cached(row_sql::kDocumentType));
  QV_ASSIGN_OR_RETURN(const std::optional<DocumentTypeRow> doc,
                      query_document_type_row(*doc_stmt, document_id));
  if (!doc) return unexpected(DbError::not_found());

  QV_ASSIGN_OR_RETURN(CachedStatement type_stmt, db.prepare_cached(row_sql::kTypeNumbering));
  QV_ASSIGN_OR_RETURN(const std::optional<TypeNumberingRow> type,
                      query_type_numbering_row(*type_stmt, doc->type_id));
  if (!type) return unexpected(DbError(SqliteError::no_row()));
  if (type->pad && *type->pad > kMaxNumberPad) return unexpected(refused_width(*type->pad));

  const std::int32_t year = issue_year(issue_date);
  const bool restart =
      type->reset_yearly != 0 && type->last_alloc_year && year > *type->last_alloc_year;
  const std::int64_t start = restart ? 1 : type->next_number;
  const std::string prefix = resolve_prefix(type->prefix, issue_date);

  // Every number handed out leaves room for the counter after it.
  std::int64_t n = start;
  if (n == kMaxCounter) return unexpected(refused_counter());
  std::string text = format_document_number(prefix, n, type->pad);
  QV_ASSIGN_OR_RETURN(CachedStatement taken_stmt, db.prepare_cached(row_sql::kNumberTaken));
  for (;;) {
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> count,
                        query_number_taken_row(*taken_stmt, doc->profile_id, text));
    if (!count) return unexpected(DbError(SqliteError::no_row()));
    if (*count == 0) break;
    ++n;
    if (n == kMaxCounter) return unexpected(refused_counter());
    text = format_document_number(prefix, n, type->pad);
  }

  NextNumber next{.allocation = {.number = n, .number_text = text, .warnings = {}},
                  .type_id = doc->type_id,
                  .year = year};
  if (n != start) {
    next.allocation.warnings.push_back("next number moved from " + decimal(start) + " to " + decimal(n));
  }
  return next;
}

}  // namespace

DbResult<std::string> peek_document_number(Connection& db, std::string_view document_id,
                                           std::string_view issue_date) {
  QV_ASSIGN_OR_RETURN(NextNumber next, find_next_number(db, document_id, issue_date));
  return std::move(next.allocation.number_text);
}

DbResult<NumberAllocation> allocate_document_number(Connection& db, std::string_view document_id,
                                                    std::string_view issue_date) {
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_ASSIGN_OR_RETURN(NextNumber next, find_next_number(db, document_id, issue_date));
  NumberAllocation result = std::move(next.allocation);
  const std::int64_t n = result.number;
  const std::string& text = result.number_text;
  const std::int32_t year = next.year;

  const std::int64_t now = now_unix_secs(db);
  QV_ASSIGN_OR_RETURN(CachedStatement number_doc,
                      db.prepare_cached("UPDATE documents SET number = ?1, number_text = ?2, "
                                        "updated_at = ?3 WHERE id = ?4"));
  QV_TRY(number_doc->bind_all(n, text, now, document_id));
  QV_TRY(number_doc->run());
  QV_ASSIGN_OR_RETURN(CachedStatement count_on,
                      db.prepare_cached("UPDATE doc_types SET next_number = ?1, last_alloc_year = ?2, "
                                        "updated_at = ?3 WHERE id = ?4"));
  QV_TRY(count_on->bind_all(n + 1, year, now, next.type_id));
  QV_TRY(count_on->run());
  QV_TRY(sp.release());
  return result;
}

}  // namespace quorvane
