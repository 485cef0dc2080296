// Balances, derived statuses and the home summary through the command
// frame, over documents whose stored totals are written the way issuing and
// the data-pack import write them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/balance.h"
#include "commands/command_dates.h"
#include "db/documents.h"
#include "db/settings.h"
#include "support/db_readers.h"
#include "support/run_tool.h"
#include "json/json.h"
#include "model/document.h"
#include "ledger_support.h"

namespace quorvane::testing {
namespace {

std::string balance_text(std::int64_t balance, std::string_view status) {
  return R"({"balance_minor":)" + std::to_string(balance) + R"(,"derived_status":")" + std::string(status) + "\"}";
}

// One invoice, its payments and credit notes, and the day it is looked at.
struct BalanceCase {
  std::string_view name;
  std::int64_t gross = 10000;
  std::int64_t paid = 0;                 // one payment when not 0
  std::int64_t credit = 0;               // one linked credit note when not 0
  std::string_view credit_status = "issued";
  const char* due = "2024-03-10";        // nullptr: no due date
  Status status = Status::issued;
  CalendarDate today{2024, 3, 1};
  std::string_view derived;
  std::int64_t balance = 0;
};

class BalanceTest : public LedgerTest {};

TEST_F(BalanceTest, DerivedStatusFollowsPaymentsCreditsAndTheDueDate) {
  const BalanceCase cases[] = {
      {.name = "due tomorrow", .due = "2024-03-02", .derived = "issued", .balance = 10000},
      {.name = "due today is not overdue", .due = "2024-03-01", .derived = "issued", .balance = 10000},
      {.name = "the day after the due date", .due = "2024-02-29", .derived = "overdue", .balance = 10000},
      {.name = "part paid before due", .paid = 4000, .derived = "part_paid", .balance = 6000},
      {.name = "part paid after due", .paid = 4000, .due = "2024-02-01", .derived = "overdue", .balance = 6000},
      {.name = "paid in full", .paid = 10000, .due = "2024-02-01", .derived = "paid", .balance = 0},
      {.name = "paid beyond", .paid = 10500, .derived = "paid", .balance = -500},
      {.name = "nothing to pay", .gross = 0, .derived = "paid", .balance = 0},
      {.name = "a credit alone is not a payment", .credit = 3000, .derived = "issued", .balance = 7000},
      {.name = "a sent credit counts", .credit = 3000, .credit_status = "sent", .derived = "issued", .balance = 7000},
      {.name = "credited in full", .credit = 10000, .due = "2024-01-01", .derived = "paid", .balance = 0},
      {.name = "a draft credit does not count", .credit = 10000, .credit_status = "draft", .derived = "issued",
       .balance = 10000},
      {.name = "a void credit does not count", .credit = 10000, .credit_status = "void", .due = "2024-01-01",
       .derived = "overdue", .balance = 10000},
      {.name = "credit and payment together", .paid = 2000, .credit = 3000, .derived = "part_paid", .balance = 5000},
      {.name = "no due date is never overdue", .due = nullptr, .today = {9999, 12, 31}, .derived = "issued",
       .balance = 10000},
      {.name = "sent keeps its name", .due = "2024-03-05", .status = Status::sent, .derived = "sent",
       .balance = 10000},
      {.name = "sent and late", .due = "2024-02-05", .status = Status::sent, .derived = "overdue",
       .balance = 10000},
      {.name = "a draft is a draft", .due = "2024-01-01", .status = Status::draft, .derived = "draft",
       .balance = 10000},
      {.name = "void is void", .due = "2024-01-01", .status = Status::void_, .derived = "void", .balance = 10000},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "inv" + std::to_string(n++);
    Document inv = document(id, "tinv", c.status);
    if (c.due != nullptr) inv.due_date = c.due;
    save(inv);
    set_gross(id, c.gross);
    if (c.paid != 0) {
      // Payments need an issued document; a draft or void one gets none.
      ASSERT_TRUE(c.status == Status::issued || c.status == Status::sent);
      pay(id + "-pay", id, "2024-02-20", c.paid);
    }
    if (c.credit != 0) {
      Document note = document(id + "-cn", "tcn", *enum_from_name<Status>(c.credit_status));
      note.original_doc_id = id;  // linked before it was issued
      save(note);
      set_gross(note.id, c.credit);
    }
    pin_day(c.today);
    EXPECT_EQ(call("document_balance", R"({"id":")" + id + "\"}"), ok(balance_text(c.balance, c.derived)));
    pin_day(kToday);
  }
}

TEST_F(BalanceTest, ListShowsDerivedStatusAndStoredTotalAndFiltersOnTheDerivedStatus) {
  Document late = document("late", "tinv", Status::issued);
  late.due_date = "2024-02-01";
  save(late);
  set_gross("late", 2500);
  save(document("draft", "tinv", Status::draft));
  const auto rows = list(R"({"status":"overdue"})");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].find("id")->as_string(), "late");
  EXPECT_EQ(rows[0].find("derived_status")->as_string(), "overdue");
  EXPECT_EQ(json::to_json(*rows[0].find("total_minor")), "2500");
  EXPECT_TRUE(list(R"({"status":"issued"})").empty());
  const auto all = list("{}");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].find("id")->as_string(), "draft");
  EXPECT_TRUE(all[0].find("total_minor")->is_null());
}

