#pragma once
// A host over the program's commands with one profile "p1" (EUR) and its
// types "tinv" (sales), "test" (estimate) and "tcn" (credit), a second
// profile "p2" (USD) with "tinv2" (sales), and the host's clock pinned to
// 2024-03-01.
// Drafts are stored through save_draft; what only issuing, the import or
// the recurring sweep write (documents of another status, totals, recurring
// source, the export date) is written through the storage functions, with
// the database mutex taken the way a command takes it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_dates.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/payments.h"
#include "db/settings.h"
#include "json/json.h"
#include "model/document.h"
#include "test_support.h"

namespace quorvane::testing {

inline constexpr CalendarDate kToday{2024, 3, 1};

class LedgerTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    pin_day(kToday);
    open_host();
    must(call("save_profile", profile_args("p1", "EUR")));
    must(call("save_profile", profile_args("p2", "USD")));
    must(call("save_type", type_args("tinv", "p1", "sales")));
    must(call("save_type", type_args("test", "p1", "estimate")));
    must(call("save_type", type_args("tcn", "p1", "credit")));
    must(call("save_type", type_args("tinv2", "p2", "sales")));
  }

  static std::string profile_args(std::string_view id, std::string_view currency) {
    return R"({"profile":{"id":")" + std::string(id) + R"(","display_name":"Acme","legal_name":"Acme Ltd",)" +
           R"("is_company":true,"currency":")" + std::string(currency) +
           R"(","due_in_days":14,"paper_size":"A4","number_style":"comma_thousands_period_decimal",)" +
           R"("date_style":"ymd"}})";
  }

  static std::string type_args(std::string_view id, std::string_view profile, std::string_view purpose,
                               std::string_view extra = "") {
    return R"({"docType":{"id":")" + std::string(id) + R"(","profile_id":")" + std::string(profile) +
           R"(","name":")" + std::string(id) + R"(","number_prefix":"X-","next_number":1,"purpose":")" +
           std::string(purpose) + "\"" + std::string(extra) + R"(,"layout":)" + std::string(kLayout) + "}}";
  }

  static constexpr std::string_view kLayout =
      R"({"v":1,"grid_mm":5,"dir":"ltr","blocks":[{"id":"b1","kind":"notes","x":10,"y":20,"w":100,"h":30,"z":1,"repeat":"every"}]})";

  // A document of profile p1 in EUR, issued 2024-02-01, read from its JSON
  // form so that its layout is a real one.
  static Document document(std::string_view id, std::string_view type, Status status) {
    const std::string text = R"({"id":")" + std::string(id) + R"(","profile_id":"p1","doc_type_id":")" +
                             std::string(type) + R"(","purpose":"sales","status":")" +
                             std::string(enum_name(status)) +
                             R"(","issuer":{"display_name":"Acme"},"party":{"name":"Client"},"lines":[],"layout":)" +
                             std::string(kLayout) + R"(,"issue_date":"2024-02-01","currency":"EUR"})";
    auto doc = json::from_json_text<Document>(text);
    EXPECT_TRUE(doc) << doc.error().message;
    return doc ? *doc : Document{};
  }

  void must(const Answer& a) { ASSERT_TRUE(a.ok) << a.text; }

  // A draft through save_draft; a document of another status, which only
  // issuing or the import make, through storage.
  void save(const Document& doc, std::string_view party_id = "") {
    if (doc.status != Status::draft) {
      with_db([&](Connection& db) {
        return insert_document_row(db, doc, party_id.empty() ? std::nullopt : std::optional(party_id),
                                   now_unix_secs(db));
      });
      return;
    }
    std::string args = R"({"document":)" + json::to_json(doc);
    if (!party_id.empty()) args += R"(,"partyId":")" + std::string(party_id) + "\"";
    must(call("save_draft", args + "}"));
  }

  static std::string payment_args(std::string_view id, std::string_view doc, std::string_view date,
                                  std::int64_t amount) {
    return R"({"payment":{"id":")" + std::string(id) + R"(","document_id":")" + std::string(doc) +
           R"(","date":")" + std::string(date) + R"(","amount":)" + std::to_string(amount) +
           R"(,"method":"bank"}})";
  }

  void pay(std::string_view id, std::string_view doc, std::string_view date, std::int64_t amount) {
    must(call("add_payment", payment_args(id, doc, date, amount)));
  }

  // A payment as stored before amounts were bounded, written through
  // storage past add_payment's checks.
  void store_old_payment(std::string_view id, std::string_view doc, std::string_view date, std::int64_t amount) {
    with_db([&](Connection& db) {
      return insert_payment_row_now(db, Payment{.id = std::string(id), .document_id = std::string(doc),
                                                .date = std::string(date), .amount = amount, .method = "bank"});
    });
  }

  // Runs `write` on the connection while holding the database mutex.
  template <class F>
  void with_db(F write) {
    auto guard = host_->state().db.lock();
    ASSERT_TRUE(guard);
    auto r = write(guard->connection());
    ASSERT_TRUE(r) << r.error().text();
  }

  void set_gross(std::string_view id, std::int64_t gross) {
    with_db([&](Connection& db) { return update_document_totals_json(db, id, Totals{.gross = gross}); });
  }
  void set_recurring_source(std::string_view id, std::string_view type_id) {
    with_db([&](Connection& db) { return update_document_recurring_source(db, id, type_id); });
  }
  void set_setting(std::string_view key, std::string_view value) {
    with_db([&](Connection& db) { return upsert_setting(db, key, value); });
  }

  json::Value parsed(const Answer& a) {
    EXPECT_TRUE(a.ok) << a.text;
    auto v = json::parse_value(a.text);
    EXPECT_TRUE(v) << a.text;
    return v ? *v : json::Value();
  }

  json::Value summary() { return parsed(call("home_summary", R"({"profileId":"p1"})")); }

  // The "currencies" member of p1's summary exactly as answered (a parsed
  // value would sort the members by name).
  std::string currencies() {
    const Answer a = call("home_summary", R"({"profileId":"p1"})");
    EXPECT_TRUE(a.ok) << a.text;
    const std::string_view head = R"({"currencies":)";
    const auto end = a.text.find(R"(,"open":)");
    if (a.text.rfind(head, 0) != 0 || end == std::string::npos) return a.text;
    return a.text.substr(head.size(), end - head.size());
  }

  std::vector<json::Value> list(std::string_view filter) {
    json::Value v = parsed(call("list_documents", R"({"profileId":"p1","filter":)" + std::string(filter) + "}"));
    return v.is_array() ? v.items() : std::vector<json::Value>{};
  }

  // The ids of a list of documents, separated by blanks.
  static std::string ids(const json::Value& docs) {
    std::string out;
    for (const auto& d : docs.items()) {
      if (!out.empty()) out += ' ';
      out += d.find("id")->as_string();
    }
    return out;
  }
};

}  // namespace quorvane::testing
