/*
 * Checks block_field_value, which takes a block kind, a field name and a TokenContext and gives
 * the text to print, or nullopt for nothing. Both tests start from sample_context: the first runs
 * a table over it unchanged, the second empties some values and moves the supply date first. The
 * expectations keep an empty string, which is still a value, apart from nullopt.
 */
#include "tokens/block_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {
namespace {

TokenContext sample_context() {
  // trading_name is left unset, so its row expects nullopt, while the empty legal_name expects an
  // empty string.
  TokenContext c;
  c.display_name = "Atelier Nord";
  c.legal_name = "";  // present but empty
  c.tax_id = "FR 12 345";
  c.second_id = "81234567800017";
  c.values.number = "INV-0042";
  c.values.issue_date = "2026-03-01";
  // Equal to issue_date, which is why the meta supply_date row expects nullopt.
  c.values.supply_date = "2026-03-01";
  c.values.due_date = "2026-03-31";
  c.party_name = "Client";
  c.party_tax_id = "DE 999";
  return c;
}

TEST(BlockFieldValue, ReadsTheFieldsTokenUnderEachKindsRules) {
  struct Case {
    std::string_view kind, field;
    std::optional<std::string_view> value;
  };
  constexpr Case kCases[] = {
      {.kind = "issuer", .field = "display_name", .value = "Atelier Nord"},
      {.kind = "issuer", .field = "legal_name", .value = ""},
      {.kind = "issuer", .field = "trading_name", .value = std::nullopt},
      {.kind = "issuer", .field = "second_id", .value = "81234567800017"},
      // The party's tax id, not the issuer's: fields read by kind.
      {.kind = "party", .field = "tax_id", .value = "DE 999"},
      {.kind = "party", .field = "name", .value = "Client"},
      {.kind = "meta", .field = "number", .value = "INV-0042"},
      {.kind = "meta", .field = "due_date", .value = "2026-03-31"},
      // A supply date on the issue date says nothing new.
      {.kind = "meta", .field = "supply_date", .value = std::nullopt},
      // Names a kind does not know, and kinds without fields.
      {.kind = "party", .field = "website", .value = std::nullopt},
      {.kind = "meta", .field = "doc_number", .value = std::nullopt},
      {.kind = "title", .field = "number", .value = std::nullopt},
  };
  const TokenContext c = sample_context();
  for (const Case& k : kCases) {
    // All rows share this check, so the streamed kind and field tell which one failed.
    EXPECT_EQ(block_field_value(k.kind, k.field, c), k.value) << k.kind << "." << k.field;
  }
}

TEST(BlockFieldValue, EmptyValuesEveryDocumentHasPrintNothing) {
  TokenContext c = sample_context();
  c.display_name.clear();
  c.party_name.clear();
  c.values.issue_date.clear();
  // Differs from the now empty issue date, so it is expected back as written.
  c.values.supply_date = "2026-02-15";
  EXPECT_EQ(block_field_value("issuer", "display_name", c), std::nullopt);
  EXPECT_EQ(block_field_value("party", "name", c), std::nullopt);
  EXPECT_EQ(block_field_value("meta", "issue_date", c), std::nullopt);
  EXPECT_EQ(block_field_value("meta", "supply_date", c), "2026-02-15");
}

}  // namespace
}  // namespace quorvane