// The records screen's compact rows are the document list's rows, member for
// member and in the same order (ties of one second in insertion order),
// whatever the filter; only the total of a document that prints none is
// left out.
TEST_F(BalanceTest, TheRowListMatchesTheDocumentListRowForRow) {
  const auto with_lines = [](Document d) {
    Line l;
    l.id = "1";
    l.description = "Work";
    d.lines.push_back(l);
    return d;
  };
  Document late = with_lines(document("late", "tinv", Status::issued));
  late.due_date = "2024-02-01";
  late.number_text = "X-1";
  save(late);
  set_gross("late", 2500);
  Document paid = with_lines(document("paid", "tinv", Status::sent));
  paid.number_text = "X-2";
  paid.party.name = "Bobcat Ltd";
  paid.reference = "PO-7";
  save(paid);
  set_gross("paid", 900);
  pay("pay1", "paid", "2024-02-20", 900);
  Document letter = document("letter", "tinv", Status::issued);  // no lines, no totals block
  letter.number_text = "X-3";
  letter.valid_until = "2024-03-20";
  letter.issuer.signer = SignerSnap{.id = "s1", .name = " Ann Lee ", .title = std::nullopt};
  save(letter);
  set_gross("letter", 0);
  Document note = with_lines(document("note", "tcn", Status::issued));
  note.number_text = "C-1";
  note.original_doc_id = "late";
  save(note);
  set_gross("note", 500);
  save(with_lines(document("draft", "test", Status::draft)));
  save(document("void", "tinv", Status::void_));
  Document other = document("other", "tinv2", Status::issued);  // of profile p2: never listed
  other.profile_id = "p2";
  save(other);

  const auto text_or_none = [](const json::Value* v) {
    return v == nullptr || v->is_null() ? std::string("(none)") : json::to_json(*v);
  };
  // A row of the compact answer as member name to JSON text ("(none)" for
  // null), its shared texts looked up.
  const auto read_rows = [&](const json::Value& answer) {
    constexpr std::string_view kMembers[] = {"id",        "doc_type_id", "number_text", "status",
                                             "duplicate_flag", "party_name", "issue_date", "due_date",
                                             "valid_until", "signer_id", "signer_name", "currency",
                                             "derived_status", "total_minor"};
    constexpr bool kShared[] = {false, true, false, true, false, true, true,
                                true,  true, true,  true, true,  true, false};
    std::vector<std::map<std::string, std::string, std::less<>>> rows;
    const std::vector<json::Value>& texts = answer.find("texts")->items();
    for (const json::Value& values : answer.find("rows")->items()) {
      auto& row = rows.emplace_back();
      for (std::size_t m = 0; m < std::size(kMembers); ++m) {
        const json::Value& v = values.items().at(m);
        std::string text = text_or_none(&v);
        if (kShared[m] && !v.is_null()) text = json::to_json(texts.at(static_cast<std::size_t>(v.as_number().u)));
        if (kMembers[m] == "duplicate_flag") text = text == "1" ? "true" : "false";
        row[std::string(kMembers[m])] = text;
      }
    }
    return rows;
  };
  const std::string_view filters[] = {"{}", R"({"status":"overdue"})", R"({"status":"paid"})",
                                      R"({"query":"BOBCAT"})", R"({"query":"po-7"})", R"({"query":"x-"})",
                                      R"({"query":"nobody"})"};
  for (const std::string_view filter : filters) {
    const std::vector<json::Value> whole = list(filter);
    const auto compact =
        read_rows(parsed(call("list_document_rows", R"({"profileId":"p1","filter":)" + std::string(filter) + "}")));
    ASSERT_EQ(compact.size(), whole.size()) << filter;
    for (std::size_t i = 0; i < whole.size(); ++i) {
      const json::Value& w = whole[i];
      const auto& c = compact[i];
      const std::string id = w.find("id")->as_string();
      for (const char* key : {"id", "doc_type_id", "number_text", "status", "duplicate_flag", "issue_date", "due_date",
                              "valid_until", "signer_id", "currency", "derived_status"}) {
        EXPECT_EQ(c.at(key), text_or_none(w.find(key))) << filter << " " << id << " " << key;
      }
      EXPECT_EQ(c.at("party_name"), json::to_json(*w.find("party")->find("name"))) << id;
      const json::Value* signer = w.find("issuer")->find("signer");
      const bool draft = w.find("status")->as_string() == "draft";
      EXPECT_EQ(c.at("signer_name"),
                draft || signer == nullptr || signer->is_null() ? "(none)" : text_or_none(signer->find("name")))
          << id;
      EXPECT_EQ(c.at("total_minor"), id == "letter" ? "(none)" : text_or_none(w.find("total_minor")))
          << filter << " " << id;
    }
  }
  std::string order;
  for (const auto& row : read_rows(parsed(call("list_document_rows", R"({"profileId":"p1","filter":{}})")))) {
    order += row.at("id") + " ";
  }
  EXPECT_EQ(order, R"("void" "draft" "note" "letter" "paid" "late" )");

  // A first page is the head of the whole list, whatever the filter; a
  // limit past the end is the whole list.
  for (const std::string_view filter : filters) {
    const auto rows_of = [&](std::string_view limit) {
      return read_rows(parsed(call("list_document_rows", R"({"profileId":"p1","filter":)" + std::string(filter) +
                                                             R"(,"limit":)" + std::string(limit) + "}")));
    };
    const auto whole = rows_of("null");
    for (const std::size_t limit : {0u, 1u, 2u, 99u}) {
      const auto head = rows_of(std::to_string(limit));
      ASSERT_EQ(head.size(), std::min(limit, whole.size())) << filter << " " << limit;
      EXPECT_TRUE(std::equal(head.begin(), head.end(), whole.begin())) << filter << " " << limit;
    }
  }
  // A first page reads the documents up to its last row and no further: a
  // damaged older row fails the whole list but not the page before it.
  const auto set_party_json = [&](std::string_view text) {
    with_db([&](Connection& db) -> DbResult<void> {
      QV_TRY(db.execute("UPDATE documents SET party_json = ?1 WHERE id = 'paid'", text));
      return {};
    });
  };
  set_party_json("{");
  const auto ids_of = [&](const Answer& answer) {
    std::string ids;
    for (const auto& row : read_rows(parsed(answer))) ids += row.at("id") + " ";
    return ids;
  };
  EXPECT_EQ(ids_of(call("list_document_rows", R"({"profileId":"p1","filter":{},"limit":4})")),
            R"("void" "draft" "note" "letter" )");
  EXPECT_EQ(ids_of(call("list_document_rows", R"({"profileId":"p1","filter":{"status":"issued"},"limit":1})")),
            R"("note" )");
  EXPECT_FALSE(call("list_document_rows", R"({"profileId":"p1","filter":{},"limit":5})").ok);
  EXPECT_FALSE(call("list_document_rows", R"({"profileId":"p1","filter":{}})").ok);
  set_party_json(R"({"name":"Bobcat Ltd"})");

  for (const std::string_view limit : {"-1", "1.5", "\"2\"", "4294967296"}) {
    const Answer refused = call("list_document_rows", R"({"profileId":"p1","filter":{},"limit":)" + std::string(limit) + "}");
    EXPECT_FALSE(refused.ok) << limit;
    EXPECT_TRUE(refused.text.starts_with("invalid args `limit` for command `list_document_rows`")) << refused.text;
  }

  // The brief list is the document list with only the members short lists
  // read, member for member and in its order.
  const json::Value briefs = parsed(call("list_document_briefs", R"({"profileId":"p1"})"));
  const std::vector<json::Value> whole = list("{}");
  ASSERT_EQ(briefs.items().size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const json::Value& b = briefs.items()[i];
    const json::Value& w = whole[i];
    std::vector<std::string> members;
    for (const auto& [key, value] : b.members()) members.push_back(key);
    EXPECT_EQ(members.size(), 9u + (w.find("number_text") ? 1u : 0u) + (w.find("original_doc_id") ? 1u : 0u)) << i;
    for (const char* key : {"id", "doc_type_id", "number_text", "status", "purpose", "currency", "issue_date",
                            "original_doc_id", "derived_status", "total_minor"}) {
      EXPECT_EQ(text_or_none(b.find(key)), text_or_none(w.find(key))) << i << " " << key;
    }
    EXPECT_EQ(json::to_json(*b.find("party")), R"({"name":)" + json::to_json(*w.find("party")->find("name")) + "}") << i;
  }
  EXPECT_EQ(call("list_document_briefs", R"({"profileId":"nobody"})"), ok("[]"));
}


// The short lists answer, from their indexes, what the page picked from the
// whole brief list: the same rows, members and order.
TEST_F(BalanceTest, TheShortListsPickWhatTheWholeListPicks) {
  struct Row {
    const char* id;
    const char* type;
    Status status;
    const char* date;
    const char* number;    // nullptr: a draft's none
    const char* currency = "EUR";
    const char* original = nullptr;
  };
  const Row rows[] = {
      {"inv1", "tinv", Status::issued, "2024-02-01", "X-1"},
      {"inv2", "tinv", Status::issued, "2024-02-01", "X-2"},  // same day as inv1
      {"inv3", "tinv", Status::sent, "2024-02-03", "X-10"},
      {"draft1", "tinv", Status::draft, "2024-02-03", nullptr},
      {"void1", "tinv", Status::void_, "2024-02-02", "X-3"},
      {"usd1", "tinv", Status::issued, "2024-02-01", "X-4", "USD"},
      {"est1", "test", Status::issued, "2024-01-15", "X-5"},
      {"cn1", "tcn", Status::issued, "2024-02-04", "X-6", "EUR", "inv1"},
      {"cn2", "tcn", Status::draft, "2024-02-04", nullptr, "EUR", "inv1"},
      {"cn3", "tcn", Status::void_, "2024-02-01", "X-7", "EUR", "inv1"},
      {"cn4", "tcn", Status::sent, "2024-01-10", "X-8", "EUR", "inv2"},
      {"cn5", "tcn", Status::draft, "2024-02-01", nullptr, "USD"},
  };
  for (const Row& r : rows) {
    Document doc = document(r.id, r.type, r.status);
    doc.issue_date = r.date;
    doc.currency = r.currency;
    if (r.number != nullptr) doc.number_text = r.number;
    if (r.original != nullptr) doc.original_doc_id = r.original;
    save(doc);
    set_gross(r.id, 1000);
  }
  // Another profile's documents, one linked to a p1 invoice, are never p1's.
  Document other = document("p2inv", "tinv2", Status::issued);
  other.profile_id = "p2";
  other.issue_date = "2024-02-09";
  other.original_doc_id = "inv1";
  save(other);
  pay("inv2-pay", "inv2", "2024-02-10", 400);

  const json::Value whole = parsed(call("list_document_briefs", R"({"profileId":"p1"})"));
  ASSERT_EQ(whole.items().size(), std::size(rows));
  const auto text_of = [](const json::Value& v, const char* key) {
    const json::Value* m = v.find(key);
    return m == nullptr ? std::string() : m->as_string();
  };
  const auto texts = [](const json::Value& list) {
    std::vector<std::string> out;
    for (const json::Value& v : list.items()) out.push_back(json::to_json(v));
    return out;
  };
  const auto picked = [&](const std::function<bool(const json::Value&)>& keep) {
    std::vector<std::string> out;
    for (const json::Value& v : whole.items()) {
      if (keep(v)) out.push_back(json::to_json(v));
    }
    return out;
  };

  // The chooser of each credit note: issued or sent sales documents of its currency, not itself.
  for (const Row& note : rows) {
    if (std::string_view(note.type) != "tcn") continue;
    SCOPED_TRACE(note.id);
    const json::Value narrow = parsed(call("list_credit_candidates", R"({"profileId":"p1","currency":")" +
                                                                         std::string(note.currency) +
                                                                         R"(","creditNoteId":")" + note.id + "\"}"));
    EXPECT_EQ(texts(narrow), picked([&](const json::Value& v) {
                const std::string status = text_of(v, "status");
                return text_of(v, "id") != note.id && (status == "issued" || status == "sent") &&
                       text_of(v, "purpose") == "sales" && text_of(v, "currency") == note.currency;
              }));
  }
  // The credit notes lowering each document: linked to it, issued or sent.
  for (const Row& doc : rows) {
    SCOPED_TRACE(doc.id);
    const json::Value narrow =
        parsed(call("list_linked_credit_notes", R"({"profileId":"p1","documentId":")" + std::string(doc.id) + "\"}"));
    EXPECT_EQ(texts(narrow), picked([&](const json::Value& v) {
                const std::string status = text_of(v, "status");
                return text_of(v, "purpose") == "credit" && text_of(v, "original_doc_id") == doc.id &&
                       (status == "issued" || status == "sent");
              }));
  }
  EXPECT_EQ(texts(parsed(call("list_linked_credit_notes", R"({"profileId":"p1","documentId":"inv1"})"))).size(), 1u);

  // The latest `count`: every document dated on or after the count-th
  // newest date, in list order, so that any ranking by date and then by
  // number picks from it what it picks from the whole list.
  std::vector<std::string> dates;
  for (const json::Value& v : whole.items()) dates.push_back(text_of(v, "issue_date"));
  std::sort(dates.begin(), dates.end(), std::greater<>());
  for (const std::uint32_t count : {1u, 2u, 3u, 4u, 5u, 11u, 12u, 13u, 1000u}) {
    SCOPED_TRACE(count);
    const json::Value narrow = parsed(
        call("list_latest_documents", R"({"profileId":"p1","count":)" + std::to_string(count) + "}"));
    const std::string from = count <= dates.size() ? dates[count - 1] : std::string();
    EXPECT_EQ(texts(narrow), picked([&](const json::Value& v) { return text_of(v, "issue_date") >= from; }));
    EXPECT_GE(narrow.items().size(), std::min<std::size_t>(count, dates.size()));
  }
  // Four documents share 2024-02-01, the seventh newest date (the three
  // drafts are dated the day they are saved): all of that day come.
  EXPECT_EQ(texts(parsed(call("list_latest_documents", R"({"profileId":"p1","count":7})"))).size(), 10u);
  EXPECT_EQ(call("list_latest_documents", R"({"profileId":"p1","count":0})"), ok("[]"));
  EXPECT_EQ(call("list_latest_documents", R"({"profileId":"nobody","count":5})"), ok("[]"));
  EXPECT_EQ(call("list_credit_candidates", R"({"profileId":"nobody","currency":"EUR","creditNoteId":"cn1"})"),
            ok("[]"));
  EXPECT_EQ(call("list_linked_credit_notes", R"({"profileId":"nobody","documentId":"inv1"})"), ok("[]"));
  EXPECT_FALSE(call("list_latest_documents", R"({"profileId":"p1","count":-1})").ok);
}

