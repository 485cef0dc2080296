// The dispatcher and the command frame, seen from a caller of the host:
// matching, the order of the frame's steps, their texts, and where each
// command runs.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.h"
#include "commands/table.h"
#include "ledger_support.h"
#include "support/db_readers.h"
#include "test_support.h"

namespace quorvane {
namespace {

using testing::err;
using testing::HostTest;
using testing::ok;
using testing::test_log;

using Frame = HostTest;

TEST_F(Frame, NamesMustMatchExactly) {
  open_host();
  const std::vector<std::string> names = {
      "get_UI_setting", "get_ui_setting ", " get_ui_setting", "get_ui_settings",         "get_ui", "", "x",
      std::string(26, 'a'), std::string(100000, 'g'), std::string("get_ui_setting\0x", 16)};
  for (const auto& name : names) {
    EXPECT_EQ(call(name, R"({"key":"close_choice"})"), err(command_not_found_text(name))) << name.size();
  }
  EXPECT_EQ(call("get_ui_setting", R"({"key":"close_choice"})"), ok("null"));
  EXPECT_EQ(command_not_found_text("get_Document"), "command `get_Document` not found");
}

TEST_F(Frame, AnUnknownNameIsLeftToTheCallerAndNothingRuns) {
  open_host();
  bool answered = false;
  EXPECT_FALSE(host_->dispatcher().dispatch_command("test_echo_argz", json::parse_value("{}"),
                                                    [&](Answer) { answered = true; }));
  EXPECT_FALSE(answered);
  EXPECT_EQ(test_log().body_runs, 0);
}

TEST_F(Frame, ArgumentErrorsNameTheCommandAndTheKey) {
  open_host();
  struct Case {
    std::string_view args;
    std::string error;
  };
  const Case cases[] = {
      {R"({})", "invalid args `text` for command `test_echo_args`: command test_echo_args missing required key text"},
      {R"({"text":null,"flag":true})",
       "invalid args `text` for command `test_echo_args`: invalid type: null, expected a string"},
      {R"({"text":7,"flag":true})",
       "invalid args `text` for command `test_echo_args`: invalid type: integer `7`, expected a string"},
      // Keys are read in the order of the command's list: `maybe` is
      // looked at before the missing `flag`.
      {R"({"text":"a","maybe":false})",
       "invalid args `maybe` for command `test_echo_args`: invalid type: boolean `false`, expected a string"},
      {R"({"text":"a"})", "invalid args `flag` for command `test_echo_args`: command test_echo_args missing required key flag"},
      {R"({"text":"a","flag":"true"})",
       "invalid args `flag` for command `test_echo_args`: invalid type: string \"true\", expected a boolean"},
      {R"({"Text":"a","flag":true})",
       "invalid args `text` for command `test_echo_args`: command test_echo_args missing required key text"},
      // Arguments that are no object hold no keys.
      {R"(["a",null,true])",
       "invalid args `text` for command `test_echo_args`: command test_echo_args missing required key text"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("test_echo_args", c.args), err(c.error)) << c.args;
  EXPECT_EQ(test_log().body_runs, 0) << "no body runs after an argument error";
}

TEST_F(Frame, ArgumentsThatAreNoJsonFailTheFirstKey) {
  open_host();
  const Answer a = call("test_echo_args", "text=a&flag=1");
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.text.rfind("invalid args `text` for command `test_echo_args`: ", 0), 0u) << a.text;
  // A command that reads no argument does not look at them.
  EXPECT_EQ(call("system_locale", "\x01 not json"), ok("\"en\""));
}

TEST_F(Frame, OptionalKeysAndRepeatedKeys) {
  open_host();
  EXPECT_EQ(call("test_echo_args", R"({"text":"a","flag":true})"), ok(R"(["a",null,true])"));
  EXPECT_EQ(call("test_echo_args", R"({"text":"a","maybe":null,"flag":false})"), ok(R"(["a",null,false])"));
  EXPECT_EQ(call("test_echo_args", R"({"flag":false,"maybe":"m","text":"a","extra":{"x":[1]}})"),
            ok(R"(["a","m",false])"));
  // The last of repeated keys wins, also when an earlier one was bad.
  EXPECT_EQ(call("test_echo_args", R"({"text":1,"flag":true,"text":"second","flag":false})"),
            ok(R"(["second",null,false])"));
}

TEST_F(Frame, VeryLargeAndDeeplyNestedArguments) {
  open_host();
  const std::string big(4 * 1024 * 1024, 'x');
  EXPECT_EQ(call("test_echo_args", R"({"text":")" + big + R"(","flag":true})"), ok("[\"" + big + "\",null,true]"));

  // Nesting the value reader takes is passed over when the key is not read.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(call("test_echo_args", R"({"text":"a","flag":true,"deep":)" + nested(120) + "}"), ok(R"(["a",null,true])"));
  // Deeper than the reader takes: the whole payload is refused, so the
  // first key fails, naming the reader's error; nothing crashes.
  for (int depth : {200, 100000}) {
    const Answer a = call("test_echo_args", R"({"text":"a","flag":true,"deep":)" + nested(depth) + "}");
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.text.rfind("invalid args `text` for command `test_echo_args`: ", 0), 0u) << a.text;
  }
  EXPECT_EQ(test_log().body_runs, 2) << "only the two readable payloads reached the body";
}

TEST_F(Frame, TheLockGateComesAfterTheArgumentsAndBeforeAnyWork) {
  open_host();
  host_->state().locked = true;
  EXPECT_EQ(call("get_ui_setting", "{}"),
            err("invalid args `key` for command `get_ui_setting`: command get_ui_setting missing required key key"));
  // The framework's own texts carry no kind.
  EXPECT_EQ(call("get_ui_setting", "{}").kind, "");
  struct Case {
    std::string name;
    std::string_view args;
  };
  const Case refused[] = {
      {"get_ui_setting", R"({"key":"close_choice"})"},
      {"set_ui_setting", R"({"key":"close_choice","value":"tray"})"},
      {"currency_digits", R"({"code":"EUR"})"},
      {"test_echo_args", R"({"text":"a","flag":true})"},
      {"test_blocking_wait", "{}"},
      {"test_panic_in_db", "{}"},
  };
  for (const auto& c : refused) {
    const Answer a = call(c.name, c.args);
    EXPECT_EQ(a, err("refused: locked")) << c.name;
    EXPECT_EQ(a.kind, "Locked") << c.name;
  }
  EXPECT_EQ(test_log().body_runs, 0) << "no body, no pool work while locked";
  EXPECT_FALSE(host_->state().db.poisoned());

  EXPECT_EQ(call("system_locale"), ok("\"en\""));

  host_->state().locked = false;
  EXPECT_EQ(call("set_ui_setting", R"({"key":"close_choice","value":"tray"})"), ok("null"));
  EXPECT_EQ(call("get_ui_setting", R"({"key":"close_choice"})"), ok("\"tray\""));
}

TEST_F(Frame, ABodyThatDiesHoldingTheDatabasePoisonsItForGood) {
  open_host();
  EXPECT_EQ(call("test_panic_in_db"), err("task of command `test_panic_in_db` panicked with message \"boom\""));
  EXPECT_TRUE(host_->state().db.poisoned());
  // The mutex stays usable (released at once) and stays poisoned.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(call("get_ui_setting", R"({"key":"close_choice"})"), err("database lock poisoned"));
    EXPECT_EQ(call("test_blocking_db", R"({"die":false})"), err("database lock poisoned"));
  }
  // Commands without database work keep answering.
  EXPECT_EQ(call("system_locale"), ok("\"en\""));
  EXPECT_EQ(call("currency_digits", R"({"code":"eur"})"), ok("2"));
  // Argument errors and the lock gate still come first.
  EXPECT_EQ(call("get_ui_setting", "{}").text.rfind("invalid args", 0), 0u);
  host_->state().locked = true;
  EXPECT_EQ(call("get_ui_setting", R"({"key":"close_choice"})"), err("refused: locked"));
}

