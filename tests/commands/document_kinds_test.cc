// What each kind of document may say of itself, through the command frame
// over the profile's built-in types: which documents a credit note may
// correct, what a copy into another kind keeps, and who is recorded as
// having signed.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "ledger_support.h"
#include "model/builtin_kinds.h"
#include "model/doctype.h"
#include "model/document.h"
#include "pdfstore/reports.h"
#include "render/reports/register.h"

namespace quorvane::testing {
namespace {

constexpr std::array kKinds = {"invoice",         "estimate",       "credit_note", "delivery_note", "payment_receipt",
                               "purchase_order", "blank",          "letter",      "certificate"};

class DocumentKindsTest : public LedgerTest {
 protected:
  // The id of p1's built-in type of `kind`.
  std::string type_of(std::string_view kind) {
    std::string id;
    with_db([&](Connection& db) -> DbResult<void> {
      QV_ASSIGN_OR_RETURN(Statement stmt,
                          db.prepare("SELECT id FROM doc_types WHERE profile_id = 'p1' AND builtin = ?1"));
      QV_TRY(stmt.bind_all(kind));
      QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) return {};
      QV_ASSIGN_OR_RETURN(id, stmt.read_text(0));
      return {};
    });
    EXPECT_FALSE(id.empty()) << kind;
    return id;
  }

  // The layout p1's built-in `kind` has, as `get_type` answers it.
  Layout layout_of(std::string_view kind) {
    return json::from_json_text<Layout>(
               json::to_json(*parsed(call("get_type", R"({"id":")" + type_of(kind) + "\"}")).find("layout")))
        .value();
  }

  // A document of p1's built-in `kind` with its purpose, numbered unless it
  // is a draft.
  Document of_kind(std::string id, std::string_view kind, Status status, std::string number = "") {
    Document d = document(id, type_of(kind), status);
    d.purpose = builtin_kind_info(*enum_from_name<BuiltinType>(kind)).purpose;
    if (status != Status::draft) d.number_text = number.empty() ? id : number;
    return d;
  }

  Document document_of(const json::Value& v) {
    auto doc = json::from_value<Document>(v);
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
    return doc ? *doc : Document{};
  }

  json::Value duplicate_answer(std::string_view id, std::string_view target_type) {
    return parsed(call("duplicate_document", R"({"id":")" + std::string(id) + R"(","targetTypeId":")" +
                                                 std::string(target_type) + "\"}"));
  }

  Document duplicate(std::string_view id, std::string_view target_type) {
    const json::Value result = duplicate_answer(id, target_type);
    const json::Value* doc = result.find("document");
    EXPECT_NE(doc, nullptr) << json::to_json(result);
    return doc == nullptr ? Document{} : document_of(*doc);
  }

  Answer link(std::string_view note, std::string_view original) {
    return call("link_credit_note", R"({"id":")" + std::string(note) + R"(","originalId":")" +
                                        std::string(original) + "\"}");
  }

  std::string save_signer(std::string_view id, std::string_view name, std::string_view title) {
    must(call("save_signer", R"({"signer":{"id":")" + std::string(id) + R"(","profile_id":"p1","name":")" +
                                 std::string(name) + R"(","title":")" + std::string(title) + "\"}}"));
    return std::string(id);
  }
};

std::string refusal(std::string_view document, std::string_view fault) {
  return "refused: " + std::string(document) + " " + std::string(fault) +
         ": a credit note corrects an issued invoice";
}

// What the page reads of a refused link beside its words: the kind, and the
// fault and document as data.
void expect_credit_target(const Answer& a, std::string_view fault, std::optional<std::string> document) {
  EXPECT_EQ(a.kind, "CreditTarget");
  EXPECT_EQ(a.detail, (std::vector<ErrorDetail>{{"fault", std::string(fault)}, {"document", std::move(document)}}));
}