// One document whose balance cannot be worked out in 64 bits fails the
// whole list and summary with a clear refusal instead of a wrapped figure.
// A search through the index finds what the scan over the same rows finds,
// in the same order: texts of three characters or more in any case, in
// Arabic and with accents, texts the index's query language would read as
// operators, a party renamed on a draft, and the shorter texts it scans.
TEST_F(BalanceTest, ASearchFindsWhatTheScanFinds) {
  struct Row {
    std::string_view id;
    const char* number;  // nullptr: none
    std::string_view party;
    const char* reference;  // nullptr: none
  };
  constexpr Row kRows[] = {
      {"a", "INV-0042", "Globex Corporation", "PO-77"},
      {"b", "inv-0043", "Initech", nullptr},
      {"c", nullptr, "شركة الأمل للتجارة", "طلب-١٢"},
      {"d", "ÉCH-12", "Ärzte Straße", "ref \"quoted\" AND NOT"},
      {"e", "X-1", "globex gmbh", nullptr},
  };
  for (const Row& r : kRows) {
    Document d = document(r.id, "tinv", Status::issued);
    if (r.number) d.number_text = r.number;
    d.party.name = r.party;
    if (r.reference) d.reference = r.reference;
    save(d);
  }
  Document draft = document("f", "tinv", Status::draft);
  draft.party.name = "Old Name";
  save(draft);
  draft.party.name = "New Name Ltd";
  save(draft);

  const auto scanned = [&](std::string_view query) {
    return ids(parsed(call("list_documents", R"({"profileId":"p1","filter":{"query":)" + json::to_json(std::string(query)) + "}}")));
  };
  const auto searched = [&](std::string_view query, std::string_view limit) {
    const json::Value answer =
        parsed(call("list_document_rows", R"({"profileId":"p1","filter":{"query":)" + json::to_json(std::string(query)) +
                                              R"(},"limit":)" + std::string(limit) + "}"));
    std::string out;
    for (const json::Value& row : answer.find("rows")->items()) {
      if (!out.empty()) out += ' ';
      out += row.items().at(0).as_string();
    }
    return out;
  };
  for (const std::string_view query :
       {"inv", "INV-004", "globex", "GLOBEX", "lobe", "الأمل", "طلب", "ärz", "ÄRZTE", "straße", "éch", "\"quoted\"",
        "ed\" and", "AND NOT", "New Name", "old name", "zzz", "gl", "x", "-1", "ع", " globex  "}) {
    SCOPED_TRACE(query);
    const std::string expected = scanned(query);
    EXPECT_EQ(searched(query, "null"), expected);
    const std::string first = searched(query, "1");
    EXPECT_EQ(first, expected.substr(0, expected.find(' ')));
  }
  EXPECT_EQ(scanned("globex"), "e a");
  EXPECT_EQ(scanned("الأمل"), "c");
  EXPECT_EQ(scanned("old name"), "");
}

// The records page counts and pages a search of one or two characters,
// and a status filter, as the scan keeps them, in the order of the whole
// list: those that keep many rows walk the order's index, those that keep
// few are read from their own index and put in order, those that keep
// none read nothing; a row another writer changes is found by its new
// text.
TEST_F(BalanceTest, TheRecordsPageFiltersShortSearchesAsTheScanDoes) {
  for (int i = 0; i < 30; ++i) {
    const std::string id = "d" + std::to_string(i);
    Document d = document(id, "tinv", i % 7 == 0 ? Status::sent : Status::issued);
    d.number_text = "K-" + std::to_string(100 + i);
    d.party.name = i % 2 == 0 ? "Ärzte Straße" : "Globex";
    if (i == 11) d.reference = "Order QZ";
    save(d);
  }
  save(document("draft", "tinv", Status::draft));
  const auto page_of = [&](const std::string& page) {
    const json::Value answer = parsed(call("list_document_page", R"({"profileId":"p1","page":)" + page + "}"));
    std::vector<std::string> ids;
    for (const json::Value& row : answer.find("page")->find("rows")->items()) ids.push_back(row.items()[0].as_string());
    return std::make_pair(static_cast<std::size_t>(answer.find("total")->as_number().u), ids);
  };
  const auto scanned = [&](const std::string& filter) {
    std::set<std::string> out;
    for (const json::Value& d : list(filter)) out.insert(d.find("id")->as_string());
    return out;
  };
  struct Case {
    const char* query;  // nullptr: none
    const char* status;
  };
  const Case cases[] = {{"qz", nullptr}, {"QZ", "issued"}, {"k-", nullptr}, {"1", nullptr},  {"ä", nullptr},
                        {"ße", "sent"},  {"zq", nullptr},    {"ss", nullptr}, {nullptr, "paid"}, {nullptr, "sent"},
                        {"k", "draft"}};
  for (const char* sort : {"", R"("sort":"number","direction":"desc",)"}) {
    const std::vector<std::string> order = page_of(std::string("{") + sort + R"("limit":100})").second;
    for (const Case& c : cases) {
      std::string filter = "{";
      if (c.query) filter += R"("query":)" + json::to_json(std::string(c.query));
      if (c.status) filter += std::string(c.query ? "," : "") + R"("status":")" + c.status + "\"";
      filter += "}";
      SCOPED_TRACE(filter + sort);
      const std::set<std::string> kept = scanned(filter);
      std::vector<std::string> expected;
      for (const std::string& id : order) {
        if (kept.count(id)) expected.push_back(id);
      }
      const std::string members = filter.substr(1, filter.size() - 2) + (filter.size() > 2 ? "," : "") + sort;
      EXPECT_EQ(page_of("{" + members + R"("limit":100})"), std::make_pair(kept.size(), expected));
      const std::vector<std::string> tail(expected.begin() + std::min<std::size_t>(1, expected.size()),
                                          expected.begin() + std::min<std::size_t>(3, expected.size()));
      EXPECT_EQ(page_of("{" + members + R"("offset":1,"limit":2})").second, tail);
    }
  }
  EXPECT_EQ(scanned(R"({"query":"qz"})"), (std::set<std::string>{"d11"}));
  with_db([&](Connection& db) -> DbResult<void> {
    QV_TRY(db.execute("UPDATE documents SET reference = 'qz too' WHERE id = 'd3'"));
    QV_TRY(db.execute("UPDATE documents SET reference = NULL WHERE id = 'd11'"));
    return {};
  });
  EXPECT_EQ(page_of(R"({"query":"qz","limit":9})"), std::make_pair(std::size_t{1}, std::vector<std::string>{"d3"}));
}

