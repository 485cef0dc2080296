#include "render/labels.h"

#include <gtest/gtest.h>

#include "model/layout_labels.h"

namespace quorvane {
namespace {

TEST(BuiltinKindLabel, EnglishNamesAndTranslations) {
  const std::string_view english[] = {"Invoice",         "Estimate",       "Credit Note",
                                      "Delivery Note",   "Payment Receipt", "Purchase Order",
                                      "Blank",           "Letter",         "Certificate"};
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (std::string_view lang : {"en", "", "de", "FR"}) {
      EXPECT_EQ(builtin_kind_label(kind, lang), english[static_cast<int>(kind)]) << lang;
    }
  }
  EXPECT_EQ(builtin_kind_label(BuiltinType::credit_note, "fr"), "Avoir");
  EXPECT_EQ(builtin_kind_label(BuiltinType::invoice, "fr"), "Facture");
}

TEST(PartyHeadingLabel, OnlyTheThreeLayoutHeadings) {
  struct Case {
    std::string_view heading, lang;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Supplier", "es", "Proveedor"},
      {"To", "fr", "Destinataire"},
      {"Awarded to", "fr", "Décerné à"},
      {"Supplier", "en", "Supplier"},
      {"Awarded to", "de", "Awarded to"},
      {"supplier", "es", std::nullopt},
      {"Bill to", "fr", std::nullopt},
      {"To ", "fr", std::nullopt},
      {"", "fr", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(party_heading_label(c.heading, c.lang), c.expected) << c.heading << "/" << c.lang;
  }
}

TEST(LookupDocumentLabel, TranslatesNonEmptyDefaults) {
  for (BlockKind kind : enum_values<BlockKind>()) {
    EXPECT_EQ(lookup_document_label(kind, "en"), build_kind_label_overrides(kind)) << enum_name(kind);
  }
  // Issuer and party share the phone and tax-id labels; the empty field labels stay empty.
  const TextMap issuer = lookup_document_label(BlockKind::issuer, "fr");
  EXPECT_EQ(issuer.at("heading"), "De");
  EXPECT_EQ(issuer.at("phone"), "Téléphone");
  EXPECT_EQ(issuer.at("tax_id"), "N° d'identification fiscale");
  EXPECT_EQ(issuer.at("address"), "");
  EXPECT_EQ(lookup_document_label(BlockKind::party, "es").at("heading"), "Facturar a");
  EXPECT_EQ(lookup_document_label(BlockKind::totals, "fr").at("gross"), "Total");
  EXPECT_TRUE(lookup_document_label(BlockKind::signature, "fr").empty());
}

}  // namespace
}  // namespace quorvane
