#include "render/engine_host.h"

#include <cstring>
#include <exception>
#include <new>

#include "json/writer.h"
#include "render/fonts.h"

#ifndef QV_ENGINE_SOURCE_DIR
#define QV_ENGINE_SOURCE_DIR ""
#endif

namespace quorvane {
namespace {

constexpr std::string_view kUnavailable = "typesetting engine unavailable: ";

std::mutex& config_mutex() {
  static std::mutex mu;
  return mu;
}

EngineConfig& config_slot() {
  static EngineConfig config;
  return config;
}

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
  platform::ChildProcess& child_;
};

std::string font_config_text(const std::string& dir) {
  // The only folder fontconfig may scan is an empty one, so the engine sees
  // no system font; an empty <fontconfig/> is not enough to achieve that.
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  "
         "<dir>" +
         dir + "/fonts</dir>\n  <cachedir>" + dir + "/cache</cachedir>\n</fontconfig>\n";
}

}  // namespace

void set_engine_config(EngineConfig config) {
  std::lock_guard<std::mutex> lock(config_mutex());
  config_slot() = std::move(config);
}

EngineConfig engine_config() {
  std::lock_guard<std::mutex> lock(config_mutex());
  return config_slot();
}

EngineHost::EngineHost() = default;

EngineHost::~EngineHost() {
  std::lock_guard<std::mutex> lock(channel_mu_);
  if (child_) child_->stop(std::chrono::milliseconds(500));
  child_.reset();
}

void EngineHost::drop_helper_locked() {
  if (child_) child_->kill_now();
  child_.reset();
  synced_files_.clear();
  generation_.fetch_add(1);
  std::lock_guard<std::mutex> lock(release_mu_);
  pending_release_.clear();
}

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
    if (child_) child_->kill_now();
    std::string how = child_ ? child_->exit_description() : "gone";
    text = "the typesetting engine stopped unexpectedly (" + how +
           "); it will be restarted for the next request";
    drop_helper_locked();
  }
  return {text};
}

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

