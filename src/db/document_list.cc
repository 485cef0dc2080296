#include "db/document_list.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "db/document_briefs.h"
#include "db/list_sql.h"
#include "db/short_search.h"
#include "json/writer.h"

namespace quorvane {

namespace {

// The parameters every statement of a page may name.
enum Param : int {
  kProfile = 1,
  kToday = 2,
  kExpiringUntil = 3,
  kDraftNumber = 4,
  kPhrase = 5,
  kNeedle = 6,
  kLimit = 7,
  kOffset = 8,
  kFirstText = 9,  // then the texts a stretch names (type ids), in order
};

constexpr std::string_view kOverdue = "(due_date IS NOT NULL AND due_date < ?2)";

// A column the list sorts by its value: whether a row has none (`empty`,
// rows that go last), the value in the list's order (`key`; for a text its
// stored sort key in the list's collation, see db/list_sql.h), what an empty row's key is (`empty_key`, so that the
// empty rows read in list order from the same index), and the two indexes
// over (profile, empty, key, creation) in each direction.
struct KeyColumn {
  ListColumn column;
  std::string_view empty;
  std::string_view key;
  std::string_view empty_key;
  std::string_view asc_index;
  std::string_view desc_index;
};

constexpr std::array kKeyColumns{
    KeyColumn{ListColumn::number, "coalesce(number_text = '', 0)", "number_key", "number_key = qv_list_key('')",
              "idx_list_number", "idx_list_number_desc"},
    KeyColumn{ListColumn::party, "coalesce(party_name, '') = ''", "party_key", "party_key = qv_list_key('')",
              "idx_list_party", "idx_list_party_desc"},
    KeyColumn{ListColumn::issue, "issue_date = ''", "issue_key", "issue_key = qv_list_key('')", "idx_list_issue",
              "idx_list_issue_desc"},
    KeyColumn{ListColumn::due, "coalesce(due_date, '') = ''", "due_key", "due_key = qv_list_key('')", "idx_list_due",
              "idx_list_due_desc"},
    KeyColumn{ListColumn::valid, "coalesce(valid_until, '') = ''", "valid_key", "valid_key = qv_list_key('')",
              "idx_list_valid", "idx_list_valid_desc"},
    KeyColumn{ListColumn::signer, "signer_sort = ''", "signer_key", "signer_key = qv_list_key('')", "idx_list_signer",
              "idx_list_signer_desc"},
    KeyColumn{ListColumn::total, "(CASE WHEN printed & 1 THEN gross_minor END) IS NULL",
              "(CASE WHEN printed & 1 THEN gross_minor END)", "(CASE WHEN printed & 1 THEN gross_minor END) IS NULL",
              "idx_list_total", "idx_list_total_desc"},
};

const KeyColumn* key_column(ListColumn column) {
  for (const KeyColumn& k : kKeyColumns) {
    if (k.column == column) return &k;
  }
  return nullptr;
}

// One stretch of the list's order: the rows of its arms (conditions, each
// served by `index`, the arms disjoint), in key order (`key`, ascending or
// `desc`; one arm) or else in list order.
struct Stretch {
  std::string_view index{};
  std::vector<std::string> arms{};
  std::string_view key{};
  bool desc = false;
};

// The arms that pick one derived status through the state index.
std::vector<std::string> status_arms(DerivedStatus status) {
  const std::string od(kOverdue);
  switch (status) {
    case DerivedStatus::draft: return {"list_state = 0"};
    case DerivedStatus::issued: return {"list_state = 1", "list_state = 4 AND NOT " + od};
    case DerivedStatus::sent: return {"list_state = 2", "list_state = 5 AND NOT " + od};
    case DerivedStatus::paid: return {"list_state = 3"};
    case DerivedStatus::part_paid: return {"list_state = 6 AND NOT " + od};
    case DerivedStatus::overdue: return {"list_state = 4 AND " + od, "list_state = 5 AND " + od, "list_state = 6 AND " + od};
    case DerivedStatus::void_: return {"list_state = 7"};
  }
  return {};
}

// The same as one condition, for the filter.
std::string status_condition(DerivedStatus status) {
  std::string sql = "(";
  for (const std::string& arm : status_arms(status)) {
    if (sql.size() > 1) sql += " OR ";
    sql += "(" + arm + ")";
  }
  return sql + ")";
}

constexpr std::array kStatusOrder{DerivedStatus::draft, DerivedStatus::issued,    DerivedStatus::sent,
                                  DerivedStatus::paid,  DerivedStatus::part_paid, DerivedStatus::overdue,
                                  DerivedStatus::void_};

// The filters every arm of a page carries.
std::string filter_condition(const ListQuery& q) {
  std::string sql;
  if (!q.needle.empty()) {
    // The search index gives the rows that may hold the text, the exact
    // test the rows that do.
    if (search_index_takes(q.needle)) {
      sql += " AND doc_rowid IN (SELECT rowid FROM document_search WHERE document_search MATCH ?5)";
    }
    sql += " AND qv_list_holds(?6, number_text, party_name, reference)";
  }
  if (q.status) sql += " AND " + status_condition(*q.status);
  if (q.issued_only) sql += " AND list_state <> 0";
  if (q.expiring_until) {
    sql += " AND status IN ('issued', 'sent') AND printed & 2 AND coalesce(valid_until, '') <> '' AND valid_until "
           ">= ?2 AND valid_until <= ?3";
  }
  return sql;
}

// What finds the rows the filters keep without walking the list: the
// short or the trigram search index for a text, the state index for a
// status; empty for none.
std::string candidates_of(const ListQuery& q) {
  if (!q.needle.empty()) {
    if (q.short_index && short_search_takes(q.needle)) {
      return "SELECT g.doc_rowid FROM document_short_search g WHERE g.gram = ?6";
    }
    if (search_index_takes(q.needle)) return "SELECT rowid FROM document_search WHERE document_search MATCH ?5";
  }
  if (q.status) {
    return "SELECT doc_rowid FROM document_list INDEXED BY idx_list_state WHERE profile_id = ?1 AND " +
           status_condition(*q.status);
  }
  return {};
}

// How a stretch's rows are reached: by its own index in its order, or,
// when the filters keep few rows (`found`, their candidates), from those
// rows alone, put in order afterwards.
std::string access_of(const Stretch& s, bool found) {
  return found ? " NOT INDEXED" : " INDEXED BY " + std::string(s.index);
}

// The stretches of the order, first to last, and the texts they name
// (?9 on).
struct Order {
  std::vector<Stretch> stretches;
  std::vector<std::string> texts;
};

DbResult<Order> order_of(Connection& db, const ListQuery& q) {
  Order order;
  if (!q.sort) {
    if (q.status) {
      order.stretches.push_back(Stretch{.index = "idx_list_state", .arms = status_arms(*q.status)});
    } else {
      order.stretches.push_back(Stretch{.index = "idx_list_created", .arms = {"true"}});
    }
    return order;
  }
  const bool desc = q.sort->direction == ListDirection::desc;
  switch (q.sort->column) {
    case ListColumn::status: {
      std::vector<DerivedStatus> ranks(kStatusOrder.begin(), kStatusOrder.end());
      if (desc) std::reverse(ranks.begin(), ranks.end());
      for (const DerivedStatus s : ranks) {
        if (q.status && *q.status != s) continue;
        order.stretches.push_back(Stretch{.index = "idx_list_state", .arms = status_arms(s)});
      }
      return order;
    }
    case ListColumn::type: {
      // The profile's types by name in the list's collation, names the
      // collation finds equal sharing a stretch.
      QV_ASSIGN_OR_RETURN(Statement stmt,
                          db.prepare("SELECT id, dense_rank() OVER (ORDER BY name COLLATE qv_list) FROM doc_types "
                                     "WHERE profile_id = ?1 AND name <> '' ORDER BY 2"));
      QV_TRY(stmt.bind_all(q.profile_id));
      std::vector<std::vector<std::string>> groups;
      std::int64_t last_rank = -1;
      for (;;) {
        QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
        if (!row) break;
        QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
        QV_ASSIGN_OR_RETURN(const std::int64_t rank, stmt.read_i64(1));
        if (rank != last_rank) groups.emplace_back();
        last_rank = rank;
        groups.back().push_back(std::move(id));
      }
      if (desc) std::reverse(groups.begin(), groups.end());
      for (const std::vector<std::string>& ids : groups) {
        Stretch s{.index = "idx_list_type"};
        for (const std::string& id : ids) {
          s.arms.push_back("type_id = ?" + std::to_string(kFirstText + static_cast<int>(order.texts.size())));
          order.texts.push_back(id);
        }
        order.stretches.push_back(std::move(s));
      }
      // Documents whose type has no name in the profile.
      order.stretches.push_back(Stretch{
          .index = "idx_list_type",
          .arms = {"type_id IN (SELECT t.id FROM doc_types t WHERE t.profile_id IS NOT ?1 OR t.name = '')"}});
      return order;
    }
    default: break;
  }
  const KeyColumn* k = key_column(q.sort->column);
  if (k == nullptr) return order;
  const std::string e0 = std::string(k->empty) + " = 0";
  const std::string empty_rows = std::string(k->empty) + " = 1 AND " + std::string(k->empty_key);
  if (q.sort->column == ListColumn::number) {
    // A document without a number sorts by the list's text for it, among
    // the numbers that text falls between.
    const std::string key(k->key);
    const std::string_view index = desc ? k->desc_index : k->asc_index;
    const std::string draft_key = "qv_list_key(?4)";
    Stretch before{.index = index, .arms = {e0 + " AND " + key + " < " + draft_key}, .key = k->key, .desc = desc};
    Stretch at{.index = k->asc_index,
               .arms = {e0 + " AND number_key IS NULL", e0 + " AND " + key + " = " + draft_key}};
    Stretch after{.index = index, .arms = {e0 + " AND " + key + " > " + draft_key}, .key = k->key, .desc = desc};
    if (desc) std::swap(before, after);
    order.stretches = {std::move(before), std::move(at), std::move(after)};
  } else {
    order.stretches.push_back(Stretch{.index = desc ? k->desc_index : k->asc_index,
                                      .arms = {e0},
                                      .key = k->key,
                                      .desc = desc});
  }
  order.stretches.push_back(Stretch{.index = k->asc_index, .arms = {empty_rows}});
  return order;
}

// The statement that reads a stretch's rows from `offset` on (both bound
// as ?8 and ?7), walking it backwards when `backwards`.
std::string stretch_select(const Stretch& s, const std::string& filters, bool backwards, bool found = false) {
  const std::string from = " FROM document_list" + access_of(s, found) + " WHERE profile_id = ?1";
  const std::string_view tie = backwards ? " ASC" : " DESC";
  std::string sql;
  if (!s.key.empty()) {
    sql = "SELECT doc_rowid" + from + " AND " + s.arms.front() + filters + " ORDER BY " + std::string(s.key) +
          ((s.desc != backwards) ? " DESC" : " ASC") + ", created_at" + std::string(tie) + ", doc_rowid" +
          std::string(tie);
  } else if (s.arms.size() == 1) {
    sql = "SELECT doc_rowid" + from + " AND " + s.arms.front() + filters + " ORDER BY created_at" + std::string(tie) +
          ", doc_rowid" + std::string(tie);
  } else {
    for (const std::string& arm : s.arms) {
      if (!sql.empty()) sql += " UNION ALL ";
      sql += "SELECT doc_rowid, created_at" + from + " AND " + arm + filters;
    }
    sql += " ORDER BY 2" + std::string(tie) + ", 1" + std::string(tie);
  }
  return sql + " LIMIT ?7 OFFSET ?8";
}

SqlResult<void> bind_query(Statement& stmt, const ListQuery& q, const std::vector<std::string>& texts) {
  const int count = stmt.parameter_count();
  const auto bind = [&](int index, const auto& value) -> SqlResult<void> {
    if (index > count) return {};
    return stmt.bind(index, value);
  };
  QV_TRY(bind(kProfile, q.profile_id));
  QV_TRY(bind(kToday, q.today));
  QV_TRY(bind(kExpiringUntil, q.expiring_until));
  QV_TRY(bind(kDraftNumber, q.draft_number));
  if (search_index_takes(q.needle)) {
    // One phrase of the whole text: its quotes doubled, nothing in it read
    // as a query operator.
    std::string phrase = "\"";
    for (const char c : q.needle) {
      phrase += c;
      if (c == '"') phrase += '"';
    }
    phrase += '"';
    QV_TRY(bind(kPhrase, phrase));
  }
  QV_TRY(bind(kNeedle, q.needle));
  for (std::size_t i = 0; i < texts.size(); ++i) QV_TRY(bind(kFirstText + static_cast<int>(i), texts[i]));
  return {};
}

DbResult<std::int64_t> count_rows(Connection& db, const std::string& sql, const ListQuery& q,
                                  const std::vector<std::string>& texts) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  QV_TRY(bind_query(stmt, q, texts));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::int64_t{0};
  QV_ASSIGN_OR_RETURN(const std::int64_t n, stmt.read_i64(0));
  return n;
}

// How many rows a stretch holds: its arms are disjoint.
DbResult<std::int64_t> stretch_count(Connection& db, const Stretch& s, const std::string& filters, const ListQuery& q,
                                     const std::vector<std::string>& texts, bool found = false) {
  std::int64_t total = 0;
  for (const std::string& arm : s.arms) {
    QV_ASSIGN_OR_RETURN(const std::int64_t n,
                        count_rows(db,
                                   "SELECT COUNT(*) FROM document_list" + access_of(s, found) +
                                       " WHERE profile_id = ?1 AND " + arm + filters,
                                   q, texts));
    total += n;
  }
  return total;
}

DbResult<void> read_stretch(Connection& db, const Stretch& s, const std::string& filters, const ListQuery& q,
                            const std::vector<std::string>& texts, std::int64_t offset, std::int64_t limit,
                            std::vector<std::int64_t>& rowids, bool found) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(stretch_select(s, filters, q.from_end, found)));
  QV_TRY(bind_query(stmt, q, texts));
  QV_TRY(stmt.bind(kLimit, limit));
  QV_TRY(stmt.bind(kOffset, offset));
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return {};
    QV_ASSIGN_OR_RETURN(const std::int64_t rowid, stmt.read_i64(0));
    rowids.push_back(rowid);
  }
}

