#include "db/home_figures.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "model/party_snap.h"
#include "model/purpose.h"
#include "util/enum_names.h"

namespace quorvane {

namespace {

// The purposes of the types the profile's documents name: a few rows read
// once, where a join would look the type up again for every document.
class TypePurposes {
 public:
  static DbResult<TypePurposes> read(Connection& db, std::string_view profile_id) {
    TypePurposes types;
    QV_ASSIGN_OR_RETURN(Statement stmt,
                        db.prepare("SELECT id, purpose FROM doc_types WHERE profile_id = ?1"));
    QV_TRY(stmt.bind_all(profile_id));
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) return types;
      QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
      QV_ASSIGN_OR_RETURN(const Purpose purpose, purpose_at(stmt, 1));
      types.purposes_.emplace(std::move(id), purpose);
    }
  }

  // The purpose of `type_id`; none when no type has the id (such a document
  // is not read, as by every read joined with its type).
  DbResult<std::optional<Purpose>> of(Connection& db, const std::string& type_id) {
    if (const auto found = purposes_.find(type_id); found != purposes_.end())
      return std::optional(found->second);
    // A type of another profile: looked up on its own, and kept.
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT purpose FROM doc_types WHERE id = ?1"));
    QV_TRY(stmt.bind_all(type_id));
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return std::optional<Purpose>();
    QV_ASSIGN_OR_RETURN(const Purpose purpose, purpose_at(stmt, 0));
    purposes_.emplace(type_id, purpose);
    return std::optional(purpose);
  }

 private:
  static DbResult<Purpose> purpose_at(const Statement& stmt, int column) {
    QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(column));
    const std::optional<Purpose> value = enum_from_name<Purpose>(text);
    if (!value) return unexpected(DbError(stmt.invalid_column_type(column)));
    return *value;
  }

  std::unordered_map<std::string, Purpose> purposes_;
};

}  // namespace

constinit const std::string_view kHomeUnkeptSql =
    "SELECT EXISTS (SELECT 1 FROM documents d WHERE d.profile_id = ?1 AND "
    "(typeof(d.balance_minor) <> 'integer' OR (d.totals_json IS NOT NULL AND d.gross_minor IS "
    "NULL)) AND d.status IN ('issued', 'sent'))";

constinit const std::string_view kHomeFigureRowsSql =
    "SELECT d.type_id, d.currency, d.due_date, d.original_doc_id IS NOT NULL, d.gross_minor, "
    "d.balance_minor, d.created_at, d.rowid FROM documents d WHERE d.profile_id = ?1 AND "
    "d.status IN ('issued', 'sent') ORDER BY d.created_at";

constinit const std::string_view kHomeOpenBriefsSql =
    "SELECT d.due_date IS NULL, d.created_at, d.rowid, d.id, d.number_text, d.party_json, "
    "d.due_date, d.currency FROM documents d WHERE d.profile_id = ?1 AND d.status IN "
    "('issued', 'sent') AND d.balance_minor >= 1 AND d.type_id IN (SELECT t.id FROM doc_types "
    "t WHERE t.purpose = 'sales') ORDER BY d.due_date IS NULL, d.due_date, d.created_at";

DbResult<bool> profile_has_unkept_balances(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeUnkeptSql));
  QV_TRY(stmt->bind_all(profile_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t found, stmt->read_i64(0));
  return found != 0;
}

DbResult<std::vector<HomeFigureRow>> select_home_figure_rows(Connection& db,
                                                             std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(TypePurposes types, TypePurposes::read(db, profile_id));
  // The index orders by creation time, then by the other columns it holds:
  // rows made in the same second are put back in insertion order here.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kHomeFigureRowsSql));
  QV_TRY(stmt->bind_all(profile_id));
  struct Keyed {
    std::int64_t created_at;
    std::int64_t rowid;
    HomeFigureRow row;
  };
  std::vector<Keyed> keyed;
  std::string type_id;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
    if (!row) break;
    QV_ASSIGN_OR_RETURN(type_id, stmt->read_text(0));
    QV_ASSIGN_OR_RETURN(const std::optional<Purpose> purpose, types.of(db, type_id));
    if (!purpose || (*purpose != Purpose::sales && *purpose != Purpose::credit)) continue;
    Keyed k{.created_at = 0, .rowid = 0, .row = HomeFigureRow{.purpose = *purpose}};
    HomeFigureRow& r = k.row;
    QV_ASSIGN_OR_RETURN(r.currency, stmt->read_text(1));
    QV_ASSIGN_OR_RETURN(r.due_date, stmt->read_optional_text(2));
    QV_ASSIGN_OR_RETURN(const std::int64_t linked, stmt->read_i64(3));
    r.linked = linked != 0;
    if (stmt->column_kind(4) != ValueKind::Null) {
      QV_ASSIGN_OR_RETURN(r.gross, stmt->read_i64(4));
    }
    QV_ASSIGN_OR_RETURN(r.balance_minor, stmt->read_i64(5));
    QV_ASSIGN_OR_RETURN(k.created_at, stmt->read_i64(6));
    QV_ASSIGN_OR_RETURN(k.rowid, stmt->read_i64(7));
    keyed.push_back(std::move(k));
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.created_at != b.created_at ? a.created_at < b.created_at : a.rowid < b.rowid;
  });
  std::vector<HomeFigureRow> rows;
  rows.reserve(keyed.size());
  for (Keyed& k : keyed) rows.push_back(std::move(k.row));
  return rows;
}

DbResult<std::vector<HomeOpenBrief>> select_home_open_briefs(Connection& db,
                                                             std::string_view profile_id,
                                                             std::optional<std::uint32_t> limit) {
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
    if (limit && keyed.size() >= *limit && (*limit == 0 || !tie(keyed[*limit - 1], k))) break;
    HomeOpenBrief& b = k.brief;
    QV_ASSIGN_OR_RETURN(b.id, stmt->read_text(3));
    QV_ASSIGN_OR_RETURN(b.number_text, stmt->read_optional_text(4));
    QV_ASSIGN_OR_RETURN(const std::string party_json, stmt->read_text(5));
    auto party = read_party_snap_from_json_text(party_json);
    if (!party) return unexpected(DbError::json(std::move(party).error().message));
    b.party_name = std::move(party->name);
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
  if (limit && keyed.size() > *limit) keyed.resize(*limit);
  std::vector<HomeOpenBrief> rows;
  rows.reserve(keyed.size());
  for (Keyed& k : keyed) rows.push_back(std::move(k.brief));
  return rows;
}

}  // namespace quorvane
