// New and copied drafts, whose ids are new each time, through the command
// frame.

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "ledger_support.h"
#include "model/document.h"

namespace quorvane::testing {
namespace {

class DraftTest : public LedgerTest {
 protected:
  Document document_of(const Answer& a) {
    EXPECT_TRUE(a.ok) << a.text;
    auto doc = json::from_json_text<Document>(a.text);
    EXPECT_TRUE(doc) << a.text;
    return doc ? *doc : Document{};
  }

  // The layout of a type and of a document, both as parsed values written
  // back, so that their members stand in one order.
  std::string layout_of_type(std::string_view id) {
    const json::Value type = parsed(call("get_type", R"({"id":")" + std::string(id) + "\"}"));
    return json::to_json(*type.find("layout"));
  }
  static std::string layout_of(const Document& doc) {
    auto v = json::parse_value(json::to_json(doc.layout));
    return v ? json::to_json(*v) : std::string();
  }
};

TEST_F(DraftTest, NewDocumentIsBuiltFromProfileAndTypeAndNotStored) {
  must(call("save_profile",
            R"({"profile":{"id":"p1","display_name":"Acme","legal_name":"","is_company":true,)"
            R"("address":{"line1":"  1 Main St ","line2":"","city":"Lyon","postcode":"69001","country":" "},)"
            R"("email":"a@example.com","currency":"CHF","due_in_days":30,"paper_size":"A4",)"
            R"("number_style":"comma_thousands_period_decimal","date_style":"ymd"}})"));
  must(call("save_type", type_args("notes", "p1", "estimate", R"(,"default_notes":"  Thanks  ")")));
  must(call("save_type", type_args("blank", "p1", "sales", R"(,"default_notes":" \u3000\n")")));

  const Document doc = document_of(call("new_document", R"({"profileId":"p1","typeId":"notes"})"));
  EXPECT_EQ(doc.id.size(), 36u);
  EXPECT_EQ(doc.profile_id, "p1");
  EXPECT_EQ(doc.doc_type_id, "notes");
  EXPECT_EQ(doc.purpose, Purpose::estimate);
  EXPECT_EQ(doc.status, Status::draft);
  EXPECT_EQ(doc.number_text, std::nullopt);
  EXPECT_EQ(doc.issuer.display_name, "Acme");
  EXPECT_EQ(doc.issuer.legal_name, "");
  EXPECT_EQ(doc.issuer.address, "1 Main St\nLyon 69001");
  EXPECT_EQ(doc.issuer.email, "a@example.com");
  EXPECT_EQ(doc.issuer.marks, std::nullopt);
  EXPECT_EQ(doc.party, PartySnap{});
  EXPECT_TRUE(doc.lines.empty());
  EXPECT_EQ(layout_of(doc), layout_of_type("notes"));
  EXPECT_EQ(doc.issue_date, "2024-03-01");
  // The profile's payment term is not applied to a new draft.
  EXPECT_EQ(doc.due_date, std::nullopt);
  EXPECT_EQ(doc.notes, "  Thanks  ");
  EXPECT_EQ(doc.currency, "CHF");
  EXPECT_FALSE(doc.duplicate_flag);

  const Document blank = document_of(call("new_document", R"({"profileId":"p1","typeId":"blank"})"));
  EXPECT_EQ(blank.notes, std::nullopt);
  EXPECT_NE(blank.id, doc.id);
  // A type of another profile is taken as it is.
  const Document other = document_of(call("new_document", R"({"profileId":"p1","typeId":"tinv2"})"));
  EXPECT_EQ(other.profile_id, "p1");
  EXPECT_EQ(other.doc_type_id, "tinv2");
  EXPECT_EQ(other.currency, "CHF");

  EXPECT_EQ(call("list_documents", R"({"profileId":"p1","filter":{}})"), ok("[]"));
  EXPECT_EQ(call("get_document", R"({"id":")" + doc.id + "\"}"), err("not found"));
  // The page stores it afterwards.
  save(doc);
  EXPECT_EQ(document_of(call("get_document", R"({"id":")" + doc.id + "\"}")), doc);
}

