#pragma once
// A stored table's columns said once: one row per column with the record
// member it holds and how that member is bound and read. The SELECT list,
// the INSERT and the row UPDATE with their parameters, the binding and the
// row mapping are all made from the one table, so a new column is a row
// there and its schema step, and a schema test holds the rows against the
// created table.
//
// The statements' texts are made at compile time (SqlText), so that a text
// a header exports is constant-initialized and a cached statement keeps one
// text for as long as the program runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "util/enum_names.h"

namespace quorvane::columns {

// How an INSERT fills a column.
enum class Fill : std::uint8_t {
  Bound,     // the record's member, bound as a parameter
  Time,      // the time written: one parameter for every such column
  Extra,     // bound by the insert that carries extra columns, else NULL
  ExtraOrTime,  // bound by the insert that carries extra columns, else the time written
  Null,      // NULL: written later by single-column updates
  Zero,      // the literal 0
};

// The write side of a table of columns that are only read.
struct ReadOnly {};

// How a column is read into `Record`: a function, or none for a column no
// select of the record reads. Whether there is one is a flag of its own, so
// that the select lists made at compile time never compare a function's
// address with null (not a constant where null checks are kept, as in the
// sanitizer build).
template <class Record>
struct ColumnReader {
  using Fn = DbResult<void> (*)(const Statement&, int, Record&);
  constexpr ColumnReader() = default;
  constexpr ColumnReader(Fn f) : fn(f), set(true) {}  // NOLINT: rows write `.read = &f`
  DbResult<void> operator()(const Statement& stmt, int index, Record& record) const {
    return fn(stmt, index, record);
  }
  Fn fn = nullptr;
  bool set = false;
};

// One column of a table written from `Write` and read into `Record`.
template <class Write, class Record>
struct Column {
  std::string_view name;
  Fill insert = Fill::Bound;
  // Set by the row update (Time columns: to the time written).
  bool updated = false;
  DbResult<void> (*bind)(Statement&, int, const Write&) = nullptr;
  // Null for a column no select of the record reads.
  ColumnReader<Record> read{};
  // Read before the other columns: one whose text is decoded (a variant's
  // name, a JSON value), so that a row wrong there and in a plain column
  // too is refused for the decoded one.
  bool read_first = false;
  // Not a column of the table: what the select takes in its place (a joined
  // table's column, or an expression ending "AS name"), read under `name`;
  // no insert or update writes it.
  std::string_view joined{};
};

// ---------------------------------------------------------------------------
// Codecs of plain members

// The member of `record` that the member pointers `Path...` lead to, one
// after the other (`&Profile::address, &Address::city`).
template <auto First, auto... Rest, class T>
constexpr auto& member_at(T& record) {
  if constexpr (sizeof...(Rest) == 0) {
    return record.*First;
  } else {
    return member_at<Rest...>(record.*First);
  }
}

// Binds the member as Statement::bind binds its type; `Write` holds the
// record as `record`.
template <class Write, auto... Path>
DbResult<void> bind_member(Statement& stmt, int index, const Write& w) {
  QV_TRY(stmt.bind(index, member_at<Path...>(w.record)));
  return {};
}

// Reads the member with the strict reader of its type (Statement::read_as).
template <class Record, auto... Path>
DbResult<void> read_member(const Statement& stmt, int index, Record& record) {
  auto& member = member_at<Path...>(record);
  QV_ASSIGN_OR_RETURN(member, stmt.read_as<std::remove_cvref_t<decltype(member)>>(index));
  return {};
}

// An enumeration stored as its variant's name; a text that names no variant
// is the invalid-column-type failure naming the column.
template <class Record, auto... Path>
DbResult<void> read_enum_member(const Statement& stmt, int index, Record& record) {
  auto& member = member_at<Path...>(record);
  QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(index));
  const auto value = enum_from_name<std::remove_cvref_t<decltype(member)>>(text);
  if (!value) return unexpected(DbError(stmt.invalid_column_type(index)));
  member = *value;
  return {};
}

// ---------------------------------------------------------------------------
// Statement texts

