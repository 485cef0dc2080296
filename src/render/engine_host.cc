/*
 * Runs a Node.js helper as a child process and exchanges length-prefixed frames with it. A compile
 * or document request holds channel_mu_, makes sure a helper runs, brings the helper's files in
 * line with the caller's list and then does its exchange. A broken channel or malformed reply
 * drops the helper, and a later request starts another. The generation counter ties document
 * handles to the helper that made them, and released handles are queued to travel with a later
 * request. A second helper can be started and warmed on a thread, to take over once the first is
 * worn and no document is live.
 */
#include "render/engine_host.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "json/writer.h"
#include "render/fonts.h"

#ifndef QV_ENGINE_SOURCE_DIR
#define QV_ENGINE_SOURCE_DIR ""
#endif

namespace quorvane {
namespace {

// Marks failures to start a helper, from the private folder through to the init exchange; failures
// of a helper already in use go without it.
constexpr std::string_view kUnavailable = "typesetting engine unavailable: ";

// A function-local static is built on first use, so the lock exists even when another static's
// initialiser sets the configuration.
std::mutex& config_mutex() {
  static std::mutex mu;
  return mu;
}

EngineConfig& config_slot() {
  static EngineConfig config;
  return config;
}

// A configured script is the sole candidate, with no fallback if it does not exist. Otherwise the
// order matters: launch takes the first path that is a regular file and lists the ones it passed
// over when none is.
std::vector<std::string> helper_candidates(const EngineConfig& config) {
  if (!config.helper_script.empty()) return {config.helper_script};
  std::vector<std::string> out;
  if (auto dir = platform::executable_dir()) {
    out.push_back(*dir + "/../share/quorvane/engine/helper.js");
    out.push_back(*dir + "/engine/helper.js");
  }
  if (std::strlen(QV_ENGINE_SOURCE_DIR) > 0)
    out.push_back(std::string(QV_ENGINE_SOURCE_DIR) + "/helper.js");
  return out;
}

// The helper's channel as a source of reply bytes.
class ChildSource final : public ReplySource {
 public:
  explicit ChildSource(platform::ChildProcess& child) : child_(child) {}
  Result<void, platform::ChannelError> read_exact(
      void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) override {
    return child_.read_exact(data, size, deadline);
  }