DerivedStatus derived_of(std::int64_t state, const std::optional<std::string>& due_date, std::string_view today) {
  const bool overdue = due_date && today > std::string_view(*due_date);
  switch (state) {
    case 0: return DerivedStatus::draft;
    case 1: return DerivedStatus::issued;
    case 2: return DerivedStatus::sent;
    case 3: return DerivedStatus::paid;
    case 4: return overdue ? DerivedStatus::overdue : DerivedStatus::issued;
    case 5: return overdue ? DerivedStatus::overdue : DerivedStatus::sent;
    case 6: return overdue ? DerivedStatus::overdue : DerivedStatus::part_paid;
    default: return DerivedStatus::void_;
  }
}

constexpr std::string_view kRowSelect =
    "SELECT doc_rowid, id, type_id, number_text, status, imported_duplicate, party_name, currency, issue_date, "
    "due_date, valid_until, signer_id, signer_name, gross_minor, printed, list_state FROM document_list WHERE "
    "doc_rowid IN (SELECT value FROM json_each(?1))";

DbResult<ListRow> read_list_row(const Statement& stmt, std::string_view today) {
  ListRow row;
  DocumentBrief& r = row.brief;
  QV_ASSIGN_OR_RETURN(r.id, stmt.read_text(1));
  QV_ASSIGN_OR_RETURN(r.type_id, stmt.read_text(2));
  QV_ASSIGN_OR_RETURN(r.number_text, stmt.read_optional_text(3));
  QV_ASSIGN_OR_RETURN(r.status, enum_column<Status>(stmt, 4));
  QV_ASSIGN_OR_RETURN(r.duplicate_flag, stmt.read_flag(5));
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> party, stmt.read_optional_text(6));
  r.party_name = party.value_or("");
  QV_ASSIGN_OR_RETURN(r.currency, stmt.read_text(7));
  QV_ASSIGN_OR_RETURN(r.issue_date, stmt.read_text(8));
  QV_ASSIGN_OR_RETURN(r.due_date, stmt.read_optional_text(9));
  QV_ASSIGN_OR_RETURN(r.valid_until, stmt.read_optional_text(10));
  QV_ASSIGN_OR_RETURN(r.signer_id, stmt.read_optional_text(11));
  QV_ASSIGN_OR_RETURN(r.signer_name, stmt.read_optional_text(12));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> gross, stmt.read_optional_i64(13));
  QV_ASSIGN_OR_RETURN(const std::int64_t printed, stmt.read_i64(14));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> state, stmt.read_optional_i64(15));
  r.prints_totals = (printed & kLayoutPrintsTotals) != 0;
  if (r.prints_totals && gross) r.totals = Totals{.gross = *gross};
  if (r.valid_until) r.valid_until_printed = (printed & kLayoutPrintsValidUntil) != 0;
  if (r.due_date) r.due_date_printed = (printed & kLayoutPrintsDueDate) != 0;
  // A row whose state is unknown is one the caller has derived from its
  // document beforehand (profile_has_unlisted_rows).
  row.derived_status = derived_of(state.value_or(7), r.due_date, today);
  return row;
}

