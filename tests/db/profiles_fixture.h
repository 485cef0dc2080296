/*
 * Gives the profile tests a well-filled profile and an owner for their database file. DbFile opens
 * the file when built, can close it so that other code may open the same path, and can open it
 * again with its rows kept. Its failures are recorded without stopping the test.
 */
#pragma once
// Fixtures shared by the tests of the profile-owned tables: a migrated
// database file in a temporary folder and sample records.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/profiles.h"
#include "db/sqlite.h"
#include "model/profile.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"

namespace quorvane::testing {

// Sets most optional fields to recognizable values but leaves line2 and region empty, so a round
// trip covers both set and missing address parts.
inline Profile sample_profile(std::string id) {
  Profile p;
  p.id = std::move(id);
  p.display_name = "Atelier Nord";
  p.legal_name = "Atelier Nord SARL";
  p.trading_name = "Nord";
  p.is_company = true;
  p.address = Address{.line1 = "12 rue des Lilas",
                      .line2 = std::nullopt,
                      .city = "Lyon",
                      .region = std::nullopt,
                      .postcode = "69001",
                      .country = "FR"};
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
  // Drops the old connection before opening the file again. If opening fails, db_ is left as an
  // empty connection.
  void reopen() {
    close();
    auto opened = open_database_file(path_);
    if (!opened) ADD_FAILURE() << opened.error().text();
    db_ = opened ? std::move(opened).value() : Connection();
  }
  // Creation time is always 1000. A repeated id is refused and recorded as a failure.
  void add_profile(const std::string& id) {
    auto r = insert_profile_row(db_, sample_profile(id), 1000);
    if (!r) ADD_FAILURE() << r.error().text();
  }

 private:
  // Must stay first: path_ is built from dir_, and db_, declared last, is destroyed before the
  // folder object.
  TempDir dir_;
  std::string path_;
  Connection db_;
};

}  // namespace quorvane::testing