// The page saves the amounts as typed: the save reads them, stores nothing
// while one field does not parse, and says every field's problem as the
// line parser does.
TEST_F(DraftTest, TypedAmountsAreReadByTheSaveAndARowThatDoesNotParseStoresNothing) {
  Document doc = document("d1", "tinv", Status::draft);
  doc.lines = {Line{.id = "l1", .description = "Work", .qty = 100, .unit_price = 10000, .tax_rate = 0},
               Line{.id = "l2", .description = "Parts", .qty = 100, .unit_price = 10000, .tax_rate = 0}};
  save(doc);
  const auto save_typed = [&](std::string_view texts) {
    return call("save_draft", R"({"document":)" + json::to_json(doc) + R"(,"lineTexts":)" + std::string(texts) + "}");
  };
  const std::string stored = call("get_document", R"({"id":"d1"})").text;

  const Answer bad = save_typed(
      R"([{"qty":"2","unit_price":"1.5","tax_rate":"20","discount":null},)"
      R"({"qty":"x","unit_price":"-1","tax_rate":"1.0001","discount":{"kind":"fixed","value":"0.5"}}])");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.kind, "LineAmounts");
  const Answer parse = call("parse_line_amounts", R"({"currency":"EUR","lines":[)"
                                                  R"({"qty":"2","unit_price":"1.5","tax_rate":"20","discount":null},)"
                                                  R"({"qty":"x","unit_price":"-1","tax_rate":"1.0001","discount":)"
                                                  R"({"kind":"fixed","value":"0.5"}}]})");
  ASSERT_EQ(bad.detail.size(), 1u);
  EXPECT_EQ(bad.detail[0].name, "errors");
  EXPECT_TRUE(bad.detail[0].json);
  const auto errors = json::parse_value(bad.detail[0].value.value_or(""));
  ASSERT_TRUE(errors);
  EXPECT_EQ(json::to_json(*errors), json::to_json(*parsed(parse).find("errors")));
  EXPECT_EQ(bad.text,
            "refused: a line's amounts cannot be read: line 2 qty is not a number; line 2 unit_price cannot be "
            "negative; line 2 tax_rate takes at most 3 decimal places");
  EXPECT_EQ(call("get_document", R"({"id":"d1"})").text, stored);

  // Another number of rows than of lines is no row's problem: refused whole.
  const Answer short_rows = save_typed(R"([{"qty":"2","unit_price":"1","tax_rate":"0","discount":null}])");
  EXPECT_EQ(short_rows.kind, "LineTextsCount");
  EXPECT_EQ(short_rows.detail, (std::vector<ErrorDetail>{{"lines", "2"}, {"texts", "1"}}));
  EXPECT_EQ(call("get_document", R"({"id":"d1"})").text, stored);

  const Answer good = save_typed(R"([{"qty":"2","unit_price":"1.5","tax_rate":"20","discount":null},)"
                                 R"({"qty":"","unit_price":"3","tax_rate":"0","discount":{"kind":"rate","value":"10"}}])");
  EXPECT_EQ(good, ok(R"([{"qty":200,"unit_price":1500000,"tax_rate":20000},)"
                     R"({"qty":0,"unit_price":3000000,"tax_rate":0,"discount":{"kind":"rate","value":10000}}])"));
  const Document after = document_of(call("get_document", R"({"id":"d1"})"));
  ASSERT_EQ(after.lines.size(), 2u);
  EXPECT_EQ(after.lines[0].description, "Work");
  EXPECT_EQ(after.lines[0].unit_price, 1500000);
  EXPECT_EQ(after.lines[1].discount, (Discount{Discount::Kind::Rate, 10000}));
  // Without typed rows the lines are stored as given and answered back.
  EXPECT_EQ(call("save_draft", R"({"document":)" + json::to_json(doc) + "}"),
            ok(R"([{"qty":100,"unit_price":10000,"tax_rate":0},{"qty":100,"unit_price":10000,"tax_rate":0}])"));
}