Result<EngineReply, EngineMessages> EngineHost::exchange_locked(std::string_view op,
                                                                const RequestMembers& members,
                                                                const FrameList& frames,
                                                                std::chrono::milliseconds timeout,
                                                                const ReplyLimits& limits) {
  if (!child_) return unexpected(EngineMessages{"the typesetting engine is not running"});
  // One deadline for the whole exchange: a helper that stops reading the
  // request runs out of the same time as one that never answers.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::int64_t id = next_request_id_++;

  std::string header;
  json::Writer w(header);
  w.begin_object();
  w.key("id");
  w.int64(id);
  w.key("op");
  w.string(op);
  w.key("frames");
  w.uint64(frames.size());
  {
    std::lock_guard<std::mutex> lock(release_mu_);
    // Handles are numbered afresh by each helper, so only those of the
    // running one may be named.
    bool any = false;
    for (const auto& [gen, handle] : pending_release_) {
      if (gen != generation_.load()) continue;
      if (!any) {
        w.key("release");
        w.begin_array();
        any = true;
      }
      w.int64(handle);
    }
    if (any) w.end_array();
    pending_release_.clear();
  }
  if (members) members(w);
  w.end_object();

  std::string out;
  auto put_len = [&out](std::size_t n) {
    auto v = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  std::size_t total = 4 + header.size();
  for (const auto& f : frames) total += 4 + f.second;
  out.reserve(total);
  put_len(header.size());
  out += header;
  for (const auto& f : frames) {
    put_len(f.second);
    out.append(static_cast<const char*>(f.first), f.second);
  }
  if (auto wr = child_->write_all(out.data(), out.size(), deadline); !wr)
    return unexpected(helper_gone_locked(wr.error(), timeout));

  ChildSource source(*child_);
  auto reply = read_engine_reply(source, id, limits, deadline);
  if (!reply) {
    if (reply.error().kind == ReplyFault::Kind::Channel)
      return unexpected(helper_gone_locked(reply.error().channel, timeout));
    return unexpected(malformed_locked());
  }
  if (!reply->ok) return unexpected(std::move(reply->errors));
  return std::move(reply).value();
}

Result<void, EngineMessages> EngineHost::start_locked() {
  config_ = engine_config();
  if (!platform::program_is_available(config_.node_program)) {
    return unexpected(EngineMessages{std::string(kUnavailable) + "Node.js was not found (no \"" +
                                     config_.node_program +
                                     "\" program on the PATH); Node.js 18 or newer is needed"});
  }
  std::string script;
  std::string looked;
  for (const auto& c : helper_candidates(config_)) {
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
  if (!dir_) {
    auto dir = platform::PrivateTempDir::create("qv-typst-");
    if (!dir) return unexpected(EngineMessages{std::string(kUnavailable) + dir.error()});
    for (const char* sub : {"fonts", "cache", "data", "root"}) {
      if (auto r = (*dir)->make_subdir(sub); !r)
        return unexpected(EngineMessages{std::string(kUnavailable) + r.error()});
    }
    if (auto r = (*dir)->write_file("fonts.conf", font_config_text((*dir)->path())); !r) {
      return unexpected(EngineMessages{std::string(kUnavailable) + r.error()});
    }
    dir_ = std::move(*dir);
  }
  const std::string& base = dir_->path();
  // Nothing may reach the network (the engine would fetch packages) or read
  // the user's font and cache folders.
  const std::string no_proxy_target = "http://127.0.0.1:9";
  platform::SpawnRequest request{
      .program = config_.node_program,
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
  if (!child) return unexpected(EngineMessages{std::string(kUnavailable) + child.error()});
  child_ = std::move(*child);
  starts_ += 1;
  compiles_since_start_ = 0;
  synced_files_.clear();

  auto hello = exchange_locked("hello", {}, {}, config_.start_timeout, reply_limits("hello", 0));
  if (!hello) {
    drop_helper_locked();
    EngineMessages m;
    for (auto& e : hello.error()) m.push_back(std::string(kUnavailable) + e);
    return unexpected(std::move(m));
  }

  const BuiltinFonts& fonts = init_builtin_fonts();
  std::vector<std::pair<const void*, std::size_t>> font_frames;
  for (const auto& f : fonts.fonts)
    font_frames.emplace_back(f.source->data.data(), f.source->data.size());
  const std::string root = base + "/root";
  auto init = exchange_locked(
      "init",
      [&root](json::Writer& w) {
        w.key("root");
        w.string(root);
      },
      font_frames, config_.start_timeout, reply_limits("init", 0));
  if (!init) {
    drop_helper_locked();
    EngineMessages m;
    for (auto& e : init.error()) m.push_back(std::string(kUnavailable) + e);
    return unexpected(std::move(m));
  }
  return {};
}

Result<void, EngineMessages> EngineHost::ensure_started_locked() {
  if (child_ && child_->has_exited()) drop_helper_locked();
  if (child_) return {};
  return start_locked();
}

Result<void, EngineMessages> EngineHost::sync_files_locked(const FileList& files) {
  for (const auto& entry : files) {
    const std::string& path = entry.first;
    const SharedBytes& bytes = entry.second;
    auto it = synced_files_.find(path);
    if (it != synced_files_.end() && it->second == bytes) continue;
    auto r = exchange_locked(
        "map",
        [&path](json::Writer& w) {
          w.key("path");
          w.string(path);
        },
        {{bytes->data(), bytes->size()}}, config_.reply_timeout, reply_limits("map", 0));
    if (!r) return unexpected(std::move(r).error());
    synced_files_[path] = bytes;
  }
  // The world dropped these (a newer registration replaced them), so the
  // helper need not keep their bytes either.
  for (auto it = synced_files_.begin(); it != synced_files_.end();) {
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
    if (!r) return unexpected(std::move(r).error());
    it = synced_files_.erase(it);
  }
  return {};
}

Result<EngineCompiled, EngineMessages> EngineHost::compile_locked(
    std::string_view markup, const FileList& files, bool probes,
    const std::optional<EnginePdfRequest>& pdf) {
  if (child_ && live_documents_.load() == 0) {
    bool worn = compiles_since_start_ >= config_.recycle_after_compiles;
    if (!worn) {
      auto rss = child_->resident_bytes();
      worn = rss && *rss > config_.recycle_above_bytes;
    }
    if (worn) {
      // No document refers to this helper, so replacing it loses nothing.
      child_->stop(std::chrono::milliseconds(2000));
      child_.reset();
      synced_files_.clear();
      generation_.fetch_add(1);
    }
  }
  QV_TRY(ensure_started_locked());
  QV_TRY(sync_files_locked(files));
  compiles_since_start_ += 1;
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
  live_documents_.fetch_add(1);
  return out;
}

Result<EngineCompiled, EngineMessages> EngineHost::compile(std::string_view markup,
                                                           const FileList& files, bool probes,
                                                           std::optional<EnginePdfRequest> pdf) {
  std::lock_guard<std::mutex> lock(channel_mu_);
  try {
    return compile_locked(markup, files, probes, pdf);
  } catch (const std::exception& e) {
    return unexpected(thrown_locked(e.what()));
  }
}

Result<EngineReply, EngineFailure> EngineHost::doc_request(const EngineDocRef& doc,
                                                           std::string_view op,
                                                           const RequestMembers& members,
                                                           const FileList& files) {
  std::lock_guard<std::mutex> lock(channel_mu_);
  try {
    if (auto r = ensure_started_locked(); !r)
      return unexpected(EngineFailure{std::move(r).error(), false});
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
  live_documents_.fetch_sub(1);
  std::lock_guard<std::mutex> lock(release_mu_);
  try {
    pending_release_.emplace_back(doc.generation, doc.handle);
  } catch (const std::bad_alloc&) {
    // The helper keeps the document until it is replaced; nothing else is
    // lost.
  }
}

EngineStatus EngineHost::status() {
  std::lock_guard<std::mutex> lock(channel_mu_);
  EngineStatus s;
  if (child_ && !child_->has_exited()) {
    s.pid = child_->pid();
    try {
      s.resident_bytes = child_->resident_bytes();
    } catch (const std::exception&) {
      // Reading /proc ran out of memory; the size stays unknown.
    }
  }
  s.generation = generation_.load();
  s.starts = starts_;
  s.compiles_since_start = compiles_since_start_;
  s.live_documents = live_documents_.load();
  return s;
}

}  // namespace quorvane
