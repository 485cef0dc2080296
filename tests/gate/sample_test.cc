/*
 * Pins the fixed data the gate works on: the profile read from the embedded JSON, the document
 * types made from the built-in presets, and the draft built on the invoice layout. Most values are
 * compared with literals, so an edit to the embedded text or to a preset shows up here. Layouts
 * are compared with what the builder returns, so they may change without touching this test.
 */
#include <gtest/gtest.h>

#include "gate/embedded.h"
#include "gate/sample.h"
#include "model/builtin_layouts.h"

namespace quorvane {
namespace {

// The fixture is compiled in; a build whose text no longer reads as a
// profile would stop every self-test, so it must never ship.
TEST(GateFixture, ReadsAsTheAcmeProfile) {
  auto read = read_profile_from_json_text(gate_texts::fixture_profile_json());
  // Must stop the test on failure, because the parsed value is dereferenced below.
  ASSERT_TRUE(read) << read.error().message;
  // The helper has to give the same profile as parsing the embedded text directly; the literals
  // below then hold for both.
  const Profile p = read_gate_fixture();
  EXPECT_EQ(p, *read);
  EXPECT_EQ(p.id, "fixture-profile-acme");
  EXPECT_EQ(p.display_name, "Acme Trading");
  EXPECT_EQ(p.legal_name, "Acme Trading LLC");
  EXPECT_EQ(p.trading_name, "Acme");
  EXPECT_TRUE(p.is_company);
  EXPECT_EQ(p.address.line1, "1 Sample Avenue");
  EXPECT_EQ(p.address.line2, "Suite 4B");
  EXPECT_EQ(p.address.city, "Sampleton");
  EXPECT_EQ(p.address.region, "Fictional State");
  EXPECT_EQ(p.address.postcode, "00000");
  EXPECT_EQ(p.address.country, "Fictionland");
  EXPECT_EQ(p.phone, "+00 000 000 0000");
  EXPECT_EQ(p.email, "billing@example.com");
  EXPECT_EQ(p.website, "https://example.com");
  EXPECT_EQ(p.tax_id, "TIN-000000000");
  EXPECT_EQ(p.tax_id_label, "Tax ID");
  EXPECT_EQ(p.default_tax_rate, 5000);
  EXPECT_FALSE(p.prices_include_tax);
  EXPECT_EQ(p.payment_note, "Payment due within the terms shown above. Thank you for your business.");
  EXPECT_EQ(p.currency, "USD");
  EXPECT_EQ(p.due_in_days, 30);
  EXPECT_EQ(p.paper_size, Paper::A4);
  EXPECT_EQ(p.number_style, NumberStyle::comma_thousands_period_decimal);
  EXPECT_EQ(p.date_style, DateStyle::ymd);
  // Fields without a value must stay absent, which differs from holding an empty string.
  EXPECT_FALSE(p.second_id.has_value());
  EXPECT_FALSE(p.second_id_label.has_value());
}

TEST(GateFixture, PresetTypesAndTheFixtureDraft) {
  struct Case {
    BuiltinType kind;
    const char* id;
    const char* name;
    Purpose purpose;
  };
  // The id is "gate-" plus the name without its space, as in "Credit Note" and "gate-CreditNote".
  const Case cases[] = {
      {BuiltinType::invoice, "gate-Invoice", "Invoice", Purpose::sales},
      {BuiltinType::credit_note, "gate-CreditNote", "Credit Note", Purpose::credit},
      {BuiltinType::certificate, "gate-Certificate", "Certificate", Purpose::other},
      {BuiltinType::purchase_order, "gate-PurchaseOrder", "Purchase Order", Purpose::purchase},
      {BuiltinType::estimate, "gate-Estimate", "Estimate", Purpose::estimate},
  };
  for (const auto& c : cases) {
    const DocType t = preset_doc_type(c.kind, "p1");
    EXPECT_EQ(t.id, c.id);
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.purpose, c.purpose) << c.id;
    EXPECT_EQ(t.profile_id, "p1");
    EXPECT_EQ(t.number_prefix, "GATE-");
    EXPECT_EQ(t.next_number, 1);
    EXPECT_FALSE(t.reset_yearly);
    // The preset leaves these unset, so numbering starts from the plain prefix and 1 with no state
    // from an earlier allocation.
    EXPECT_FALSE(t.pad || t.last_alloc_year || t.recurring || t.default_notes) << c.id;
    EXPECT_EQ(t.layout, build_builtin_layout(c.kind, std::nullopt)) << c.id;
  }
  const Layout layout = build_builtin_layout(BuiltinType::invoice, std::nullopt);
  // Currency, type id, layout and document id come from the arguments. The draft has no number
  // text, and its party and issuer names are empty rather than filled from a profile.
  const Document d = gate_fixture_document("p1", "USD", "gate-Invoice", layout, "gate-d1");
  EXPECT_EQ(d.id, "gate-d1");
  EXPECT_EQ(d.status, Status::draft);
  EXPECT_EQ(d.purpose, Purpose::sales);
  // The date is constant, not today's, so the draft doesn't change from one day to the next.
  EXPECT_EQ(d.issue_date, "2026-09-22");
  EXPECT_TRUE(d.lines.empty());
  EXPECT_FALSE(d.number_text.has_value());
  EXPECT_EQ(d.party.name, "");
  EXPECT_EQ(d.issuer.display_name, "");
  EXPECT_EQ(d.currency, "USD");
  EXPECT_EQ(d.layout, layout);
}

}  // namespace
}  // namespace quorvane
