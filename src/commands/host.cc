#include "commands/host.h"

#include <future>
#include <system_error>
#include <utility>

#include "commands/table.h"
#include "db/database.h"
#include "db/settings.h"
#include "i18n/current_language.h"
#include "pdfstore/docs_folder.h"
#include "render/world.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

HostError os_error(const std::error_code& ec) {
  return {ec.message() + " (os error " + std::to_string(ec.value()) + ")"};
}

}  // namespace

Result<std::unique_ptr<Host>, HostError> Host::open(HostOptions options) {
  if (options.files == nullptr) options.files = &platform::real_files();
  if (options.clock == nullptr) options.clock = &platform::real_clock();
  platform::Files& files = *options.files;
  auto before = files.stat(options.data_dir);
  if (!before) return unexpected(os_error(before.error().code));
  if (auto made = files.create_folders(options.data_dir); !made) return unexpected(os_error(made.error().code));
  if (!*before) {
    std::error_code ec;
    fs::permissions(options.data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return unexpected(os_error(ec));
  }
  auto db = open_database_file((options.data_dir / kDatabaseFileName).string(), *options.clock);
  if (!db) return unexpected(HostError{db.error().text()});
  auto pin = get_setting(*db, setting_keys::kPinHash);
  if (!pin) return unexpected(HostError{pin.error().text()});
  auto language = get_setting(*db, setting_keys::kUiLanguage);
  if (!language) return unexpected(HostError{language.error().text()});
  const platform::SystemLocale& system =
      options.system_locale != nullptr ? *options.system_locale : platform::system_locale();
  apply_ui_language(*language ? std::optional<std::string_view>(**language) : std::nullopt, system);
  // A crash during an issue or a report may have left hidden files: the
  // files of committed issues get their names, the rest go. A documents
  // folder that cannot be reached now is tried again at the next start.
  PdfRecovery recovery;
  if (Result<fs::path, std::string> root = resolve_docs_folder(*db, options.docs_root)) {
    recovery = finish_interrupted_pdf_files(*db, files, *root);
  }
  const bool locked = pin->has_value();
  std::shared_ptr<TypesettingWorld> world;
  try {
    world = new_typst_world();
  } catch (const TypesettingFatal& e) {
    return unexpected(HostError{e.what()});
  }
  auto host = std::unique_ptr<Host>(new Host(std::move(options), std::move(db).value(), locked, std::move(world)));
  host->recovery_ = std::move(recovery);
  return host;
}

Host::Host(HostOptions options, Connection db, bool locked, std::shared_ptr<TypesettingWorld> world)
    : data_dir_(std::move(options.data_dir)),
      docs_root_(std::move(options.docs_root)),
      world_(std::move(world)),
      files_(options.files),
      clock_(options.clock),
      state_(std::make_unique<AppState>(std::move(db), locked)),
      runtime_(std::make_unique<Runtime>(options.runtime)) {
  const CommandTable& table = options.commands != nullptr ? *options.commands : builtin_commands();
  CommandEnv env{.system_locale = options.system_locale,
                 .docs_root = docs_root_,
                 .files = files_,
                 .clock = clock_,
                 .user_verifier = options.user_verifier,
                 .world = world_};
  env.emit = std::move(options.emit);
  if (options.opener != nullptr) env.opener = options.opener;
  dispatcher_ = std::make_unique<Dispatcher>(table, *runtime_, std::move(env), state_.get());
}

Host::~Host() {
  // Every task still queued runs and answers before the dispatcher and the
  // state it uses go away.
  runtime_.reset();
}

void Host::invoke(std::string name, std::string_view args_json, Reply reply) {
  dispatcher_->invoke(std::move(name), json::parse_value(args_json), std::move(reply));
}

void Host::invoke(std::string name, json::Value args, Reply reply) {
  dispatcher_->invoke(std::move(name), Payload(std::move(args)), std::move(reply));
}

Answer Host::wait_for(std::string name, Payload args) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answer = promise->get_future();
  dispatcher_->invoke(std::move(name), std::move(args), [promise](Answer a) { promise->set_value(std::move(a)); });
  return answer.get();
}

Answer Host::invoke_blocking(std::string name, std::string_view args_json) {
  return wait_for(std::move(name), json::parse_value(args_json));
}

Answer Host::invoke_blocking(std::string name, json::Value args) {
  return wait_for(std::move(name), Payload(std::move(args)));
}

}  // namespace quorvane
