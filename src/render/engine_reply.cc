/*
 * Reads one reply of the typesetting helper from a byte source and turns its JSON header into
 * typed answers. reply_limits picks the bounds for an operation, and read_engine_reply takes the
 * header and then the frames within them. The header text it keeps is parsed a second time by the
 * reader for that operation. Each announced size is checked before the bytes behind it are read,
 * so the order of checks and reads matters. A failed channel and a senseless reply are different
 * kinds of ReplyFault, while a refusal by the engine is an ordinary reply with ok false.
 */
#include "render/engine_reply.h"

#include <algorithm>
#include <limits>
#include <optional>

// GCC 12 at -O3 warns falsely that the key comparison of a record whose
// keys are all short reads past them (a branch taken only for keys longer
// than eight bytes).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#include "json/json.h"
#pragma GCC diagnostic pop

namespace quorvane {
namespace {

// The protocol's bound on one frame from the helper.
constexpr std::uint32_t kMaxFrameBytes = 1u << 30;
// A header holding only scalars and the engine's messages.
constexpr std::uint32_t kSmallHeaderBytes = 16u << 20;
// A header holding every text run of every page, or every probe (a
// compile's answer may carry them).
constexpr std::uint32_t kLargeHeaderBytes = 256u << 20;
constexpr std::uint32_t kMaxSvgPageBytes = 256u << 20;
// Needed on top of the cap per frame: an svg reply may announce up to 100,000 frames of 256 MiB
// each, and eight full ones together with the header already exceed this sum.
constexpr std::uint64_t kMaxReplyBytes = 2ull << 30;
// The first read of a frame; each later one reads as much as has been read
// so far, so a buffer is never more than twice the bytes that arrived.
constexpr std::size_t kFirstChunk = 64u << 10;

// The members that matter for reading any reply. The operation's own members stay in the header
// text and are picked up by the second parse.
struct ReplyHead {
  std::optional<std::int64_t> id;
  bool ok = false;
  std::uint64_t frames = 0;
  std::optional<std::vector<std::string>> errors;
};

struct PageJson {
  double width = 0;
  double height = 0;
  // Kept as a raw JSON value because an item's shape depends on its tag, which a fixed list of
  // fields cannot express; read_items decodes it.
  json::Value items;
};

struct FramesJson {
  std::vector<PageJson> pages;
};

struct ProbesJson {
  std::vector<json::Value> probes;
};

}  // namespace
}  // namespace quorvane

namespace quorvane::json {

// The specializations stand between the two halves of the file because each must be declared
// before the first from_json_text call that uses it. A header without an id leaves the optional
// empty, which equals no request's id, so such a reply is turned away as meant for another
// request.
template <>
struct Record<ReplyHead> {
  static constexpr std::string_view name = "ReplyHead";
  static constexpr auto fields = std::make_tuple(
      optional("id", &ReplyHead::id), field("ok", &ReplyHead::ok),
      defaulted("frames", &ReplyHead::frames), optional("errors", &ReplyHead::errors));
};

template <>
struct Record<CompileAnswer> {
  static constexpr std::string_view name = "CompileAnswer";
  static constexpr auto fields =
      std::make_tuple(field("doc", &CompileAnswer::doc), field("pages", &CompileAnswer::pages),
                      optional("pdf_errors", &CompileAnswer::pdf_errors));
};

template <>
struct Record<PageJson> {
  static constexpr std::string_view name = "PageJson";
  static constexpr auto fields =
      std::make_tuple(field("width", &PageJson::width), field("height", &PageJson::height),
                      field("items", &PageJson::items));
};

template <>
struct Record<FramesJson> {
  static constexpr std::string_view name = "FramesJson";
  static constexpr auto fields = std::make_tuple(field("pages", &FramesJson::pages));
};

template <>
struct Record<ProbesJson> {
  static constexpr std::string_view name = "ProbesJson";
  static constexpr auto fields = std::make_tuple(field("probes", &ProbesJson::probes));
};

}  // namespace quorvane::json