// Every kind in every status, linked from a draft credit note and offered
// by its chooser: only an issued or sent invoice is, and every other is
// refused in a sentence that says what it is.
TEST_F(DocumentKindsTest, ACreditNoteCorrectsOnlyAnIssuedOrSentInvoice) {
  // The fault's words and the name the page reads it by.
  struct Fault {
    std::string_view words;
    std::string_view name;
  };
  const std::map<std::string_view, Fault> kind_fault = {
      {"invoice", {"", ""}},
      {"estimate", {"is an estimate", "estimate"}},
      {"credit_note", {"is a credit note", "credit_note"}},
      {"delivery_note", {"is a delivery note", "delivery_note"}},
      {"payment_receipt", {"is a payment receipt", "payment_receipt"}},
      {"purchase_order", {"is a purchase order", "purchase_order"}},
      {"blank", {"is a blank document", "blank"}},
      {"letter", {"is a letter", "letter"}},
      {"certificate", {"is a certificate", "certificate"}},
  };
  save(of_kind("cn", "credit_note", Status::draft));
  std::vector<std::string> qualifying;
  for (const char* kind : kKinds) {
    for (const Status status : {Status::draft, Status::issued, Status::sent, Status::void_}) {
      const std::string id = std::string(kind) + "-" + std::string(enum_name(status));
      SCOPED_TRACE(id);
      save(of_kind(id, kind, status, "N-" + id));
      const std::optional<std::string> number =
          status == Status::draft ? std::nullopt : std::optional<std::string>("N-" + id);
      Fault fault = kind_fault.at(kind);
      if (fault.name.empty() && status == Status::draft) fault = {"is still a draft", "draft"};
      if (fault.name.empty() && status == Status::void_) fault = {"is void", "void"};
      const Answer a = link("cn", id);
      if (fault.name.empty()) {
        EXPECT_TRUE(a.ok) << a.text;
        qualifying.insert(qualifying.begin(), id);
      } else {
        EXPECT_EQ(a, err(refusal(number.value_or("the credited document"), fault.words)));
        expect_credit_target(a, fault.name, number);
      }
    }
  }
  // A type the user made for anything else; another currency; another
  // profile; an issued credit note's link, which its page printed.
  must(call("save_type", type_args("tmine", "p1", "other")));
  save(of_kind("mine", "invoice", Status::issued, "M-1"));
  with_db([](Connection& db) -> DbResult<void> {
    QV_TRY(db.execute_batch("UPDATE documents SET type_id = 'tmine' WHERE id = 'mine'"));
    return {};
  });
  const Answer mine = link("cn", "mine");
  EXPECT_EQ(mine, err(refusal("M-1", "is not an invoice")));
  expect_credit_target(mine, "not_invoice", "M-1");
  Document dollars = of_kind("usd", "invoice", Status::issued);
  dollars.currency = "USD";
  save(dollars);
  EXPECT_EQ(link("cn", "usd"), err("refused: the original document is in a different currency"));
  EXPECT_EQ(link("cn", "usd").kind, "LinkOtherCurrency");
  Document elsewhere = document("p2inv", "tinv2", Status::issued);
  elsewhere.profile_id = "p2";
  elsewhere.number_text = "P2-1";
  save(elsewhere);
  EXPECT_EQ(link("cn", "p2inv"), err("refused: the original document is in a different profile"));
  EXPECT_EQ(link("cn", "p2inv").kind, "LinkOtherProfile");

  // The chooser offers what a link accepts, newest first.
  const json::Value offered =
      parsed(call("list_credit_candidates", R"({"profileId":"p1","currency":"EUR","creditNoteId":"cn"})"));
  std::vector<std::string> ids;
  for (const json::Value& v : offered.items()) ids.push_back(v.find("id")->as_string());
  EXPECT_EQ(ids, qualifying);
  EXPECT_EQ(ids, (std::vector<std::string>{"invoice-sent", "invoice-issued"}));
  // The last accepted link stands.
  EXPECT_EQ(parsed(call("get_document", R"({"id":"cn"})")).find("original_doc_id")->as_string(), "invoice-sent");
}

