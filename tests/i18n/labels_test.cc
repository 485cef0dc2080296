/*
 * Checks the built-in French, Spanish and Arabic label texts, first as whole tables and then
 * through the lookup. The tables must share keys and order, hold no empty text, and keep the
 * placeholders that callers fill. The lookup must answer for an exact language and key and give
 * nullopt otherwise.
 */
#include "i18n/labels.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

constexpr std::string_view kLanguages[] = {"fr", "es", "ar"};

TEST(LabelTables, ShareTheirKeysInOneOrder) {
  // French serves as the reference; the other tables are compared with its key list.
  const auto* fr = builtin_label_table("fr");
  ASSERT_NE(fr, nullptr);
  for (const auto lang : kLanguages) {
    const auto* table = builtin_label_table(lang);
    ASSERT_NE(table, nullptr) << lang;
    EXPECT_EQ(table->keys(), fr->keys()) << lang;
    for (const auto& key : table->keys()) {
      EXPECT_TRUE(key == "band.footer" || key.starts_with("label.") || key.starts_with("type."))
          << key;
      EXPECT_FALSE(table->find(key)->empty()) << lang << " " << key;
    }
  }
}

TEST(LabelTables, KeepTheTokensAndPlaceholdersCallersFill) {
  struct Case {
    std::string_view key;
    std::string_view must_hold;
  };
  // The footer needs a row for each token: with its closing braces, "{{page}}" does not match
  // inside "{{page_count}}".
  constexpr Case kCases[] = {
      {.key = "band.footer", .must_hold = "{{page}}"},
      {.key = "band.footer", .must_hold = "{{page_count}}"},
      {.key = "label.alt_logo", .must_hold = "{issuer}"},
      {.key = "label.alt_stamp", .must_hold = "{issuer}"},
      {.key = "label.alt_signature", .must_hold = "{issuer}"},
      {.key = "label.check_confirm", .must_hold = "{contact}"},
  };
  for (const auto lang : kLanguages) {
    for (const auto& c : kCases) {
      const auto text = lookup_label_translation(lang, c.key);
      ASSERT_TRUE(text.has_value()) << lang << " " << c.key;
      EXPECT_NE(text->find(c.must_hold), std::string_view::npos) << lang << " " << c.key;
    }
  }
}

TEST(LookupLabelTranslation, AnswersExactLanguagesOnly) {
  EXPECT_EQ(lookup_label_translation("fr", "type.credit_note"), "Avoir");
  EXPECT_EQ(lookup_label_translation("es", "label.meta.number"), "N.º");
  EXPECT_EQ(lookup_label_translation("ar", "band.footer"), "صفحة {{page}} من {{page_count}}");
  EXPECT_EQ(lookup_label_translation("fr", "label.check_confirm_issuer"),
            "Pour confirmer ce document, contactez l'émetteur et indiquez ce code.");
  // Neither "FR" nor "fr-CA" falls back to "fr", and English has no translations here, so a caller
  // must be ready for nullopt.
  for (const auto lang : {"en", "de", "", "FR", "fr-CA"}) {
    for (const auto& key : builtin_label_table("fr")->keys()) {
      EXPECT_EQ(lookup_label_translation(lang, key), std::nullopt) << lang << " " << key;
    }
  }
  // A key of the native interface texts, such as "native.trayQuit", is unknown here, because
  // labels are looked up separately.
  for (const auto lang : kLanguages) {
    EXPECT_EQ(lookup_label_translation(lang, "label.no_such"), std::nullopt);
    EXPECT_EQ(lookup_label_translation(lang, "native.trayQuit"), std::nullopt);
  }
}

}  // namespace
}  // namespace quorvane
