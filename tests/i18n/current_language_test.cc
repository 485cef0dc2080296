/*
 * Tests the current interface language, a process-wide value: storing a code, resolving it from
 * the saved choice and the system locale, and reading it while other threads write. The value
 * carries over from one test to the next, so tests that expect a certain code set one first.
 */
#include "i18n/current_language.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "i18n/ui_text.h"
#include "locale/language.h"
#include "locale/language_registry.h"
#include "support/fixed_locale.h"

namespace quorvane {
namespace {

using testing::FixedLocale;

TEST(CurrentLanguage, StoresOnlySupportedCodes) {
  store_current_language("fr");
  EXPECT_EQ(current_ui_language(), "fr");
  // Matching is exact, with no case folding or trimming, and a rejected code leaves the former one
  // in place.
  for (const auto ignored : {"de", "FR", "", " es", "english"}) {
    store_current_language(ignored);
    EXPECT_EQ(current_ui_language(), "fr") << ignored;
  }
  store_current_language("ar");
  EXPECT_EQ(current_ui_language(), "ar");
}

TEST(CurrentLanguage, ApplyResolvesChoiceAndSystem) {
  struct Case {
    std::optional<std::string_view> saved;
    std::optional<std::string> system;
    std::string_view current;
  };
  // A saved choice wins once trimmed, so " es " beats an Arabic system. "EN" is no supported code,
  // so the system's "ar_EG.UTF-8" decides and gives "ar". With no usable choice or system locale
  // the result is English.
  const Case kCases[] = {
      {.saved = std::nullopt, .system = "fr-CA", .current = "fr"},
      {.saved = std::nullopt, .system = "de-DE", .current = "en"},
      {.saved = " es ", .system = "ar_EG.UTF-8", .current = "es"},
      {.saved = "EN", .system = "ar_EG.UTF-8", .current = "ar"},
      {.saved = "auto", .system = std::nullopt, .current = "en"},
      {.saved = "fr", .system = std::nullopt, .current = "fr"},
  };
  for (const auto& c : kCases) {
    // Starting from "es" shows that the fallback really stores "en" instead of keeping the former
    // language.
    store_current_language("es");
    apply_ui_language(c.saved, FixedLocale(c.system));
    EXPECT_EQ(current_ui_language(), c.current) << c.system.value_or("(no system locale)");
  }
}

TEST(CurrentLanguage, NativeTextsFollowIt) {
  apply_ui_language("fr", FixedLocale("en_US"));
  EXPECT_EQ(translate_ui_text(current_ui_language(), "native.trayQuit"), "Quitter");
  apply_ui_language(std::nullopt, FixedLocale("es_MX.UTF-8"));
  EXPECT_EQ(translate_ui_text(current_ui_language(), "native.trayQuit"), "Salir");
}

TEST(CurrentLanguage, ReadersSeeWholeCodesWhileWritersChangeIt) {
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &torn] {
      for (int i = 0; i < 5000; ++i) {
        // Threads 0 and 2 write, 1 and 3 read. Writers store only listed codes, so an unsupported
        // one could only come from a torn read.
        if (t % 2 == 0) {
          const auto languages = interface_languages();
          store_current_language(languages[static_cast<std::size_t>(i) % languages.size()].code);
        } else if (!is_supported_language(current_ui_language())) {
          torn = true;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace quorvane