// A link that qualified when it was made but no longer does (its invoice
// was voided) stops the issue before a number is taken, in the link's own
// sentence; the preview names it first; a copy of the note leaves it out.
// Picking again issues.
TEST_F(DocumentKindsTest, AStoredLinkThatNoLongerQualifiesStopsTheIssue) {
  save(of_kind("inv", "invoice", Status::issued, "INV-1"));
  save(of_kind("inv2", "invoice", Status::issued, "INV-2"));
  set_gross("inv2", 100);
  Document note = of_kind("cn", "credit_note", Status::draft);
  note.lines.push_back(Line{.id = "l1", .description = "Returned", .qty = 100, .unit_price = 1000000, .tax_rate = 0});
  save(note);
  must(link("cn", "inv"));
  must(call("void_document", R"({"id":"inv","reason":"wrong customer"})"));
  const std::string sentence = refusal("INV-1", "is void");

  const json::Value preview = parsed(call("render_preview", R"({"typeId":")" + type_of("credit_note") +
                                                                  R"(","documentId":"cn","layoutOverride":null,"pages":"first"})"));
  bool named = false;
  const auto says = [](const json::Value& w, const char* key, std::string_view text) {
    return w.find(key) != nullptr && w.find(key)->as_string() == text;
  };
  for (const json::Value& w : preview.find("warnings")->items()) {
    named = named || (says(w, "code", "unlinked_credit_note") && says(w, "message", sentence) &&
                      says(w, "fault", "void") && says(w, "document", "INV-1"));
  }
  EXPECT_TRUE(named) << json::to_json(*preview.find("warnings"));

  const Answer refused = call("issue_document", R"({"id":"cn"})");
  EXPECT_EQ(refused, err(sentence));
  expect_credit_target(refused, "void", "INV-1");
  const json::Value still = parsed(call("get_document", R"({"id":"cn"})"));
  EXPECT_EQ(still.find("status")->as_string(), "draft");
  EXPECT_EQ(still.find("number_text"), nullptr);
  EXPECT_EQ(duplicate("cn", type_of("credit_note")).original_doc_id, std::nullopt);

  must(link("cn", "inv2"));
  const json::Value issued = parsed(call("issue_document", R"({"id":"cn"})"));
  EXPECT_EQ(issued.find("document")->find("number_text")->as_string(), "CN-1");
  for (const json::Value& w : issued.find("warnings")->items()) {
    EXPECT_NE(w.find("code")->as_string(), "unlinked_credit_note");
  }
}

// What the issued or sent credit notes of an invoice credit never passes its
// gross: a new credit note issues while it fits (exactly the gross
// included) and is refused, before a number is taken, once it would pass
// it, saying what is left; a void credit note counts for nothing.
TEST_F(DocumentKindsTest, CreditNotesNeverCreditMoreThanTheirInvoice) {
  struct Earlier {
    std::int64_t gross;
    Status status;
  };
  struct Case {
    std::int64_t invoice;
    std::vector<Earlier> earlier;
    std::int64_t credit;
    std::string refusal;  // empty: issued
    std::string left_minor;
  };
  const std::vector<Case> cases = {
      {12000, {}, 12000, "", ""},
      {12000, {}, 12001, "INV-1 is 120.00: a credit of 120.01 is more than that", "12000"},
      {12000, {{12000, Status::issued}}, 100,
       "INV-1 is 120.00, of which 120.00 is already credited by CN-A0: nothing is left to credit", "0"},
      {12000, {{5000, Status::issued}, {2000, Status::sent}}, 5000, "", ""},
      {12000, {{5000, Status::issued}, {2000, Status::sent}}, 5001,
       "INV-1 is 120.00, of which 70.00 is already credited by CN-A0, CN-A1: 50.00 is left to credit", "5000"},
      {12000, {{12000, Status::void_}}, 12000, "", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const std::string inv = "inv" + std::to_string(i);
    save(of_kind(inv, "invoice", Status::issued, i == 0 ? "INV-1" : "INV-1-" + std::to_string(i)));
    with_db([&](Connection& db) -> DbResult<void> {
      // Every case names its invoice INV-1 in the sentence: renumbered
      // between cases, the numbers stay unique.
      QV_TRY(db.execute_batch("UPDATE documents SET number_text = 'old-' || id WHERE number_text = 'INV-1'"));
      QV_TRY(db.execute_batch("UPDATE documents SET number_text = 'INV-1' WHERE id = '" + inv + "'"));
      QV_TRY(db.execute_batch("UPDATE documents SET number_text = 'old-' || id WHERE number_text LIKE 'CN-A%'"));
      return {};
    });
    set_gross(inv, c.invoice);
    for (std::size_t k = 0; k < c.earlier.size(); ++k) {
      const std::string id = inv + "-cn" + std::to_string(k);
      Document earlier = of_kind(id, "credit_note", c.earlier[k].status, "CN-A" + std::to_string(k));
      earlier.original_doc_id = inv;
      save(earlier);
      set_gross(id, c.earlier[k].gross);
    }
    const std::string note_id = inv + "-new";
    Document note = of_kind(note_id, "credit_note", Status::draft);
    note.lines.push_back(
        Line{.id = "l1", .description = "Returned", .qty = 100, .unit_price = c.credit * 10000, .tax_rate = 0});
    save(note);
    must(link(note_id, inv));
    const Answer issued = call("issue_document", R"({"id":")" + note_id + "\"}");
    const json::Value stored = parsed(call("get_document", R"({"id":")" + note_id + "\"}"));
    if (c.refusal.empty()) {
      EXPECT_TRUE(issued.ok) << issued.text;
      EXPECT_EQ(stored.find("status")->as_string(), "issued");
      continue;
    }
    EXPECT_EQ(issued, err(c.refusal));
    EXPECT_EQ(issued.kind, "CreditBeyondGross");
    const auto detail = [&](std::string_view name) {
      for (const ErrorDetail& d : issued.detail) {
        if (d.name == name) return d.value.value_or("(null)");
      }
      return std::string("(missing)");
    };
    EXPECT_EQ(detail("document"), "INV-1");
    EXPECT_EQ(detail("left_minor"), c.left_minor);
    EXPECT_EQ(detail("credit_minor"), std::to_string(c.credit));
    EXPECT_EQ(stored.find("status")->as_string(), "draft");
    EXPECT_EQ(stored.find("number_text"), nullptr);
  }
}

