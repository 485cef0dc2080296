#include "db/home_figures.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "model/party_snap.h"
#include "money/money.h"

namespace quorvane {

namespace {

// A kept amount put together from its sums of high and low 32 bits; none
// when it leaves the 64-bit range.
std::optional<std::int64_t> joined(Int128 high, Int128 low) {
  const Int128 sum = high * (Int128{1} << 32) + low;
  if (sum < std::numeric_limits<std::int64_t>::min() || sum > std::numeric_limits<std::int64_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(sum);
}

}  // namespace

// The magnitudes' bound is kept in units of 2^32: below 2^31 of them, every
// sum of the currency's amounts stays below 2^63.
constinit const std::string_view kHomeUnkeptSql =
    "SELECT EXISTS (SELECT 1 FROM documents d WHERE d.profile_id = ?1 AND "
    "(typeof(d.balance_minor) <> 'integer' OR (d.totals_json IS NOT NULL AND d.gross_minor IS "
    "NULL)) AND d.status IN ('issued', 'sent')) OR EXISTS (SELECT 1 FROM home_currency_figures c "
    "WHERE c.profile_id = ?1 AND c.magnitude_high >= 2147483648) OR EXISTS (SELECT 1 FROM document_list l "
    "WHERE l.profile_id = ?1 AND l.list_state IS NULL)";

constinit const std::string_view kHomeCurrencyFiguresSql =
    "SELECT c.currency, c.receivable_high, c.receivable_low, d.created_at, d.rowid FROM "
    "home_currency_figures c LEFT JOIN documents d ON d.id = c.first_document_id WHERE "
    "c.profile_id = ?1";

constinit const std::string_view kHomeOverdueFiguresSql =
    "SELECT b.currency, b.balance_high, b.balance_low FROM home_due_balances b WHERE "
    "b.profile_id = ?1 AND b.due_date < ?2 ORDER BY b.due_date, b.currency";

// The open list in its key order, from just after a key: the dated rows
// (a first page starts after the least key any dated row can have) and
// then the undated ones, each range a walk of the index from its key. The
// list's rows say which documents are open sales documents (states 4 to
// 6), so the walk skips no open row of another purpose; each row's own
// texts are then read from its document.
#define QV_HOME_OPEN_SELECT                                                                                  \
  "SELECT l.created_at, l.doc_rowid, d.id, d.number_text, d.party_json, d.due_date, d.currency FROM "       \
  "document_list l JOIN documents d ON d.rowid = l.doc_rowid WHERE l.profile_id = ?1 AND l.list_state IN " \
  "(4, 5, 6) AND "

constinit const std::string_view kHomeOpenBriefsSql =
    QV_HOME_OPEN_SELECT "(l.due_date IS NULL) = 0 AND (l.due_date, l.created_at, l.doc_rowid) > (?2, ?3, ?4) "
    "ORDER BY l.due_date, l.created_at, l.doc_rowid LIMIT ?5";

constinit const std::string_view kHomeOpenUndatedBriefsSql =
    QV_HOME_OPEN_SELECT "(l.due_date IS NULL) = 1 AND l.due_date IS NULL AND (l.created_at, l.doc_rowid) > (?2, ?3) "
    "ORDER BY l.due_date, l.created_at, l.doc_rowid LIMIT ?4";

#undef QV_HOME_OPEN_SELECT

constinit const std::string_view kHomeOpenKeySql =
    "SELECT d.due_date, d.created_at, d.rowid FROM documents d WHERE d.id = ?1 AND d.profile_id = ?2";

constinit const std::string_view kHomeOpenCountSql =
    "SELECT c.documents FROM home_open_counts c WHERE c.profile_id = ?1";

DbResult<bool> profile_has_unkept_balances(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeUnkeptSql));
  QV_TRY(stmt->bind_all(profile_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t found, stmt->read_i64(0));
  return found != 0;
}

DbResult<std::vector<HomeCurrencyFigure>> select_home_currency_figures(Connection& db,
                                                                       std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeCurrencyFiguresSql));
  QV_TRY(stmt->bind_all(profile_id));
  struct Keyed {
    // A row whose earliest document is not found (which the triggers never
    // leave) goes last.
    bool found;
    std::int64_t created_at;
    std::int64_t rowid;
    HomeCurrencyFigure figure;
  };
  std::vector<Keyed> keyed;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
    if (!row) break;
    Keyed k{.found = stmt->column_kind(3) != ValueKind::Null, .created_at = 0, .rowid = 0, .figure = {}};
    QV_ASSIGN_OR_RETURN(k.figure.currency, stmt->read_text(0));
    QV_ASSIGN_OR_RETURN(const std::int64_t high, stmt->read_i64(1));
    QV_ASSIGN_OR_RETURN(const std::int64_t low, stmt->read_i64(2));
    k.figure.receivable_minor = joined(high, low);
    if (k.found) {
      QV_ASSIGN_OR_RETURN(k.created_at, stmt->read_i64(3));
      QV_ASSIGN_OR_RETURN(k.rowid, stmt->read_i64(4));
    }
    keyed.push_back(std::move(k));
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.found != b.found) return a.found;
    return a.created_at != b.created_at ? a.created_at < b.created_at : a.rowid < b.rowid;
  });
  std::vector<HomeCurrencyFigure> figures;
  figures.reserve(keyed.size());
  for (Keyed& k : keyed) figures.push_back(std::move(k.figure));
  return figures;
}