TEST_F(BalanceTest, ABalanceBeyondTheRangeIsRefusedNotWrapped) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  save(document("inv", "tinv", Status::issued));
  set_gross("inv", kMin + 1);
  pay("p1", "inv", "2024-02-20", 1);
  EXPECT_EQ(call("document_balance", R"({"id":"inv"})"), ok(balance_text(kMin, "paid")));
  // A second payment is refused before it is stored.
  EXPECT_EQ(call("add_payment", payment_args("p2", "inv", "2024-02-21", 1)), err("Overflow"));
  // Totals written from elsewhere (an imported pack) can still overflow.
  set_gross("inv", kMin);
  EXPECT_EQ(call("document_balance", R"({"id":"inv"})"), err("Overflow"));
  EXPECT_EQ(call("list_documents", R"({"profileId":"p1","filter":{}})"), err("Overflow"));
  // The summary marks the currency it cannot add up and lists the document.
  EXPECT_EQ(currencies(),
            R"([{"code":"EUR","receivable_minor":0,"overdue_minor":0,"paid_this_month_minor":0,"overflow":true}])");
  EXPECT_EQ(ids(*summary().find("open")), "inv");
  EXPECT_EQ(call("list_documents", R"({"profileId":"p1","filter":{"query":"nobody"}})"), ok("[]"));
}

// An issued credit note names the document it corrects on its page: its
// link is part of what was issued, and another link is refused with
// nothing stored (the original's balance stays as it was).
TEST_F(BalanceTest, AnIssuedCreditNotesLinkIsRefused) {
  save(document("inv", "tinv", Status::issued));
  store_old_payment("p1", "inv", "2024-02-20", 9'000'000'000'000'000'000);
  save(document("cn", "tcn", Status::issued));
  set_gross("cn", 1'000'000'000'000'000'000);
  EXPECT_EQ(call("link_credit_note", R"({"id":"cn","originalId":"inv"})"),
            err("refused: an issued credit note keeps the document it was issued for"));
  EXPECT_EQ(parsed(call("get_document", R"({"id":"cn"})")).find("original_doc_id"), nullptr);
  EXPECT_EQ(call("document_balance", R"({"id":"inv"})"), ok(balance_text(-9'000'000'000'000'000'000, "paid")));
}

TEST_F(BalanceTest, VoidingStoresTheReasonTrimmedAndSetStatusStoresNone) {
  save(document("a", "tinv", Status::sent));
  save(document("b", "tinv", Status::issued));
  must(call("void_document", R"({"id":"a","reason":"  wrong customer\u00a0"})"));
  must(call("set_status", R"({"id":"b","to":"void"})"));
  with_db([](Connection& db) -> DbResult<void> {
    QV_ASSIGN_OR_RETURN(const auto reasons, select_void_reasons_by_profile(db, "p1"));
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{{"a", "wrong customer"}}));
    return {};
  });
}

// A payment beyond the open balance is stored (a customer can pay twice)
// and answered with what of it passes the balance; a payment within it, and
// a refund, with none. Home then counts the overpaid invoice as owing
// nothing, overdue never above receivable.
TEST_F(BalanceTest, APaymentBeyondTheBalanceIsStoredAndWarned) {
  Document inv = document("inv", "tinv", Status::issued);
  inv.number_text = "INV-1";
  inv.due_date = "2024-02-01";
  save(inv);
  set_gross("inv", 12000);
  Document other = document("other", "tinv", Status::issued);
  other.number_text = "INV-2";
  other.due_date = "2024-02-01";
  save(other);
  set_gross("other", 3000);
  const auto warning_of = [&](std::string_view id, std::int64_t amount) {
    const json::Value answer = parsed(call("add_payment", payment_args(id, "inv", "2024-02-10", amount)));
    EXPECT_EQ(answer.find("document")->find("id")->as_string(), "inv");
    return json::to_json(*answer.find("warning"));
  };
  EXPECT_EQ(warning_of("p1", 8000), "null");
  EXPECT_EQ(warning_of("p2", 6000),
            R"({"balance_minor":4000,"document":"INV-1","message":"this payment is 20.00 more than the balance of INV-1","over_minor":2000})");
  EXPECT_EQ(warning_of("p3", 500),
            R"({"balance_minor":-2000,"document":"INV-1","message":"this payment is 5.00 more than the balance of INV-1","over_minor":500})");
  EXPECT_EQ(warning_of("p4", -500), "null");
  EXPECT_EQ(call("document_balance", R"({"id":"inv"})"), ok(R"({"balance_minor":-2000,"derived_status":"paid"})"));
  EXPECT_EQ(currencies(), R"([{"code":"EUR","receivable_minor":3000,"overdue_minor":3000,"paid_this_month_minor":0}])");
}

class HomeSummaryTest : public LedgerTest {};

TEST_F(HomeSummaryTest, EmptyProfileAndNeverExported) {
  EXPECT_EQ(call("home_summary", R"({"profileId":"p1"})"),
            ok(R"({"currencies":[],"open":[],"recurring_ready":[],"last_export_days":null})"));
  EXPECT_EQ(call("home_summary", R"({"profileId":"nobody"})"),
            ok(R"({"currencies":[],"open":[],"recurring_ready":[],"last_export_days":null})"));
}

// The data file needs nothing of the program's to be read, checked and
// written: the sqlite3 tool checks it as "ok" and stores a payment and a
// copy of a document with plain SQL, and the program then counts the
// payment and the new document and finds the document by two letters.
TEST_F(HomeSummaryTest, TheSqliteToolChecksAndWritesTheDataFile) {
  Document inv = document("inv", "tinv", Status::issued);
  inv.number_text = "X-1";
  inv.due_date = "2024-02-29";
  save(inv);
  set_gross("inv", 10000);
  host_.reset();
  const std::string file = (dir_.path() / "data" / "quorvane.sqlite3").string();
  const auto sqlite3 = [&](const std::string& sql) { return tool_output("sqlite3 -bail '" + file + "' \"" + sql + "\""); };

  EXPECT_EQ(sqlite3("PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(sqlite3("INSERT INTO payments(id, document_id, paid_on, amount_minor, method, created_at) VALUES "
                    "('pay', 'inv', '2024-03-01', 4000, 'bank', 0); "
                    "CREATE TEMP TABLE t AS SELECT * FROM documents WHERE id = 'inv'; "
                    "UPDATE t SET id = 'ext', number_text = 'X-2', "
                    "party_json = '{\\\"name\\\":\\\"Zephyr\\\"}'; "
                    "INSERT INTO documents SELECT * FROM t; SELECT changes()"),
            "1\n");
  // Refused by the schema's own constraints, not by a missing function
  // (the tool checks references once asked to, as every connection of the
  // program does).
  EXPECT_EQ(sqlite3("PRAGMA foreign_keys = ON; INSERT INTO payments(id, document_id, paid_on, amount_minor, method, created_at) VALUES "
                    "('bad', 'nobody', '2024-03-01', 1, 'bank', 0); SELECT 'stored'"),
            "");
  EXPECT_EQ(sqlite3("PRAGMA integrity_check"), "ok\n");

  open_host();
  EXPECT_EQ(call("document_balance", R"({"id":"inv"})"), ok(R"({"balance_minor":6000,"derived_status":"overdue"})"));
  EXPECT_EQ(currencies(),
            R"([{"code":"EUR","receivable_minor":16000,"overdue_minor":16000,"paid_this_month_minor":4000}])");
  EXPECT_EQ(ids(*summary().find("open")), "inv ext");
  const json::Value found =
      parsed(call("list_document_page", R"({"profileId":"p1","page":{"query":"ze","limit":9,"sort":"party"}})"));
  EXPECT_EQ(found.find("total")->as_number().u, 1u);
  const json::Value* rows = found.find("page")->find("rows");
  ASSERT_EQ(rows->items().size(), 1u) << json::to_json(found);
  EXPECT_EQ(rows->items()[0].items()[0].as_string(), "ext");
}

TEST_F(HomeSummaryTest, OneOverdueInvoice) {
  Document inv = document("inv", "tinv", Status::issued);
  inv.due_date = "2024-02-29";
  save(inv);
  set_gross("inv", 10000);
  EXPECT_EQ(currencies(), R"([{"code":"EUR","receivable_minor":10000,"overdue_minor":10000,"paid_this_month_minor":0}])");
  EXPECT_EQ(ids(*summary().find("open")), "inv");
}

