/*
 * Checks which environment variable supplies the interface locale name, and the language derived
 * from it. The first test gives the locale object a lookup built from a map in place of the
 * environment. The second goes through system_locale() and detect_system_language(), which follow
 * the live environment, so it has to clear the variables first and put them back at the end.
 */
#include "platform/linux/system_locale_linux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "locale/language.h"

namespace quorvane::platform {
namespace {

LinuxSystemLocale with_env(std::map<std::string, std::string> env) {
  // The lambda owns the map, so the returned pointers stay valid as long as it lives. As with
  // getenv, a missing name gives null, while an empty value is passed on as an empty string.
  return LinuxSystemLocale([env = std::move(env)](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(LinuxSystemLocale, TakesTheFirstSetVariableInMessageOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> name;
  };
  const Case kCases[] = {
      {.env = {{"LC_ALL", "fr_CA.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "es_ES"}},
       .name = "fr_CA.UTF-8"},
      {.env = {{"LC_MESSAGES", "de_DE"}, {"LANG", "es_ES"}}, .name = "de_DE"},
      {.env = {{"LANG", "es_ES"}}, .name = "es_ES"},
      // An empty variable counts as unset.
      {.env = {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ar_EG.UTF-8"}}, .name = "ar_EG.UTF-8"},
      {.env = {{"LC_CTYPE", "fr_FR"}}, .name = std::nullopt},
      {.env = {}, .name = std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(with_env(c.env).ui_locale_name(), c.name) << c.name.value_or("(none)");
  }
}

TEST(LinuxSystemLocale, ReadsTheProcessEnvironment) {
  // Saves and restores the three variables this test changes.
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // Copied before unsetenv, which may invalidate the pointer from getenv.
    saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    unsetenv(name);
  }
  setenv("LC_MESSAGES", "fr_CA.UTF-8", 1);
  EXPECT_EQ(system_locale().ui_locale_name(), "fr_CA.UTF-8");
  EXPECT_EQ(detect_system_language(), "fr");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(system_locale().ui_locale_name(), std::nullopt);
  EXPECT_EQ(detect_system_language(), "en");
  for (const auto& [name, value] : saved) {
    // A variable that was unset at the start needs nothing here, since the test has already unset
    // all three.
    if (value) setenv(name.c_str(), value->c_str(), 1);
  }
}

}  // namespace
}  // namespace quorvane::platform