// An invoice that an issued or sent credit note corrects is not voided,
// through either command, until the credit note is; a draft credit note
// linked to it does not hold it.
TEST_F(DocumentKindsTest, ACreditedInvoiceIsVoidedOnlyAfterItsCreditNote) {
  save(of_kind("inv", "invoice", Status::issued, "INV-1"));
  Document draft = of_kind("draft", "credit_note", Status::draft);
  draft.original_doc_id = "inv";
  save(draft);
  save(of_kind("free", "invoice", Status::sent, "INV-2"));
  Document draft_of_free = of_kind("draft2", "credit_note", Status::draft);
  save(draft_of_free);
  must(link("draft2", "free"));
  must(call("void_document", R"({"id":"free","reason":null})"));

  Document note = of_kind("cn", "credit_note", Status::sent, "CN-1");
  note.original_doc_id = "inv";
  save(note);
  const std::string sentence = "CN-1 corrects INV-1: void CN-1 first";
  for (const std::string args : {R"({"id":"inv","reason":"wrong"})", R"({"id":"inv","to":"void"})"}) {
    const Answer refused = call(args.find("reason") != std::string::npos ? "void_document" : "set_status", args);
    EXPECT_EQ(refused, err(sentence));
    EXPECT_EQ(refused.kind, "VoidCredited");
    EXPECT_EQ(refused.detail,
              (std::vector<ErrorDetail>{{"credit_note", std::string("CN-1")}, {"document", std::string("INV-1")}}));
  }
  EXPECT_EQ(parsed(call("get_document", R"({"id":"inv"})")).find("status")->as_string(), "issued");
  must(call("void_document", R"({"id":"cn","reason":null})"));
  must(call("set_status", R"({"id":"inv","to":"void"})"));
}