// A text made at compile time, `Capacity` bytes at most.
template <std::size_t Capacity>
class SqlText {
 public:
  constexpr SqlText& operator+=(std::string_view s) {
    for (const char c : s) chars_[size_++] = c;  // past the capacity: not a constant
    return *this;
  }
  constexpr SqlText& operator+=(int n) {
    char digits[12]{};
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0);
    while (count > 0) chars_[size_++] = digits[--count];
    return *this;
  }
  constexpr std::string_view view() const { return {chars_.data(), size_}; }

 private:
  std::array<char, Capacity> chars_{};
  std::size_t size_ = 0;
};

inline constexpr std::size_t kSqlCapacity = 1536;

// "p.a, p.b, ..." of the columns `table` reads (joined ones as their
// expression), each own column after `prefix`.
template <class Write, class Record>
constexpr void append_select_list(SqlText<kSqlCapacity>& sql, std::span<const Column<Write, Record>> table,
                                  std::string_view prefix) {
  bool first = true;
  for (const auto& c : table) {
    if (!c.read.set) continue;
    if (!first) sql += ", ";
    first = false;
    if (c.joined.empty()) {
      sql += prefix;
      sql += c.name;
    } else {
      sql += c.joined;
    }
  }
}

// The parameter each column of an insert or update is bound to, in table
// order: 0 for a literal (or a column the statement does not set), the
// shared time parameter for every Time column. The texts and the binding
// both walk the table through this, so they cannot disagree.
template <class Write, class Record>
class ParameterWalk {
 public:
  constexpr explicit ParameterWalk(int first) : next_(first) {}
  constexpr int insert(const Column<Write, Record>& c, bool with_extra) {
    switch (c.insert) {
      case Fill::Bound:
        return next_++;
      case Fill::Extra:
        return with_extra ? next_++ : 0;
      case Fill::ExtraOrTime:
        return with_extra ? next_++ : time();
      case Fill::Time:
        return time();
      case Fill::Null:
      case Fill::Zero:
        return 0;
    }
    return 0;
  }
  constexpr int update(const Column<Write, Record>& c) {
    if (!c.updated || !c.joined.empty()) return 0;
    return c.insert == Fill::Time ? time() : next_++;
  }

 private:
  constexpr int time() {
    if (time_ == 0) time_ = next_++;
    return time_;
  }
  int next_;
  int time_ = 0;
};

// INSERT INTO `name` of every own column of the table.
template <class Write, class Record>
constexpr SqlText<kSqlCapacity> insert_sql(std::string_view name, std::span<const Column<Write, Record>> table,
                                           bool with_extra) {
  SqlText<kSqlCapacity> sql;
  sql += "INSERT INTO ";
  sql += name;
  sql += "(";
  bool first = true;
  for (const auto& c : table) {
    if (!c.joined.empty()) continue;
    if (!first) sql += ", ";
    first = false;
    sql += c.name;
  }
  sql += ") VALUES (";
  ParameterWalk<Write, Record> walk(1);
  first = true;
  for (const auto& c : table) {
    if (!c.joined.empty()) continue;
    if (!first) sql += ", ";
    first = false;
    const int parameter = walk.insert(c, with_extra);
    if (parameter != 0) {
      sql += "?";
      sql += parameter;
    } else {
      sql += c.insert == Fill::Zero ? "0" : "NULL";
    }
  }
  sql += ")";
  return sql;
}

// UPDATE `name` SET each updated column WHERE `key` = ?1.
template <class Write, class Record>
constexpr SqlText<kSqlCapacity> update_sql(std::string_view name, std::span<const Column<Write, Record>> table,
                                           std::string_view key) {
  SqlText<kSqlCapacity> sql;
  sql += "UPDATE ";
  sql += name;
  sql += " SET ";
  ParameterWalk<Write, Record> walk(2);
  bool first = true;
  for (const auto& c : table) {
    const int parameter = walk.update(c);
    if (parameter == 0) continue;
    if (!first) sql += ", ";
    first = false;
    sql += c.name;
    sql += " = ?";
    sql += parameter;
  }
  sql += " WHERE ";
  sql += key;
  sql += " = ?1";
  return sql;
}

