#pragma once
// Declaring a command: its name, where it runs, who takes the database
// mutex, its arguments and its body, in one table line:
//
//   task_command("unlock_pin", DbLock::Frame, unlock_pin_command,
//                arg<std::string>("pin"))
//
// A body takes the CommandContext and the decoded arguments in the order of
// the argument list (an optional argument arrives as std::optional<T>), and
// answers CommandResult<R>: R is written as compact JSON (void as null) after
// the frame has released the database mutex, or the error's display text is
// answered. A DbLock::Frame body that needs nothing of the context but the
// connection takes that connection in its place and may answer any error
// that converts to CommandError, so a storage function is a body as it is:
//
//   task_command("get_document", DbLock::Frame, select_document_by_id,
//                arg<std::string>("id"))
//
// Whether a command refuses while the application is locked follows from
// its name (commands_open_while_locked), so no table line can get it wrong.
//
// The frame around every body (decode, lock gate, database mutex, body,
// answer) lives in the dispatcher (dispatcher.h).

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "json/js_doc.h"
#include "json/json.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/opener.h"
#include "platform/system_locale.h"
#include "platform/user_verifier.h"
#include "util/text_error.h"

namespace quorvane {

class TypesettingWorld;
class StartPdfMoves;

// Where a command runs.
enum class Runs : std::uint8_t {
  Sync,      // answered at once on the calling (main) thread
  Task,      // a task on a worker of the async runtime
  Blocking,  // a task whose body runs on the runtime's blocking pool
};

// Who takes the database mutex.
enum class DbLock : std::uint8_t {
  None,   // no database work
  Frame,  // the frame, around the whole body
  Body,   // the body itself, through state().db
};

// The commands that answer while the application is locked. `licences_text`
// is not among them: it refuses like every other command.
inline constexpr std::string_view kOpenWhileLocked[] = {
    "app_bootstrap", "security_state",  "unlock_pin",       "unlock_biometric", "forgot_pin",
    "keep_in_tray",  "hide_main_window", "opened_files",    "system_locale",
};

bool open_while_locked(std::string_view command);

// The commands that write the books. While the books are open read-only
// (a start on a full or read-only disk) each is refused before its body
// runs, in the one sentence that names the cause. The connection is
// read-only too, so a command missing here still writes nothing; it only
// fails later, in SQLite's words. The others read the books, and the files
// they write (exports, reports, a saved copy) go where the user chose.
inline constexpr std::string_view kWritesBooks[] = {
    "set_ui_setting",       "mark_first_run_seen", "set_mark_sent_after_share", "save_profile",
    "set_active_profile",   "save_type",           "add_missing_builtin_types", "save_signer",
    "delete_signer",        "make_default_signer", "import_image",              "import_signer_image",
    "save_party",           "archive_party",       "save_catalog_line",         "delete_catalog_line",
    "load_sample_letterhead", "new_document",      "save_draft",                "duplicate_document",
    "delete_document",      "set_status",          "void_document",             "link_credit_note",
    "add_payment",          "delete_payment",      "set_pin",                   "clear_pin",
    "set_biometric",        "forgot_pin",          "issue_document",            "regenerate_pdf",
    "choose_docs_folder",   "issue_batch",         "recurring_sweep",           "apply_import",
};

bool writes_books(std::string_view command);

// What the frame gives every command besides its arguments, alive for one
// call.
struct CommandEnv {
  // Where the system's interface locale name comes from.
  const platform::SystemLocale* system_locale = nullptr;
  // The root under which the documents folder lives.
  std::filesystem::path docs_root;
  // The file system and the clock every command works with; tests and the
  // self-test hand in their own.
  platform::Files* files = &platform::real_files();
  const platform::Clock* clock = &platform::real_clock();
  // Who confirms the user for the biometric unlock; the platform's when
  // null.
  const platform::UserVerifier* user_verifier = nullptr;
  // The typesetting world the host owns; null where a command needs none
  // (a test's own table).
  std::shared_ptr<TypesettingWorld> world = nullptr;
  // The desktop that opens, reveals, prints and shares files; tests and the
  // test tool hand in a recording fake.
  platform::Opener* opener = &platform::system_opener();
  // Sends an event to the page: its name and its payload as JSON text, from
  // any thread. None where no page listens (tests, the headless tool).
  std::function<void(std::string_view event, std::string payload_json)> emit = nullptr;
  // The files the start left to be put in place (pdfstore/start_moves.h),
  // used under the database mutex: a command that needs a document's file
  // finishes its move first. None where the host found nothing to do, or
  // made no such search (a test's own table).
  std::shared_ptr<StartPdfMoves> pdf_moves = nullptr;
};

class CommandContext {
 public:
  CommandContext(std::string_view command, AppState& state, const CommandEnv& env, Connection* db)
      : command_(command), state_(state), env_(env), db_(db) {}