DbResult<std::vector<ListRow>> rows_by_rowid(Connection& db, const std::vector<std::int64_t>& rowids,
                                             std::string_view today) {
  std::string list;
  {
    json::Writer w(list);
    w.begin_array();
    for (const std::int64_t id : rowids) w.int64(id);
    w.end_array();
  }
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kRowSelect));
  QV_TRY(stmt.bind_all(list));
  std::unordered_map<std::int64_t, ListRow> found;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    QV_ASSIGN_OR_RETURN(const std::int64_t rowid, stmt.read_i64(0));
    QV_ASSIGN_OR_RETURN(ListRow r, read_list_row(stmt, today));
    found.insert_or_assign(rowid, std::move(r));
  }
  std::vector<ListRow> rows;
  rows.reserve(rowids.size());
  for (const std::int64_t id : rowids) {
    const auto it = found.find(id);
    if (it != found.end()) rows.push_back(std::move(it->second));
  }
  return rows;
}

}  // namespace

std::span<const AccessIndex> document_list_indexes() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const auto add = [&](std::string_view name, const std::string& on) {
      out.emplace_back(name);
      out.push_back("CREATE INDEX IF NOT EXISTS " + std::string(name) + " ON document_list(" + on + ")");
    };
    add("idx_list_created", "profile_id, created_at");
    // Ties are read newest first from the index itself, so each index ends
    // in the list order's own columns (the due date after them only
    // answers the overdue test without reading the row).
    add("idx_list_state", "profile_id, list_state, created_at, doc_rowid, due_date");
    add("idx_list_type", "profile_id, type_id, created_at");
    for (const KeyColumn& k : kKeyColumns) {
      const std::string head = "profile_id, " + std::string(k.empty) + ", " + std::string(k.key);
      add(k.asc_index, head + ", created_at DESC, doc_rowid DESC");
      if (!k.desc_index.empty()) add(k.desc_index, head + " DESC, created_at DESC, doc_rowid DESC");
    }
    // Home's open documents (the open sales states), soonest due first and
    // then by rowid, so that any page, however deep, starts at its key in
    // the index and reads only the rows it lists.
    out.emplace_back("idx_list_open_key");
    out.emplace_back("CREATE INDEX IF NOT EXISTS idx_list_open_key ON document_list(profile_id, due_date IS NULL, "
                     "due_date, created_at) WHERE list_state IN (4, 5, 6)");
    // The rows whose keys or printed bits are still to be filled, found
    // before every commit and list read without walking the list.
    out.emplace_back("idx_list_unfilled");
    out.push_back("CREATE INDEX IF NOT EXISTS idx_list_unfilled ON document_list(doc_rowid) WHERE " +
                  std::string(kListRowUnfilled));
    out.emplace_back("idx_list_unlisted");
    out.emplace_back("CREATE INDEX IF NOT EXISTS idx_list_unlisted ON document_list(profile_id) WHERE list_state IS NULL");
    return out;
  }();
  static const std::vector<AccessIndex> indexes = [] {
    std::vector<AccessIndex> out;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2) out.push_back(AccessIndex{texts[i], texts[i + 1]});
    return out;
  }();
  return indexes;
}