// Each kind copied into each kind: the copy keeps a supply date, due date,
// valid-until date, reference and signer only where the new kind's layout
// prints it, and an invoice's due date only into a sales kind; it keeps the
// source's lines, except a receipt of an invoice, which receives a payment;
// a receipt names the document it was made from; a credit note credits its
// source only when that is an issued invoice (or what a credit note source
// credits).
TEST_F(DocumentKindsTest, ACopyKeepsOnlyWhatItsNewKindPrints) {
  struct Prints {
    bool supply, due, valid, reference, signature;
  };
  const std::map<std::string_view, Prints> prints = {
      {"invoice", {true, true, false, true, false}},
      {"estimate", {false, false, true, true, false}},
      {"credit_note", {true, false, false, true, false}},
      {"delivery_note", {true, false, false, true, false}},
      {"payment_receipt", {false, false, false, true, false}},
      {"purchase_order", {true, true, false, true, false}},
      {"blank", {false, false, false, false, false}},
      {"letter", {false, false, false, true, true}},
      {"certificate", {false, false, true, false, true}},
  };
  const std::string signer = save_signer("s1", "Ann Lee", "Director");
  for (const char* kind : kKinds) {
    Document d = of_kind(std::string("src-") + kind, kind, Status::issued, std::string(kind) + "-1");
    d.supply_date = "2024-01-09";
    d.due_date = "2024-02-09";
    d.valid_until = "2024-02-15";
    d.reference = "PO 7";
    d.signer_id = signer;
    d.lines = {Line{.id = "l1", .description = "Chairs", .qty = 300, .unit_price = 1200000, .tax_rate = 20000}};
    if (std::string_view(kind) == "credit_note") d.original_doc_id = "src-invoice";
    save(d);
  }
  using Text = std::optional<std::string>;
  const std::vector<Line> saved_lines = {
      Line{.id = "l1", .description = "Chairs", .qty = 300, .unit_price = 1200000, .tax_rate = 20000}};
  for (const char* from : kKinds) {
    for (const char* into : kKinds) {
      SCOPED_TRACE(std::string(from) + " into " + into);
      const Prints p = prints.at(into);
      const Document copy = duplicate(std::string("src-") + from, type_of(into));
      EXPECT_EQ(copy.supply_date, p.supply ? Text("2024-01-09") : std::nullopt);
      const bool from_invoice = std::string_view(from) == "invoice";
      const bool sales_into_other = from_invoice && std::string_view(into) != "invoice";
      // Moved by the 29 days from the source's issue date to today.
      EXPECT_EQ(copy.due_date, p.due && !sales_into_other ? Text("2024-03-09") : std::nullopt);
      if (from_invoice && std::string_view(into) == "payment_receipt") {
        ASSERT_EQ(copy.lines.size(), 1u);
        EXPECT_EQ(copy.lines[0].description, "Payment for invoice-1");
        EXPECT_EQ(copy.lines[0].unit_price, 0);
      } else {
        EXPECT_EQ(copy.lines, saved_lines);
      }
      EXPECT_EQ(copy.valid_until, p.valid ? Text("2024-03-15") : std::nullopt);
      EXPECT_EQ(copy.signer_id, p.signature ? Text(signer) : std::nullopt);
      const bool receipt = std::string_view(into) == "payment_receipt" && std::string_view(from) != "payment_receipt";
      EXPECT_EQ(copy.reference, !p.reference ? std::nullopt : receipt ? Text(std::string(from) + "-1") : Text("PO 7"));
      const bool credits = std::string_view(into) == "credit_note" &&
                           (std::string_view(from) == "invoice" || std::string_view(from) == "credit_note");
      EXPECT_EQ(copy.original_doc_id, credits ? Text("src-invoice") : std::nullopt);
    }
  }
  // A copy into a credit note of a void or draft invoice credits nothing.
  save(of_kind("void-inv", "invoice", Status::void_, "INV-9"));
  save(of_kind("draft-inv", "invoice", Status::draft));
  EXPECT_EQ(duplicate("void-inv", type_of("credit_note")).original_doc_id, std::nullopt);
  EXPECT_EQ(duplicate("draft-inv", type_of("credit_note")).original_doc_id, std::nullopt);
}