TEST_F(HomeSummaryTest, SumsPerCurrencyOpenDocumentsSoonestDueAndRecurringDrafts) {
  // Made in this order; USD is met first.
  Document usd = document("usd", "tinv", Status::sent);
  usd.currency = "USD";
  save(usd);
  set_gross("usd", 700);
  Document soon = document("soon", "tinv", Status::issued);
  soon.due_date = "2024-03-10";
  save(soon);
  set_gross("soon", 2000);
  pay("soon-1", "soon", "2024-03-01", 500);
  Document late = document("late", "tinv", Status::issued);
  late.due_date = "2024-02-29";
  save(late);
  set_gross("late", 10000);
  Document paid = document("paid", "tinv", Status::issued);
  paid.due_date = "2024-01-01";
  save(paid);
  set_gross("paid", 5000);
  pay("paid-1", "paid", "2024-02-28", 4000);
  pay("paid-2", "paid", "2024-03-31", 1500);
  // Credit notes: a linked one lowers its original only; an unlinked one is
  // the customer's credit, not less owed, and neither it, one without
  // totals, a draft nor a void one makes a row. "paid", paid beyond its
  // gross, owes nothing and takes nothing off.
  Document linked = document("linked", "tcn", Status::issued);
  linked.original_doc_id = "late";
  save(linked);
  set_gross("linked", 1000);
  save(document("free", "tcn", Status::sent));
  set_gross("free", 300);
  Document gbp = document("gbp", "tcn", Status::issued);
  gbp.currency = "GBP";
  save(gbp);
  Document chf = document("chf", "tcn", Status::draft);
  chf.currency = "CHF";
  save(chf);
  set_gross("chf", 50);
  // Estimates, drafts and void documents never count.
  save(document("est", "test", Status::sent));
  set_gross("est", 999);
  Document jpy = document("jpy", "tinv", Status::void_);
  jpy.currency = "JPY";
  save(jpy);
  set_gross("jpy", 42);
  save(document("draft", "tinv", Status::draft));
  set_gross("draft", 77);
  // The recurring sweep's drafts wait to be issued; an issued copy does not.
  save(document("rec1", "tinv", Status::draft));
  set_recurring_source("rec1", "tinv");
  save(document("rec2", "tinv", Status::issued));
  set_recurring_source("rec2", "tinv");
  set_setting(setting_keys::kLastExportAt, "2024-02-01");

  EXPECT_EQ(currencies(),
            R"([{"code":"USD","receivable_minor":700,"overdue_minor":0,"paid_this_month_minor":0},)"
            R"({"code":"EUR","receivable_minor":10500,"overdue_minor":9000,"paid_this_month_minor":2000}])");
  const json::Value s = summary();
  // rec2 is issued without totals, so it is paid and not open.
  EXPECT_EQ(ids(*s.find("open")), "late soon usd");
  EXPECT_EQ(ids(*s.find("recurring_ready")), "rec1");
  EXPECT_EQ(json::to_json(*s.find("last_export_days")), "29");
}

// Two payments of 9e18 tried on two documents are refused by the amount
// bound; the same payments stored before the bound (old data) overflow the
// sums of their currency, which the summary marks while it still answers
// the other currencies and the open documents.
TEST_F(HomeSummaryTest, HugePaymentsAreRefusedAndOldOnesMarkOnlyTheirCurrency) {
  Document usd = document("usd", "tinv", Status::issued);
  usd.currency = "USD";
  save(usd);
  set_gross("usd", 700);
  for (const std::string_view id : {"a", "b"}) {
    save(document(id, "tinv", Status::issued));
    set_gross(id, 10000);
    EXPECT_EQ(call("add_payment", payment_args(std::string(id) + "-pay", id, "2024-03-01", 9'000'000'000'000'000'000)),
              err("refused: the amount is beyond 1000000000000000 minor units"));
  }
  EXPECT_EQ(currencies(),
            R"([{"code":"USD","receivable_minor":700,"overdue_minor":0,"paid_this_month_minor":0},)"
            R"({"code":"EUR","receivable_minor":20000,"overdue_minor":0,"paid_this_month_minor":0}])");

  store_old_payment("a-pay", "a", "2024-03-01", 9'000'000'000'000'000'000);
  store_old_payment("b-pay", "b", "2024-03-01", 9'000'000'000'000'000'000);
  EXPECT_EQ(currencies(),
            R"([{"code":"USD","receivable_minor":700,"overdue_minor":0,"paid_this_month_minor":0},)"
            R"({"code":"EUR","receivable_minor":0,"overdue_minor":0,"paid_this_month_minor":0,"overflow":true}])");
  EXPECT_EQ(ids(*summary().find("open")), "usd");
}

// Amounts stored before the bound whose sums come near the 64-bit range
// are answered as the documents say, in a profile of their own each: a
// currency whose sum leaves the range, or whose sum of what is overdue
// does, is marked; amounts that cancel out, or one at the very limit, are
// answered in full.
TEST_F(HomeSummaryTest, OldAmountsNearTheLimitAnswerAsTheDocumentsSay) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Doc {
    bool credit = false;
    std::int64_t gross = 0;
    const char* due = nullptr;  // nullptr: none
  };
  struct Case {
    std::string_view name;
    std::vector<Doc> docs;
    std::string_view currencies;
  };
  const std::string overflow =
      R"([{"code":"EUR","receivable_minor":0,"overdue_minor":0,"paid_this_month_minor":0,"overflow":true}])";
  const Case cases[] = {
      {.name = "one large invoice overdue",
       .docs = {{.gross = 4'000'000'000'000'000'000, .due = "2024-02-01"}},
       .currencies = R"([{"code":"EUR","receivable_minor":4000000000000000000,)"
                     R"("overdue_minor":4000000000000000000,"paid_this_month_minor":0}])"},
      {.name = "the largest invoice overdue",
       .docs = {{.gross = kMax, .due = "2024-02-01"}},
       .currencies = R"([{"code":"EUR","receivable_minor":9223372036854775807,)"
                     R"("overdue_minor":9223372036854775807,"paid_this_month_minor":0}])"},
      {.name = "two large invoices", .docs = {{.gross = 5'000'000'000'000'000'000}, {.gross = 5'000'000'000'000'000'000}},
       .currencies = overflow},
      {.name = "two large invoices overdue on two days",
       .docs = {{.gross = 5'000'000'000'000'000'000, .due = "2024-02-01"},
                {.gross = 5'000'000'000'000'000'000, .due = "2024-02-02"}},
       .currencies = overflow},
      {.name = "an unlinked credit note takes nothing off two large invoices",
       .docs = {{.gross = 5'000'000'000'000'000'000, .due = "2024-02-01"},
                {.credit = true, .gross = 5'000'000'000'000'000'000},
                {.gross = 5'000'000'000'000'000'000}},
       .currencies = overflow},
      {.name = "a credit note of the lowest gross", .docs = {{.credit = true, .gross = kMin}}, .currencies = "[]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string profile = "q" + std::to_string(++n);
    must(call("save_profile", profile_args(profile, "EUR")));
    must(call("save_type", type_args(profile + "-inv", profile, "sales")));
    must(call("save_type", type_args(profile + "-cn", profile, "credit")));
    int k = 0;
    for (const Doc& d : c.docs) {
      Document doc = document(profile + "-" + std::to_string(++k), profile + (d.credit ? "-cn" : "-inv"),
                              Status::issued);
      doc.profile_id = profile;
      if (d.due) doc.due_date = d.due;
      save(doc);
      set_gross(doc.id, d.gross);
    }
    const Answer a = call("home_summary", R"({"profileId":")" + profile + "\"}");
    ASSERT_TRUE(a.ok) << a.text;
    EXPECT_EQ(a.text.substr(0, a.text.find(R"(,"open":)")), R"({"currencies":)" + std::string(c.currencies));
  }
}

