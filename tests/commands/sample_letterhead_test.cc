// The sample letterhead through the host: what the first call creates, and
// that later calls create nothing and answer what is there.

#include "commands/sample_letterhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/assets.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/profiles.h"
#include "db/signers.h"
#include "db/types.h"
#include "i18n/current_language.h"
#include "json/json.h"
#include "money/line.h"
#include "test_support.h"

namespace quorvane {
namespace {

using testing::ok;

// Runs the command against an opened host. The tests compare what load() answers with what the
// database holds, read either through row_counts() or by selects under the database lock.
class SampleLetterhead : public testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    open_host();
  }
  void TearDown() override {
    // One test switches the interface language to French; storing English again keeps that from
    // reaching tests that run later in the same process.
    store_current_language("en");
    HostTest::TearDown();
  }

  // A refused or unreadable answer is recorded as a failure and gives an empty result, so the
  // calling test runs on and must assert the optional ids before using them.
  SampleLetterheadResult load() {
    const Answer a = call("load_sample_letterhead");
    EXPECT_TRUE(a.ok) << a.text;
    auto r = json::from_json_text<SampleLetterheadResult>(a.text);
    EXPECT_TRUE(r) << a.text;
    return r ? *r : SampleLetterheadResult{};
  }

  // Rows of every table the sample writes to.
  std::vector<std::int64_t> row_counts() {
    auto guard = host_->state().db.lock();
    std::vector<std::int64_t> counts;
    // The order matters: LaterCallsCreateNothingAndMakeTheSampleActiveAgain corrects the profile
    // and type counts by their positions, 0 and 1.
    for (const char* table :
         {"profiles", "doc_types", "assets", "profile_marks", "signers", "counterparties", "documents"}) {
      auto stmt = guard->connection().prepare(std::string("SELECT count(*) FROM ") + table);
      EXPECT_TRUE(stmt && stmt->step().value());
      counts.push_back(stmt->read_i64(0).value());
    }
    return counts;
  }

  // Gives the text "null" when the answer can't be parsed or holds no string id, so a comparison
  // with a real id fails instead of crashing.
  std::string active_profile() {
    const Answer a = call("app_bootstrap");
    auto v = json::parse_value(a.text);
    const json::Value* id = v ? v->find("active_profile_id") : nullptr;
    return id != nullptr && id->is_string() ? id->as_string() : "null";
  }

};

TEST_F(SampleLetterhead, TheFirstCallCreatesACompleteEnglishSample) {
  // The interface language does not reach the sample's texts.
  ASSERT_EQ(call("set_ui_setting", R"({"key":"ui_language","value":"fr"})"), ok("null"));
  const SampleLetterheadResult r = load();
  EXPECT_TRUE(r.created);
  EXPECT_EQ(r.profile_id, kSampleProfileId);
  ASSERT_TRUE(r.document_id);
  ASSERT_TRUE(r.certificate_document_id);
  EXPECT_EQ(active_profile(), kSampleProfileId);

  // Taken after the last command of this test, because the guard holds the database until the test
  // ends and a command needing it would wait.
  auto guard = host_->state().db.lock();
  ASSERT_TRUE(guard);
  Connection& c = guard->connection();
  EXPECT_EQ(select_profile_by_id(c, kSampleProfileId).value(), sample_profile());

  const auto types = select_doc_types_by_profile(c, kSampleProfileId, true).value();
  ASSERT_EQ(types.size(), 9u);
  // Looked up by the id the command answered, not by name, so the name check below proves that the
  // id points to the invoice type.
  const auto invoice_type = std::find_if(types.begin(), types.end(), [&](const DocType& t) { return t.id == r.type_id; });
  ASSERT_NE(invoice_type, types.end());
  EXPECT_EQ(invoice_type->name, "Invoice");
  const auto signature_blocks = std::count_if(invoice_type->layout.blocks.begin(), invoice_type->layout.blocks.end(),
                                              [](const Block& b) { return b.kind == BlockKind::signature; });
  EXPECT_EQ(signature_blocks, 1);

  // The invoice draft: linked to the customer, three lines worth 200.00,
  // 250.00 and 37.50 dollars before tax, all at rate 0.
  const Document invoice = select_document_by_id(c, *r.document_id).value();
  EXPECT_EQ(invoice.doc_type_id, r.type_id);
  EXPECT_EQ(invoice.status, Status::draft);
  EXPECT_EQ(invoice.currency, "USD");
  const auto party_id = select_document_party_id(c, invoice.id).value();
  ASSERT_TRUE(party_id);
  const Party customer = select_party_by_id(c, *party_id).value();
  EXPECT_EQ(customer, sample_customer(*party_id));
  // The email comes from the customer row, which was just compared in full with sample_customer().
  EXPECT_EQ(invoice.party, (PartySnap{.name = "Sample Customer Ltd",
                                      .address = "2 Placeholder Road, Exampleton, Sampleland",
                                      .email = customer.email}));
  std::vector<std::int64_t> nets;
  for (const Line& line : invoice.lines) {
    EXPECT_EQ(line.tax_rate, 0);
    EXPECT_EQ(line.discount, std::nullopt);
    // Nets are in cents, so 250.00 dollars reads 25000. The vector comparison below also fixes the
    // number of lines and their order.
    nets.push_back(compute_line_amounts(line, PricesIncludeTax::No).value().net);
  }
  EXPECT_EQ(nets, (std::vector<std::int64_t>{20000, 25000, 3750}));

  // The certificate draft: no party link, the type's default notes.
  const Document certificate = select_document_by_id(c, *r.certificate_document_id).value();
  EXPECT_EQ(select_document_party_id(c, certificate.id).value(), std::nullopt);
  EXPECT_EQ(certificate.party, PartySnap{.name = "Sam Sample"});
  const std::string notes =
      "For completing the Sample Course in document issuing.\nThis is a sample certificate; it certifies nothing.";
  EXPECT_EQ(certificate.notes, notes);
  // The draft and its type must both hold the text: the type's default was carried into the
  // document.
  EXPECT_EQ(select_doc_type_by_id(c, certificate.doc_type_id).value().default_notes, notes);

  // One signer, named, holding the signature that is also the mark.
  const auto signers = select_signers_by_profile(c, kSampleProfileId).value();
  ASSERT_EQ(signers.size(), 1u);
  EXPECT_EQ(signers[0].name, "Sample Signatory");
  EXPECT_EQ(signers[0].title, "Director");
  // Asserted first because two empty optionals compare equal, and the next check would then pass
  // with no signature at all.
  ASSERT_TRUE(signers[0].asset_id);
  EXPECT_EQ(select_profile_mark_asset_id(c, kSampleProfileId, "signature").value(), signers[0].asset_id);
  const auto logo = select_profile_mark_asset_id(c, kSampleProfileId, "logo").value();
  ASSERT_TRUE(logo);
  const AssetRow logo_row = select_asset_by_id(c, *logo).value();
  EXPECT_EQ(logo_row.w, 280);
  EXPECT_EQ(logo_row.h, 104);
}

