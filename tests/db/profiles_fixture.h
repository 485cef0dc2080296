#pragma once
// Fixtures shared by the tests of the profile-owned tables: a migrated
// database file in a temporary folder, sample records, the whole content of
// the database as comparable text, and a fault loop over one operation.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/fault.h"
#include "db/profiles.h"
#include "db/sqlite.h"
#include "db_test_util.h"
#include "model/profile.h"

namespace quorvane::testing {

// "ok", or the display text of the error.
template <class R>
std::string outcome(const R& r) {
  if (r) return "ok";
  if constexpr (requires { r.error().text(); }) {
    return r.error().text();
  } else {
    return r.error().message;
  }
}

inline Profile sample_profile(std::string id) {
  Profile p;
  p.id = std::move(id);
  p.display_name = "Atelier Nord";
  p.legal_name = "Atelier Nord SARL";
  p.trading_name = "Nord";
  p.is_company = true;
  p.address = Address{.line1 = "12 rue des Lilas", .line2 = std::nullopt, .city = "Lyon",
                      .region = std::nullopt, .postcode = "69001", .country = "FR"};
  p.phone = "+33 4 00 00 00 00";
  p.email = "contact@example.test";
  p.website = "https://example.test";
  p.tax_id = "FR123";
  p.tax_id_label = "TVA";
  p.second_id = "SIRET 1";
  p.second_id_label = "SIRET";
  p.default_tax_rate = 20000;
  p.prices_include_tax = true;
  p.payment_note = "IBAN FR76";
  p.currency = "EUR";
  p.due_in_days = 30;
  p.paper_size = Paper::A4;
  p.number_style = NumberStyle::space_thousands_comma_decimal;
  p.date_style = DateStyle::dmy;
  return p;
}

// A migrated database file in a temporary folder.
class DbFile {
 public:
  DbFile() : path_(dir_.file("quorvane.sqlite3")) { reopen(); }

  Connection& db() { return db_; }
  const std::string& path() const { return path_; }
  void close() { db_ = Connection(); }
  void reopen() {
    close();
    auto opened = open_database_file(path_);
    if (!opened) ADD_FAILURE() << opened.error().text();
    db_ = opened ? std::move(opened).value() : Connection();
  }
  void add_profile(const std::string& id) {
    auto r = insert_profile_row(db_, sample_profile(id), 1000);
    if (!r) ADD_FAILURE() << r.error().text();
  }

 private:
  TempDir dir_;
  std::string path_;
  Connection db_;
};

// Every row of every table, each as "table: a|b|c", tables in a fixed order.
inline std::vector<std::string> all_rows(Connection& db) {
  static constexpr const char* kTables[] = {"profiles",   "assets",         "profile_marks",
                                            "doc_types",  "counterparties", "catalog_lines",
                                            "documents",  "payments",       "settings",
                                            "recurring_log", "signers"};
  std::vector<std::string> out;
  for (const char* table : kTables) {
    for (auto& row : rows_of(db, std::string("SELECT * FROM ") + table + " ORDER BY rowid")) {
      out.push_back(std::string(table) + ": " + row);
    }
  }
  return out;
}

// Fails the Nth counted SQLite or file call of `op` for N = 1, 2, ... until
// a run goes through without the fault firing. `op` runs on a fresh copy of
// `seed` (closed by the caller beforehand) and answers its error text, or
// nothing on success. After each failure the connection must be out of any
// transaction, the file sound, and every table as before, seen through the
// same connection and after reopening. After each success `check` runs on
// the connection. Answers how many runs failed.
template <class Op, class Check>
std::uint64_t fault_loop(const std::string& seed, Op op, Check check) {
  std::vector<std::string> before;
  {
    Connection s = open_raw(seed);
    before = all_rows(s);
  }
  const std::string work = seed + ".work";
  std::uint64_t failures = 0;
  for (std::uint64_t n = 1;; ++n) {
    if (n > 20000) {
      ADD_FAILURE() << "the operation never got through";
      return failures;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(work + suffix);
    std::filesystem::copy_file(seed, work);
    Connection db = open_database_file(work).value();

    arm_db_fault({.nth = n, .code = SQLITE_IOERR, .sites = kDbAllFaultSites});
    const std::optional<std::string> error = op(db);
    disarm_db_fault();
    const bool fired = db_fault_fired();

    if (!error) {
      check(db);
      if (!fired) return failures;
      continue;
    }
    ++failures;
    EXPECT_TRUE(fired) << "call " << n << " failed without a fault: " << *error;
    EXPECT_FALSE(error->empty()) << "call " << n;
    EXPECT_FALSE(db.in_transaction()) << "call " << n;
    EXPECT_EQ(integrity(db), "ok") << "call " << n;
    EXPECT_EQ(all_rows(db), before) << "call " << n << " after " << *error;
    db = Connection();
    Connection again = open_raw(work);
    EXPECT_EQ(integrity(again), "ok") << "call " << n;
    EXPECT_EQ(all_rows(again), before) << "call " << n << " after reopening";
    if (::testing::Test::HasFailure()) return failures;
  }
}

// The error text of a storage result, or nothing on success.
template <class R>
std::optional<std::string> error_of(const R& r) {
  if (r) return std::nullopt;
  return outcome(r);
}

}  // namespace quorvane::testing