// A sales copy of a source with no due date (an estimate) falls due as a
// new draft does: after its party's payment terms, else the profile's 14
// days, from today.
TEST_F(DocumentKindsTest, AnInvoiceCopiedFromAnEstimateFallsDue) {
  must(call("save_party", R"({"party":{"id":"c30","profile_id":"p1","name":"Client","default_due_terms":30}})"));
  must(call("save_party", R"({"party":{"id":"c0","profile_id":"p1","name":"Client"}})"));
  save(of_kind("est-terms", "estimate", Status::issued, "EST-1"), "c30");
  save(of_kind("est-plain", "estimate", Status::issued, "EST-2"), "c0");
  save(of_kind("est-alone", "estimate", Status::issued, "EST-3"));
  using Text = std::optional<std::string>;
  EXPECT_EQ(duplicate("est-terms", type_of("invoice")).due_date, Text("2024-03-31"));
  EXPECT_EQ(duplicate("est-plain", type_of("invoice")).due_date, Text("2024-03-15"));
  EXPECT_EQ(duplicate("est-alone", type_of("invoice")).due_date, Text("2024-03-15"));
  // A kind that is no bill takes none.
  EXPECT_EQ(duplicate("est-terms", type_of("purchase_order")).due_date, std::nullopt);
}

// A receipt of an invoice receives the invoice's latest payment (by payment
// date, then as recorded) on one untaxed line; one of an invoice with
// nothing received, a void one or a draft, receives 0 and says the amount
// is to be typed. A receipt of another kind keeps its lines.
TEST_F(DocumentKindsTest, AReceiptReceivesWhatWasPaid) {
  const auto with_line = [](Document d) {
    d.lines = {Line{.id = "l1", .description = "Chairs", .qty = 300, .unit_price = 1200000, .tax_rate = 20000}};
    return d;
  };
  save(with_line(of_kind("paid", "invoice", Status::issued, "INV-1")));
  save(with_line(of_kind("unpaid", "invoice", Status::sent, "INV-2")));
  save(with_line(of_kind("voided", "invoice", Status::void_, "INV-3")));
  save(with_line(of_kind("drafted", "invoice", Status::draft)));
  save(with_line(of_kind("estimated", "estimate", Status::issued, "EST-1")));
  set_gross("paid", 43200);
  pay("pay-late", "paid", "2024-02-20", 30000);
  pay("pay-early", "paid", "2024-02-10", 5000);
  const std::string receipt = type_of("payment_receipt");
  EXPECT_EQ(duplicate("paid", receipt).lines[0].unit_price, 30000 * 10000);
  pay("pay-same-day", "paid", "2024-02-20", 8200);

  struct Case {
    const char* source;
    std::string description;
    std::int64_t amount;
    std::optional<std::string> warned;  // the document named, "" for none named
  };
  const std::vector<Case> cases = {
      {"paid", "Payment for INV-1", 8200, std::nullopt},
      {"unpaid", "Payment for INV-2", 0, "INV-2"},
      {"voided", "Payment for INV-3", 0, "INV-3"},
      {"drafted", "Payment", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const json::Value answer = duplicate_answer(c.source, receipt);
    const Document copy = document_of(*answer.find("document"));
    ASSERT_EQ(copy.lines.size(), 1u);
    EXPECT_EQ(copy.lines[0].description, c.description);
    EXPECT_EQ(copy.lines[0].qty, 100);
    EXPECT_EQ(copy.lines[0].unit_price, c.amount * 10000);
    EXPECT_EQ(copy.lines[0].tax_rate, 0);
    EXPECT_EQ(copy.lines[0].discount, std::nullopt);
    const json::Value* warning = answer.find("warning");
    if (!c.warned) {
      EXPECT_EQ(warning, nullptr);
      continue;
    }
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->find("kind")->as_string(), "NoPaymentRecorded");
    const std::string named = c.warned->empty() ? "this document" : *c.warned;
    EXPECT_EQ(warning->find("message")->as_string(), "no payment is recorded on " + named + ": type the amount received");
    const json::Value* document = warning->find("detail")->find("document");
    if (c.warned->empty()) {
      EXPECT_TRUE(document->is_null());
    } else {
      EXPECT_EQ(document->as_string(), *c.warned);
    }
  }
  const json::Value from_estimate = duplicate_answer("estimated", receipt);
  EXPECT_EQ(from_estimate.find("warning"), nullptr);
  EXPECT_EQ(document_of(*from_estimate.find("document")).lines[0].description, "Chairs");
}

