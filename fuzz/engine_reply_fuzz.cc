// Feeds arbitrary bytes to the engine reply reader as the reply to one
// request, through a channel that holds them and then reports the helper
// gone. The first byte picks the operation, the second the page count of the
// document it names. Whatever is read must lie within the operation's
// limits, and the operations' own readers must take any header without
// throwing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "json/value.h"
#include "render/engine_reply.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

class HeldBytes final : public ReplySource {
 public:
  HeldBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  Result<void, platform::ChannelError> read_exact(void* into, std::size_t n,
                                                  std::chrono::steady_clock::time_point) override {
    if (n > size_ - pos_) {
      pos_ = size_;
      return unexpected(platform::ChannelError{platform::ChannelFailure::ChildGone, "gone"});
    }
    std::memcpy(into, data_ + pos_, n);
    pos_ += n;
    return {};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

constexpr std::string_view kOps[] = {"hello", "init", "map",    "unmap",  "compile",
                                     "pdf",   "svg",  "frames", "probes", "stats"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view op = kOps[data[0] % std::size(kOps)];
  const std::uint32_t pages = data[1];
  const ReplyLimits limits = reply_limits(op, pages);
  HeldBytes source(data + 2, size - 2);
  auto reply = read_engine_reply(source, 7, limits,
                                 std::chrono::steady_clock::now() + std::chrono::hours(1));
  if (!reply) return 0;
  check(reply->frames.size() <= limits.max_frames);
  check(reply->header_json.size() <= limits.max_header_bytes);
  for (const auto& f : reply->frames) check(f.size() <= limits.max_frame_bytes);
  // A refusal always says why; an answer carries no refusal.
  check(reply->ok == reply->errors.empty());

  if (auto c = read_compile_answer(reply->header_json)) check(c->pages <= kMaxDocumentPages);
  if (auto p = read_page_frames(reply->header_json)) check(p->size() <= kMaxDocumentPages);
  if (auto probes = read_metadata_probes_answer(reply->header_json)) {
    // Each probe's value is written back as JSON that reads again.
    for (const auto& probe : *probes) check(bool(json::parse_value(probe.value_json)));
  }
  return 0;
}
