#pragma once
// The typesetting helper process (engine/helper.js) seen from C++: starts it
// on first use (or earlier, in the background, when asked to warm up),
// hands it the built-in fonts and the world's files, sends requests and
// reads replies (docs/formats/engine-protocol.md). When the helper dies, the
// request that met the death fails with a clear message and the next request
// starts a new helper. Documents compiled by an earlier helper are "stale":
// the caller compiles them again from their markup.
//
// A helper near the end of its life (compiles or memory, EngineConfig) has
// its replacement started and warmed on a thread of its own, so the recycle
// itself only swaps the two; for that moment two helpers run.
//
// Thread-safe: every request holds the channel lock for its whole exchange,
// so requests from several threads run one after the other. Every wait on
// the helper (start, writing the request, reading the reply) has a deadline,
// and a reply is read within the bounds of what its request can produce
// (render/engine_reply.h); a helper that misses the deadline or answers out
// of bounds is stopped and replaced on the next request. No exception
// leaves a request: whatever is thrown inside (memory exhausted included)
// fails that request and stops the helper.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "render/engine_error.h"
#include "render/engine_reply.h"
#include "util/result.h"

namespace quorvane {

struct EngineConfig {
  // The Node.js program; looked up on PATH when it has no slash.
  std::string node_program = "node";
  // The helper script. Empty: "share/quorvane/engine/helper.js" beside the
  // program's folder, then "engine/helper.js" beside the program, then the
  // source tree's engine/helper.js.
  std::string helper_script;
  // How long one request may take before the helper is stopped.
  std::chrono::milliseconds reply_timeout{120'000};
  // How long the helper may take to start and load the fonts.
  std::chrono::milliseconds start_timeout{60'000};
  // The helper's memory grows over thousands of different documents; it is
  // replaced after this many compiles or above this resident size, at a
  // moment when no compiled document is alive.
  std::uint32_t recycle_after_compiles = 250;
  std::uint64_t recycle_above_bytes = 320ull << 20;
  // Called on the requesting thread once a request (its operation named)
  // is wholly written to the helper, before its reply is read: the moment
  // a test can stop the helper in the middle of a request.
  std::function<void(std::string_view op)> on_request_sent;
};

// Replaces the configuration; it applies from the next helper start. Meant
// for tests and tools; the application uses the defaults.
void set_engine_config(EngineConfig config);
EngineConfig engine_config();

// A document as the helper holds it: valid while `generation` is the
// helper's current generation.
struct EngineDocRef {
  std::uint64_t generation = 0;
  std::int64_t handle = 0;
  std::uint32_t pages = 0;
};

// An export asked with a compile: creation time in seconds since the epoch,
// and archival (PDF/A-2a) or plain.
struct EnginePdfRequest {
  std::int64_t timestamp = 0;
  bool archival = false;
};

// A compile's answer: the document, and when the compile was asked for them,
// the places of its `metadata` elements, read from that same compile, and
// the PDF of the document (or the export's messages).
struct EngineCompiled {
  EngineDocRef ref;
  std::optional<std::vector<MetadataProbe>> probes;
  std::optional<Result<Bytes, EngineMessages>> pdf;
};

struct EngineFailure {
  EngineMessages messages;
  // The document's helper is gone; compile it again and retry.
  bool stale = false;
};

struct EngineStatus {
  int pid = -1;  // -1 when no helper runs
  std::uint64_t generation = 0;
  std::uint64_t starts = 0;
  std::uint32_t compiles_since_start = 0;
  std::optional<std::uint64_t> resident_bytes;
  std::int64_t live_documents = 0;
  // A replacement is started and warm, waiting for the recycle.
  bool replacement_ready = false;
};

namespace json {
class Writer;
}

class EngineHost {
 public:
  // The world's registered files (virtual path -> bytes), taken by the
  // caller before the request; they are sent to the helper before it
  // compiles or exports, and files it holds that are no longer listed are
  // dropped from it.
  using FileList = std::vector<std::pair<std::string, SharedBytes>>;
  // Writes a request's own members into its header object.
  using RequestMembers = std::function<void(json::Writer&)>;

  EngineHost();
  ~EngineHost();
  EngineHost(const EngineHost&) = delete;
  EngineHost& operator=(const EngineHost&) = delete;

  // Compiles `markup` as the main file; with `probes`, the same compile also
  // places the helper's query of every `metadata` element (it draws
  // nothing); with `pdf`, the same exchange exports the document (a failed
  // export fails only `EngineCompiled::pdf`). On success the document counts
  // as alive until release() is called for it.
  Result<EngineCompiled, EngineMessages> compile(std::string_view markup, const FileList& files,
                                                 bool probes = false,
                                                 std::optional<EnginePdfRequest> pdf = std::nullopt);

  // A request about a compiled document: `op` with its own members
  // (`members` may be empty).
  Result<EngineReply, EngineFailure> doc_request(const EngineDocRef& doc, std::string_view op,
                                                 const RequestMembers& members,
                                                 const FileList& files);

  // Marks a document dead; the helper drops it with the next request. Never
  // blocks on a running request.
  void release(const EngineDocRef& doc) noexcept;

  EngineStatus status();

  // Starts the helper, when none runs, on a thread of its own and has it
  // compile and export a small document, so that the first request finds
  // it running and its engine warm. Returns at once; a request made
  // meanwhile waits for the start instead of making its own. A start that
  // fails is left for the next request to try again and report. Later
  // calls while one runs, or after the helper has started, do nothing.
  void warm_up_in_background();

  // Waits for the background work (warm-up, replacement) started so far.
  // For tests and benchmarks.
  void wait_for_background_work();

 private:
  using FrameList = std::vector<std::pair<const void*, std::size_t>>;
  // One helper process and what it holds.
  struct Helper {
    std::unique_ptr<platform::ChildProcess> child;
    // What the helper holds, by buffer identity; holding the buffers keeps
    // an address from being reused by other bytes.
    std::map<std::string, SharedBytes> synced_files;
    std::uint32_t compiles = 0;
  };
  // Why an exchange with a helper failed: its own refusal (the engine's
  // messages), or a channel or reply fault, after which the helper's
  // channel is in an unknown state.
  struct ExchangeFault {
    std::optional<EngineMessages> refused;
    std::optional<platform::ChannelError> channel;  // else malformed
  };
  Result<EngineCompiled, EngineMessages> compile_locked(std::string_view markup,
                                                        const FileList& files, bool probes,
                                                        const std::optional<EnginePdfRequest>& pdf);
  Result<void, EngineMessages> ensure_started_locked();
  Result<void, EngineMessages> start_locked();
  void recycle_if_worn_locked();
  void prepare_replacement_locked();
  Result<std::unique_ptr<Helper>, EngineMessages> launch(const EngineConfig& config);
  Result<void, EngineMessages> warm(Helper& helper, const EngineConfig& config);
  Result<void, EngineMessages> sync_files_locked(const FileList& files);
  Result<EngineReply, ExchangeFault> exchange(Helper& helper, std::string_view op,
                                              const RequestMembers& members,
                                              const FrameList& frames,
                                              std::chrono::milliseconds timeout,
                                              const ReplyLimits& limits,
                                              const std::vector<std::int64_t>& release);
  Result<EngineReply, EngineMessages> exchange_locked(std::string_view op,
                                                      const RequestMembers& members,
                                                      const FrameList& frames,
                                                      std::chrono::milliseconds timeout,
                                                      const ReplyLimits& limits);
  void drop_helper_locked();
  EngineMessages helper_gone_locked(const platform::ChannelError& e,
                                    std::chrono::milliseconds timeout);
  EngineMessages malformed_locked();
  EngineMessages thrown_locked(const char* what);
  void join_background();

  // Lock order: channel_mu_, then spare_mu_, then release_mu_. The threads
  // of warm_up_in_background take channel_mu_; the replacement's thread
  // takes none but spare_mu_ (so channel_mu_ may be held while joining it).

  // State below is guarded by channel_mu_.
  std::mutex channel_mu_;
  std::unique_ptr<platform::PrivateTempDir> dir_;
  std::unique_ptr<Helper> helper_;
  EngineConfig config_;
  std::uint64_t starts_ = 0;
  std::thread replacement_thread_;  // started and joined under channel_mu_

  // State below is guarded by spare_mu_.
  std::mutex spare_mu_;
  std::unique_ptr<Helper> spare_;  // the replacement, started and warm
  std::optional<EngineMessages> spare_failure_;

  // State below is guarded by warm_mu_ (taken alone, never with another).
  std::mutex warm_mu_;
  std::thread warm_thread_;

  std::atomic<std::int64_t> next_request_id_{1};

  // State below is guarded by release_mu_.
  std::mutex release_mu_;
  std::vector<std::pair<std::uint64_t, std::int64_t>> pending_release_;  // generation, handle

  // Read without a lock; changed under channel_mu_ (generation_) or by
  // compile and release (live_documents_).
  std::atomic<std::uint64_t> generation_{1};
  std::atomic<std::int64_t> live_documents_{0};
};

}  // namespace quorvane
