/*
 * Gives tests a scratch folder and readers that turn SQL answers into plain values. A failed open,
 * prepare or step is recorded as a non-fatal test failure, and the caller still gets a value: a
 * default connection, the rows read so far, or -999.
 */
#include "db_test_util.h"

#include <cstdlib>

namespace quorvane::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qv-db-XXXXXX").string();
  // mkdtemp replaces the X's in place and returns that same buffer, so tmpl must be writable and
  // outlive the copy into path_.
  const char* made = mkdtemp(tmpl.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  // With an error code, a failed removal doesn't throw filesystem_error, which would terminate the
  // process from a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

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
    auto row = stmt->step();
    if (!row) {
      ADD_FAILURE() << sql << ": " << row.error().message;
      return out;
    }
    // A successful step holding false means no more rows; the error check above must come first.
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
            // High nibble first: byte 0x4F adds "4", then "F", giving X'4F'.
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
    return -999;
  }
  auto row = stmt->step();
  // An empty result counts as a failure here, unlike in rows_of.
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

}  // namespace quorvane::testing