  std::string_view command() const { return command_; }
  AppState& state() const { return state_; }
  const CommandEnv& env() const { return env_; }
  const platform::SystemLocale& system_locale() const;
  platform::Files& files() const { return *env_.files; }
  const platform::Clock& clock() const { return *env_.clock; }
  const platform::UserVerifier& user_verifier() const;
  platform::Opener& opener() const { return *env_.opener; }

  // The connection the frame locked for a DbLock::Frame command; only such
  // commands may call it.
  Connection& db() const;

  // A step the frame runs after it has released the database mutex, only
  // when the body succeeded, before the answer is written.
  void after_release(std::function<void()> step) { after_release_.push_back(std::move(step)); }
  std::vector<std::function<void()>>& after_release_steps() { return after_release_; }

 private:
  std::string_view command_;
  AppState& state_;
  const CommandEnv& env_;
  Connection* db_;
  std::vector<std::function<void()>> after_release_;
};

// ---------------------------------------------------------------- arguments

// A required argument: missing, or of a value that does not decode as T,
// is answered with the framework's invalid-argument text.
template <class T>
struct RequiredArg {
  using value_type = T;
  std::string_view key;
  json::JsonResult<T> decode(const json::Args& args) const { return args.required<T>(key); }
};

// An optional argument: missing or null is none.
template <class T>
struct OptionalArg {
  using value_type = std::optional<T>;
  std::string_view key;
  json::JsonResult<std::optional<T>> decode(const json::Args& args) const { return args.optional<T>(key); }
};

template <class T>
constexpr RequiredArg<T> arg(std::string_view key) {
  return {key};
}

template <class T>
constexpr OptionalArg<T> optional_arg(std::string_view key) {
  return {key};
}

// An argument the page's client sends as `json` (a JSON literal) when its
// caller leaves it out or gives null: a rule of the page about what it
// sends, which the frame never sees.
//   page_default(arg<bool>("whiteTransparent"), "false")
template <class S>
struct PageDefault : S {
  std::string_view page_default;
};

template <class S>
constexpr PageDefault<S> page_default(S spec, std::string_view json) {
  return {spec, json};
}

// ---------------------------------------------------------------- erased form

// A successful body's result, written as JSON only when the frame asks.
using ResultWriter = std::function<std::string()>;
// What a bound body gives the frame: the writer, or its error, whose kind
// the frame answers by.
using BodyOutcome = Result<ResultWriter, CommandError>;
// A body with its decoded arguments bound.
using BoundBody = std::function<BodyOutcome(CommandContext&)>;
// The arguments as the call brought them: a parsed value, or the error of
// a payload that is no JSON at all.
using Payload = json::JsonResult<json::Value>;
// Why a call's arguments were refused before its body ran: the framework's
// invalid-argument text, which the page receives as it is. The frame only
// answers it, so it carries no kind.
using ArgumentError = TextError<struct ArgumentErrorTag>;

// Decodes a call's arguments and binds them to the body, or answers the
// framework's invalid-argument text.
using Binder = std::function<Result<BoundBody, ArgumentError>(std::string_view command, const Payload& args)>;

// One argument of a command: its key, and whether the frame takes null for
// it (an optional argument, or one whose decoder reads null as none).
struct ArgKey {
  std::string_view key;
  bool nullable = false;
  // The JSON literal the page sends when its caller leaves the key out
  // (page_default), or empty.
  std::string_view page_default = {};
};

struct CommandSpec {
  std::string_view name;
  Runs runs = Runs::Task;
  DbLock db_lock = DbLock::Frame;
  bool refuses_while_locked = true;
  Binder bind;
  // The argument keys in the order the frame decodes them; only printed
  // (the command table tool), never consulted by the frame.
  std::vector<ArgKey> args = {};
  // The answer's JSON form as a JSDoc type, its records added to the book;
  // none where the line does not say (then any JSON value). Only printed.
  std::function<std::string(json::JsDocBook&)> answer_type = nullptr;
  // The page's client reads a null answer as absent (undefined): a page
  // rule, never consulted by the frame (null_answer_is_absent).
  bool null_is_absent = false;
};

// The line `spec`, whose null answer the page's callers receive as absent.
inline CommandSpec null_answer_is_absent(CommandSpec spec) {
  spec.null_is_absent = true;
  return spec;
}

namespace detail {

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

inline ResultWriter null_writer() {
  return [] { return std::string("null"); };
}

template <class R>
ResultWriter value_writer(R value) {
  return [v = std::move(value)] { return json::to_json(v); };
}

// The invalid-argument text for a payload that is no JSON value.
std::string payload_error_text(std::string_view command, std::string_view key, const json::JsonError& e);

// A frame body: it takes the connection the frame locked, where other
// bodies take the whole context. Storage functions are frame bodies as they
// are, so a command that only reads or writes rows needs no body of its own.
template <class Body, class... A>
concept FrameBody = std::is_invocable_v<const Body&, Connection&, const A&...>;

template <class Body, class... A>
decltype(auto) call_body(const Body& body, CommandContext& ctx, const A&... a) {
  if constexpr (FrameBody<Body, A...>) {
    return body(ctx.db(), a...);
  } else {
    return body(ctx, a...);
  }
}

// A body's error as the frame takes it: a lower error (a storage one, for a
// frame body) becomes the command error it converts to.
template <class E>
CommandError body_error(E e) {
  if constexpr (std::is_same_v<E, CommandError>) {
    return e;
  } else {
    return CommandError(e);
  }
}

template <class S>
constexpr std::string_view page_default_of(const S& spec) {
  if constexpr (requires { spec.page_default; }) {
    return spec.page_default;
  } else {
    return {};
  }
}

// What a body answers, once the frame has taken its error apart.
template <class Body, class... A>
using answer_of = typename decltype(call_body(std::declval<const Body&>(), std::declval<CommandContext&>(),
                                              std::declval<const A&>()...))::value_type;

template <class Body, class... S>
Binder make_binder(Body body, S... list) {
  return [body, specs = std::make_tuple(list...)](std::string_view command,
                                                  const Payload& payload) -> Result<BoundBody, ArgumentError> {
    if constexpr (sizeof...(S) > 0) {
      if (!payload) return unexpected(payload_error_text(command, std::get<0>(specs).key, payload.error()));
    }
    static const json::Value kNoArguments{json::Value::Object{}};
    const json::Args args(command, payload ? *payload : kNoArguments);
    std::tuple<std::optional<typename S::value_type>...> decoded;
    std::string error;
    // Decodes in the order of the list; the first failure stops the rest.
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (
                 [&] {
                   auto r = std::get<I>(specs).decode(args);
                   if (!r) {
                     error = std::move(r).error().message;
                     return false;
                   }
                   std::get<I>(decoded).emplace(std::move(r).value());
                   return true;
                 }() &&
                 ...);
    }(std::index_sequence_for<S...>{});
    if (!ok) return unexpected(std::move(error));
    return BoundBody([body, decoded = std::move(decoded)](CommandContext& ctx) -> BodyOutcome {
      auto result = std::apply([&](const auto&... a) { return call_body(body, ctx, *a...); }, decoded);
      if (!result) return unexpected(body_error(std::move(result).error()));
      if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
        return null_writer();
      } else {
        return value_writer(std::move(result).value());
      }
    });
  };
}

}  // namespace detail

