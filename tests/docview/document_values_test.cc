#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "docview/sample_view.h"
#include "model/labels.h"
#include "tokens/block_fields.h"
#include "tokens/tokens.h"

namespace quorvane {
namespace {

using Text = std::optional<std::string_view>;

// Each case follows one document value from the sample document to the page:
// the token a text names it by, the meta block's field (with its rule), the
// field's label in English and French, and what the sample prints.
TEST(DocumentValues, EachValueReachesItsTokenFieldLabelAndSample) {
  struct Case {
    std::string_view token;
    Text field;          // the meta block's key; none: no meta field
    Text english_label;  // none: no label key
    Text french_label;
    Text sample;         // printed by the sample view in day/month/year style
  };
  const Case cases[] = {
      {"doc_number", "number", "No.", "N°", "SAMPLE-001"},
      {"issue_date", "issue_date", "Date", "Date", "15/01/2026"},
      {"supply_date", "supply_date", "Supply date", "Date de fourniture", std::nullopt},
      {"due_date", "due_date", "Due date", "Échéance", "14/02/2026"},
      {"valid_until", "valid_until", "Valid until", "Valable jusqu'au", "15/01/2027"},
      {"currency", std::nullopt, std::nullopt, std::nullopt, "JPY"},
      {"reference", "reference", "Reference", "Référence", "PO-2026-17"},
      {"notes", std::nullopt, std::nullopt, std::nullopt, "Sample preview data, not an issued document."},
  };
  const Profile profile{.display_name = "Northwind", .currency = "JPY", .date_style = DateStyle::dmy};
  const DocType type{.name = "Invoice", .purpose = Purpose::sales};
  const TokenContext context = view_token_context(build_sample_document_view(profile, type));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_TRUE(is_known_body_token(c.token));
    EXPECT_EQ(token_text(c.token, context), c.sample);
    if (!c.field) {
      EXPECT_EQ(find_block_field("meta", c.token), nullptr);
      continue;
    }
    const BlockFieldDef* field = find_block_field("meta", *c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->token, c.token);
    EXPECT_EQ(block_field_value("meta", *c.field, context), c.sample);
    const BlockLabelDef* label = find_block_label("meta", *c.field);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->english, c.english_label);
    EXPECT_EQ(document_label(BlockKind::meta, *c.field, "fr"), std::optional<std::string>(c.french_label));
  }
}

}  // namespace
}  // namespace quorvane
