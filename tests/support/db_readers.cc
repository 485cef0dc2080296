/*
 * Turns query results into plain text and integers that tests can compare, and records a test
 * failure when a query cannot run. rows_of does the stepping and formatting; integrity,
 * masked_columns and all_rows build on it, while int_of reads a single value. With a masked clock,
 * all_rows swaps the time columns for a constant in the SQL itself and, once the tables are read,
 * rewrites the UUIDs in the finished lines.
 */
#include "support/db_readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string_view>

namespace quorvane::testing {

Connection open_raw(const std::string& path) {
  auto db = Connection::open(path);
  if (!db) ADD_FAILURE() << "open " << path << ": " << db.error().message;
  return db ? std::move(db).value() : Connection();
}

std::vector<std::string> rows_of(Connection& db, const std::string& sql) {
  std::vector<std::string> out;
  auto stmt = db.prepare(sql);
  if (!stmt) {
    ADD_FAILURE() << sql << ": " << stmt.error().message;
    return out;
  }
  for (;;) {
    // The step result has two layers: an error ends the read with the rows gathered so far, a
    // false value means no row is left.
    auto row = stmt->step();
    if (!row) {
      ADD_FAILURE() << sql << ": " << row.error().message;
      return out;
    }
    if (!*row) return out;
    std::string line;
    for (int i = 0; i < stmt->column_count(); ++i) {
      if (i > 0) line += '|';
      switch (stmt->column_kind(i)) {
        case ValueKind::Null: line += "NULL"; break;
        case ValueKind::Blob: {
          static constexpr char kHex[] = "0123456789ABCDEF";
          line += "X'";
          const std::vector<std::uint8_t> bytes = stmt->read_blob(i).value();
          for (std::uint8_t b : bytes) {
            // High half first, so the byte 0x0A becomes 0A.
            line += kHex[b >> 4];
            line += kHex[b & 0xf];
          }
          line += "'";
          break;
        }
        case ValueKind::Integer: line += std::to_string(stmt->read_i64(i).value()); break;
        case ValueKind::Real: line += "REAL"; break;
        case ValueKind::Text: line += stmt->read_text(i).value(); break;
      }
    }
    out.push_back(std::move(line));
  }
}

std::int64_t int_of(Connection& db, const std::string& sql) {
  auto stmt = db.prepare(sql);
  if (!stmt) {
    ADD_FAILURE() << sql << ": " << stmt.error().message;
    // The failure is already recorded; -999 only fills the return value, since ADD_FAILURE lets
    // the test run on.
    return -999;
  }
  auto row = stmt->step();
  if (!row || !*row) {
    ADD_FAILURE() << sql << ": no row";
    return -999;
  }
  return stmt->read_i64(0).value();
}

std::int64_t user_version(Connection& db) { return int_of(db, "PRAGMA user_version"); }

std::string integrity(Connection& db) {
  std::string joined;
  for (const auto& line : rows_of(db, "PRAGMA integrity_check")) {
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  return joined;
}

namespace {

constexpr std::size_t kUuidLength = 36;

// Lower-case hexadecimal digits in the groups 8-4-4-4-12.
bool is_uuid_shaped(std::string_view t) {
  // Reads t[0] to t[35] without looking at the length, so the caller must pass at least
  // kUuidLength characters.
  for (std::size_t i = 0; i < kUuidLength; ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = t[i];
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool takes_the_clock(const std::string& column) {
  return column.ends_with("_at");
}

// The select list of `table`, the clock's columns replaced by 'T'.
std::string masked_columns(Connection& db, const std::string& table) {
  std::string list;
  for (const auto& name : rows_of(db, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")) {
    if (!list.empty()) list += ", ";
    // The literal holds the column's place, so masked rows keep as many fields as the table has
    // columns.
    list += takes_the_clock(name) ? "'T'" : "\"" + name + "\"";
  }
  return list;
}

}  // namespace

std::vector<std::string> all_rows(Connection& db, Clock clock) {
  static constexpr const char* kTables[] = {
      "profiles",  "assets",   "profile_marks", "doc_types",     "counterparties", "catalog_lines",
      "documents", "payments", "settings",      "recurring_log", "signers"};
  std::vector<std::string> out;
  for (const std::string table : kTables) {
    const std::string columns = clock == Clock::Masked ? masked_columns(db, table) : std::string("*");
    // The records of file writes in progress are bookkeeping that a failed
    // clear may leave behind; the next start clears them.
    const std::string where = table == "settings" ? " WHERE key NOT LIKE 'write\\_in\\_progress.%' ESCAPE '\\'" : "";
    for (auto& row : rows_of(db, "SELECT " + columns + " FROM " + table + where + " ORDER BY rowid")) {
      out.push_back(table + ": " + row);
    }
  }
  if (clock == Clock::Masked) {
    // One map serves all tables, so an id stored in one and referred to in another gets the same
    // number in both, and a changed link still shows up as a difference.
    std::map<std::string, std::size_t, std::less<>> seen;
    for (auto& line : out) {
      std::string masked;
      std::size_t at = 0;
      while (at < line.size()) {
        const std::string_view rest = std::string_view(line).substr(at);
        if (rest.size() >= kUuidLength && is_uuid_shaped(rest.substr(0, kUuidLength))) {
          const std::string id(rest.substr(0, kUuidLength));
          // emplace leaves a known id's entry alone: ids A, B, A give 1, 2, 1. The size is read
          // before the insertion, hence the + 1.
          const auto [entry, fresh] = seen.emplace(id, seen.size() + 1);
          masked += "<uuid " + std::to_string(entry->second) + ">";
          at += kUuidLength;
        } else {
          // Moving on by one character lets an id be found in the middle of a line, as after the
          // table name and the bars.
          masked += line[at++];
        }
      }
      line = std::move(masked);
    }
  }
  return out;
}

}  // namespace quorvane::testing