// A line whose gross or total is past the bound is refused when the draft
// is saved, and nothing is stored; at the bound it is kept.
TEST_F(BalanceTest, SaveDraftRefusesLinesPastTheAmountBound) {
  struct Case {
    std::string_view name;
    std::int64_t qty;
    std::int64_t unit_price;
    std::int64_t tax_rate;
    bool stored;
  };
  constexpr std::int64_t kBound = 1'000'000'000'000'000;
  constexpr Case kCases[] = {
      {.name = "gross at the bound", .qty = 1'000'000, .unit_price = kBound, .tax_rate = 0, .stored = true},
      {.name = "gross one past", .qty = 1'000'000, .unit_price = kBound + 1, .tax_rate = 0, .stored = false},
      {.name = "total past through tax", .qty = 1'000'000, .unit_price = kBound, .tax_rate = 1, .stored = false},
      {.name = "negative gross past", .qty = -1'000'000, .unit_price = kBound + 1, .tax_rate = 0, .stored = false},
  };
  int k = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Document doc = document("d" + std::to_string(++k), "tinv", Status::draft);
    doc.lines.push_back(Line{.id = "l1", .description = "x", .qty = c.qty, .unit_price = c.unit_price,
                             .tax_rate = c.tax_rate});
    const Answer a = call("save_draft", R"({"document":)" + json::to_json(doc) + "}");
    if (c.stored) {
      EXPECT_TRUE(a.ok) << a.text;
      EXPECT_TRUE(call("get_document", R"({"id":")" + doc.id + R"("})").ok);
    } else {
      EXPECT_EQ(a, err("Overflow"));
      EXPECT_EQ(call("get_document", R"({"id":")" + doc.id + R"("})"), err("not found"));
    }
  }
}

TEST_F(HomeSummaryTest, LastExportDays) {
  struct Case {
    std::string_view stored;
    std::string_view days;
  };
  constexpr Case kCases[] = {
      {.stored = "2024-03-01", .days = "0"},      {.stored = "2023-03-01", .days = "366"},
      {.stored = "2024-03-04", .days = "-3"},     {.stored = "2024-3-1", .days = "0"},
      {.stored = "yesterday", .days = "null"},    {.stored = "2024-03-01T08:00", .days = "null"},
  };
  for (const auto& c : kCases) {
    set_setting(setting_keys::kLastExportAt, c.stored);
    EXPECT_EQ(call("home_summary", R"({"profileId":"p1"})"),
              ok(R"({"currencies":[],"open":[],"recurring_ready":[],"last_export_days":)" + std::string(c.days) + "}"))
        << c.stored;
  }
}

// The home screen reads home_overview: its open rows must be the summary's
// open documents, in the same order, each text it shares named once.
TEST_F(HomeSummaryTest, TheOverviewListsTheSummarysOpenDocumentsAsSharedTextRows) {
  struct Open {
    std::string_view id;
    const char* number;  // nullptr: none
    std::string_view party;
    const char* due;     // nullptr: none
    std::string_view currency;
  };
  constexpr Open kOpen[] = {
      {.id = "a", .number = "INV-1", .party = "Bobcat Ltd", .due = "2024-03-10", .currency = "EUR"},
      {.id = "b", .number = "INV-2", .party = "Client", .due = nullptr, .currency = "USD"},
      {.id = "c", .number = nullptr, .party = "Bobcat Ltd", .due = "2024-02-10", .currency = "EUR"},
      {.id = "d", .number = "INV-4", .party = "", .due = "2024-03-10", .currency = "EUR"},
      {.id = "e", .number = "INV-5", .party = "Client", .due = "2024-02-10", .currency = "USD"},
  };
  for (const Open& o : kOpen) {
    Document d = document(o.id, "tinv", Status::issued);
    if (o.number) d.number_text = o.number;
    d.party.name = o.party;
    if (o.due) d.due_date = o.due;
    d.currency = o.currency;
    save(d);
    set_gross(o.id, 1000);
  }
  // Paid in full: not open, in neither answer.
  save(document("paid", "tinv", Status::issued));
  set_gross("paid", 100);
  pay("paid-1", "paid", "2024-02-20", 100);

  const json::Value summary_answer = summary();
  // Each open row as "id number party due currency", its texts looked up.
  const auto open_rows = [](const json::Value& overview, const char* member = "open") {
    const json::Value& open = *overview.find(member);
    const auto texts = open.find("texts")->items();
    const auto text_at = [&](const json::Value& place) {
      return place.is_null() ? std::string("null")
                             : json::to_json(texts.at(static_cast<std::size_t>(place.as_number().u)));
    };
    std::vector<std::string> rows;
    for (const json::Value& row : open.find("rows")->items()) {
      const auto v = row.items();
      EXPECT_EQ(v.size(), 5u);
      if (v.size() != 5u) continue;
      rows.push_back(json::to_json(v[0]) + " " + json::to_json(v[1]) + " " + text_at(v[2]) + " " + text_at(v[3]) +
                     " " + text_at(v[4]));
    }
    return rows;
  };
  const json::Value overview = parsed(call("home_overview", R"({"profileId":"p1"})"));
  for (const char* member : {"currencies", "recurring_ready", "last_export_days"}) {
    EXPECT_EQ(json::to_json(*overview.find(member)), json::to_json(*summary_answer.find(member))) << member;
  }
  const std::vector<std::string> rows = open_rows(overview);
  std::vector<std::string> expected;
  for (const json::Value& doc : summary_answer.find("open")->items()) {
    const json::Value* number = doc.find("number_text");
    const json::Value* due = doc.find("due_date");
    expected.push_back(json::to_json(*doc.find("id")) + " " + (number ? json::to_json(*number) : "null") + " " +
                       json::to_json(*doc.find("party")->find("name")) + " " + (due ? json::to_json(*due) : "null") +
                       " " + json::to_json(*doc.find("currency")));
  }
  EXPECT_EQ(rows, expected);
  // A first page is the head of the whole list, ties cut where they fall,
  // with the whole answer's figures; a null limit is the whole answer.
  for (const char* limit : {"0", "1", "2", "3", "4", "5", "6", "null"}) {
    const json::Value page =
        parsed(call("home_overview", std::string(R"({"profileId":"p1","limit":)") + limit + "}"));
    const std::size_t count = std::string_view(limit) == "null" ? rows.size() : std::stoul(limit);
    EXPECT_EQ(open_rows(page),
              std::vector<std::string>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(count, rows.size()))))
        << limit;
    for (const char* member : {"currencies", "recurring_ready", "last_export_days"}) {
      EXPECT_EQ(json::to_json(*page.find(member)), json::to_json(*overview.find(member))) << limit << " " << member;
    }
  }
  EXPECT_EQ(expected.size(), 5u);
  // The open list a page at a time, every page size, laid end to end, is
  // the whole list in its order, ties cut where they fall.
  for (const std::uint32_t size : {1u, 2u, 3u, 4u, 5u, 9u}) {
    std::vector<std::string> paged;
    std::string after = "null";
    for (std::size_t turn = 0; turn <= rows.size(); ++turn) {
      const json::Value page = parsed(call("home_open_page", R"({"profileId":"p1","after":)" + after +
                                                                 R"(,"limit":)" + std::to_string(size) + "}"));
      EXPECT_EQ(page.find("total")->as_number().u, rows.size()) << size << " " << after;
      const std::vector<std::string> part = open_rows(page, "page");
      EXPECT_LE(part.size(), size);
      if (part.empty()) break;
      paged.insert(paged.end(), part.begin(), part.end());
      const json::Value& last = page.find("page")->find("rows")->items().back();
      after = "\"" + last.items().front().as_string() + "\"";
    }
    EXPECT_EQ(paged, rows) << size;
  }
  // Soonest due first, undated last; each party, date and currency once
  // (read from the answer's text: a parsed value sorts members by name).
  const Answer text = call("home_overview", R"({"profileId":"p1"})");
  const auto from = text.text.find(R"("open":)");
  ASSERT_NE(from, std::string::npos) << text.text;
  EXPECT_EQ(text.text.substr(from + 7, text.text.find(R"(,"recurring_ready")") - from - 7),
            R"({"texts":["Bobcat Ltd","2024-02-10","EUR","Client","USD","2024-03-10",""],"rows":[)"
            R"(["c",null,0,1,2],["e","INV-5",3,1,4],["a","INV-1",0,5,2],["d","INV-4",6,5,2],["b","INV-2",3,null,4]]})");
}