// A body that leaves a transaction open has its work undone when the mutex
// is released, and its ok is not passed on: later commands would otherwise
// run inside that transaction and lose their work at exit.
TEST_F(Frame, ABodyThatLeavesATransactionOpenIsUndoneAndRefused) {
  open_host();
  EXPECT_EQ(call("test_leave_open", R"({"key":"quick_links"})"),
            err("refused: the command left a transaction open; its work was undone"));
  EXPECT_EQ(call("get_ui_setting", R"({"key":"quick_links"})"), ok("null"));
  EXPECT_EQ(call("set_ui_setting", R"({"key":"close_choice","value":"tray"})"), ok("null"));
  auto guard = host_->state().db.lock();
  ASSERT_TRUE(guard);
  EXPECT_FALSE(guard->connection().in_transaction());
}

// A body that meets a storage failure after it committed is not answered
// with the plain error: its work stays, and the caller must not offer to do
// it again. A refusal on purpose stays plain. The frame tells them apart by
// the error's kind, not its words: a storage failure wrapped by another
// kind still counts, and a sentence that only reads like one does not.
TEST_F(Frame, AFailureAfterACommitSaysWhatWasStored) {
  open_host();
  const std::string failure = "sqlite error: no such table: no_such_table";
  struct Case {
    std::string how;
    std::string answer;
    std::string stored;
    // The kind the page decides by, beside the text.
    std::string kind;
  };
  const Case cases[] = {
      {.how = "undone", .answer = failure, .stored = "null", .kind = "Db"},
      {.how = "committed", .answer = "stored; then: " + failure, .stored = R"("x")", .kind = "StoredThen"},
      {.how = "committed_then_undone", .answer = "stored; then: " + failure, .stored = R"("x")", .kind = "StoredThen"},
      {.how = "autocommit", .answer = "stored; then: " + failure, .stored = R"("x")", .kind = "StoredThen"},
      {.how = "refused", .answer = "refused: on purpose", .stored = R"("x")", .kind = "Message"},
      {.how = "duplicate", .answer = "refused: duplicate", .stored = R"("x")", .kind = "Db"},
      {.how = "lookalike", .answer = "sqlite error: only in words", .stored = R"("x")", .kind = "Message"},
      {.how = "wrapped", .answer = "stored; then: " + failure, .stored = R"("x")", .kind = "StoredThen"},
  };
  for (const Case& c : cases) {
    const std::string key = "test_" + c.how;
    const Answer a = call("test_write_then_fail", R"({"key":")" + key + R"(","how":")" + c.how + R"("})");
    EXPECT_EQ(a, err(c.answer)) << c.how;
    EXPECT_EQ(a.kind, c.kind) << c.how;
    // The page says the failure after the stored work from the detail.
    const auto expected_detail =
        c.kind == "StoredThen" ? std::vector<ErrorDetail>{{"then", failure}} : std::vector<ErrorDetail>{};
    EXPECT_EQ(a.detail, expected_detail) << c.how;
    auto guard = host_->state().db.lock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(testing::rows_of(guard->connection(), "SELECT json_quote(value) FROM settings WHERE key = '" + key + "'"),
              c.stored == "null" ? std::vector<std::string>{} : std::vector<std::string>{c.stored})
        << c.how;
  }
  // The frame's watch leaves nothing behind: a plain failure later is plain.
  EXPECT_EQ(call("test_write_then_fail", R"({"key":"test_later","how":"undone"})"), err(failure));
}