DbResult<bool> profile_has_unlisted_rows(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("SELECT EXISTS (SELECT 1 FROM document_list INDEXED BY idx_list_unlisted "
                                        "WHERE profile_id = ?1 AND list_state IS NULL)"));
  QV_TRY(stmt->bind_all(profile_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t found, stmt->read_i64(0));
  return found != 0;
}

namespace {

DbResult<std::int64_t> listed_rows(Connection& db, const ListQuery& q) {
  return count_rows(db, "SELECT coalesce((SELECT n FROM document_list_counts WHERE profile_id = ?1), 0)", q, {});
}

// Whether the filters keep so few of the list's rows that they are best
// read from their candidates and put in order, rather than found by a walk
// of the order's index that passes every row they leave out.
DbResult<bool> read_from_candidates(Connection& db, const ListQuery& q, const std::string& candidates) {
  if (!q.matched || candidates.empty()) return false;
  constexpr std::int64_t kFewShare = 20;
  QV_ASSIGN_OR_RETURN(const std::int64_t listed, listed_rows(db, q));
  return *q.matched * kFewShare < listed;
}

}  // namespace

namespace {

// A row written without a commit of ours (by another tool, or outside a
// transaction) is keyed before it is ordered or counted.
DbResult<void> fill_before_reading(Connection& db) {
  if (db.read_only()) return {};
  if (SqlResult<void> filled = fill_list_rows(db); !filled) return unexpected(DbError(std::move(filled).error()));
  return {};
}

}  // namespace