namespace quorvane {
namespace {

Unexpected<ReplyFault> malformed(std::string detail) {
  return unexpected(
      ReplyFault{.kind = ReplyFault::Kind::Malformed, .channel = {}, .detail = std::move(detail)});
}

Unexpected<ReplyFault> channel_fault(platform::ChannelError e) {
  return unexpected(
      ReplyFault{.kind = ReplyFault::Kind::Channel, .channel = std::move(e), .detail = {}});
}

// Reads a four-byte length, lowest byte first: 00 01 00 00 gives 256. Each byte is widened to
// unsigned before the shift, since a byte of 0x80 or more shifted by 24 would not fit in a signed
// int.
Result<std::uint32_t, ReplyFault> read_length(ReplySource& source,
                                              std::chrono::steady_clock::time_point deadline) {
  unsigned char b[4];
  if (auto r = source.read_exact(b, 4, deadline); !r) return channel_fault(std::move(r).error());
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Replaces the contents of the buffer with the next len bytes; a length of zero reads nothing and
// succeeds. After a channel fault the buffer holds an unfinished body, so the caller must not use
// it.
template <class Buffer>
Result<void, ReplyFault> read_body(ReplySource& source, Buffer& into, std::uint32_t len,
                                   std::chrono::steady_clock::time_point deadline) {
  into.clear();
  std::size_t got = 0;
  while (got < len) {
    // Doubles what has arrived, starting at 64 KiB. A body of 300,000 bytes is read in steps of
    // 65,536, 65,536, 131,072 and the remaining 37,856.
    std::size_t step = std::min<std::size_t>(len - got, std::max(kFirstChunk, got));
    into.resize(got + step);
    if (auto r = source.read_exact(into.data() + got, step, deadline); !r)
      return channel_fault(std::move(r).error());
    got += step;
  }
  return {};
}

// Decodes tagged arrays such as ["t", "text"] or ["g", [items]], calling itself for the list
// inside a group. One item of the wrong shape or with an unknown tag fails the whole list, and the
// frame may then be partly filled. The depth bound keeps deeply nested groups from exhausting the
// stack: the outermost list has depth 0, and a list at depth 513 is refused.
bool read_items(const json::Value& list, Frame& into, int depth) {
  if (!list.is_array() || depth > 512) return false;
  for (const json::Value& item : list.items()) {
    if (!item.is_array() || item.items().empty() || !item.items()[0].is_string()) return false;
    const auto& parts = item.items();
    const std::string& tag = parts[0].as_string();
    FrameItem fi;
    if (tag == "t" && parts.size() == 2 && parts[1].is_string()) {
      fi.kind = FrameItem::Kind::Text;
      fi.text.text = parts[1].as_string();
    } else if (tag == "g" && parts.size() == 2) {
      fi.kind = FrameItem::Kind::Group;
      if (!read_items(parts[1], fi.group, depth + 1)) return false;
    } else if (tag == "i") {
      fi.kind = FrameItem::Kind::Image;
    } else if (tag == "s") {
      fi.kind = FrameItem::Kind::Shape;
    } else {
      return false;
    }
    into.items.push_back(std::move(fi));
  }
  return true;
}

// An absent member and one that is not a number both give nullopt, so a caller can tell them from
// a real 0.
std::optional<double> number_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->as_number().as_double();
}

}  // namespace

// An operation not named here gets the strictest bounds: a small header and no frames at all.
ReplyLimits reply_limits(std::string_view op, std::uint32_t doc_pages) {
  ReplyLimits limits{.max_frames = 0,
                     .max_header_bytes = kSmallHeaderBytes,
                     .max_frame_bytes = 0,
                     .max_total_bytes = kMaxReplyBytes};
  if (op == "pdf") {
    limits.max_frames = 1;
    limits.max_frame_bytes = kMaxFrameBytes;
  } else if (op == "svg") {
    // One frame per page: a document of 12 pages allows 12 frames, and a page count above the
    // document limit is cut down to that limit.
    limits.max_frames = std::min(doc_pages, kMaxDocumentPages);
    limits.max_frame_bytes = kMaxSvgPageBytes;
  } else if (op == "frames" || op == "probes" || op == "compile") {
    limits.max_header_bytes = kLargeHeaderBytes;
  }
  if (op == "compile") {
    // The PDF of a compile that asked for its export.
    limits.max_frames = 1;
    limits.max_frame_bytes = kMaxFrameBytes;
  }
  return limits;
}

// The id is compared before any frame is read, and a wrong one ends the reading there. After a
// fault the source may stand in the middle of a reply, so the next read from it would not start at
// a length.
Result<EngineReply, ReplyFault> read_engine_reply(ReplySource& source, std::int64_t id,
                                                  const ReplyLimits& limits,
                                                  std::chrono::steady_clock::time_point deadline) {
  QV_ASSIGN_OR_RETURN(std::uint32_t head_len, read_length(source, deadline));
  if (head_len > limits.max_header_bytes)
    return malformed("header of " + std::to_string(head_len) + " bytes");
  EngineReply reply;
  QV_TRY(read_body(source, reply.header_json, head_len, deadline));
  auto head = json::from_json_text<ReplyHead>(reply.header_json);
  if (!head) return malformed("header: " + head.error().message);
  if (head->id != id) return malformed("reply to another request");
  if (head->frames > limits.max_frames)
    return malformed(std::to_string(head->frames) + " frames where at most " +
                     std::to_string(limits.max_frames) + " can come");
  // Counts the header and the frames but not their four-byte lengths. It is 64 bits wide because a
  // length is added before it is tested: 2 GiB so far and an announced 3 GiB would wrap to 1 GiB
  // in 32 bits.
  std::uint64_t total = head_len;
  for (std::uint64_t i = 0; i < head->frames; ++i) {
    QV_ASSIGN_OR_RETURN(std::uint32_t len, read_length(source, deadline));
    total += len;
    if (len > limits.max_frame_bytes || total > limits.max_total_bytes)
      return malformed("frame of " + std::to_string(len) + " bytes");
    // The list grows by one frame at a time instead of being reserved from the announced count, so
    // the count alone allocates nothing.
    Bytes& frame = reply.frames.emplace_back();
    QV_TRY(read_body(source, frame, len, deadline));
  }
  reply.ok = head->ok;
  // Reached only after all announced frames are read, so a refusal also leaves the source at the
  // end of its reply. A refusal without messages gets a stock one, so that the caller has
  // something to show.
  if (!reply.ok) {
    if (head->errors) reply.errors = std::move(*head->errors);
    if (reply.errors.empty())
      reply.errors.emplace_back("the typesetting engine refused the request without a reason");
  }
  return reply;
}

Result<CompileAnswer, AnswerError> read_compile_answer(std::string_view header_json) {
  auto answer = json::from_json_text<CompileAnswer>(header_json);
  if (!answer) return unexpected(std::move(answer).error().message);
  // A count of exactly 100,000 pages still passes.
  if (answer->pages > kMaxDocumentPages)
    return unexpected(std::to_string(answer->pages) + " pages");
  return *answer;
}

// All or nothing: a single page whose items cannot be decoded fails the whole answer, unlike the
// probes below, which are dropped one by one.
Result<std::vector<PageFrame>, AnswerError> read_page_frames(std::string_view header_json) {
  auto answer = json::from_json_text<FramesJson>(header_json);
  if (!answer) return unexpected(std::move(answer).error().message);
  if (answer->pages.size() > kMaxDocumentPages)
    return unexpected(std::to_string(answer->pages.size()) + " pages");
  std::vector<PageFrame> out;
  out.reserve(answer->pages.size());
  for (const PageJson& p : answer->pages) {
    PageFrame page{.width_pt = p.width, .height_pt = p.height, .frame = {}};
    if (!read_items(p.items, page.frame, 0)) return unexpected(std::string("page items"));
    out.push_back(std::move(page));
  }
  return out;
}

Result<std::vector<MetadataProbe>, AnswerError> read_metadata_probes_answer(
    std::string_view header_json) {
  auto answer = json::from_json_text<ProbesJson>(header_json);
  if (!answer) return unexpected(std::move(answer).error().message);
  std::vector<MetadataProbe> out;
  for (const json::Value& p : answer->probes) {
    const json::Value* value = p.find("value");
    const json::Value* page = p.find("page");
    auto x = number_member(p, "x");
    auto y = number_member(p, "y");
    // The null tests come first because the later ones look through the pointers. The page must be
    // a non-negative integer that fits in 32 bits, or the cast below would change it; a page of -1
    // or 1.5 drops only this probe.
    if (value == nullptr || page == nullptr || !page->is_number() ||
        page->as_number().kind != json::Number::Kind::PosInt ||
        page->as_number().u > std::numeric_limits<std::uint32_t>::max() || !x || !y) {
      continue;
    }
    MetadataProbe probe{.value_json = {},
                        .page = static_cast<std::uint32_t>(page->as_number().u),
                        .x_pt = *x,
                        .y_pt = *y};
    // The writer works on the probe's own string, so the value must be written before the probe is
    // moved into the list.
    json::Writer w(probe.value_json);
    json::write_value(w, *value);
    out.push_back(std::move(probe));
  }
  return out;
}

}  // namespace quorvane