// A signer is frozen at issue only into a document whose layout prints a
// signature, whatever signer the draft names, and the register says
// "Signed by" only for those; a document issued earlier with a signer in
// its snapshot keeps saying so.
TEST_F(DocumentKindsTest, TheRegisterSaysSignedByOnlyWhereASignatureIsPrinted) {
  const std::string signer = save_signer("s1", "Ann Lee", "Director");
  Document letter = of_kind("letter", "letter", Status::draft);
  letter.signer_id = signer;
  letter.notes = "Dear Sir,";
  save(letter);
  Document invoice = of_kind("invoice", "invoice", Status::draft);
  invoice.signer_id = signer;
  invoice.lines.push_back(Line{.id = "l1", .description = "Work", .qty = 100, .unit_price = 1000000, .tax_rate = 0});
  save(invoice);
  const json::Value signed_letter = parsed(call("issue_document", R"({"id":"letter"})"));
  const json::Value unsigned_invoice = parsed(call("issue_document", R"({"id":"invoice"})"));
  EXPECT_EQ(json::to_json(*signed_letter.find("document")->find("issuer")->find("signer")),
            R"({"id":"s1","name":"Ann Lee","title":"Director"})");
  EXPECT_EQ(unsigned_invoice.find("document")->find("issuer")->find("signer"), nullptr);

  Document before = of_kind("before", "invoice", Status::issued, "INV-0");
  before.issue_date = "2024-03-01";
  before.issuer.signer = SignerSnap{.id = "s1", .name = "Ann Lee", .title = "Director"};
  save(before);

  std::map<std::string, std::string> notes;
  with_db([&](Connection& db) -> DbResult<void> {
    auto data = collect_register_rows(db, "p1", "2024-01-01", "2024-12-31", std::nullopt);
    EXPECT_TRUE(data) << (data ? "" : data.error().text());
    if (!data) return {};
    for (const RegisterRow& row : data->rows) notes[row.number] = register_row_note(row, DateStyle::ymd);
    return {};
  });
  EXPECT_EQ(notes, (std::map<std::string, std::string>{
                       {"LTR-1", "Signed by Ann Lee, Director"}, {"INV-1", ""}, {"INV-0", "Signed by Ann Lee, Director"}}));
}

// A row says whether its document's own layout prints the valid-until
// date it holds, so that "Expiring" lists no invoice that kept an
// estimate's date from before copies kept only what their kind prints.
TEST_F(DocumentKindsTest, ARowTellsAPrintedValidityFromAnUnprintedOne) {
  Document estimate = of_kind("est", "estimate", Status::issued, "EST-1");
  estimate.layout = layout_of("estimate");
  estimate.valid_until = "2024-03-20";
  save(estimate);
  // The test layout prints no date and has no totals block; its lines still
  // show their total.
  Document invoice = document("inv", "tinv", Status::issued);
  invoice.number_text = "INV-1";
  invoice.valid_until = "2024-03-20";
  invoice.lines.push_back(Line{.id = "l1", .description = "Work", .qty = 100, .unit_price = 1000000, .tax_rate = 0});
  save(invoice);
  set_gross("inv", 100);
  save(of_kind("plain", "invoice", Status::issued, "INV-2"));
  const json::Value answer = parsed(call("list_document_rows", R"({"profileId":"p1","filter":{},"limit":null})"));
  std::map<std::string, std::string> printed;
  std::map<std::string, std::string> totals;
  for (const json::Value& row : answer.find("rows")->items()) {
    printed[row.items().at(0).as_string()] = json::to_json(row.items().at(14));
    totals[row.items().at(0).as_string()] = json::to_json(row.items().at(13));
  }
  EXPECT_EQ(printed, (std::map<std::string, std::string>{{"est", "1"}, {"inv", "0"}, {"plain", "null"}}));
  EXPECT_EQ(totals.at("inv"), "100");
}

}  // namespace
}  // namespace quorvane::testing