DbResult<std::vector<ListRow>> select_document_list_page(Connection& db, const ListQuery& q) {
  QV_TRY(fill_before_reading(db));
  if (q.matched && *q.matched == 0) return std::vector<ListRow>{};
  QV_ASSIGN_OR_RETURN(Order order, order_of(db, q));
  if (q.from_end) std::reverse(order.stretches.begin(), order.stretches.end());
  const std::string candidates = candidates_of(q);
  QV_ASSIGN_OR_RETURN(const bool found, read_from_candidates(db, q, candidates));
  std::string filters = filter_condition(q);
  if (found) filters += " AND doc_rowid IN (" + candidates + ")";
  constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
  std::int64_t skip = q.offset;
  std::int64_t need = q.limit ? static_cast<std::int64_t>(*q.limit) : kAll;
  std::vector<std::int64_t> rowids;
  for (std::size_t i = 0; i < order.stretches.size() && need > 0; ++i) {
    const Stretch& s = order.stretches[i];
    // A stretch the offset passes whole is only counted; the last one
    // takes what is left of the offset itself.
    if (skip > 0 && i + 1 < order.stretches.size()) {
      QV_ASSIGN_OR_RETURN(const std::int64_t n, stretch_count(db, s, filters, q, order.texts, found));
      if (n <= skip) {
        skip -= n;
        continue;
      }
    }
    const std::size_t before = rowids.size();
    QV_TRY(read_stretch(db, s, filters, q, order.texts, skip, need, rowids, found));
    skip = 0;
    if (need != kAll) need -= static_cast<std::int64_t>(rowids.size() - before);
  }
  if (q.from_end) std::reverse(rowids.begin(), rowids.end());
  return rows_by_rowid(db, rowids, q.today);
}