 private:
  // Borrowed: exchange builds the source on its stack for one reply, while the Helper goes on
  // owning the child.
  platform::ChildProcess& child_;
};

// The fonts and cache folders named here are among those start_locked creates under the same
// directory, and launch points FONTCONFIG_FILE at the file this text is written to.
std::string font_config_text(const std::string& dir) {
  // The only folder fontconfig may scan is an empty one, so the engine sees
  // no system font; an empty <fontconfig/> is not enough to achieve that.
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  "
         "<dir>" +
         dir + "/fonts</dir>\n  <cachedir>" + dir + "/cache</cachedir>\n</fontconfig>\n";
}

}  // namespace

// Takes effect when start_locked next copies it into config_. A helper already running, or a
// replacement prepared from config_, goes on with the earlier settings.
void set_engine_config(EngineConfig config) {
  std::lock_guard<std::mutex> lock(config_mutex());
  config_slot() = std::move(config);
}

EngineConfig engine_config() {
  std::lock_guard<std::mutex> lock(config_mutex());
  return config_slot();
}

// A small document of the kind every request makes (both built-in
// families, bold, a table, an Arabic line, a probe), compiled with its
// probes and exported archival: the engine's first compile and first export
// of a process pay for loading the fonts and the export's own set-up.
constexpr std::string_view kWarmMarkup =
    "#set document(title: \"warm-up\", keywords: (\"Quorvane\",))\n"
    "#set page(paper: \"a4\", margin: 2cm)\n"
    "#set text(font: (\"Noto Sans\", \"Noto Sans Arabic\"), fallback: false, size: 10pt, lang: \"en\")\n"
    "#metadata((id: \"warm\")) <qv-warm>\n"
    "*Invoice* _1_\n\n"
    "#table(columns: (1fr, auto, auto), [Item], [Qty], [Amount], [Service], [1], [100.00])\n"
    "#text(dir: rtl, lang: \"ar\")[فاتورة رقم ١]\n";

EngineHost::EngineHost() = default;

// The warm-up thread takes channel_mu_ itself, so it must be joined before this locks that mutex,
// or both would wait forever. The replacement thread takes spare_mu_ but not channel_mu_, so it
// can be joined here; that must come before the spare is stopped, since the thread may still be
// storing one.
EngineHost::~EngineHost() {
  join_background();
  std::lock_guard<std::mutex> lock(channel_mu_);
  if (replacement_thread_.joinable()) replacement_thread_.join();
  if (helper_ && helper_->child) helper_->child->stop(std::chrono::milliseconds(500));
  helper_.reset();
  std::lock_guard<std::mutex> spare_lock(spare_mu_);
  if (spare_ && spare_->child) spare_->child->stop(std::chrono::milliseconds(500));
  spare_.reset();
}

// The handle is moved out under warm_mu_ and joined without it, so a concurrent
// warm_up_in_background does not block for the length of a warm-up. A second caller finds an empty
// handle and returns at once, even if the first is still joining.
void EngineHost::join_background() {
  std::thread warm;
  {
    std::lock_guard<std::mutex> lock(warm_mu_);
    warm = std::move(warm_thread_);
  }
  if (warm.joinable()) warm.join();
}

// Same order as in the destructor, for the same reason. While the replacement is being joined
// channel_mu_ is held, so requests from other threads wait too.
void EngineHost::wait_for_background_work() {
  join_background();
  std::lock_guard<std::mutex> lock(channel_mu_);
  if (replacement_thread_.joinable()) replacement_thread_.join();
}

// Raising the generation makes handles of the dropped helper recognisable as stale. Queued
// releases are discarded because their documents went with the process. live_documents_ stays as
// it is: the holders of those documents still call release, and that is where the count falls.
void EngineHost::drop_helper_locked() {
  if (helper_ && helper_->child) helper_->child->kill_now();
  helper_.reset();
  generation_.fetch_add(1);
  std::lock_guard<std::mutex> lock(release_mu_);
  pending_release_.clear();
}

// Turns a channel failure into a message for the caller and drops the helper in both cases. The
// timeout is given in whole seconds, rounded down: 2500 ms reads as 2 s.
EngineMessages EngineHost::helper_gone_locked(const platform::ChannelError& e,
                                              std::chrono::milliseconds timeout) {
  std::string text;
  if (e.kind == platform::ChannelFailure::TimedOut) {
    // A helper that stopped taking the request and one that never answers
    // it are the same to the caller.
    text = "the typesetting engine did not answer within " +
           std::to_string(timeout.count() / 1000) +
           " s and was stopped; it will be restarted for the next request";
    drop_helper_locked();
  } else {
    platform::ChildProcess* child = helper_ ? helper_->child.get() : nullptr;
    if (child) child->kill_now();
    // The exit description has to be taken before drop_helper_locked destroys the child it comes
    // from.
    std::string how = child ? child->exit_description() : "gone";
    text = "the typesetting engine stopped unexpectedly (" + how +
           "); it will be restarted for the next request";
    drop_helper_locked();
  }
  return {text};
}

// After a malformed reply nobody can tell where the next one would begin, so the channel cannot be
// used again.
EngineMessages EngineHost::malformed_locked() {
  drop_helper_locked();
  return {"the typesetting engine sent a malformed reply and was stopped"};
}

EngineMessages EngineHost::thrown_locked(const char* what) {
  // The exchange stopped part-way, so the channel's position is unknown.
  drop_helper_locked();
  return {std::string("the typesetting request failed (") + what +
          "); the engine will be restarted for the next request"};
}

// Sends one request and reads its reply on the given helper, without touching helper_, so that
// launch and warm can use it on a helper not yet in service. The fault tells three cases apart:
// refused holds the helper's own errors and leaves the channel in step; channel holds a transport
// failure; neither set means the reply was malformed.
Result<EngineReply, EngineHost::ExchangeFault> EngineHost::exchange(
    Helper& helper, std::string_view op, const RequestMembers& members, const FrameList& frames,
    std::chrono::milliseconds timeout, const ReplyLimits& limits,
    const std::vector<std::int64_t>& release) {
  // One deadline for the whole exchange: a helper that stops reading the
  // request runs out of the same time as one that never answers.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Atomic, because the replacement thread may be talking to its own helper while a request runs
  // on the current one.
  const std::int64_t id = next_request_id_.fetch_add(1);

  std::string header;
  json::Writer w(header);
  w.begin_object();
  w.key("id");
  w.int64(id);
  w.key("op");
  w.string(op);
  w.key("frames");
  w.uint64(frames.size());
  if (!release.empty()) {
    w.key("release");
    w.begin_array();
    for (std::int64_t handle : release) w.int64(handle);
    w.end_array();
  }
  // The callback writes into the header object that is still open, so it must add complete key and
  // value pairs and close whatever it opens.
  if (members) members(w);
  w.end_object();

  std::string out;
  // Lengths go out as four bytes, lowest first: 300 is 0x12c and is sent as 2c 01 00 00.
  auto put_len = [&out](std::size_t n) {
    auto v = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // Each part costs its length prefix plus its bytes: a 50-byte header with one 1000-byte frame
  // makes 4 + 50 + 4 + 1000 = 1058.
  std::size_t total = 4 + header.size();
  for (const auto& f : frames) total += 4 + f.second;
  out.reserve(total);
  put_len(header.size());
  out += header;
  for (const auto& f : frames) {
    put_len(f.second);
    out.append(static_cast<const char*>(f.first), f.second);
  }
  if (auto wr = helper.child->write_all(out.data(), out.size(), deadline); !wr)
    return unexpected(ExchangeFault{.refused = std::nullopt, .channel = wr.error()});
  // Called once the whole request is written and before the reply is read, so the observer runs
  // while the helper may be working, and its time counts against the deadline.
  if (config_.on_request_sent) config_.on_request_sent(op);

  ChildSource source(*helper.child);
  auto reply = read_engine_reply(source, id, limits, deadline);
  if (!reply) {
    if (reply.error().kind == ReplyFault::Kind::Channel)
      return unexpected(ExchangeFault{.refused = std::nullopt, .channel = reply.error().channel});
    return unexpected(ExchangeFault{});
  }
  if (!reply->ok) return unexpected(ExchangeFault{.refused = std::move(reply->errors), .channel = std::nullopt});
  return std::move(reply).value();
}

// Runs an exchange on the current helper and settles its faults: a refusal leaves the helper
// running, while a channel failure or a malformed reply drops it. After an error a caller must
// therefore not assume that helper_ is still set.
Result<EngineReply, EngineMessages> EngineHost::exchange_locked(std::string_view op,
                                                                const RequestMembers& members,
                                                                const FrameList& frames,
                                                                std::chrono::milliseconds timeout,
                                                                const ReplyLimits& limits) {
  if (!helper_) return unexpected(EngineMessages{"the typesetting engine is not running"});
  std::vector<std::int64_t> release;
  {
    // Held just while the queue is read, not during the exchange, so release never waits for the
    // helper to answer.
    std::lock_guard<std::mutex> lock(release_mu_);
    // Handles are numbered afresh by each helper, so only those of the
    // running one may be named.
    for (const auto& [gen, handle] : pending_release_) {
      // With the generation at 4, a queued pair (3, 7) is skipped: handle 7 of the present helper
      // may be a different, live document.
      if (gen == generation_.load()) release.push_back(handle);
    }
    // Emptied before the request goes out. If the channel then fails, the helper is dropped and
    // its documents vanish with it, so there is nothing to queue again.
    pending_release_.clear();
  }
  auto r = exchange(*helper_, op, members, frames, timeout, limits, release);
  if (r) return std::move(r).value();
  if (r.error().refused) return unexpected(std::move(*r.error().refused));
  if (r.error().channel) return unexpected(helper_gone_locked(*r.error().channel, timeout));
  return unexpected(malformed_locked());
}

// Starts a process and takes it through hello and init, but stores it nowhere: start_locked makes
// it the current helper, the replacement thread keeps it as a spare. dir_ must already be set.
Result<std::unique_ptr<EngineHost::Helper>, EngineMessages> EngineHost::launch(
    const EngineConfig& config) {
  if (!platform::program_is_available(config.node_program)) {
    return unexpected(EngineMessages{std::string(kUnavailable) + "Node.js was not found (no \"" +
                                     config.node_program +
                                     "\" program on the PATH); Node.js 18 or newer is needed"});
  }
  std::string script;
  std::string looked;
  for (const auto& c : helper_candidates(config)) {
    if (platform::regular_file_exists(c)) {
      script = c;
      break;
    }
    looked += looked.empty() ? c : ", " + c;
  }
  if (script.empty()) {
    return unexpected(EngineMessages{
        std::string(kUnavailable) + "the helper script engine/helper.js was not found (looked at " +
        looked + ")"});
  }
  // Made before the first helper starts and kept for the host's life, so
  // a replacement started without the channel lock reads it safely.
  const std::string& base = dir_->path();
  // Nothing may reach the network (the engine would fetch packages) or read
  // the user's font and cache folders.
  const std::string no_proxy_target = "http://127.0.0.1:9";
  // The proxy variables are given in both spellings because programs differ in which case they
  // look up. The --expose-gc flag makes Node offer the script a gc() function.
  platform::SpawnRequest request{
      .program = config.node_program,
      .args = {"--expose-gc", script},
      .env = {{"FONTCONFIG_FILE", base + "/fonts.conf"},
              {"XDG_CACHE_HOME", base + "/cache"},
              {"XDG_DATA_HOME", base + "/data"},
              {"HTTP_PROXY", no_proxy_target},
              {"HTTPS_PROXY", no_proxy_target},
              {"ALL_PROXY", no_proxy_target},
              {"http_proxy", no_proxy_target},
              {"https_proxy", no_proxy_target},
              {"all_proxy", no_proxy_target},
              {"NO_PROXY", ""},
              {"no_proxy", ""},
              {"NODE_OPTIONS", ""},
              {"NODE_PATH", ""}},
  };
  auto child = platform::ChildProcess::spawn(request);
  if (!child) return unexpected(EngineMessages{std::string(kUnavailable) + child.error().text()});
  auto helper = std::make_unique<Helper>();
  helper->child = std::move(*child);

  // A helper that fails to start is stopped here; the messages name the
  // engine as unavailable.
  auto failed = [&helper, &config](ExchangeFault fault) {
    // Killed first, so that the exit description used further down is that of a process already
    // told to end.
    helper->child->kill_now();
    EngineMessages m;
    if (fault.refused) {
      for (auto& e : *fault.refused) m.push_back(std::string(kUnavailable) + e);
    } else if (fault.channel && fault.channel->kind == platform::ChannelFailure::TimedOut) {
      m.push_back(std::string(kUnavailable) + "the typesetting engine did not answer within " +
                  std::to_string(config.start_timeout.count() / 1000) +
                  " s and was stopped; it will be restarted for the next request");
    } else if (fault.channel) {
      m.push_back(std::string(kUnavailable) + "the typesetting engine stopped unexpectedly (" +
                  helper->child->exit_description() + "); it will be restarted for the next request");
    } else {
      m.push_back(std::string(kUnavailable) + "the typesetting engine sent a malformed reply and was stopped");
    }
    return unexpected(std::move(m));
  };
  // Hello and init each get a fresh deadline, so with a start_timeout of 10 s the two together may
  // wait up to 20 s.
  auto hello = exchange(*helper, "hello", {}, {}, config.start_timeout, reply_limits("hello", 0), {});
  if (!hello) return failed(std::move(hello).error());

  const BuiltinFonts& fonts = init_builtin_fonts();
  // These entries point at the built-in font bytes without owning them; exchange copies them into
  // its own message before writing.
  std::vector<std::pair<const void*, std::size_t>> font_frames;
  for (const auto& f : fonts.fonts)
    font_frames.emplace_back(f.source->data.data(), f.source->data.size());
  const std::string root = base + "/root";
  auto init = exchange(
      *helper, "init",
      [&root](json::Writer& w) {
        w.key("root");
        w.string(root);
      },
      font_frames, config.start_timeout, reply_limits("init", 0), {});
  if (!init) return failed(std::move(init).error());
  return helper;
}

// Calls exchange directly rather than exchange_locked, since the helper may be a spare: queued
// releases belong to the current helper and must not be sent to this one.
Result<void, EngineMessages> EngineHost::warm(Helper& helper, const EngineConfig& config) {
  RequestMembers members = [](json::Writer& w) {
    w.key("probes");
    w.boolean(true);
    w.key("pdf");
    w.begin_object();
    w.key("timestamp");
    w.int64(0);
    w.key("standard");
    w.string("a-2a");
    w.end_object();
  };
  auto compiled = exchange(helper, "compile", members, {{kWarmMarkup.data(), kWarmMarkup.size()}},
                           config.reply_timeout, reply_limits("compile", 0), {});
  if (!compiled) {
    if (compiled.error().refused) return unexpected(std::move(*compiled.error().refused));
    return unexpected(EngineMessages{"the typesetting engine failed while warming up"});
  }
  auto answer = read_compile_answer(compiled->header_json);
  if (!answer) return unexpected(EngineMessages{"the typesetting engine sent a malformed reply"});
  // The warm-up's document is dropped at once; it does not count among the
  // compiles that wear the helper.
  auto released = exchange(helper, "release", {}, {}, config.reply_timeout, reply_limits("release", 0),
                           {answer->doc});
  if (!released) return unexpected(EngineMessages{"the typesetting engine failed while warming up"});
  return {};
}

Result<void, EngineMessages> EngineHost::start_locked() {
  // Read afresh at each start, and kept in config_ so that later requests use the settings their
  // helper was started with.
  config_ = engine_config();
  if (!dir_) {
    auto dir = platform::PrivateTempDir::create("qv-typst-");
    if (!dir) return unexpected(EngineMessages{std::string(kUnavailable) + dir.error().text()});
    for (const char* sub : {"fonts", "cache", "data", "root"}) {
      if (auto r = (*dir)->make_subdir(sub); !r)
        return unexpected(EngineMessages{std::string(kUnavailable) + r.error().text()});
    }
    if (auto r = (*dir)->write_file("fonts.conf", font_config_text((*dir)->path())); !r) {
      return unexpected(EngineMessages{std::string(kUnavailable) + r.error().text()});
    }
    // Assigned after the folders and the font configuration are all in place. A set-up that fails
    // part-way leaves dir_ empty, and the next start begins again with a new directory.
    dir_ = std::move(*dir);
  }
  QV_ASSIGN_OR_RETURN(helper_, launch(config_));
  starts_ += 1;
  return {};
}

// A helper that died between two requests is noticed here. Dropping it raises the generation,
// which is how doc_request then finds that older documents are gone.
Result<void, EngineMessages> EngineHost::ensure_started_locked() {
  if (helper_ && helper_->child->has_exited()) drop_helper_locked();
  if (helper_) return {};
  return start_locked();
}

void EngineHost::warm_up_in_background() {
  std::lock_guard<std::mutex> lock(warm_mu_);
  // A thread not yet joined, running or finished, makes a further call do nothing.
  if (warm_thread_.joinable()) return;
  auto work = [this] {
    std::lock_guard<std::mutex> channel(channel_mu_);
    // A request may have won the channel lock and started a helper before this thread got to run.
    if (helper_) return;
    try {
      if (!start_locked()) return;
      // A helper that fails its warm-up is not kept. The error is not reported from here; the next
      // request starts a new helper through ensure_started_locked.
      if (auto warmed = warm(*helper_, config_); !warmed) drop_helper_locked();
    } catch (const std::exception&) {
      // Memory ran out while starting: the next request starts the helper
      // and says what fails.
      drop_helper_locked();
    }
  };
  try {
    warm_thread_ = std::thread(work);
  } catch (const std::system_error&) {
    // No thread to be had: the helper starts on first use, as it would
    // without the warm-up.
  }
}

// Starts a spare on a thread unless one is under way, ready or has already failed. The remembered
// failure keeps a replacement that cannot start from being tried again on each compile;
// recycle_if_worn_locked clears it.
void EngineHost::prepare_replacement_locked() {
  if (replacement_thread_.joinable() || !dir_) return;
  {
    std::lock_guard<std::mutex> lock(spare_mu_);
    if (spare_ || spare_failure_) return;
  }
  // The settings are copied because the thread runs without channel_mu_, under which config_ may
  // be replaced.
  auto work = [this, config = config_] {
    std::unique_ptr<Helper> spare;
    std::optional<EngineMessages> failure;
    try {
      auto launched = launch(config);
      if (launched) {
        if (auto warmed = warm(**launched, config); warmed) {
          spare = std::move(launched).value();
        } else {
          (*launched)->child->kill_now();
          failure = std::move(warmed).error();
        }
      } else {
        failure = std::move(launched).error();
      }
    } catch (const std::exception& e) {
      failure = EngineMessages{e.what()};
    }
    // Locked just for the hand-over: launching and warming can take seconds, and status would
    // otherwise wait for them.
    std::lock_guard<std::mutex> lock(spare_mu_);
    spare_ = std::move(spare);
    spare_failure_ = std::move(failure);
  };
  try {
    replacement_thread_ = std::thread(work);
  } catch (const std::system_error&) {
    // The recycle starts the new helper itself, as it would without a
    // replacement.
  }
}

// Called before a compile. It leaves helper_ in place, swaps in a ready spare, or empties helper_
// so that ensure_started_locked starts a new one.
void EngineHost::recycle_if_worn_locked() {
  if (!helper_) return;
  const std::uint32_t limit = config_.recycle_after_compiles;
  // With a limit of 200 the margin is 20, so the spare is prepared from 180 compiles on. With a
  // limit of 5 the division gives 0, and the minimum of 1 still starts it one compile early, at 4.
  const std::uint32_t margin = std::max<std::uint32_t>(1, limit / 10);
  const std::optional<std::uint64_t> rss = helper_->child->resident_bytes();
  const bool worn = helper_->compiles >= limit || (rss && *rss > config_.recycle_above_bytes);
  // Dividing before multiplying keeps a very large limit from overflowing. An unknown memory size
  // leaves the decision to the compile count alone.
  const bool nearly = helper_->compiles + margin >= limit ||
                      (rss && *rss > config_.recycle_above_bytes / 10 * 9);
  if (!worn) {
    if (nearly) prepare_replacement_locked();
    return;
  }
  // Only a helper no document refers to may go.
  if (live_documents_.load() != 0) {
    // The worn helper goes on serving until its last document is released; the spare is made ready
    // in the meantime.
    prepare_replacement_locked();
    return;
  }
  // Joined before spare_mu_ is taken, because the thread needs that mutex to store its result.
  // Waiting for a spare still being launched also avoids starting a second one next to it.
  if (replacement_thread_.joinable()) replacement_thread_.join();
  std::unique_ptr<Helper> spare;
  {
    std::lock_guard<std::mutex> lock(spare_mu_);
    spare = std::move(spare_);
    // A replacement that could not start is not reported here: the start
    // below tries again and reports its own failure.
    spare_failure_.reset();
  }
  helper_->child->stop(std::chrono::milliseconds(2000));
  helper_.reset();
  generation_.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(release_mu_);
    pending_release_.clear();
  }
  // A spare may have died while it waited. It is then discarded and helper_ stays empty for the
  // start that follows. A spare that is taken has no files mapped yet, so sync_files_locked sends
  // them all.
  if (spare && !spare->child->has_exited()) {
    helper_ = std::move(spare);
    starts_ += 1;
  }
}

// Compares the list with what this helper was last given and sends the differences. If it holds a
// and b, and the list has a changed b and a new c, then b and c are mapped and a is unmapped.
Result<void, EngineMessages> EngineHost::sync_files_locked(const FileList& files) {
  for (const auto& entry : files) {
    const std::string& path = entry.first;
    const SharedBytes& bytes = entry.second;
    auto it = helper_->synced_files.find(path);
    if (it != helper_->synced_files.end() && it->second == bytes) continue;
    auto r = exchange_locked(
        "map",
        [&path](json::Writer& w) {
          w.key("path");
          w.string(path);
        },
        {{bytes->data(), bytes->size()}}, config_.reply_timeout, reply_limits("map", 0));
    if (!r) return unexpected(std::move(r).error());
    // Recorded after the helper has accepted the file, so a refused map is tried again by the next
    // request.
    helper_->synced_files[path] = bytes;
  }
  // The world dropped these (a newer registration replaced them), so the
  // helper need not keep their bytes either.
  auto& synced = helper_->synced_files;
  for (auto it = synced.begin(); it != synced.end();) {
    bool listed = std::any_of(files.begin(), files.end(),
                              [&](const auto& f) { return f.first == it->first; });
    if (listed) {
      ++it;
      continue;
    }
    const std::string& path = it->first;
    auto r = exchange_locked(
        "unmap",
        [&path](json::Writer& w) {
          w.key("path");
          w.string(path);
        },
        {}, config_.reply_timeout, reply_limits("unmap", 0));
    // A failed exchange may have dropped the helper and synced, it and path along with it, so this
    // must return without using them again.
    if (!r) return unexpected(std::move(r).error());
    it = synced.erase(it);
  }
  return {};
}

// The order of the first three steps matters: recycling may leave no helper, starting fills the
// gap, and files are synced last because a new helper knows none of them.
Result<EngineCompiled, EngineMessages> EngineHost::compile_locked(
    std::string_view markup, const FileList& files, bool probes,
    const std::optional<EnginePdfRequest>& pdf) {
  recycle_if_worn_locked();
  QV_TRY(ensure_started_locked());
  QV_TRY(sync_files_locked(files));
  // Counted before the exchange, so a compile that ends in errors wears the helper as well.
  helper_->compiles += 1;
  RequestMembers members = [probes, &pdf](json::Writer& w) {
    if (probes) {
      w.key("probes");
      w.boolean(true);
    }
    if (pdf) {
      w.key("pdf");
      w.begin_object();
      w.key("timestamp");
      w.int64(pdf->timestamp);
      if (pdf->archival) {
        w.key("standard");
        w.string("a-2a");
      }
      w.end_object();
    }
  };
  auto r = exchange_locked("compile", members, {{markup.data(), markup.size()}},
                           config_.reply_timeout, reply_limits("compile", 0));
  if (!r) return unexpected(std::move(r).error());
  auto answer = read_compile_answer(r->header_json);
  // A PDF comes only when one was asked for, and then the PDF or the
  // export's messages.
  const bool exported = r->frames.size() == 1;
  // When a PDF was asked for, exactly one of the frame and pdf_errors must be present. Both or
  // neither makes the two flags equal, and the reply counts as malformed.
  if (!answer || (exported && !pdf) ||
      (pdf && exported == answer->pdf_errors.has_value()))
    return unexpected(malformed_locked());
  EngineCompiled out{
      .ref = {.generation = generation_.load(), .handle = answer->doc, .pages = answer->pages},
      .probes = std::nullopt,
      .pdf = std::nullopt};
  if (pdf) {
    if (exported) {
      out.pdf = std::move(r->frames[0]);
    } else {
      // A failed export does not fail the compile: the document is still returned, with the
      // messages in place of the PDF.
      out.pdf = unexpected(EngineMessages(std::move(*answer->pdf_errors)));
    }
  }
  if (probes) {
    auto placed = read_metadata_probes_answer(r->header_json);
    // The helper holds the document, but nobody will release it: it goes
    // with the helper, which a malformed reply stops.
    if (!placed) return unexpected(malformed_locked());
    out.probes = std::move(placed).value();
  }
  // Raised just for a document that is handed out. The receiver owes one release for it, and until
  // then recycle_if_worn_locked will not replace the helper.
  live_documents_.fetch_add(1);
  return out;
}

Result<EngineCompiled, EngineMessages> EngineHost::compile(std::string_view markup,
                                                           const FileList& files, bool probes,
                                                           std::optional<EnginePdfRequest> pdf) {
  std::lock_guard<std::mutex> lock(channel_mu_);
  // The lock is taken outside the try block, so it is still held in the handler, where
  // thrown_locked changes helper_.
  try {
    return compile_locked(markup, files, probes, pdf);
  } catch (const std::exception& e) {
    return unexpected(thrown_locked(e.what()));
  }
}

// Runs an operation on a document compiled earlier. It does not recycle a worn helper, since that
// would destroy the very document it is asked about.
Result<EngineReply, EngineFailure> EngineHost::doc_request(const EngineDocRef& doc,
                                                           std::string_view op,
                                                           const RequestMembers& members,
                                                           const FileList& files) {
  std::lock_guard<std::mutex> lock(channel_mu_);
  try {
    if (auto r = ensure_started_locked(); !r)
      return unexpected(EngineFailure{std::move(r).error(), false});
    // This has to follow ensure_started_locked, which raises the generation when it finds the
    // helper dead. A document of generation 3 then meets generation 4 and is answered with no
    // messages and the flag set, instead of its handle being sent to a helper that never made it.
    if (doc.generation != generation_.load()) return unexpected(EngineFailure{{}, true});
    if (auto r = sync_files_locked(files); !r)
      return unexpected(EngineFailure{std::move(r).error(), false});
    const std::int64_t handle = doc.handle;
    auto r = exchange_locked(
        op,
        [&](json::Writer& w) {
          w.key("doc");
          w.int64(handle);
          if (members) members(w);
        },
        {}, config_.reply_timeout, reply_limits(op, doc.pages));
    if (!r) return unexpected(EngineFailure{std::move(r).error(), false});
    return std::move(r).value();
  } catch (const std::exception& e) {
    return unexpected(EngineFailure{thrown_locked(e.what()), false});
  }
}

void EngineHost::release(const EngineDocRef& doc) noexcept {
  // Lowering the count before queueing is harmless if a recycle comes in between: the generation
  // has then moved on, and exchange_locked skips the handle queued late. channel_mu_ is not taken,
  // so a release does not wait for a running compile.
  live_documents_.fetch_sub(1);
  std::lock_guard<std::mutex> lock(release_mu_);
  try {
    pending_release_.emplace_back(doc.generation, doc.handle);
  } catch (const std::bad_alloc&) {
    // The helper keeps the document until it is replaced; nothing else is
    // lost.
  }
}

// Takes channel_mu_, so it waits for a running request to finish. The process id and memory size
// stay unset when no helper is alive.
EngineStatus EngineHost::status() {
  std::lock_guard<std::mutex> lock(channel_mu_);
  EngineStatus s;
  if (helper_ && !helper_->child->has_exited()) {
    s.pid = helper_->child->pid();
    try {
      s.resident_bytes = helper_->child->resident_bytes();
    } catch (const std::exception&) {
      // Reading /proc ran out of memory; the size stays unknown.
    }
  }
  s.generation = generation_.load();
  // A spare counts as a start when it takes over, not when it is launched.
  s.starts = starts_;
  s.compiles_since_start = helper_ ? helper_->compiles : 0;
  s.live_documents = live_documents_.load();
  {
    std::lock_guard<std::mutex> spare_lock(spare_mu_);
    // True once a spare has been launched and warmed, but it may have exited since; that is
    // checked when it is taken.
    s.replacement_ready = spare_ != nullptr;
  }
  return s;
}

}  // namespace quorvane