// Rows tied on due date and creation time, ids against their insertion
// order, undated ones among them: every page size walks the whole list once
// in its order, a page goes on after a row paid since it was drawn, and an
// id the profile does not hold is refused.
TEST_F(HomeSummaryTest, TheOpenListPagesFromTheLastRowsKey) {
  struct Open {
    const char* id;
    const char* due;
    std::int64_t created_at;
  };
  static constexpr std::array<Open, 7> kOpen{{{"g", "2024-05-01", 100},
                                              {"f", "2024-05-01", 100},
                                              {"e", "2024-05-01", 50},
                                              {"d", nullptr, 100},
                                              {"c", "2024-04-01", 100},
                                              {"b", "2024-04-01", 100},
                                              {"a", nullptr, 100}}};
  for (const Open& o : kOpen) {
    Document d = document(o.id, "tinv", Status::issued);
    if (o.due) d.due_date = o.due;
    save(d);
    set_gross(o.id, 1000);
    with_db([&](Connection& db) -> DbResult<void> {
      QV_TRY(db.execute("UPDATE documents SET created_at = ?1 WHERE id = ?2", o.created_at, std::string(o.id)));
      return {};
    });
  }
  const auto page = [&](const std::string& after, std::uint32_t limit) {
    const json::Value answer = parsed(call("home_open_page", R"({"profileId":"p1","after":)" + after +
                                                                 R"(,"limit":)" + std::to_string(limit) + "}"));
    EXPECT_EQ(answer.find("total")->as_number().u, 7u);
    std::vector<std::string> ids;
    for (const json::Value& row : answer.find("page")->find("rows")->items()) ids.push_back(row.items()[0].as_string());
    return ids;
  };
  const std::vector<std::string> kOrder{"c", "b", "e", "g", "f", "d", "a"};
  for (const std::uint32_t size : {1u, 2u, 3u, 7u, 50u}) {
    std::vector<std::string> walked;
    std::string after = "null";
    for (std::size_t turn = 0; turn <= kOrder.size(); ++turn) {
      const std::vector<std::string> part = page(after, size);
      EXPECT_LE(part.size(), size);
      if (part.empty()) break;
      walked.insert(walked.end(), part.begin(), part.end());
      after = "\"" + part.back() + "\"";
    }
    EXPECT_EQ(walked, kOrder) << size;
  }
  EXPECT_EQ(page("\"f\"", 2), (std::vector<std::string>{"d", "a"}));
  pay("e-paid", "e", "2024-02-20", 1000);
  const json::Value after_paid =
      parsed(call("home_open_page", R"({"profileId":"p1","after":"e","limit":5})"));
  EXPECT_EQ(after_paid.find("total")->as_number().u, 6u);
  std::vector<std::string> rest;
  for (const json::Value& row : after_paid.find("page")->find("rows")->items()) rest.push_back(row.items()[0].as_string());
  EXPECT_EQ(rest, (std::vector<std::string>{"g", "f", "d", "a"}));
  const Answer unknown = call("home_open_page", R"({"profileId":"p1","after":"nowhere","limit":5})");
  EXPECT_FALSE(unknown.ok) << unknown.text;
  EXPECT_EQ(unknown.text, "not found");
}

// The open list leaves out what is open but no sales document (a credit
// note, an estimate) wherever it falls in the order, and lists an open
// invoice whose issuer snapshot does not read, which the records list
// cannot place.
TEST_F(HomeSummaryTest, TheOpenListKeepsOnlySalesDocumentsWhateverTheirRowsSay) {
  struct Open {
    const char* id;
    const char* type;
    const char* due;
  };
  static constexpr std::array<Open, 5> kOpen{{{"a", "tinv", "2024-04-01"},
                                              {"b", "tcn", "2024-04-02"},
                                              {"c", "test", "2024-04-03"},
                                              {"d", "tinv", "2024-04-04"},
                                              {"e", "tcn", nullptr}}};
  for (const Open& o : kOpen) {
    Document d = document(o.id, o.type, Status::issued);
    if (o.due) d.due_date = o.due;
    save(d);
    set_gross(o.id, 1000);
  }
  const auto listed = [&] {
    const json::Value answer = parsed(call("home_open_page", R"({"profileId":"p1","after":null,"limit":10})"));
    std::vector<std::string> ids;
    for (const json::Value& row : answer.find("page")->find("rows")->items()) ids.push_back(row.items()[0].as_string());
    return std::make_pair(answer.find("total")->as_number().u, ids);
  };
  EXPECT_EQ(listed(), std::make_pair(std::uint64_t{2}, std::vector<std::string>{"a", "d"}));
  with_db([&](Connection& db) -> DbResult<void> {
    QV_TRY(db.execute("UPDATE documents SET issuer_json = '{' WHERE id = 'd'"));
    return {};
  });
  EXPECT_EQ(listed(), std::make_pair(std::uint64_t{2}, std::vector<std::string>{"a", "d"}));
}

class KeptFiguresTest : public HomeSummaryTest {
 protected:
  void follow_every_write();
};

// Each document's kept balance, and the home screen's kept figures, against
// what the documents' totals, payments and credit notes say, after every
// kind of write that changes one: the schema keeps the narrow columns and
// rows the home screen reads in step with the documents.
TEST_F(KeptFiguresTest, TheKeptBalancesFollowEveryWrite) { follow_every_write(); }