TEST_F(DraftTest, DuplicateCopiesTheContentAndMovesTheTermsToToday) {
  must(call("save_party", R"({"party":{"id":"a1","profile_id":"p1","name":"Client"}})"));
  Document src = document("src", "tinv", Status::issued);
  src.number_text = "INV-7";
  src.issue_date = "2024-01-10";
  src.supply_date = "2024-01-09";
  src.due_date = "2024-02-09";
  src.valid_until = "in two weeks";
  src.reference = "PO 1";
  src.notes = "Thank you";
  src.original_doc_id = "elsewhere";
  src.party = PartySnap{.name = "Client", .address = "2 Lane", .email = "c@example.com"};
  src.lines.push_back(Line{.id = "l1", .description = "Work", .qty = 100, .unit_price = 5000000, .tax_rate = 20000});
  save(src, "a1");
  // The copy takes the type and the letterhead as they are now; the type's
  // layout prints every date and the reference, so each is kept.
  std::string type = type_args("tinv", "p1", "sales");
  type.replace(type.find(R"("x":10)"), 6, R"("x":12)");
  type.replace(type.find(R"(]})"), 2,
               R"(,{"id":"m","kind":"meta","x":0,"y":0,"w":9,"h":9,"z":1,"props":)"
               R"({"fields":["supply_date","due_date","valid_until","reference"]}}]})");
  must(call("save_type", type));
  std::string profile = profile_args("p1", "EUR");
  profile.replace(profile.find("Acme"), 4, "Acme 2");
  must(call("save_profile", profile));

  const Answer a = call("duplicate_document", R"({"id":"src"})");
  const json::Value result = parsed(a);
  ASSERT_TRUE(result.is_object()) << a.text;
  EXPECT_EQ(result.find("party_id")->as_string(), "a1");
  auto copy_r = json::from_value<Document>(*result.find("document"));
  ASSERT_TRUE(copy_r) << copy_r.error().message;
  const Document& copy = *copy_r;
  EXPECT_EQ(copy.id.size(), 36u);
  EXPECT_EQ(copy.doc_type_id, "tinv");
  EXPECT_EQ(copy.purpose, Purpose::sales);
  EXPECT_EQ(copy.status, Status::draft);
  EXPECT_EQ(layout_of(copy), layout_of_type("tinv"));
  EXPECT_NE(layout_of(copy), layout_of(src));
  EXPECT_EQ(copy.issuer.display_name, "Acme 2");
  EXPECT_EQ(copy.party, src.party);
  EXPECT_EQ(copy.lines, src.lines);
  EXPECT_EQ(copy.issue_date, "2024-03-01");
  EXPECT_EQ(copy.due_date, "2024-03-31");
  EXPECT_EQ(copy.valid_until, "in two weeks");
  EXPECT_EQ(copy.reference, "PO 1");
  EXPECT_EQ(copy.notes, "Thank you");
  EXPECT_EQ(copy.currency, "EUR");
  EXPECT_EQ(copy.number_text, std::nullopt);
  EXPECT_EQ(copy.supply_date, "2024-01-09");
  EXPECT_EQ(copy.original_doc_id, std::nullopt);
  EXPECT_EQ(call("get_document", R"({"id":")" + copy.id + "\"}"), err("not found"));
}

TEST_F(DraftTest, DuplicateIntoAnotherTypeWithoutPartyLinkAndOfAReadOnlyDocument) {
  Document src = document("src", "tinv", Status::void_);
  src.duplicate_flag = true;
  src.issue_date = "2024-04-01";
  src.valid_until = "2024-04-15";
  save(src);
  // An estimate's meta block prints its validity whatever it lists.
  std::string estimate = type_args("test", "p1", "estimate");
  estimate.replace(estimate.find(R"(]})"), 2,
                   R"(,{"id":"m","kind":"meta","x":0,"y":0,"w":9,"h":9,"z":1,"props":{"fields":["number"]}}]})");
  must(call("save_type", estimate));
  const Answer a = call("duplicate_document", R"({"id":"src","targetTypeId":"test"})");
  const json::Value result = parsed(a);
  ASSERT_TRUE(result.is_object()) << a.text;
  EXPECT_EQ(result.find("party_id"), nullptr) << a.text;
  auto copy = json::from_value<Document>(*result.find("document"));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->doc_type_id, "test");
  EXPECT_EQ(copy->purpose, Purpose::estimate);
  EXPECT_FALSE(copy->duplicate_flag);
  // Copied on a day before the source's issue date, the date moves back.
  EXPECT_EQ(copy->valid_until, "2024-03-15");
  EXPECT_EQ(call("duplicate_document", R"({"id":"src","targetTypeId":null})").ok, true);
}

// A credit note made from an invoice credited nothing until the user linked
// one, and the link offered the newest invoice, not the one copied.
TEST_F(DraftTest, ACopyMadeAsACreditNoteCreditsItsSource) {
  Document invoice = document("inv1", "tinv", Status::issued);
  invoice.number_text = "INV-1";
  save(invoice);
  save(document("inv4", "tinv", Status::issued));
  const auto copy_into_credit = [&](std::string_view id) {
    const json::Value result = parsed(call("duplicate_document", R"({"id":")" + std::string(id) + R"(","targetTypeId":"tcn"})"));
    auto copy = json::from_value<Document>(*result.find("document"));
    EXPECT_TRUE(copy);
    return copy ? *copy : Document{};
  };
  Document credit = copy_into_credit("inv1");
  EXPECT_EQ(credit.purpose, Purpose::credit);
  EXPECT_EQ(credit.original_doc_id, "inv1");
  // The link is stored with the draft, before any link command.
  save(credit);
  EXPECT_EQ(document_of(call("get_document", R"({"id":")" + credit.id + "\"}")).original_doc_id, "inv1");
  // A copy of that credit note credits the same invoice; a copy into a
  // sales type credits nothing.
  EXPECT_EQ(copy_into_credit(credit.id).original_doc_id, "inv1");
  const json::Value sales = parsed(call("duplicate_document", R"({"id":")" + credit.id + R"(","targetTypeId":"tinv"})"));
  EXPECT_EQ(sales.find("document")->find("original_doc_id"), nullptr);
}

}  // namespace
}  // namespace quorvane::testing
