#include "numbering/numbering.h"

#include <algorithm>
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

// An earlier year's series that has reached the largest number.
DbError refused_year_series(std::int32_t year) {
  return DbError::refused("document numbers of the year " + std::to_string(year) + " are at their maximum " +
                          decimal(kMaxCounter) + "; no further number of that year can be allocated");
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
  // What the type's counter becomes, or none when it stays: a document of
  // an earlier year than the type's last allocation numbers in that year's
  // series and leaves the current year's counter alone.
  struct Counter {
    std::int64_t next_number = 0;
    std::int32_t last_alloc_year = 0;
  };
  std::optional<Counter> counter;
};

// One past the highest number that a document of the type and profile
// dated in `year` carries; 1 when none does.
DbResult<std::int64_t> next_number_in_year(Connection& db, const DocumentTypeRow& doc, std::int32_t year) {
  std::optional<std::optional<std::int64_t>> highest;
  if (year >= 1000 && year <= 9999) {
    // The dates of such a year are those from its own four digits up to
    // the next text after them: a range of the issue-date index.
    const std::string from = std::to_string(year);
    std::string before = from;
    ++before.back();
    QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(row_sql::kHighestNumberInYearRange));
    QV_ASSIGN_OR_RETURN(highest,
                        query_highest_number_in_year_range_row(*stmt, doc.profile_id, doc.type_id, from, before));
  } else {
    QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(row_sql::kHighestNumberInYear));
    QV_ASSIGN_OR_RETURN(highest, query_highest_number_in_year_row(*stmt, doc.profile_id, doc.type_id, year));
  }
  if (!highest) return unexpected(DbError(SqliteError::no_row()));
  if (!*highest) return 1;
  if (**highest >= kMaxCounter - 1) return unexpected(refused_year_series(year));
  return **highest + 1;
}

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
  const bool yearly = type->reset_yearly != 0 && type->last_alloc_year;
  // A yearly type numbers a document dated in an earlier year than its
  // last allocation in that year's own series, so that its number never
  // comes from the current year's counter under the earlier year's prefix.
  const bool earlier_year = yearly && year < *type->last_alloc_year;
  std::int64_t start = type->next_number;
  if (yearly && year > *type->last_alloc_year) {
    start = 1;
  } else if (earlier_year) {
    QV_ASSIGN_OR_RETURN(start, next_number_in_year(db, *doc, year));
  }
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
                  .counter = std::nullopt};
  // The counter's year is the latest allocated: an earlier date never
  // takes it back, so the next document of the later year goes on from the
  // counter instead of starting that year again.
  if (!earlier_year) {
    next.counter = NextNumber::Counter{
        .next_number = n + 1,
        .last_alloc_year = type->last_alloc_year ? std::max(year, *type->last_alloc_year) : year};
  }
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

namespace {

// ByCallerWhereCounted: by the caller where a counter holds the number,
// else now.
enum class RowWrite { Now, ByCaller, ByCallerWhereCounted };

DbResult<void> write_number_row(Connection& db, std::string_view document_id, const NumberAllocation& number,
                                std::int64_t now) {
  QV_ASSIGN_OR_RETURN(CachedStatement number_doc,
                      db.prepare_cached("UPDATE documents SET number = ?1, number_text = ?2, "
                                        "updated_at = ?3 WHERE id = ?4"));
  QV_TRY(number_doc->bind_all(number.number, number.number_text, now, document_id));
  QV_TRY(number_doc->run());
  return {};
}

DbResult<TakenNumber> allocate_number(Connection& db, std::string_view document_id, std::string_view issue_date,
                                      RowWrite row) {
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_ASSIGN_OR_RETURN(NextNumber next, find_next_number(db, document_id, issue_date));
  TakenNumber result{.allocation = std::move(next.allocation), .written = false};

  const std::int64_t now = now_unix_secs(db);
  if (row == RowWrite::Now || (row == RowWrite::ByCallerWhereCounted && !next.counter)) {
    QV_TRY(write_number_row(db, document_id, result.allocation, now));
    result.written = true;
  }
  if (next.counter) {
    QV_ASSIGN_OR_RETURN(CachedStatement count_on,
                        db.prepare_cached("UPDATE doc_types SET next_number = ?1, last_alloc_year = ?2, "
                                          "updated_at = ?3 WHERE id = ?4"));
    QV_TRY(count_on->bind_all(next.counter->next_number, next.counter->last_alloc_year, now, next.type_id));
    QV_TRY(count_on->run());
  }
  QV_TRY(sp.release());
  return result;
}

}  // namespace

DbResult<NumberAllocation> allocate_document_number(Connection& db, std::string_view document_id,
                                                    std::string_view issue_date) {
  QV_ASSIGN_OR_RETURN(TakenNumber taken, allocate_number(db, document_id, issue_date, RowWrite::Now));
  return std::move(taken.allocation);
}

DbResult<NumberAllocation> take_document_number(Connection& db, std::string_view document_id,
                                                std::string_view issue_date) {
  QV_ASSIGN_OR_RETURN(TakenNumber taken, allocate_number(db, document_id, issue_date, RowWrite::ByCaller));
  return std::move(taken.allocation);
}

DbResult<TakenNumber> take_counted_document_number(Connection& db, std::string_view document_id,
                                                   std::string_view issue_date) {
  return allocate_number(db, document_id, issue_date, RowWrite::ByCallerWhereCounted);
}

DbResult<void> write_document_number(Connection& db, std::string_view document_id, const NumberAllocation& number) {
  return write_number_row(db, document_id, number, now_unix_secs(db));
}

}  // namespace quorvane