DbResult<std::vector<HomeOverdueFigure>> select_home_overdue_figures(Connection& db, std::string_view profile_id,
                                                                     std::string_view today) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeOverdueFiguresSql));
  QV_TRY(stmt->bind_all(profile_id, today));
  // Summed wide: each row fits, a currency's rows together need not.
  struct Sum {
    std::string currency;
    Int128 high = 0, low = 0;
  };
  std::vector<Sum> sums;
  std::string currency;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
    if (!row) break;
    QV_ASSIGN_OR_RETURN(currency, stmt->read_text(0));
    QV_ASSIGN_OR_RETURN(const std::int64_t high, stmt->read_i64(1));
    QV_ASSIGN_OR_RETURN(const std::int64_t low, stmt->read_i64(2));
    auto it = std::find_if(sums.begin(), sums.end(), [&](const Sum& s) { return s.currency == currency; });
    if (it == sums.end()) it = sums.insert(sums.end(), Sum{.currency = currency});
    it->high += high;
    it->low += low;
  }
  std::vector<HomeOverdueFigure> figures;
  figures.reserve(sums.size());
  for (Sum& s : sums) {
    figures.push_back(HomeOverdueFigure{.currency = std::move(s.currency), .overdue_minor = joined(s.high, s.low)});
  }
  return figures;
}

namespace {

// Appends to `rows` the rows of `stmt`, bound with its key and its limit,
// and leaves `last` at the key of the last one.
DbResult<void> read_open_rows(Statement& stmt, HomeOpenKey& last, std::vector<HomeOpenBrief>& rows) {
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    HomeOpenBrief b;
    QV_ASSIGN_OR_RETURN(last.created_at, stmt.read_i64(0));
    QV_ASSIGN_OR_RETURN(last.rowid, stmt.read_i64(1));
    QV_ASSIGN_OR_RETURN(b.id, stmt.read_text(2));
    QV_ASSIGN_OR_RETURN(b.number_text, stmt.read_optional_text(3));
    QV_ASSIGN_OR_RETURN(const std::string party_json, stmt.read_text(4));
    QV_ASSIGN_OR_RETURN(b.due_date, stmt.read_optional_text(5));
    QV_ASSIGN_OR_RETURN(b.currency, stmt.read_text(6));
    auto party = read_party_snap_from_json_text(party_json);
    if (!party) return unexpected(DbError::json(std::move(party).error().message));
    b.party_name = std::move(party->name);
    last.due_date = b.due_date;
    rows.push_back(std::move(b));
  }
  return {};
}

}  // namespace

DbResult<std::optional<HomeOpenKey>> select_home_open_key(Connection& db, std::string_view profile_id,
                                                          std::string_view document_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeOpenKeySql));
  QV_TRY(stmt->bind_all(document_id, profile_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return std::optional<HomeOpenKey>{};
  HomeOpenKey key;
  QV_ASSIGN_OR_RETURN(key.due_date, stmt->read_optional_text(0));
  QV_ASSIGN_OR_RETURN(key.created_at, stmt->read_i64(1));
  QV_ASSIGN_OR_RETURN(key.rowid, stmt->read_i64(2));
  return std::optional<HomeOpenKey>{std::move(key)};
}

DbResult<std::vector<HomeOpenBrief>> select_home_open_briefs(Connection& db, std::string_view profile_id,
                                                             std::optional<std::uint32_t> limit,
                                                             const std::optional<HomeOpenKey>& after) {
  // Below every dated key: any text is at least "", and no row is made at
  // the least time with the least rowid.
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  HomeOpenKey last = after.value_or(HomeOpenKey{.due_date = std::string(), .created_at = kLeast, .rowid = kLeast});
  std::vector<HomeOpenBrief> rows;
  const auto left = [&] { return limit ? static_cast<std::int64_t>(*limit) - static_cast<std::int64_t>(rows.size()) : -1; };
  if (last.due_date) {
    QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeOpenBriefsSql));
    QV_TRY(stmt->bind_all(profile_id, *last.due_date, last.created_at, last.rowid, left()));
    QV_TRY(read_open_rows(*stmt, last, rows));
    if (left() == 0) return rows;
    // The undated rows follow every dated one, from their own start.
    last = HomeOpenKey{.due_date = std::nullopt, .created_at = kLeast, .rowid = kLeast};
  }
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeOpenUndatedBriefsSql));
  QV_TRY(stmt->bind_all(profile_id, last.created_at, last.rowid, left()));
  QV_TRY(read_open_rows(*stmt, last, rows));
  return rows;
}

DbResult<std::int64_t> count_home_open_briefs(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeOpenCountSql));
  QV_TRY(stmt->bind_all(profile_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  // A profile that never had an open document has no row.
  if (!row) return std::int64_t{0};
  QV_ASSIGN_OR_RETURN(const std::int64_t count, stmt->read_i64(0));
  return count;
}

}  // namespace quorvane
