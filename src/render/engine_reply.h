#pragma once
// Reading the typesetting helper's replies (docs/formats/engine-protocol.md)
// and what they carry.
//
// A reply is bounded by what its request can produce: each operation has a
// fixed cap on the header's length, on the number of frames (at most the
// document's page count for per-page answers) and on each frame's length,
// and a reply beyond one of them is malformed before anything is allocated
// for it. Frames are read into buffers that grow as their bytes arrive, so
// a length prefix costs nothing until the bytes it announces are there.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.h"
#include "render/engine_error.h"
#include "util/result.h"
#include "util/text_error.h"

namespace quorvane {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// ---- What the engine answers ------------------------------------------------

struct TextItem {
  std::string text;  // the laid-out text of one run, as the engine shaped it
};

struct FrameItem;
// A laid-out frame: its items in order, groups holding nested frames.
struct Frame {
  std::vector<FrameItem> items;
};
struct FrameItem {
  enum class Kind { Group, Text, Shape, Image };
  Kind kind = Kind::Shape;
  TextItem text;  // Kind::Text
  Frame group;    // Kind::Group
};

struct PageFrame {
  double width_pt = 0;
  double height_pt = 0;
  Frame frame;
};

// One placed `metadata` element: its value as JSON text, its page (from 1)
// and its position from the page's top-left corner in pt. An element placed
// several times (in a page background) gives one probe per placement.
struct MetadataProbe {
  std::string value_json;
  std::uint32_t page = 0;
  double x_pt = 0;
  double y_pt = 0;
};

// ---- Limits -------------------------------------------------------------------

// The most pages a compiled document may have.
inline constexpr std::uint32_t kMaxDocumentPages = 100'000;

struct ReplyLimits {
  std::uint64_t max_frames = 0;
  std::uint32_t max_header_bytes = 0;
  std::uint32_t max_frame_bytes = 0;
  std::uint64_t max_total_bytes = 0;  // header and frames together
};

// What a reply to `op` may hold; `doc_pages` is the page count of the
// document a per-page request names.
ReplyLimits reply_limits(std::string_view op, std::uint32_t doc_pages);

// ---- Reading a reply ------------------------------------------------------------

// Where reply bytes come from: the helper's channel, or bytes a test holds.
class ReplySource {
 public:
  virtual ~ReplySource() = default;
  virtual Result<void, platform::ChannelError> read_exact(
      void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) = 0;
};

// A reply's JSON header (kept as text for the operation's own reader) and
// its frames. A refusal (`"ok": false`) carries the engine's messages.
struct EngineReply {
  std::string header_json;
  std::vector<Bytes> frames;
  bool ok = true;
  EngineMessages errors;
};

// Why no reply could be read: the channel failed (the helper is gone or
// timed out), or the bytes are no reply to the request.
struct ReplyFault {
  enum class Kind { Channel, Malformed };
  Kind kind = Kind::Malformed;
  platform::ChannelError channel;  // Kind::Channel
  std::string detail;              // Kind::Malformed, for logs
};

// Reads one reply to the request `id` within `limits`. Throws nothing but
// what allocating the bytes that did arrive may throw.
Result<EngineReply, ReplyFault> read_engine_reply(ReplySource& source, std::int64_t id,
                                                  const ReplyLimits& limits,
                                                  std::chrono::steady_clock::time_point deadline);

// ---- The operations' own members ------------------------------------------------

// Why an operation's members did not read: a detail for logs. The host
// treats every such answer as a malformed reply, so no caller decides by a
// kind.
using AnswerError = TextError<struct AnswerErrorTag>;

struct CompileAnswer {
  std::int64_t doc = 0;
  std::uint32_t pages = 0;
  // The export asked with the compile failed, with these messages.
  std::optional<std::vector<std::string>> pdf_errors;
};

// `doc` and `pages` of a compile reply; pages above kMaxDocumentPages are
// refused.
Result<CompileAnswer, AnswerError> read_compile_answer(std::string_view header_json);
// The `pages` of a frames reply.
Result<std::vector<PageFrame>, AnswerError> read_page_frames(std::string_view header_json);
// The `probes` of a probes reply; an element whose place is unknown is
// left out.
Result<std::vector<MetadataProbe>, AnswerError> read_metadata_probes_answer(
    std::string_view header_json);

}  // namespace quorvane