namespace {

// The statements whose counts, summed, are how many rows the filters keep
// (none: the kept count of the profile's rows).
std::vector<std::string> count_selects(const ListQuery& q) {
  const std::string filters = filter_condition(q);
  if (filters.empty()) return {};
  const bool text_only = !q.status && !q.issued_only && !q.expiring_until;
  if (text_only && q.short_index && short_search_takes(q.needle)) {
    // The index finds exactly what the text filter keeps.
    return {"SELECT coalesce((SELECT n FROM document_short_search_counts WHERE profile_id = ?1 AND gram = ?6), 0)"};
  }
  const std::string candidates = candidates_of(q);
  if (!q.needle.empty() && !candidates.empty()) {
    return {"SELECT COUNT(*) FROM document_list NOT INDEXED WHERE profile_id = ?1 AND doc_rowid IN (" + candidates +
            ")" + filters};
  }
  std::vector<std::string> selects;
  if (q.status) {
    // Its arms are disjoint, each a range of the state index.
    for (const std::string& arm : status_arms(*q.status)) {
      selects.push_back("SELECT COUNT(*) FROM document_list INDEXED BY idx_list_state WHERE profile_id = ?1 AND " + arm +
                        filters);
    }
    return selects;
  }
  return {"SELECT COUNT(*) FROM document_list INDEXED BY idx_list_created WHERE profile_id = ?1" + filters};
}

}  // namespace

DbResult<std::int64_t> count_document_list(Connection& db, const ListQuery& q) {
  QV_TRY(fill_before_reading(db));
  const std::vector<std::string> selects = count_selects(q);
  if (selects.empty()) return listed_rows(db, q);
  std::int64_t total = 0;
  for (const std::string& sql : selects) {
    QV_ASSIGN_OR_RETURN(const std::int64_t n, count_rows(db, sql, q, {}));
    total += n;
  }
  return total;
}

std::vector<std::string> document_list_count_selects(const ListQuery& q) { return count_selects(q); }

std::vector<std::string> document_list_page_selects(Connection& db, const ListQuery& q) {
  std::vector<std::string> selects;
  auto order = order_of(db, q);
  if (!order) return selects;
  const std::string candidates = candidates_of(q);
  const auto few = read_from_candidates(db, q, candidates);
  const bool found = few && *few;
  std::string filters = filter_condition(q);
  if (found) filters += " AND doc_rowid IN (" + candidates + ")";
  for (const Stretch& s : order->stretches) selects.push_back(stretch_select(s, filters, q.from_end, found));
  return selects;
}

}  // namespace quorvane