TEST_F(Frame, ABlockingBodyThatDiesHoldingTheDatabasePoisonsItToo) {
  open_host();
  EXPECT_EQ(call("test_blocking_db", R"({"die":false})"), ok("null"));
  EXPECT_EQ(call("test_blocking_db", R"({"die":true})"),
            err("task of command `test_blocking_db` panicked with message \"died in the pool\""));
  EXPECT_EQ(call("get_ui_setting", R"({"key":"quick_links"})"), err("database lock poisoned"));
}

TEST_F(Frame, ABodyThatThrowsWithoutTheDatabaseLeavesItSound) {
  open_host();
  EXPECT_EQ(call("test_panic_no_db"), err("task of command `test_panic_no_db` panicked"));
  EXPECT_EQ(call("test_sync_panic"), err("task of command `test_sync_panic` panicked with message \"sync boom\""));
  EXPECT_FALSE(host_->state().db.poisoned());
  EXPECT_EQ(call("get_ui_setting", R"({"key":"quick_links"})"), ok("null"));
}

TEST_F(Frame, AReplyThatThrowsDoesNotReachTheFrame) {
  open_host();
  std::promise<void> second;
  host_->invoke("get_ui_setting", R"({"key":"quick_links"})", [](Answer) { throw std::runtime_error("page gone"); });
  host_->invoke("get_ui_setting", R"({"key":"quick_links"})", [&](Answer) { second.set_value(); });
  EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(host_->state().db.poisoned());
}

TEST_F(Frame, SynchronousCommandsAnswerOnTheCallingThreadTasksElsewhere) {
  open_host();
  const auto caller = std::this_thread::get_id();
  std::thread::id sync_thread;
  host_->invoke("currency_digits", R"({"code":"KWD"})", [&](Answer a) {
    sync_thread = std::this_thread::get_id();
    EXPECT_EQ(a, ok("3"));
  });
  EXPECT_EQ(sync_thread, caller) << "answered before invoke returned, on the caller's thread";

  std::promise<std::thread::id> task_thread;
  host_->invoke("get_ui_setting", R"({"key":"quick_links"})",
                [&](Answer) { task_thread.set_value(std::this_thread::get_id()); });
  EXPECT_NE(task_thread.get_future().get(), caller);
}

