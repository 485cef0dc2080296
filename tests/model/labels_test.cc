// A document printed in a language with a label table prints that
// language's words wherever the program asks for one: a label it lacks
// would print in English, silently, in the middle of a French invoice.

#include "model/labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/labels.h"
#include "locale/language_registry.h"
#include "model/doctype.h"
#include "tokens/block_fields.h"
#include "util/enum_names.h"

namespace quorvane {
namespace {

// Languages without a label table are left out. English must be among them, since the tests below
// expect wording that differs from the English. The result holds views, so the registry's codes
// must outlive it.
std::vector<std::string_view> labelled_languages() {
  std::vector<std::string_view> out;
  for (const auto& language : interface_languages()) {
    if (!language.label_table.empty()) out.push_back(language.code);
  }
  return out;
}

TEST(PrintedLabels, EveryKeyTheDocumentAsksForIsInEveryLabelTable) {
  std::vector<std::string> keys = {"band.footer", "label.check_code"};
  // A block label with no English default prints nothing in any language.
  for (const BlockLabelDef& label : BLOCK_LABELS) {
    if (!label.english.empty()) keys.emplace_back(label.table_key);
  }
  // Keys are built from the enum itself, so a new BuiltinType needs an entry in each label table
  // before this test passes again.
  for (const BuiltinType kind : enum_values<BuiltinType>()) {
    keys.push_back("type." + std::string(enum_name(kind)));
  }
  const auto languages = labelled_languages();
  // With no languages the loops below would check nothing and still pass.
  ASSERT_FALSE(languages.empty());
  for (const auto lang : languages) {
    for (const auto& key : keys) {
      EXPECT_TRUE(lookup_label_translation(lang, key).has_value()) << lang << " lacks " << key;
    }
  }
}

// A missing translation shows up as the English text, so most checks ask only that the two differ.
// Where a name or number is filled in, they also ask that it survives translation.
TEST(PrintedLabels, EverySentenceAndHeadingIsInTheDocumentsLanguage) {
  for (const auto lang : labelled_languages()) {
    SCOPED_TRACE(lang);
    for (const std::string_view heading :
         {"Supplier", "To", "Awarded to", "Deliver to", "Received from", "Credited to", "Prepared for"}) {
      EXPECT_NE(party_heading_label(heading, lang), heading);
    }
    struct Keyed {
      BlockKind kind;
      std::string_view key, english;
    };
    // The key gross comes twice because its English wording varies with the document, and both
    // wordings need a translation.
    for (const Keyed& label : {Keyed{BlockKind::meta, "reference", "Payment for"},
                               Keyed{BlockKind::totals, "gross", "Amount received"},
                               Keyed{BlockKind::totals, "gross", "Amount credited"}}) {
      EXPECT_NE(builtin_block_label(label.kind, label.key, label.english, lang), label.english);
    }
    for (const std::string_view image : {"logo", "stamp", "signature"}) {
      const std::string alt = image_alt_text(lang, image, "Acme");
      EXPECT_NE(alt, image_alt_text("en", image, "Acme")) << image;
      EXPECT_NE(alt.find("Acme"), std::string::npos) << image;
    }
    EXPECT_NE(check_confirm_text(lang, "Bob"), check_confirm_text("en", "Bob"));
    // Without a name a different sentence may be used, so it is checked on its own.
    EXPECT_NE(check_confirm_text(lang, std::nullopt), check_confirm_text("en", std::nullopt));
    EXPECT_NE(credit_note_for_text(lang, "CN-1", "1 May"), credit_note_for_text("en", "CN-1", "1 May"));
    const std::string receipt_line = receipt_payment_line_text(lang, std::string_view("INV-1"));
    EXPECT_NE(receipt_line, receipt_payment_line_text("en", std::string_view("INV-1")));
    EXPECT_NE(receipt_line.find("INV-1"), std::string::npos);
    EXPECT_NE(receipt_payment_line_text(lang, std::nullopt), "Payment");
    for (const std::string_view column : {"unit_price", "amount"}) {
      // Two absent labels would compare equal and fail, so at least one side must have a label for
      // these columns.
      EXPECT_NE(tax_inclusive_column_label(column, lang), tax_inclusive_column_label(column, "en")) << column;
    }
  }
  EXPECT_EQ(receipt_payment_line_text("en", std::string_view("INV-1")), "Payment for INV-1");
  // A number without a character to show is no number.
  EXPECT_EQ(receipt_payment_line_text("en", std::string_view(" ")), "Payment");
  // A column without tax-inclusive wording gives std::nullopt, not its ordinary label.
  EXPECT_EQ(tax_inclusive_column_label("qty", "en"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
