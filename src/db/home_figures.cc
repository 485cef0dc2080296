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
    "WHERE c.profile_id = ?1 AND c.magnitude_high >= 2147483648)";

constinit const std::string_view kHomeCurrencyFiguresSql =
    "SELECT c.currency, c.receivable_high, c.receivable_low, d.created_at, d.rowid FROM "
    "home_currency_figures c LEFT JOIN documents d ON d.id = c.first_document_id WHERE "
    "c.profile_id = ?1";

constinit const std::string_view kHomeOverdueFiguresSql =
    "SELECT b.currency, b.balance_high, b.balance_low FROM home_due_balances b WHERE "
    "b.profile_id = ?1 AND b.due_date < ?2 ORDER BY b.due_date, b.currency";

constinit const std::string_view kHomeOpenBriefsSql =
    "SELECT d.due_date IS NULL, d.created_at, d.rowid, d.id, d.number_text, d.party_json, "
    "d.due_date, d.currency FROM documents d WHERE d.profile_id = ?1 AND d.status IN "
    "('issued', 'sent') AND d.balance_minor >= 1 AND d.type_id IN (SELECT t.id FROM doc_types "
    "t WHERE t.purpose = 'sales') ORDER BY d.due_date IS NULL, d.due_date, d.created_at";

constinit const std::string_view kHomeOpenCountSql =
    "SELECT count(*) FROM documents d WHERE d.profile_id = ?1 AND d.status IN ('issued', 'sent') AND "
    "d.balance_minor >= 1 AND d.type_id IN (SELECT t.id FROM doc_types t WHERE t.purpose = 'sales')";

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

DbResult<std::vector<HomeOpenBrief>> select_home_open_briefs(Connection& db,
                                                             std::string_view profile_id,
                                                             std::optional<std::uint32_t> limit,
                                                             std::uint32_t offset) {
  // The rows up to the page's end are walked; those before it are dropped
  // once their ties are in order.
  const bool bounded = limit.has_value();
  const std::uint32_t end = offset + std::min(limit.value_or(0), std::numeric_limits<std::uint32_t>::max() - offset);
  // Walked in the index's order, which puts rows due on the same day and
  // made in the same second by their type before their insertion: they are
  // put back in insertion order here, so the walk goes on to the end of the
  // last page row's tie. The sales types are tested on the index's type
  // column, so a document of another purpose is passed over without its
  // row being read.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeOpenBriefsSql));
  QV_TRY(stmt->bind_all(profile_id));
  struct Keyed {
    std::int64_t undated;
    std::int64_t created_at;
    std::int64_t rowid;
    std::string party_json;
    HomeOpenBrief brief;
  };
  const auto tie = [](const Keyed& a, const Keyed& b) {
    return a.undated == b.undated && a.brief.due_date == b.brief.due_date &&
           a.created_at == b.created_at;
  };
  std::vector<Keyed> keyed;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
    if (!row) break;
    Keyed k{};
    QV_ASSIGN_OR_RETURN(k.undated, stmt->read_i64(0));
    QV_ASSIGN_OR_RETURN(k.created_at, stmt->read_i64(1));
    QV_ASSIGN_OR_RETURN(k.rowid, stmt->read_i64(2));
    QV_ASSIGN_OR_RETURN(k.brief.due_date, stmt->read_optional_text(6));
    if (bounded && keyed.size() >= end && (end == 0 || !tie(keyed[end - 1], k))) break;
    HomeOpenBrief& b = k.brief;
    QV_ASSIGN_OR_RETURN(b.id, stmt->read_text(3));
    QV_ASSIGN_OR_RETURN(b.number_text, stmt->read_optional_text(4));
    QV_ASSIGN_OR_RETURN(k.party_json, stmt->read_text(5));
    QV_ASSIGN_OR_RETURN(b.currency, stmt->read_text(7));
    keyed.push_back(std::move(k));
  }
  for (std::size_t from = 0; from < keyed.size();) {
    std::size_t to = from + 1;
    while (to < keyed.size() && tie(keyed[from], keyed[to])) ++to;
    std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(from),
              keyed.begin() + static_cast<std::ptrdiff_t>(to),
              [](const Keyed& a, const Keyed& b) { return a.rowid < b.rowid; });
    from = to;
  }
  if (bounded && keyed.size() > end) keyed.resize(end);
  std::vector<HomeOpenBrief> rows;
  if (keyed.size() <= offset) return rows;
  rows.reserve(keyed.size() - offset);
  for (auto k = keyed.begin() + static_cast<std::ptrdiff_t>(offset); k != keyed.end(); ++k) {
    auto party = read_party_snap_from_json_text(k->party_json);
    if (!party) return unexpected(DbError::json(std::move(party).error().message));
    k->brief.party_name = std::move(party->name);
    rows.push_back(std::move(k->brief));
  }
  return rows;
}

DbResult<std::int64_t> count_home_open_briefs(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeOpenCountSql));
  QV_TRY(stmt->bind_all(profile_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t count, stmt->read_i64(0));
  return count;
}

}  // namespace quorvane