TEST_F(Frame, BlockingBodiesLeaveTheWorkersFreeAndAnswersComeAsTheyFinish) {
  // One worker: were the waiting body on it, nothing else could answer.
  open_host(RuntimeOptions{.worker_threads = 1, .blocking_threads = 2});
  test_log().gate.close();
  std::promise<Answer> slow;
  host_->invoke("test_blocking_wait", "{}", [&](Answer a) { slow.set_value(std::move(a)); });
  auto slow_answer = slow.get_future();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (test_log().waiting == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(test_log().waiting, 1);

  EXPECT_EQ(call("set_ui_setting", R"({"key":"quick_links","value":"[]"})"), ok("null"));
  EXPECT_EQ(slow_answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "the later call answered first";
  test_log().gate.open();
  EXPECT_EQ(slow_answer.get(), ok("\"done\""));
}

TEST(Dispatcher, AStateNotYetManagedIsAnsweredByTheFramework) {
  Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
  Dispatcher d(testing::test_commands(), runtime, CommandEnv{});
  for (const std::string& name : {std::string("system_locale"), std::string("get_ui_setting")}) {
    std::promise<Answer> p;
    d.invoke(name, json::parse_value(R"({"key":"quick_links"})"), [&](Answer a) { p.set_value(std::move(a)); });
    EXPECT_EQ(p.get_future().get(), Answer::error(state_not_managed_text(name)));
  }
  EXPECT_EQ(state_not_managed_text("get_profile"), "state not managed for field `state` on command `get_profile`");
}

TEST(CommandTable, RefusesATableThatNamesACommandTwice) {
  auto specs = builtin_command_specs();
  specs.push_back(specs.front());
  EXPECT_THROW(CommandTable{std::move(specs)}, std::invalid_argument);
}

// A command whose name the dispatcher never looks up could never be called.
TEST(CommandTable, RefusesANameOutsideTheLookedUpLengths) {
  for (std::string_view name : {"sixsix", "a_name_of_twenty_six_bytes"}) {
    auto specs = builtin_command_specs();
    specs.push_back(specs.front());
    specs.back().name = name;
    EXPECT_THROW(CommandTable{std::move(specs)}, std::invalid_argument) << name;
  }
  auto specs = builtin_command_specs();
  specs.push_back(specs.front());
  specs.back().name = "seven_7";
  EXPECT_NO_THROW(CommandTable{std::move(specs)});
}

// A body that takes the connection gets it from the frame, so a table line
// that would leave the frame without one is refused when it is made.
TEST(CommandTable, RefusesAFrameBodyWithoutTheFrameLock) {
  const auto body = [](Connection&, const std::string&) -> CommandResult<void> { return {}; };
  EXPECT_THROW(task_command("frame_body_test", DbLock::Body, body, arg<std::string>("id")), std::invalid_argument);
  EXPECT_THROW(sync_command("frame_body_test", body, arg<std::string>("id")), std::invalid_argument);
  EXPECT_NO_THROW(task_command("frame_body_test", DbLock::Frame, body, arg<std::string>("id")));
}

// The refusals the page says in its own words reach it by their kind, with
// the data the sentence needs as detail, on every path that gives them;
// the text stays the program's own.
using RefusalKinds = testing::LedgerTest;

TEST_F(RefusalKinds, EachPathGivesTheRefusalItsOwnKind) {
  save(document("sent", "tinv", Status::sent));
  Document dup = document("dup", "tinv", Status::issued);
  dup.number_text = "X-9";
  dup.duplicate_flag = true;
  save(dup);
  Document stale = document("sent", "tinv", Status::draft);
  Document big = document("big", "tinv", Status::draft);
  big.lines.push_back(Line{.id = "l1", .description = "x", .qty = 100000000, .unit_price = 100000000000000});
  const std::string line = R"({"qty":"1","unit_price":"1","tax_rate":"0","discount":null})";
  struct Case {
    std::string name;
    std::string args;
    std::string text;
    std::string kind;
    std::vector<ErrorDetail> detail = {};
  };
  const Case cases[] = {
      {"save_draft", R"({"document":)" + json::to_json(stale) + "}", "refused: not a draft", "NotDraft"},
      {"issue_document", R"({"id":"sent"})", "refused: not a draft", "NotDraft"},
      {"save_draft", R"({"document":)" + json::to_json(big) + "}", "Overflow", "Overflow"},
      {"parse_line_amounts", R"({"currency":"EUX","lines":[)" + line + "]}", "unknown currency code: EUX",
       "NoSuchCurrency", {{"code", "EUX"}}},
      {"save_draft", R"({"document":)" + json::to_json(document("dup", "tinv", Status::draft)) + "}",
       "refused: this document is an imported duplicate and is read-only", "ImportedDuplicate"},
      {"add_payment", payment_args("pay1", "dup", "2024-02-02", 100),
       "refused: this document is an imported duplicate and is read-only", "ImportedDuplicate"},
      // Another refusal of the same path keeps its kind.
      {"issue_document", R"({"id":"nope"})", "not found", "NotFound"},
  };
  for (const Case& c : cases) {
    const Answer a = call(c.name, c.args);
    EXPECT_EQ(a, err(c.text)) << c.name << " " << c.kind;
    EXPECT_EQ(a.kind, c.kind) << c.name << " " << c.text;
    EXPECT_EQ(a.detail, c.detail) << c.name << " " << c.text;
  }
}

}  // namespace
}  // namespace quorvane
