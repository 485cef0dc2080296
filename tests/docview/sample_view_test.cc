/*
 * Checks the view shown as a preview before a real document exists: fixed sample lines, party and
 * dates, combined with the letterhead and styles of a profile and the title and purpose of a
 * document type. The helpers build such a profile and a built-in type, and
 * build_sample_document_view joins them. The tests vary one side at a time: first kind and
 * language, then currency, then the profile's styles and address.
 */
#include "docview/sample_view.h"

#include <gtest/gtest.h>

#include "model/builtin_kinds.h"
#include "model/builtin_layouts.h"
#include "render/labels.h"

namespace quorvane {
namespace {

// The address has spaces around its first line and an empty second line, and the issuer's text is
// expected as "1 High St\nLeeds": parts are trimmed, and empty ones leave no blank line. Date and
// number style are not set, so the views show the defaults, YYYY-MM-DD and 1,234.56.
Profile sample_profile(std::string currency) {
  return Profile{.id = "p1",
                 .display_name = "Northwind",
                 .legal_name = "Northwind Ltd",
                 .address = Address{.line1 = " 1 High St ", .line2 = "", .city = "Leeds"},
                 .phone = "+44 1",
                 .email = "hi@northwind.example",
                 .tax_id = "GB1",
                 .tax_id_label = "VAT No.",
                 .payment_note = "Bank 123",
                 .currency = std::move(currency)};
}

Purpose builtin_purpose(BuiltinType kind) { return builtin_kind_info(kind).purpose; }

// The name and the layout are both built in the given language, while the purpose depends on the
// kind alone.
DocType builtin_doc_type(BuiltinType kind, std::string_view lang) {
  return DocType{.id = "t1",
                 .profile_id = "p1",
                 .name = builtin_kind_label(kind, lang),
                 .purpose = builtin_purpose(kind),
                 .layout = build_localized_builtin_layout(kind, std::nullopt, lang)};
}

// Every built-in kind in every label language: the type gives only the title
// and the purpose; the rest is the fixed sample under the profile's letterhead.
TEST(SampleDocumentView, EveryBuiltinKindInEveryLabelLanguage) {
  const Profile profile = sample_profile("EUR");
  for (std::string_view lang : {"en", "ar", "es", "fr"}) {
    // Walking the enum's values means that a newly added built-in kind is covered here without a
    // change to the test.
    for (BuiltinType kind : enum_values<BuiltinType>()) {
      SCOPED_TRACE(std::string(lang) + "/" + std::string(enum_name(kind)));
      const DocType type = builtin_doc_type(kind, lang);
      const DocumentView view = build_sample_document_view(profile, type);
      EXPECT_EQ(view.title, builtin_kind_label(kind, lang));
      EXPECT_EQ(view.purpose, builtin_purpose(kind));
      EXPECT_EQ(view.values.number, "SAMPLE-001");
      EXPECT_EQ(view.values.issue_date, "2026-01-15");
      EXPECT_EQ(view.values.supply_date, std::nullopt);
      EXPECT_EQ(view.values.due_date, "2026-02-14");
      EXPECT_EQ(view.values.valid_until, "2027-01-15");
      EXPECT_EQ(view.values.reference, "PO-2026-17");
      EXPECT_EQ(view.values.notes, "Sample preview data, not an issued document.");
      EXPECT_EQ(view.values.currency, "EUR");
      EXPECT_EQ(view.party.name, "Acme Trading LLC");
      EXPECT_EQ(view.party.address, "48 Example Street\nSampleton SP1 1AA\nSampland");
      ASSERT_TRUE(view.party.email.has_value());
      // The .example domain is reserved by standard, so an address printed on a sample cannot
      // reach a real mailbox.
      EXPECT_TRUE(view.party.email->ends_with(".example"));
      EXPECT_EQ(view.party.phone, std::nullopt);
      EXPECT_EQ(view.party.tax_id, std::nullopt);
      EXPECT_EQ(view.issuer.display_name, "Northwind");
      EXPECT_EQ(view.issuer.legal_name, "Northwind Ltd");
      EXPECT_EQ(view.issuer.address, "1 High St\nLeeds");
      EXPECT_EQ(view.issuer.tax_id_label, "VAT No.");
      EXPECT_EQ(view.issuer.payment_note, "Bank 123");
      // The sample carries no signer and no marks, even though the rest of the issuer is copied
      // from the profile.
      EXPECT_EQ(view.issuer.signer, std::nullopt);
      EXPECT_EQ(view.issuer.marks, std::nullopt);
      ASSERT_EQ(view.lines.size(), 3u);
      EXPECT_EQ(view.lines[0].line.description, "Consulting hours");
      EXPECT_EQ(view.lines[1].line.unit, "session");
      EXPECT_EQ(view.lines[2].line.id, "sample-3");
      EXPECT_EQ(view.number_style_sample, "1,234.56");
      EXPECT_EQ(view.date_pattern, "YYYY-MM-DD");
    }
  }
}

// The same sample amounts in every currency, scaled to its digits.
TEST(SampleDocumentView, AmountsScaleToTheCurrencysDigits) {
  struct Case {
    std::string_view currency;
    std::int64_t unit;  // one unit of the currency in minor units
    std::string_view gross_text;
  };
  // The sample is defined in whole units and scaled: its net of 285 is stored as 28500 for EUR,
  // 285 for JPY and 285000 for KWD. The lower-case code gives the same digits as EUR, and XQZ,
  // which is not an ISO 4217 code, gets two.
  const Case cases[] = {
      {"EUR", 100, "285.00"},  {"eur", 100, "285.00"},   {"JPY", 1, "285"},
      {"KWD", 1000, "285.000"}, {"XQZ", 100, "285.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    const DocumentView view =
        build_sample_document_view(sample_profile(std::string(c.currency)), builtin_doc_type(BuiltinType::invoice, "en"));
    ASSERT_EQ(view.lines.size(), 3u);
    EXPECT_EQ(view.lines[0].net, 150 * c.unit);
    EXPECT_EQ(view.lines[1].gross, 120 * c.unit);
    EXPECT_EQ(view.lines[1].discount_amount, 12 * c.unit);
    EXPECT_EQ(view.lines[1].net, 108 * c.unit);
    EXPECT_EQ(view.lines[2].net, 27 * c.unit);
    // The lines add up to 150 + 108 + 27 = 285, where 108 is 120 less the discount of 12. All of
    // them are taxed at 0 %, so gross equals net and the breakdown has a single row for rate 0.
    const Totals expected{.net = 285 * c.unit,
                          .discount = 12 * c.unit,
                          .tax = 0,
                          .gross = 285 * c.unit,
                          .breakdown = {{.rate = 0, .net = 285 * c.unit, .tax = 0}}};
    EXPECT_EQ(view.totals, expected);
    EXPECT_EQ(format_view_amount(view, view.totals.gross), c.gross_text);
  }
}

TEST(SampleDocumentView, ProfileStylesAndMissingAddress) {
  Profile profile = sample_profile("EUR");
  profile.address = Address{};
  profile.date_style = DateStyle::dmy;
  profile.number_style = NumberStyle::period_thousands_comma_decimal;
  profile.prices_include_tax = true;
  const DocumentView view = build_sample_document_view(profile, builtin_doc_type(BuiltinType::estimate, "en"));
  // An address whose parts are all empty becomes no address at all, not an empty text.
  EXPECT_EQ(view.issuer.address, std::nullopt);
  EXPECT_EQ(view.values.due_date, "14/02/2026");
  EXPECT_EQ(view.date_pattern, "DD/MM/YYYY");
  EXPECT_EQ(view.number_style_sample, "1.234,56");
  EXPECT_EQ(view.totals.gross, 28500);  // at 0 % tax, tax-inclusive prices change nothing
}

}  // namespace
}  // namespace quorvane