namespace quorvane::testing {
namespace {

// The rows of a list_document_rows answer (or of a page's "page"), each
// with its shared texts written in place, up to the due date's printed
// member, which only a page tells.
std::vector<std::string> resolved_rows(const json::Value& answer) {
  const std::vector<json::Value>& texts = answer.find("texts")->items();
  std::vector<std::string> rows;
  for (const json::Value& row : answer.find("rows")->items()) {
    std::string out;
    for (std::size_t i = 0; i < row.items().size() && i < 15; ++i) {
      const json::Value& v = row.items()[i];
      const bool shared = i == 1 || (i >= 3 && i <= 12 && i != 4);
      out += (shared && !v.is_null() ? json::to_json(texts.at(static_cast<std::size_t>(v.as_number().u))) : json::to_json(v)) + " ";
    }
    rows.push_back(out);
  }
  return rows;
}

// The page the records screen reads is the whole list's stretch, row for
// row: kinds that print no totals or no validity, a signed draft, an issued
// signer, a part-paid invoice and a void one.
TEST_F(DocumentKindsTest, APageHoldsTheWholeListsRows) {
  const std::string signer = save_signer("s1", "Ann Lee", "Director");
  Document letter = of_kind("letter", "letter", Status::draft);
  letter.signer_id = signer;
  letter.notes = "Dear Sir,";
  save(letter);
  must(call("issue_document", R"({"id":"letter"})"));
  Document draft = of_kind("draft", "letter", Status::draft);
  draft.signer_id = signer;
  save(draft);
  Document estimate = of_kind("est", "estimate", Status::issued, "EST-1");
  estimate.valid_until = "2024-03-20";
  save(estimate);
  Document invoice = of_kind("inv", "invoice", Status::draft);
  invoice.due_date = "2024-01-10";
  invoice.lines.push_back(Line{.id = "l1", .description = "Work", .qty = 100, .unit_price = 1000000, .tax_rate = 0});
  save(invoice);
  must(call("issue_document", R"({"id":"inv"})"));
  must(call("add_payment", R"({"payment":{"id":"pay1","document_id":"inv","date":"2024-01-02","amount":100,"method":"bank"}})"));
  save(of_kind("void", "invoice", Status::void_, "INV-9"));

  const std::vector<std::string> whole =
      resolved_rows(parsed(call("list_document_rows", R"({"profileId":"p1","filter":{},"limit":null})")));
  ASSERT_EQ(whole.size(), 5u);
  for (const auto& [offset, limit, from_end] : {std::tuple{0, 5, false}, {2, 2, false}, {0, 2, true}, {3, 9, true}}) {
    const json::Value answer = parsed(call(
        "list_document_page", R"({"profileId":"p1","page":{"offset":)" + std::to_string(offset) + R"(,"limit":)" +
                                  std::to_string(limit) + R"(,"fromEnd":)" + (from_end ? "true" : "false") + "}}"));
    const std::int64_t first = static_cast<std::int64_t>(answer.find("first")->as_number().u);
    EXPECT_EQ(answer.find("total")->as_number().u, 5u);
    const std::vector<std::string> rows = resolved_rows(*answer.find("page"));
    const auto begin = whole.begin() + first;
    EXPECT_EQ(rows, std::vector<std::string>(begin, begin + std::min(limit, 5 - offset)))
        << offset << " " << limit << " " << from_end;
  }
  // A validity bound that is no date is refused.
  EXPECT_FALSE(call("list_document_page", R"({"profileId":"p1","page":{"limit":5,"expiringUntil":"soon"}})").ok);
}

// A page's row says whether the document's own layout prints the due date
// it holds: the records list shows only a printed one.
TEST_F(DocumentKindsTest, APageRowTellsAPrintedDueDateFromAnUnprintedOne) {
  Document printed = of_kind("printed", "invoice", Status::issued, "INV-1");
  printed.layout = layout_of("invoice");
  printed.due_date = "2024-03-20";
  save(printed);
  // The test layout prints no date.
  Document unprinted = of_kind("unprinted", "invoice", Status::issued, "INV-2");
  unprinted.due_date = "2024-03-20";
  save(unprinted);
  save(of_kind("none", "invoice", Status::issued, "INV-3"));
  const json::Value answer = parsed(call("list_document_page", R"({"profileId":"p1","page":{"limit":9}})"));
  std::map<std::string, std::string> due_printed;
  for (const json::Value& row : answer.find("page")->find("rows")->items()) {
    due_printed[row.items().at(0).as_string()] = json::to_json(row.items().at(15));
  }
  EXPECT_EQ(due_printed, (std::map<std::string, std::string>{{"printed", "1"}, {"unprinted", "0"}, {"none", "null"}}));
}

}  // namespace
}  // namespace quorvane::testing