// SQLite leaves the order in which the triggers of one write run open: the
// figures must come out the same when those that keep the balances run
// before those that keep the figures (made again, they are the newest, which
// SQLite runs first).
TEST_F(KeptFiguresTest, TheKeptFiguresDoNotHangOnTheOrderTheTriggersRun) {
  with_db([&](Connection& db) -> DbResult<void> {
    const std::vector<std::string> triggers =
        rows_of(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%balance%' ORDER BY name");
    EXPECT_EQ(triggers.size(), 6u);
    QV_TRY(db.execute_batch("DROP TRIGGER documents_balance_insert; DROP TRIGGER documents_balance_update; "
                            "DROP TRIGGER documents_balance_delete; DROP TRIGGER payments_balance_insert; "
                            "DROP TRIGGER payments_balance_delete; DROP TRIGGER payments_balance_update;"));
    for (const std::string& sql : triggers) QV_TRY(db.execute_batch(sql));
    return {};
  });
  follow_every_write();
}

void KeptFiguresTest::follow_every_write() {
  // The smallest bytes the import takes for a PDF.
  const std::string pdf_text = "%PDF-1.4\n%%EOF\n";
  const std::vector<std::uint8_t> pdf(pdf_text.begin(), pdf_text.end());
  // Issued documents carry a number, as issuing gives one.
  std::int64_t numbers = 100;
  const auto issue = [&](std::string_view id, std::int64_t gross) {
    const std::int64_t number = ++numbers;
    with_db([&](Connection& db) {
      return mark_document_issued_row(db, id,
                                      DocumentIssueRecord{.issuer_json = R"({"display_name":"Acme"})",
                                                          .layout_json = std::string(kLayout),
                                                          .totals_json = write_totals_json(Totals{.gross = gross}),
                                                          .pdf_bytes = pdf,
                                                          .pdf_sha256 = "00",
                                                          .pdf_path = "/nowhere/" + std::string(id) + ".pdf",
                                                          .number = number,
                                                          .number_text = "N-" + std::to_string(number)});
    });
  };
  // "id gross balance" of every document, as kept and as derived.
  const auto kept_and_derived = [&](std::vector<std::string>& kept, std::vector<std::string>& derived) {
    with_db([&](Connection& db) -> DbResult<void> {
      QV_ASSIGN_OR_RETURN(Statement stmt,
                          db.prepare("SELECT id, quote(gross_minor), quote(balance_minor) FROM documents ORDER BY id"));
      for (;;) {
        QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
        if (!row) return {};
        QV_ASSIGN_OR_RETURN(const std::string id, stmt.read_text(0));
        QV_ASSIGN_OR_RETURN(const std::string gross, stmt.read_text(1));
        QV_ASSIGN_OR_RETURN(const std::string balance, stmt.read_text(2));
        kept.push_back(id + " " + gross + " " + balance);
        QV_ASSIGN_OR_RETURN(const std::optional<Totals> totals, select_document_totals(db, id));
        auto figures = read_balance_figures(db, id);
        EXPECT_TRUE(figures) << id;
        auto open = figures ? open_balance(*figures) : MoneyResult<std::int64_t>(0);
        EXPECT_TRUE(open) << id;
        derived.push_back(id + " " + (totals ? std::to_string(totals->gross) : "NULL") + " " +
                          std::to_string(open ? *open : 0));
      }
    });
  };
  // The home screen's kept figures as the schema holds them, and as the
  // documents say they should be: per profile and currency, "profile code
  // owed count earliest" in the order the currencies were first met; per
  // profile, due date and currency, "profile date code open count".
  const auto kept_and_derived_figures = [&](std::vector<std::string>& kept, std::vector<std::string>& derived) {
    with_db([&](Connection& db) -> DbResult<void> {
      kept = rows_of(db,
                     "SELECT c.profile_id || ' ' || c.currency || ' ' || (c.receivable_high * 4294967296 + "
                     "c.receivable_low) || ' ' || c.documents || ' ' || c.first_document_id FROM "
                     "home_currency_figures c JOIN documents d ON d.id = c.first_document_id ORDER BY c.profile_id, "
                     "d.created_at, d.rowid");
      for (const std::string& row :
           rows_of(db, "SELECT profile_id || ' ' || due_date || ' ' || currency || ' ' || (balance_high * 4294967296 "
                       "+ balance_low) || ' ' || documents FROM home_due_balances ORDER BY profile_id, due_date, "
                       "currency")) {
        kept.push_back(row);
      }
      std::vector<std::string> due_rows;
      for (const char* profile : {"p1", "p2"}) {
        struct Owed {
          std::string code;
          std::int64_t amount = 0;
          int count = 0;
          std::string first;
        };
        std::vector<Owed> owed;
        std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, int>> due;  // date, code -> open, count
        QV_ASSIGN_OR_RETURN(const std::vector<Document> docs, select_documents_by_profile(db, profile));
        for (const Document& d : docs) {
          if (d.status != Status::issued && d.status != Status::sent) continue;
          std::optional<std::int64_t> amount;
          if (d.purpose == Purpose::sales) {
            auto figures = read_balance_figures(db, d.id);
            EXPECT_TRUE(figures) << d.id;
            auto open = figures ? open_balance(*figures) : MoneyResult<std::int64_t>(0);
            EXPECT_TRUE(open) << d.id;
            amount = open ? *open : 0;
            if (*amount >= 1 && d.due_date) {
              auto& [sum, count] = due[{*d.due_date, d.currency}];
              sum += *amount;
              ++count;
            }
            // Only what is owed: paid or credited beyond, a document owes
            // nothing; a credit note that corrects nothing counts not at all.
            amount = std::max<std::int64_t>(*amount, 0);
          }
          if (!amount) continue;
          auto row = std::find_if(owed.begin(), owed.end(), [&](const Owed& o) { return o.code == d.currency; });
          if (row == owed.end()) row = owed.insert(owed.end(), Owed{.code = d.currency, .first = d.id});
          row->amount += *amount;
          ++row->count;
        }
        for (const Owed& o : owed) {
          derived.push_back(std::string(profile) + " " + o.code + " " + std::to_string(o.amount) + " " +
                            std::to_string(o.count) + " " + o.first);
        }
        for (const auto& [key, open] : due) {
          due_rows.push_back(std::string(profile) + " " + key.first + " " + key.second + " " +
                             std::to_string(open.first) + " " + std::to_string(open.second));
        }
      }
      derived.insert(derived.end(), due_rows.begin(), due_rows.end());
      return {};
    });
  };
  const auto due = [](Document d, std::string_view date) {
    d.due_date = std::string(date);
    return d;
  };
  const auto raw = [&](const std::string& sql) {
    with_db([&](Connection& db) -> DbResult<void> {
      QV_TRY(db.execute_batch(sql));
      return {};
    });
  };
  const std::string pack = dir_.file("p1.cvpack");
  const struct {
    std::string_view write;
    std::function<void()> run;
  } steps[] = {
      {"save", [&] {
         save(due(document("inv", "tinv", Status::draft), "2024-02-20"));
         save(document("cn", "tcn", Status::draft));
         save(document("est", "test", Status::draft));
       }},
      {"issue", [&] {
         issue("inv", 12000);
         issue("est", 500);
       }},
      {"payment", [&] {
         pay("p1", "inv", "2024-02-10", 4000);
         pay("p2", "inv", "2024-02-11", 1000);
       }},
      {"delete payment", [&] { must(call("delete_payment", R"({"id":"p2"})")); }},
      {"credit note linked", [&] { must(call("link_credit_note", R"({"id":"cn","originalId":"inv"})")); }},
      {"credit note issued", [&] { issue("cn", 3000); }},
      {"sent", [&] { must(call("set_status", R"({"id":"inv","to":"sent"})")); }},
      {"void", [&] {
         save(due(document("gone", "tinv", Status::draft), "2024-02-20"));
         issue("gone", 800);
         must(call("void_document", R"({"id":"gone"})"));
       }},
      {"credit note void", [&] { must(call("void_document", R"({"id":"cn"})")); }},
      {"delete draft", [&] {
         save(document("draft", "tinv", Status::draft));
         must(call("delete_document", R"({"id":"draft"})"));
       }},
      {"import", [&] {
         must(call("export_pack", R"({"profileIds":["p1"],"dest":)" + json::to_json(pack) + "}"));
         must(call("apply_import", R"({"path":)" + json::to_json(pack) + R"(,"resolutions":{}})"));
       }},
      {"credit note unlinked and issued", [&] {
         save(document("free", "tcn", Status::draft));
         issue("free", 700);
       }},
      // Written by hand: the triggers keep the figures whoever writes.
      {"raw SQL", [&] {
         raw("UPDATE documents SET currency = 'USD', due_date = '2024-02-15' WHERE id = 'inv';"
             "INSERT INTO payments VALUES ('p3', 'inv', '2024-02-20', 500, 'bank', NULL, 0);"
             "UPDATE documents SET due_date = '2024-02-15' WHERE status = 'issued';");
       }},
      {"type purpose changed", [&] { raw("UPDATE doc_types SET purpose = 'sales' WHERE id = 'test'"); }},
      {"made earlier", [&] { raw("UPDATE documents SET created_at = 0 WHERE id = 'est'"); }},
      {"raw SQL payment deleted", [&] { raw("DELETE FROM payments WHERE id = 'p3'"); }},
      {"earliest voided", [&] { must(call("void_document", R"({"id":"est"})")); }},
      {"overpaid", [&] {
         save(due(document("over", "tinv", Status::draft), "2024-02-15"));
         issue("over", 1000);
         pay("p4", "over", "2024-02-12", 1500);
       }},
      // As a pack may bring it: credit notes issued before their sum was
      // bounded by the invoice's gross.
      {"another issued", [&] {
         save(due(document("over2", "tinv", Status::draft), "2024-02-15"));
         issue("over2", 1000);
       }},
      {"credited beyond its gross", [&] {
         save(document("cn2", "tcn", Status::draft));
         must(call("link_credit_note", R"({"id":"cn2","originalId":"over2"})"));
         issue("cn2", 2500);
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.write);
    step.run();
    std::vector<std::string> kept, derived;
    kept_and_derived(kept, derived);
    EXPECT_EQ(kept, derived);
    kept.clear();
    derived.clear();
    kept_and_derived_figures(kept, derived);
    EXPECT_EQ(kept, derived);
    // Home's kept open count against a count of the documents themselves.
    with_db([&](Connection& db) -> DbResult<void> {
      EXPECT_EQ(rows_of(db, "SELECT profile_id || ' ' || documents FROM home_open_counts WHERE documents <> 0 "
                            "ORDER BY profile_id"),
                rows_of(db, "SELECT d.profile_id || ' ' || count(*) FROM documents d JOIN doc_types t ON t.id = "
                            "d.type_id WHERE t.purpose = 'sales' AND d.status IN ('issued', 'sent') AND "
                            "d.balance_minor >= 1 GROUP BY d.profile_id ORDER BY d.profile_id"));
      return {};
    });
  }
  // inv, now in USD: 12000 less 4000 paid, overdue since the 15th; the void
  // credit note no longer counts. EUR: an overpaid and an over-credited
  // invoice, which owe nothing and take nothing off; the credit note that
  // corrects nothing is the customer's credit, not less owed.
  EXPECT_EQ(currencies(),
            R"([{"code":"USD","receivable_minor":8000,"overdue_minor":8000,"paid_this_month_minor":0},)"
            R"({"code":"EUR","receivable_minor":0,"overdue_minor":0,"paid_this_month_minor":0}])");
}

TEST_F(HomeSummaryTest, ThisMonthFollowsTheDay) {
  save(document("inv", "tinv", Status::issued));
  set_gross("inv", 10000);
  pay("feb", "inv", "2024-02-29", 100);
  pay("mar", "inv", "2024-03-01", 20);
  pin_day(CalendarDate{2024, 2, 1});
  EXPECT_EQ(currencies(), R"([{"code":"EUR","receivable_minor":9880,"overdue_minor":0,"paid_this_month_minor":100}])");
}


// Time stamps and "today" come from the clock the host was handed, never
// from the machine's: rows written on the pinned day carry its time, and a
// copy made after the clock moved is dated on the new day.
TEST_F(LedgerTest, TheHostsClockStampsRowsAndNamesToday) {
  const std::int64_t at = unix_secs_on_local_day(kToday);
  save(document("d", "tinv", Status::draft));
  {
    auto guard = host_->state().db.lock();
    ASSERT_TRUE(guard);
    auto stmt = guard->connection().prepare(
        "SELECT created_at FROM profiles UNION SELECT updated_at FROM doc_types "
        "UNION SELECT created_at FROM documents");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->read_i64(0).value(), at);
    EXPECT_FALSE(stmt->step().value()) << "one time stamp for every row";
  }
  clock_.set(at + 3 * 86'400);
  const json::Value copy = parsed(call("duplicate_document", R"({"id":"d"})"));
  EXPECT_EQ(copy.find("document")->find("issue_date")->as_string(), "2024-03-04");
}

}  // namespace
}  // namespace quorvane::testing