TEST_F(SampleLetterhead, LaterCallsCreateNothingAndMakeTheSampleActiveAgain) {
  const SampleLetterheadResult first = load();
  const auto counts = row_counts();
  ASSERT_EQ(call("save_profile", R"({"profile":{"id":"mine","display_name":"Mine","legal_name":"Mine",)"
                                 R"("is_company":false,"currency":"EUR","due_in_days":0,"paper_size":"A4",)"
                                 R"("number_style":"comma_thousands_period_decimal","date_style":"ymd"}})"),
            ok("null"));
  // Moves the active profile away from the sample; otherwise the check after the second load could
  // not show that loading switches it back.
  ASSERT_EQ(call("set_active_profile", R"({"profileId":"mine"})"), ok("null"));

  SampleLetterheadResult again = load();
  EXPECT_FALSE(again.created);
  // The flag is the one field that may differ between the two answers. Setting it to true lets a
  // single comparison cover the profile, type and document ids.
  again.created = true;
  EXPECT_EQ(again, first);
  EXPECT_EQ(active_profile(), kSampleProfileId);
  auto after = row_counts();
  after[0] -= 1;  // the user's own profile and its nine types
  after[1] -= 9;
  // The other five tables must match without correction, so a second signer, asset, mark, customer
  // or draft would show here.
  EXPECT_EQ(after, counts);
}

TEST_F(SampleLetterhead, TheAnswerFollowsWhatTheUserChanged) {
  const SampleLetterheadResult first = load();
  // A later invoice draft takes the place of a deleted one.
  ASSERT_EQ(call("delete_document", R"({"id":")" + *first.document_id + R"("})"), ok("null"));
  // The sample profile still exists, so the deleted draft is not created again; the answer just
  // has no invoice id.
  EXPECT_EQ(load().document_id, std::nullopt);
  const Answer made = call("new_document", R"({"profileId":")" + std::string(kSampleProfileId) +
                                               R"(","typeId":")" + first.type_id + R"("})");
  ASSERT_TRUE(made.ok) << made.text;
  // The answer of new_document is a whole document in JSON and goes into the arguments unchanged,
  // so the saved draft keeps the id that load() must answer next.
  ASSERT_TRUE(call("save_draft", R"({"document":)" + made.text + "}").ok);
  auto doc = json::from_json_text<Document>(made.text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(load().document_id, doc->id);

  // A renamed invoice type is no longer the invoice type: the first type
  // of the list stands in.
  {
    // The block ends the guard's life before the next load(), whose command needs the same
    // database.
    auto guard = host_->state().db.lock();
    DocType t = select_doc_type_by_id(guard->connection(), first.type_id).value();
    t.name = "Bill";
    ASSERT_TRUE(save_doc_type(guard->connection(), t));
  }
  const SampleLetterheadResult renamed = load();
  EXPECT_NE(renamed.type_id, first.type_id);
  // The draft saved above still exists but belongs to the renamed type, and the draft is sought
  // under the type being answered.
  EXPECT_EQ(renamed.document_id, std::nullopt) << "no draft of the stand-in type";
  EXPECT_EQ(renamed.certificate_document_id, first.certificate_document_id);

  // Without any unarchived type there is nothing to answer.
  {
    auto guard = host_->state().db.lock();
    ASSERT_TRUE(guard->connection().execute_batch("UPDATE doc_types SET archived = 1"));
  }
  // The existing sample profile is not enough for an answer, and the command reports an error
  // instead of creating the types anew.
  EXPECT_EQ(call("load_sample_letterhead"), testing::err("not found"));
}

}  // namespace
}  // namespace quorvane