// A frame body gets its connection from the frame, so only a DbLock::Frame
// command may have one; std::invalid_argument otherwise, when the table is
// made.
template <class Body, class... S>
CommandSpec make_command(std::string_view name, Runs runs, DbLock lock, Body body, S... specs) {
  if constexpr (detail::FrameBody<Body, typename S::value_type...>) {
    if (lock != DbLock::Frame) {
      throw std::invalid_argument("command " + std::string(name) +
                                  " takes the frame's connection but is not DbLock::Frame");
    }
  }
  using AnswerType = detail::answer_of<Body, typename S::value_type...>;
  return CommandSpec{
      name,
      runs,
      lock,
      !open_while_locked(name),
      detail::make_binder(body, specs...),
      {ArgKey{specs.key, detail::kIsOptional<typename S::value_type>, detail::page_default_of(specs)}...},
      [](json::JsDocBook& book) { return json::js_doc_type<AnswerType>(book); }};
}

// Answered at once on the calling thread; takes no database mutex.
template <class Body, class... S>
CommandSpec sync_command(std::string_view name, Body body, S... specs) {
  return make_command(name, Runs::Sync, DbLock::None, body, specs...);
}

// A task whose body runs inline on a worker.
template <class Body, class... S>
CommandSpec task_command(std::string_view name, DbLock lock, Body body, S... specs) {
  return make_command(name, Runs::Task, lock, body, specs...);
}

// A task whose body runs on the blocking pool.
template <class Body, class... S>
CommandSpec blocking_command(std::string_view name, DbLock lock, Body body, S... specs) {
  return make_command(name, Runs::Blocking, lock, body, specs...);
}

}  // namespace quorvane
