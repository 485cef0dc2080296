#pragma once
// Two databases compared table by table, as a restore must give back what
// was exported: every table of the schema, every column but those an import
// writes afresh (the times of this database's writes, the edit time it gives
// what it writes and the PDF's path in this documents folder). A full-text index is compared by what it holds,
// not by its shadow tables, whose pages depend on the order the rows were
// written in.
//
// Each table's rows are read in the order of its primary key (else of all
// its compared columns) from both sides at once and compared a pair at a
// time, so a book of any size costs one row of each side. Header only, with
// nothing of a test framework, so that a benchmark compares as the tests do.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.h"

namespace quorvane::testing {

// The columns an import sets afresh; a record it writes counts as edited
// when its pack was made (edited_at), and the records list's kept rows are
// keyed by the rowid this device gave their document (doc_rowid).
inline bool written_here(std::string_view column) {
  return column == "created_at" || column == "updated_at" || column == "edited_at" || column == "pdf_path" ||
         column == "doc_rowid";
}

namespace table_compare_detail {

struct Table {
  std::string name;
  std::string columns;  // quoted, in column order, joined by ", "
  std::string order;    // the ORDER BY list
};

// A column's value: its kind and its bytes (the decimal text of an integer).
struct Value {
  ValueKind kind = ValueKind::Null;
  std::string bytes;
  bool operator==(const Value&) const = default;
};
using Row = std::vector<Value>;

inline std::string failed(std::string_view what, const std::string& why) { return std::string(what) + ": " + why; }

// The texts of the one column `sql` answers, or the failure.
inline SqlResult<std::vector<std::string>> texts_of(Connection& db, const std::string& sql) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  std::vector<std::string> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(std::string text, stmt.read_text(0));
    out.push_back(std::move(text));
  }
}

inline SqlResult<std::vector<Table>> tables_of(Connection& db) {
  QV_ASSIGN_OR_RETURN(
      const std::vector<std::string> names,
      texts_of(db, "SELECT t.name FROM sqlite_schema t WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite_%' "
                   "AND NOT EXISTS (SELECT 1 FROM sqlite_schema v WHERE v.type = 'table' "
                   "AND v.sql LIKE 'CREATE VIRTUAL TABLE%' AND t.name LIKE v.name || '\\_%' ESCAPE '\\') "
                   "ORDER BY t.name"));
  std::vector<Table> out;
  for (const std::string& name : names) {
    QV_ASSIGN_OR_RETURN(Statement info,
                        db.prepare("SELECT name, pk FROM pragma_table_info(?1) ORDER BY cid"));
    QV_TRY(info.bind_all(name));
    Table t{name, "", ""};
    std::vector<std::pair<std::int64_t, std::string>> key;
    std::vector<std::string> columns;
    bool key_compared = true;
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, info.step());
      if (!row) break;
      QV_ASSIGN_OR_RETURN(std::string column, info.read_text(0));
      QV_ASSIGN_OR_RETURN(const std::int64_t pk, info.read_i64(1));
      if (written_here(column)) {
        key_compared = key_compared && pk == 0;
        continue;
      }
      const std::string quoted = "\"" + column + "\"";
      if (pk > 0) key.emplace_back(pk, quoted);
      columns.push_back(quoted);
    }
    if (columns.empty()) continue;
    std::sort(key.begin(), key.end());  // the key's own order
    for (const std::string& c : columns) t.columns += (t.columns.empty() ? "" : ", ") + c;
    if (!key.empty() && key_compared) {
      for (const auto& [pk, c] : key) t.order += (t.order.empty() ? "" : ", ") + c;
    } else {
      t.order = t.columns;
    }
    out.push_back(std::move(t));
  }
  return out;
}

inline SqlResult<Statement> rows_in_order(Connection& db, const Table& t) {
  return db.prepare("SELECT " + t.columns + " FROM \"" + t.name + "\" ORDER BY " + t.order);
}

