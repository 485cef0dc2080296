#include "render/engine_host.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

#include "render/fonts.h"

#ifndef QV_ENGINE_SOURCE_DIR
#define QV_ENGINE_SOURCE_DIR ""
#endif

namespace quorvane {
namespace {

constexpr std::uint32_t kMaxFrame = 1u << 30;
constexpr std::string_view kUnavailable = "typesetting engine unavailable: ";

std::mutex& config_mutex() {
  static std::mutex mu;
  return mu;
}

EngineConfig& config_slot() {
  static EngineConfig config;
  return config;
}

std::string json_string(std::string_view text) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buf.GetString(), buf.GetSize());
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

// The errors of a failed reply, or a generic text when it has none.
EngineMessages reply_errors(const rapidjson::Document& d) {
  EngineMessages out;
  if (d.IsObject() && d.HasMember("errors") && d["errors"].IsArray()) {
    for (const auto& e : d["errors"].GetArray()) {
      if (e.IsString()) out.emplace_back(e.GetString(), e.GetStringLength());
    }
  }
  if (out.empty()) out.emplace_back("the typesetting engine refused the request without a reason");
  return out;
}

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

EngineHost::EngineHost(FileSnapshot files) : files_(std::move(files)) {}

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

Result<EngineReply, EngineMessages> EngineHost::exchange_locked(
    std::string_view op, std::string_view extra_json,
    const std::vector<std::pair<const void*, std::size_t>>& frames,
    std::chrono::milliseconds timeout) {
  if (!child_) return unexpected(EngineMessages{"the typesetting engine is not running"});
  std::int64_t id = next_request_id_++;
  std::string header = "{\"id\":" + std::to_string(id) + ",\"op\":" + json_string(op) +
                       ",\"frames\":" + std::to_string(frames.size());
  {
    std::lock_guard<std::mutex> lock(release_mu_);
    // Handles are numbered afresh by each helper, so only those of the
    // running one may be named.
    std::string list;
    for (const auto& [gen, handle] : pending_release_) {
      if (gen != generation_.load()) continue;
      if (!list.empty()) list += ',';
      list += std::to_string(handle);
    }
    pending_release_.clear();
    if (!list.empty()) header += ",\"release\":[" + list + "]";
  }
  header += extra_json;
  header += '}';

  std::string out;
  auto put_len = [&out](std::size_t n) {
    auto v = static_cast<std::uint32_t>(n);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put_len(header.size());
  out += header;
  std::size_t total = out.size();
  for (const auto& f : frames) total += 4 + f.second;
  out.reserve(total);
  for (const auto& f : frames) {
    put_len(f.second);
    out.append(static_cast<const char*>(f.first), f.second);
  }
  if (auto w = child_->write_all(out.data(), out.size()); !w)
    return unexpected(helper_gone_locked(w.error(), timeout));

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto read_frame = [&](Bytes& into) -> Result<void, EngineMessages> {
    unsigned char len_bytes[4];
    if (auto r = child_->read_exact(len_bytes, 4, deadline); !r)
      return unexpected(helper_gone_locked(r.error(), timeout));
    std::uint32_t len = static_cast<std::uint32_t>(len_bytes[0]) |
                        (static_cast<std::uint32_t>(len_bytes[1]) << 8) |
                        (static_cast<std::uint32_t>(len_bytes[2]) << 16) |
                        (static_cast<std::uint32_t>(len_bytes[3]) << 24);
    if (len > kMaxFrame) {
      drop_helper_locked();
      return unexpected(
          EngineMessages{"the typesetting engine sent a malformed reply and was stopped"});
    }
    into.resize(len);
    if (len > 0) {
      if (auto r = child_->read_exact(into.data(), len, deadline); !r) {
        return unexpected(helper_gone_locked(r.error(), timeout));
      }
    }
    return {};
  };

  Bytes head;
  if (auto r = read_frame(head); !r) return unexpected(std::move(r).error());
  EngineReply reply;
  reply.header_json.assign(head.begin(), head.end());
  rapidjson::Document d;
  d.Parse(reply.header_json.data(), reply.header_json.size());
  if (d.HasParseError() || !d.IsObject() || !d.HasMember("id") || !d["id"].IsInt64() ||
      d["id"].GetInt64() != id || !d.HasMember("ok") || !d["ok"].IsBool()) {
    drop_helper_locked();
    return unexpected(
        EngineMessages{"the typesetting engine sent a malformed reply and was stopped"});
  }
  std::size_t count = 0;
  if (d.HasMember("frames") && d["frames"].IsUint()) count = d["frames"].GetUint();
  reply.frames.resize(count);
  for (auto& f : reply.frames) {
    if (auto r = read_frame(f); !r) return unexpected(std::move(r).error());
  }
  if (!d["ok"].GetBool()) return unexpected(reply_errors(d));
  return reply;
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

  auto hello = exchange_locked("hello", {}, {}, config_.start_timeout);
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
  auto init = exchange_locked("init", ",\"root\":" + json_string(base + "/root"), font_frames,
                              config_.start_timeout);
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

Result<void, EngineMessages> EngineHost::sync_files_locked() {
  if (!files_) return {};
  for (auto& [path, bytes] : files_()) {
    auto it = synced_files_.find(path);
    if (it != synced_files_.end() && it->second == bytes) continue;
    auto r = exchange_locked("map", ",\"path\":" + json_string(path),
                             {{bytes->data(), bytes->size()}}, config_.reply_timeout);
    if (!r) return unexpected(std::move(r).error());
    synced_files_[path] = bytes;
  }
  return {};
}

Result<EngineDocRef, EngineMessages> EngineHost::compile(std::string_view markup) {
  std::lock_guard<std::mutex> lock(channel_mu_);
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
  QV_TRY(sync_files_locked());
  compiles_since_start_ += 1;
  auto r = exchange_locked("compile", {}, {{markup.data(), markup.size()}}, config_.reply_timeout);
  if (!r) return unexpected(std::move(r).error());
  rapidjson::Document d;
  d.Parse(r->header_json.data(), r->header_json.size());
  if (!d.HasMember("doc") || !d["doc"].IsInt64() || !d.HasMember("pages") || !d["pages"].IsUint()) {
    drop_helper_locked();
    return unexpected(
        EngineMessages{"the typesetting engine sent a malformed reply and was stopped"});
  }
  live_documents_.fetch_add(1);
  return EngineDocRef{.generation = generation_.load(),
                      .handle = d["doc"].GetInt64(),
                      .pages = d["pages"].GetUint()};
}

Result<EngineReply, EngineFailure> EngineHost::doc_request(const EngineDocRef& doc,
                                                           std::string_view op,
                                                           std::string_view extra_json) {
  std::lock_guard<std::mutex> lock(channel_mu_);
  if (auto r = ensure_started_locked(); !r)
    return unexpected(EngineFailure{std::move(r).error(), false});
  if (doc.generation != generation_.load()) return unexpected(EngineFailure{{}, true});
  if (auto r = sync_files_locked(); !r)
    return unexpected(EngineFailure{std::move(r).error(), false});
  std::string extra = ",\"doc\":" + std::to_string(doc.handle);
  extra += extra_json;
  auto r = exchange_locked(op, extra, {}, config_.reply_timeout);
  if (!r) return unexpected(EngineFailure{std::move(r).error(), false});
  return std::move(r).value();
}

void EngineHost::release(const EngineDocRef& doc) {
  live_documents_.fetch_sub(1);
  std::lock_guard<std::mutex> lock(release_mu_);
  pending_release_.emplace_back(doc.generation, doc.handle);
}

EngineStatus EngineHost::status() {
  std::lock_guard<std::mutex> lock(channel_mu_);
  EngineStatus s;
  if (child_ && !child_->has_exited()) {
    s.pid = child_->pid();
    s.resident_bytes = child_->resident_bytes();
  }
  s.generation = generation_.load();
  s.starts = starts_;
  s.compiles_since_start = compiles_since_start_;
  s.live_documents = live_documents_.load();
  return s;
}

}  // namespace quorvane
