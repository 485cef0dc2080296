// The compiled-in interface tables must stay in step with the English one:
// every English key present in every language (plural keys as their
// language's plural forms), nothing else, and no placeholder the page does
// not fill. These checks run over whatever the tables hold, so texts added
// later for new screens are held to the same rules.

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/embedded.h"
#include "i18n/text_table.h"
#include "i18n/ui_text.h"
#include "locale/language_registry.h"

namespace quorvane {
namespace {

// The code is a view, so the registry's text must outlive the entry. The plural forms are owned
// copies, because ICU hands out each keyword in memory that it may reuse.
struct Language {
  std::string_view code;
  std::vector<std::string> plural_forms;
};

// Every registered language after English, with the plural categories its
// language has (ICU's keywords: "one", "many", "other" in French).
std::vector<Language> translations() {
  std::vector<Language> out;
  // Skipping one element relies on English being first in the registry, and on the registry not
  // being empty: subspan(1) of an empty span is undefined.
  for (const auto& language : interface_languages().subspan(1)) {
    Language entry{.code = language.code, .plural_forms = {}};
    // ICU calls read the status before they work and return at once if it already holds a failure,
    // so it must start as U_ZERO_ERROR. One status runs through all the calls for a language, so
    // an early failure also stops the loop below.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(
        icu::PluralRules::forLocale(icu::Locale(std::string(language.code).c_str()), status));
    // Both ICU objects are owned by the caller. Without rules the enumeration stays null, the loop
    // is skipped and the entry keeps an empty form list, which
    // TranslationsHoldExactlyTheEnglishKeys refuses before it uses it.
    std::unique_ptr<icu::StringEnumeration> keywords(rules ? rules->getKeywords(status) : nullptr);
    while (U_SUCCESS(status) && keywords != nullptr) {
      int32_t length = 0;
      const char* keyword = keywords->next(&length, status);
      // A null keyword marks the end of the enumeration as well as a failure, so this is the
      // normal way out of the loop.
      if (keyword == nullptr) break;
      // Copied by length now, since the pointer belongs to the enumeration and need not survive
      // the next call to next().
      entry.plural_forms.emplace_back(keyword, static_cast<std::size_t>(length));
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// The one English key that the Spanish table leaves to English.
constexpr std::string_view kSpanishGap = "document.hintPartyNameUnder";

// Collects the distinct names written as {name}, where a name is one or more ASCII letters, digits
// or underscores. The search resumes one character after the last opening brace, not after the
// closing one, so a stray brace hides nothing: in "{a {name}" the first candidate is "a {name",
// which is rejected, and the second is "name".
std::set<std::string> placeholder_names(std::string_view text) {
  std::set<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const auto close = text.find('}', open + 1);
    // With no closing brace after this opening one, there is none after a later one either, so the
    // scan can end here.
    if (close == std::string_view::npos) break;
    const auto name = text.substr(open + 1, close - open - 1);
    // Starting from non-empty rejects "{}", which the character loop alone would let through.
    bool valid = !name.empty();
    for (char c : name) {
      valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_');
    }
    if (valid) names.emplace(name);
  }
  return names;
}

// Every placeholder of the English texts of `key`.
std::set<std::string> english_placeholders(const EnglishUiTable::Entry& entry) {
  // A plain entry carries its words in text and a plural entry in forms, so the kind decides which
  // of the two is read.
  if (entry.kind == EnglishUiTable::Entry::Kind::text) return placeholder_names(entry.text);
  std::set<std::string> names;
  for (const auto& [form, text] : entry.forms) {
    // A form that is not a text holds no value and adds nothing. Names found in several forms
    // count once: "{count}" in both "one" and "other" gives a single "count".
    if (text) names.merge(placeholder_names(*text));
  }
  return names;
}

// Checks the English table on its own first, because the tests below derive their expectations
// from its keys and kinds. The plural forms are compared as a whole set, so a missing "other"
// fails just as an additional "few" does.
TEST(InterfaceTables, EnglishHoldsTextsOrOneOtherPlurals) {
  const auto& en = builtin_ui_tables().english();
  ASSERT_FALSE(en.keys().empty());
  for (const auto& key : en.keys()) {
    const auto* entry = en.find(key);
    ASSERT_NE(entry, nullptr) << key;
    if (entry->kind == EnglishUiTable::Entry::Kind::text) continue;
    ASSERT_EQ(entry->kind, EnglishUiTable::Entry::Kind::plural) << key << " is neither kind";
    std::set<std::string> forms;
    for (const auto& [form, text] : entry->forms) {
      // The form name is still collected after this failure, so a form with a wrong value is
      // reported as such and not also as missing.
      EXPECT_TRUE(text.has_value()) << key << "." << form << " is not a text";
      forms.insert(form);
    }
    EXPECT_EQ(forms, (std::set<std::string>{"one", "other"})) << key;
  }
}

TEST(InterfaceTables, TranslationsHoldExactlyTheEnglishKeys) {
  const auto& tables = builtin_ui_tables();
  const auto& en = tables.english();
  const auto languages = translations();
  ASSERT_FALSE(languages.empty());
  for (const auto& lang : languages) {
    SCOPED_TRACE(lang.code);
    // An empty list means that ICU gave no rules. Going on would leave all plural keys out of the
    // expected set and report each of them as not English.
    ASSERT_FALSE(lang.plural_forms.empty());
    const auto* table = tables.translation(lang.code);
    ASSERT_NE(table, nullptr);

    std::set<std::string> expected;
    for (const auto& key : en.keys()) {
      const auto* entry = en.find(key);
      if (entry->kind == EnglishUiTable::Entry::Kind::plural) {
        // One English plural key becomes one flat key for each category of the language: with the
        // French forms, "x" becomes "x.one", "x.many" and "x.other".
        for (const auto& form : lang.plural_forms) expected.insert(key + "." + form);
      } else if (!(lang.code == "es" && key == kSpanishGap)) {
        expected.insert(key);
      }
    }
    const std::set<std::string> actual(table->keys().begin(), table->keys().end());

    // The two loops check both directions key by key, so that a failure names each key concerned
    // instead of printing two whole sets.
    for (const auto& key : expected) EXPECT_TRUE(actual.count(key)) << "missing " << key;
    for (const auto& key : actual) EXPECT_TRUE(expected.count(key)) << "not an English key: " << key;
  }
}

// The check runs one way. A translation may leave a placeholder out, as a singular form that
// spells out its number does, but it may not use a name that the English texts of the key lack.
TEST(InterfaceTables, TranslationsUseOnlyTheEnglishPlaceholders) {
  const auto& tables = builtin_ui_tables();
  const auto& en = tables.english();
  for (const auto& lang : translations()) {
    const auto* table = tables.translation(lang.code);
    ASSERT_NE(table, nullptr);
    for (const auto& key : table->keys()) {
      // A plural key's English base is the key without its last segment.
      const auto* entry = en.find(key);
      // The full key is tried first because plain keys contain dots too: "native.menu.cut" must
      // not be cut to "native.menu". A plural key such as "x.one" is not found whole and is then
      // looked up as "x".
      if (entry == nullptr) entry = en.find(key.substr(0, key.rfind('.')));
      if (entry == nullptr) continue;  // reported by the key-set test
      const auto allowed = english_placeholders(*entry);
      for (const auto& name : placeholder_names(*table->find(key))) {
        EXPECT_TRUE(allowed.count(name)) << lang.code << " " << key << " has {" << name << "}";
      }
    }
  }
}

TEST(InterfaceTables, NativeFamilyIsComplete) {
  // A fixed list of the native keys. The comparison below is between sets, so the order here is
  // free, but adding or removing an English "native." key needs the same change here.
  constexpr std::string_view kNativeKeys[] = {
      "native.folderPanelPrompt", "native.trayOpen", "native.trayQuit", "native.trayTooltip",
      "native.biometry.canceled", "native.biometry.label", "native.biometry.name", "native.biometry.newPinReason",
      "native.biometry.noPin",
      "native.biometry.notAvailable", "native.biometry.notOn", "native.biometry.notVerified",
      "native.biometry.setPinFirst", "native.biometry.unlockReason",
      "native.folder.fallbackWarning", "native.menu.about", "native.menu.checkDocument",
      "native.menu.closeWindow", "native.menu.copy", "native.menu.cut", "native.menu.documents",
      "native.menu.edit", "native.menu.file", "native.menu.fullscreen", "native.menu.hide",
      "native.menu.hideOthers", "native.menu.minimize", "native.menu.newDocument",
      "native.menu.paste", "native.menu.print", "native.menu.quit", "native.menu.redo",
      "native.menu.register", "native.menu.selectAll", "native.menu.services",
      "native.menu.showAll", "native.menu.undo", "native.menu.window", "native.menu.zoom"};
  const auto& en = builtin_ui_tables().english();
  std::set<std::string_view> native;
  for (const auto& key : en.keys()) {
    if (key.starts_with("native.")) native.insert(key);
  }
  EXPECT_EQ(native, std::set<std::string_view>(std::begin(kNativeKeys), std::end(kNativeKeys)));
  // Only the outcome texts of the biometric check name the method.
  for (const auto& key : native) {
    // For example "native.biometry.canceled" must contain {label}, while
    // "native.biometry.unlockReason" is exempted by its ending and "native.menu.cut" by its
    // prefix.
    const bool takes_label = key.starts_with("native.biometry.") &&
                             key != "native.biometry.noPin" && key != "native.biometry.label" &&
                             key != "native.biometry.name" &&
                             !key.ends_with("Reason");
    // Equality works both ways: a missing {label} fails, and so does a placeholder in a text that
    // should have none.
    EXPECT_EQ(placeholder_names(en.find(key)->text),
              takes_label ? std::set<std::string>{"label"} : std::set<std::string>{})
        << key;
  }
}

TEST(TextTables, RefuseMalformedTables) {
  // A flat table takes one object of string values. The rows break that one by one: a wrong root,
  // a number, a nested object, a repeated key, a missing brace, a byte that is not UTF-8, content
  // after the object, and empty input.
  constexpr std::string_view kFlatRefused[] = {
      R"([])", R"("text")", R"({"a": 1})", R"({"a": {"one": "x"}})", R"({"a": "x", "a": "y"})",
      R"({"a": "x")", "{\"a\": \"\xff\"}", R"({"a": "x"} {})", ""};
  for (const auto json : kFlatRefused) {
    EXPECT_FALSE(FlatTextTable::parse(json).has_value()) << json;
  }
  // Nested objects and numbers are not refused here: English plurals are nested, and the fixture
  // in ui_text_test.cc parses a number both as an entry and as a form. The last byte of the third
  // row begins a two-byte UTF-8 sequence that the quote cuts short.
  constexpr std::string_view kEnglishRefused[] = {R"([])", R"({"a": "x", "a": "y"})",
                                                  "{\"a\": \"\xc3\"}", R"({)"};
  for (const auto json : kEnglishRefused) {
    EXPECT_FALSE(EnglishUiTable::parse(json).has_value()) << json;
  }
}

TEST(EmbeddedTables, MatchTheSourceTree) {
  // The build embeds every table the language registry names; a stale
  // embedding would ship old texts.
  std::vector<std::string_view> paths;
  for (const auto& language : interface_languages()) {
    paths.push_back(language.interface_table);
    // A language may have no label table, which the registry shows as an empty path. Without this
    // test the loop below would look up an empty name.
    if (!language.label_table.empty()) paths.push_back(language.label_table);
  }
  for (const std::string_view path : paths) {
    const auto embedded = embedded_table(path);
    ASSERT_TRUE(embedded.has_value()) << path;
    const std::string file = std::string(QV_SOURCE_DIR) + "/" + std::string(path);
    // Binary mode keeps line endings as they are on disk, since the comparison is byte for byte.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr) << file;
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    EXPECT_EQ(*embedded, bytes) << path;
  }
  // A path that is not embedded gives no value, which a caller can tell apart from a table that is
  // empty.
  EXPECT_EQ(embedded_table("src/i18n/de.json"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