// The current row, or none past the last.
inline SqlResult<std::optional<Row>> next_row(Statement& stmt) {
  QV_ASSIGN_OR_RETURN(const bool more, stmt.step());
  if (!more) return std::optional<Row>();
  Row row(static_cast<std::size_t>(stmt.column_count()));
  for (int i = 0; i < stmt.column_count(); ++i) {
    Value& v = row[static_cast<std::size_t>(i)];
    v.kind = stmt.column_kind(i);
    switch (v.kind) {
      case ValueKind::Null:
        break;
      case ValueKind::Integer: {
        QV_ASSIGN_OR_RETURN(const std::int64_t n, stmt.read_i64(i));
        v.bytes = std::to_string(n);
        break;
      }
      case ValueKind::Text: {
        QV_ASSIGN_OR_RETURN(v.bytes, stmt.read_text(i));
        break;
      }
      case ValueKind::Blob: {
        QV_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, stmt.read_blob(i));
        v.bytes.assign(bytes.begin(), bytes.end());
        break;
      }
      case ValueKind::Real:
        // No column of the schema holds one.
        v.bytes = "REAL";
        break;
    }
  }
  return std::optional<Row>(std::move(row));
}

// A row as "a|b|NULL|X'0A..'", cut to its start and end when long.
inline std::string shown(const Row& row) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += '|';
    const Value& v = row[i];
    if (v.kind == ValueKind::Null) {
      line += "NULL";
    } else if (v.kind == ValueKind::Blob) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      line += "X'";
      for (std::size_t b = 0; b < std::min<std::size_t>(v.bytes.size(), 64); ++b) {
        const auto c = static_cast<unsigned char>(v.bytes[b]);
        line += kHex[c >> 4];
        line += kHex[c & 0xf];
      }
      line += v.bytes.size() > 64 ? "..' (" + std::to_string(v.bytes.size()) + " bytes)" : "'";
    } else {
      line += v.bytes;
    }
  }
  if (line.size() > 260) line = line.substr(0, 60) + "..." + line.substr(line.size() - 200);
  return line;
}

}  // namespace table_compare_detail

// The first difference between the tables of `exported` and of `restored`
// ("{table}: ..."), none when every table holds the same rows.
inline std::optional<std::string> first_table_difference(Connection& exported, Connection& restored) {
  using namespace table_compare_detail;
  const SqlResult<std::vector<Table>> tables = tables_of(exported);
  if (!tables) return failed("the exported tables", tables.error().message);
  const SqlResult<std::vector<Table>> restored_tables = tables_of(restored);
  if (!restored_tables) return failed("the restored tables", restored_tables.error().message);
  std::vector<std::string> names, restored_names;
  for (const Table& t : *tables) names.push_back(t.name + "(" + t.columns + ")");
  for (const Table& t : *restored_tables) restored_names.push_back(t.name + "(" + t.columns + ")");
  if (names != restored_names) return std::string("the two databases have other tables or columns");
  for (const Table& t : *tables) {
    SqlResult<Statement> a = rows_in_order(exported, t);
    if (!a) return failed(t.name, a.error().message);
    SqlResult<Statement> b = rows_in_order(restored, t);
    if (!b) return failed(t.name, b.error().message);
    for (std::uint64_t at = 0;; ++at) {
      SqlResult<std::optional<Row>> x = next_row(*a);
      if (!x) return failed(t.name, x.error().message);
      SqlResult<std::optional<Row>> y = next_row(*b);
      if (!y) return failed(t.name, y.error().message);
      if (!*x && !*y) break;
      if (!*y) return t.name + ": the restore lacks row " + shown(**x);
      if (!*x) return t.name + ": the restore has besides row " + shown(**y);
      if (**x != **y) {
        return t.name + ": row " + std::to_string(at + 1) + " was " + shown(**x) + ", restored " + shown(**y);
      }
    }
  }
  return std::nullopt;
}

}  // namespace quorvane::testing
