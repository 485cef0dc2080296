// The commands of the program's table, called through the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "commands/settings_commands.h"
#include "commands/sync_commands.h"
#include "commands/table.h"
#include "db/database.h"
#include "db/fault.h"
#include "db/settings.h"
#include "i18n/current_language.h"
#include "test_support.h"

namespace quorvane {
namespace {

using testing::err;
using testing::HostTest;
using testing::ok;

// Checks commands at three depths. The command table is read as data, to hold its locking and
// gating rules for every entry. The line-amount commands are called as plain functions on a
// context over an in-memory database, so typed results and errors can be compared. The rest go by
// name with JSON arguments through an opened host, and the whole answer is compared. Tests enter
// the locked state by setting the application state's flag directly, and where an answer alone
// proves too little they read the stored row or the current interface language as well.
bool listed(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Walks the whole table, so a new command is covered without a line here. A command that answers
// while locked must be in kOpenWhileLocked, and one that is listed there must not refuse.
// Comparing the address find returns also catches two entries with one name, since find could
// return only one of them.
TEST(CommandTableLines, SyncLinesTakeNoMutexAndAllGateByName) {
  for (const auto& spec : builtin_commands().specs()) {
    if (spec.runs == Runs::Sync) {
      EXPECT_EQ(spec.db_lock, DbLock::None) << spec.name;
    }
    EXPECT_EQ(spec.refuses_while_locked, !listed(kOpenWhileLocked, spec.name)) << spec.name;
    EXPECT_EQ(builtin_commands().find(spec.name), &spec);
  }
  EXPECT_FALSE(open_while_locked("licences_text"));
  EXPECT_FALSE(open_while_locked("get_document"));
  EXPECT_TRUE(open_while_locked("unlock_pin"));
}

// The line editor's commands, called directly: their arguments and results
// travel in the editor records' JSON forms.
class LineAmountCommands : public ::testing::Test {
 protected:
  // The order of these members matters: ctx_ is built from state_ and env_, so both must be
  // declared before it. ctx_ sees later changes to state_, which the locked checks rely on.
  AppState state_{std::move(open_memory_database()).value(), false};
  CommandEnv env_{};
  CommandContext ctx_{"parse_line_amounts", state_, env_, nullptr};
};

// One unreadable row empties the result: the two good rows are not returned beside the error. The
// error's line counts from 0, so 1 is the second row.
TEST_F(LineAmountCommands, ParseReportsEveryRowThatDoesNotRead) {
  const std::vector<LineAmountsText> rows = {
      {.qty = "1", .unit_price = "10.50", .tax_rate = "20"},
      {.qty = "x", .unit_price = "1", .tax_rate = "0"},
      {.qty = "2.5", .unit_price = "0", .tax_rate = "0", .discount = DiscountText{"fixed", "1.00"}},
  };
  auto bad = parse_line_amounts_command(ctx_, "usd", rows);
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->lines.empty());
  EXPECT_EQ(bad->errors, (std::vector<LineAmountsError>{{.line = 1, .field = "qty", .message = "is not a number", .reason = "not_a_number"}}));

  auto good = parse_line_amounts_command(ctx_, "usd", {rows[0], rows[2]});
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->errors.empty());
  // Quantities are held in hundredths (2.5 is 250), tax rates in thousandths of a percent (20 is
  // 20000), and unit prices in ten-thousandths of the currency's minor unit: 10.50 USD is 1050
  // cents, so 10500000. A fixed discount is in plain minor units, so 1.00 is 100.
  EXPECT_EQ(good->lines, (std::vector<LineAmounts>{
                             {.qty = 100, .unit_price = 10500000, .tax_rate = 20000},
                             {.qty = 250, .unit_price = 0, .tax_rate = 0, .discount = Discount::fixed(100)},
                         }));
}

TEST_F(LineAmountCommands, RefusalsComeAsTheirTexts) {
  const std::vector<LineAmountsText> text = {{.qty = "1", .unit_price = "1", .tax_rate = "0"}};
  const std::vector<LineAmounts> amounts = {{.qty = 150, .unit_price = 12345678, .tax_rate = 7500}};
  EXPECT_EQ(parse_line_amounts_command(ctx_, "XXX", text).error().text(), "unknown currency code: XXX");
  EXPECT_EQ(format_line_amounts_command(ctx_, "euro", amounts).error().text(), "unknown currency code: euro");
  auto formatted = format_line_amounts_command(ctx_, "JPY", amounts);
  ASSERT_TRUE(formatted);
  // The yen has no decimals, so its minor unit is the yen itself and 12345678 divided by 10000
  // reads 1234.5678. Trailing zeros are dropped: 150 hundredths reads 1.5.
  EXPECT_EQ(formatted->at(0), (LineAmountsText{.qty = "1.5", .unit_price = "1234.5678", .tax_rate = "7.5"}));
  state_.locked = true;
  // The currency is unknown here too, yet the answer is the locked one: the lock is checked before
  // the arguments are judged.
  EXPECT_EQ(parse_line_amounts_command(ctx_, "XXX", text).error(), CommandError::locked());
  EXPECT_EQ(format_line_amounts_command(ctx_, "EUR", amounts).error(), CommandError::locked());
}

using SyncCommands = HostTest;

TEST_F(SyncCommands, CurrencyDigits) {
  open_host();
  struct Case {
    std::string_view code;
    std::string answer;
  };
  // Letter case is ignored, but nothing is trimmed or cut to length. A code that is not known
  // answers null, not an error.
  const Case cases[] = {
      {"eur", "2"},     {"EUR", "2"},     {"eUr", "2"},      {"JPY", "0"},   {"KWD", "3"},
      {"ABC", "null"},  {" EUR", "null"}, {"EURO", "null"},  {"", "null"},   {"\xc3\xa9ur", "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call("currency_digits", R"({"code":")" + std::string(c.code) + R"("})"), ok(c.answer)) << c.code;
  }
  EXPECT_EQ(call("currency_digits", R"({"code":["EUR"]})"),
            err("invalid args `code` for command `currency_digits`: invalid type: sequence, expected a string"));
  host_->state().locked = true;
  EXPECT_EQ(call("currency_digits", R"({"code":"EUR"})"), err("refused: locked"));
}

TEST_F(SyncCommands, SystemLocaleReducesTheSystemsLocaleName) {
  open_host();
  struct Case {
    std::optional<std::string> name;
    std::string answer;
  };
  // The language is what stands before the first "-", "_", "." or "@", trimmed and in lower case.
  // No name, or one that yields no language code, such as "C" or "english", falls back to "en".
  const Case cases[] = {
      {"fr-CA", "\"fr\""}, {"de_DE.UTF-8", "\"de\""}, {" FIL ", "\"fil\""}, {"sr@latin", "\"sr\""},
      {std::nullopt, "\"en\""}, {"C", "\"en\""}, {"english", "\"en\""}, {"", "\"en\""},
  };
  for (const auto& c : cases) {
    // The name changes after the host is open, so the command has to read it on each call and not
    // keep the first one.
    locale_.set(c.name);
    EXPECT_EQ(call("system_locale"), ok(c.answer)) << c.name.value_or("(none)");
  }
  locale_.set("ar-EG");
  host_->state().locked = true;
  EXPECT_EQ(call("system_locale"), ok("\"ar\"")) << "answers while locked";
}

class UiSettings : public HostTest {
 protected:
  // Reads the row straight from the database, past the command's key check, so a test can see that
  // a refused key left nothing behind. An error comes back with a leading "!" to keep it apart
  // from a value.
  std::string stored(std::string_view key) {
    auto guard = host_->state().db.lock();
    auto v = get_setting(guard->connection(), key);
    if (!v) return std::string("!").append(v.error().text());
    return v->value_or("(none)");
  }
  // The writer escapes the value, so quotes and non-ASCII bytes reach the command as given;
  // joining strings by hand would break on them.
  Answer set(std::string_view key, std::string_view value) {
    std::string args;
    json::Writer w(args);
    w.begin_object();
    w.key("key");
    w.string(key);
    w.key("value");
    w.string(value);
    w.end_object();
    return call("set_ui_setting", args);
  }
  Answer get(std::string_view key) {
    std::string args;
    json::Writer w(args);
    w.begin_object();
    w.key("key");
    w.string(key);
    w.end_object();
    return call("get_ui_setting", args);
  }
};

TEST_F(UiSettings, OnlyThePagesKeysAndTheWindowZoom) {
  open_host();
  for (const std::string_view key : {"close_choice", "quick_links", "ui_language", "ui_zoom"}) {
    EXPECT_EQ(get(key), ok("null")) << key;
    // The value holds a quote and a two-byte character, to show that both survive the trip through
    // JSON, storage and back.
    EXPECT_EQ(set(key, "v\"1\xd8\xb9"), ok("null"));
    EXPECT_EQ(get(key), ok("\"v\\\"1\xd8\xb9\""));
  }
  // Keys match exactly: another case or a trailing space is refused. Reading is refused as well as
  // writing, so these commands do not reveal other settings such as pin_hash.
  for (const std::string_view key : {"theme", "UI_LANGUAGE", "ui_language ", "pin_hash", "active_profile", ""}) {
    EXPECT_EQ(get(key), err("not found")) << key;
    EXPECT_EQ(set(key, "x"), err("not found")) << key;
    EXPECT_EQ(stored(key), "(none)") << key;
  }
}

TEST_F(UiSettings, ValuesUpTo8192Bytes) {
  open_host();
  ASSERT_EQ(set("quick_links", "old"), ok("null"));
  const std::string two_byte = "\xc3\xa9";
  struct Case {
    std::string value;
    bool fits;
  };
  // The limit counts bytes, not characters: 4096 two-byte characters make 8192 bytes and fit,
  // while 4097 make 8194 and do not.
  const Case cases[] = {
      {std::string(8192, 'q'), true},
      {std::string(8193, 'q'), false},
      {[&] { std::string s; for (int i = 0; i < 4096; ++i) s += two_byte; return s; }(), true},
      {[&] { std::string s; for (int i = 0; i < 4097; ++i) s += two_byte; return s; }(), false},
      {std::string(10 * 1024 * 1024, 'q'), false},
  };
  for (const auto& c : cases) {
    // Restores a known value before each case, so a refusal is seen to keep "old" and not what the
    // case before it stored.
    ASSERT_EQ(set("quick_links", "old"), ok("null"));
    EXPECT_EQ(set("quick_links", c.value), c.fits ? ok("null") : err("not found")) << c.value.size();
    EXPECT_EQ(stored("quick_links"), c.fits ? c.value : "old") << c.value.size();
  }
}

TEST_F(UiSettings, StoringTheLanguageSwitchesTheNativeTexts) {
  open_host();
  EXPECT_EQ(set("ui_language", "fr"), ok("null"));
  EXPECT_EQ(current_ui_language(), "fr");
  // Stored unchanged; the native texts follow the system when the value is
  // no interface language.
  locale_.set("es-MX");
  EXPECT_EQ(set("ui_language", "de"), ok("null"));
  EXPECT_EQ(stored("ui_language"), "de");
  EXPECT_EQ(current_ui_language(), "es");
  // The system language is moved off Arabic first, so the "ar" below can come only from the stored
  // value, whose surrounding spaces are ignored.
  locale_.set("de-DE");
  EXPECT_EQ(set("ui_language", " ar "), ok("null"));
  EXPECT_EQ(current_ui_language(), "ar");
  // A refused value changes nothing.
  EXPECT_EQ(set("ui_language", std::string(8193, 'f')), err("not found"));
  EXPECT_EQ(current_ui_language(), "ar");
  // Other keys leave the language alone.
  EXPECT_EQ(set("close_choice", "fr"), ok("null"));
  EXPECT_EQ(current_ui_language(), "ar");
}

TEST_F(UiSettings, AFailedStatementStoresNothingAndKeepsTheLanguage) {
  open_host();
  ASSERT_EQ(set("ui_language", "fr"), ok("null"));
  Answer a;
  {
    // Fails the first counted database call. The inner scope disarms the fault before the checks
    // below read the database themselves.
    ScopedDbFault fault(DbFaultPlan{.nth = 1, .code = SQLITE_IOERR, .sites = kDbApiFaultSites});
    a = set("ui_language", "es");
  }
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text.rfind("sqlite error: ", 0), 0u) << a.text;
  EXPECT_EQ(stored("ui_language"), "fr");
  // The language must switch only once the value is stored, or the native texts would show "es"
  // while the setting still says "fr".
  EXPECT_EQ(current_ui_language(), "fr");
  EXPECT_FALSE(host_->state().db.poisoned()) << "a failure is no death";
}

}  // namespace
}  // namespace quorvane