// ---------------------------------------------------------------------------
// Binding and mapping

// Binds one column's parameter: `time` for a Time column, else the member.
template <class Write, class Record>
DbResult<void> bind_column(Statement& stmt, const Column<Write, Record>& c, int parameter, const Write& w,
                           std::int64_t time) {
  if (c.insert == Fill::Time) {
    QV_TRY(stmt.bind(parameter, time));
    return {};
  }
  return c.bind(stmt, parameter, w);
}

// Binds the parameters of insert_sql(..., with_extra), `time` for the Time
// columns. A member that cannot be written fails before the statement runs.
template <class Write, class Record>
DbResult<void> bind_insert(Statement& stmt, std::span<const Column<Write, Record>> table, const Write& w,
                           std::int64_t time, bool with_extra) {
  ParameterWalk<Write, Record> walk(1);
  for (const auto& c : table) {
    if (!c.joined.empty()) continue;
    const int parameter = walk.insert(c, with_extra);
    if (parameter == 0) continue;
    if (c.insert == Fill::ExtraOrTime && !with_extra) {
      QV_TRY(stmt.bind(parameter, time));
    } else {
      QV_TRY(bind_column(stmt, c, parameter, w, time));
    }
  }
  return {};
}

// Binds the parameters of update_sql: the row's `key` column as ?1, then the
// updated columns.
template <class Write, class Record>
DbResult<void> bind_update(Statement& stmt, std::span<const Column<Write, Record>> table, std::string_view key,
                           const Write& w, std::int64_t time) {
  ParameterWalk<Write, Record> walk(2);
  for (const auto& c : table) {
    if (c.name == key && c.joined.empty()) QV_TRY(c.bind(stmt, 1, w));
    const int parameter = walk.update(c);
    if (parameter != 0) QV_TRY(bind_column(stmt, c, parameter, w, time));
  }
  return {};
}

// Reads the columns the table reads into `record`, the read_first ones
// first, each group in table order, the i-th column at `position(i)`; the
// first that is missing or does not read fails.
template <class Write, class Record, class Position>
DbResult<void> read_columns(const Statement& stmt, std::span<const Column<Write, Record>> table, Record& record,
                            const Position& position) {
  for (const bool first : {true, false}) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      const auto& c = table[i];
      if (!c.read.set || c.read_first != first) continue;
      QV_ASSIGN_OR_RETURN(const int index, position(i));
      QV_TRY(c.read(stmt, index, record));
    }
  }
  return {};
}

// The current row into `record`, every column the table reads found by its
// name, the read_first ones first, each group in table order; the first
// that is missing or does not read fails.
template <class Write, class Record>
DbResult<void> read_row(const Statement& stmt, std::span<const Column<Write, Record>> table, Record& record) {
  return read_columns(stmt, table, record, [&](std::size_t i) { return stmt.column_index(table[i].name); });
}

// Where each column the table reads stands in the statement's rows (-1 for
// those it does not read): looked up once for a run of rows, where
// read_row looks each up again for every row.
template <class Write, class Record>
DbResult<std::vector<int>> column_positions(const Statement& stmt, std::span<const Column<Write, Record>> table) {
  std::vector<int> positions(table.size(), -1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].read.set) continue;
    QV_ASSIGN_OR_RETURN(positions[i], stmt.column_index(table[i].name));
  }
  return positions;
}

// read_row at the positions column_positions found.
template <class Write, class Record>
DbResult<void> read_row_at(const Statement& stmt, std::span<const Column<Write, Record>> table,
                           std::span<const int> positions, Record& record) {
  return read_columns(stmt, table, record, [&](std::size_t i) -> SqlResult<int> { return positions[i]; });
}

// The names of the table's own columns, in its order: what a schema test
// holds against the created table.
template <class Write, class Record>
std::vector<std::string_view> own_column_names(std::span<const Column<Write, Record>> table) {
  std::vector<std::string_view> names;
  for (const auto& c : table) {
    if (c.joined.empty()) names.push_back(c.name);
  }
  return names;
}

}  // namespace quorvane::columns
