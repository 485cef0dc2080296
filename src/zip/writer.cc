// The archive writer: each member's local header, its bytes as its source
// gives them, then the central directory and the end records, all through
// one buffer into the FileWriter. Each member is stored; its CRC-32 is
// known once its bytes have passed, and is then written into its local
// header in place, so no data descriptor follows. Of each member only its
// CRC-32 and offset are kept for the directory (16 bytes a member); its
// name and size are the source's.

#include "zip/writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "util/utf8.h"
#include "zip/format.h"

namespace quorvane::zip {
namespace {

// "Made by" Unix (3), ZIP version 6.3; a reader needs 1.0 for a
// stored member, 4.5 for ZIP64 fields.
constexpr std::uint16_t kMadeBy = (kMadeByUnix << 8) | 63u;
constexpr std::uint16_t kNeedsStored = 10;
constexpr std::uint16_t kNeedsZip64 = 45;
// The MS-DOS date and time of every member: 1980-01-01 00:00:00.
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = 0x0021;
// A regular file its owner alone may read and write: an archive may hold
// secrets (a pack holds the check-code secrets), and unzip gives each file
// the mode it carries (else 0666 less the umask).
constexpr std::uint32_t kMemberAttributes = 0100600u << 16;
constexpr std::uint64_t kMax32 = 0xFFFFFFFF;
constexpr std::uint64_t kMax16 = 0xFFFF;

// Little-endian fields appended to a header.
class Header {
 public:
  Header& u16(std::uint64_t v) { return put(v, 2); }
  Header& u32(std::uint64_t v) { return put(v, 4); }
  Header& u64(std::uint64_t v) { return put(v, 8); }
  Header& text(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  Header& put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

// The archive's bytes in order, gathered and handed on at their offset; a
// field already handed on is written again in place.
class Sink {
 public:
  explicit Sink(platform::FileWriter& out) : out_(out) {}

  std::uint64_t position() const { return start_ + buffer_.size(); }

  ZipResult<void> append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= kBufferBytes) return flush();
    return {};
  }

  // Rewrites bytes at `offset`, which lies before position().
  ZipResult<void> patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= start_) {
      std::memcpy(buffer_.data() + (offset - start_), bytes.data(), bytes.size());
      return {};
    }
    // A field never straddles the buffer's start: it is flushed whole.
    if (auto wrote = out_.write_at(offset, bytes); !wrote) return unexpected(ZipError::file(wrote.error()));
    return {};
  }

  ZipResult<void> flush() {
    if (buffer_.empty()) return {};
    if (auto wrote = out_.write_at(start_, buffer_); !wrote) return unexpected(ZipError::file(wrote.error()));
    start_ += buffer_.size();
    buffer_.clear();
    return {};
  }

 private:
  static constexpr std::size_t kBufferBytes = 256 * 1024;
  platform::FileWriter& out_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;
};

// The bytes of members written so far, told to the caller.
struct Written {
  const Progress& progress;
  std::uint64_t total = 0;
  std::uint64_t done = 0;
  void add(std::uint64_t n) {
    done += n;
    if (progress && n > 0) progress(std::min(done, total), total);
  }
};

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint16_t name_flags(std::string_view name) { return is_ascii(name) ? 0 : kUtf8Flag; }

// Writes one member's bytes after its local header, in pieces, and answers
// their CRC-32. The bytes must add up to the size counted beforehand, which
// the header took.
class MemberWriter {
 public:
  MemberWriter(MemberSource& members, Sink& sink, Written& written)
      : members_(members), sink_(sink), written_(written) {}

  ZipResult<std::uint32_t> write(std::size_t index) {
    crc_ = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
    made_ = 0;
    QV_TRY(members_.open(index));
    auto wrote = write_pieces(index);
    members_.close();
    QV_TRY(std::move(wrote));
    return crc_;
  }

 private:
  ZipResult<void> write_pieces(std::size_t index) {
    const std::uint64_t size = members_.size(index);
    for (;;) {
      QV_ASSIGN_OR_RETURN(const std::span<const std::uint8_t> piece, members_.next());
      if (piece.empty()) break;
      if (piece.size() > size - made_) return unexpected(ZipError::changed(members_.name(index)));
      QV_TRY(take(piece));
    }
    if (made_ != size) return unexpected(ZipError::changed(members_.name(index)));
    return {};
  }

  ZipResult<void> take(std::span<const std::uint8_t> bytes) {
    // zlib counts in 32 bits.
    constexpr std::size_t kStep = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kStep) {
      const auto part = bytes.subspan(at, std::min(kStep, bytes.size() - at));
      crc_ = static_cast<std::uint32_t>(::crc32(crc_, part.data(), static_cast<uInt>(part.size())));
      QV_TRY(sink_.append(part));
    }
    made_ += bytes.size();
    written_.add(bytes.size());
    return {};
  }

  MemberSource& members_;
  Sink& sink_;
  Written& written_;
  std::uint32_t crc_ = 0;
  std::uint64_t made_ = 0;
};

// What the central directory needs of a member beyond its name and size.
struct DirectoryRecord {
  std::uint64_t offset;
  std::uint32_t crc;
};

void local_header(Header& h, std::string_view name, std::uint64_t size) {
  const bool wide = size >= kMax32;
  h.u32(kLocalSignature)
      .u16(wide ? kNeedsZip64 : kNeedsStored)
      .u16(name_flags(name))
      .u16(0)
      .u16(kDosTime)
      .u16(kDosDate)
      .u32(0)  // the CRC-32, written once the bytes have passed
      .u32(wide ? kMax32 : size)
      .u32(wide ? kMax32 : size)
      .u16(name.size())
      .u16(wide ? 20 : 0)
      .text(name);
  if (wide) h.u16(0x0001).u16(16).u64(size).u64(size);
}

void central_header(Header& h, std::string_view name, std::uint64_t size, const DirectoryRecord& w) {
  const bool wide_size = size >= kMax32;
  const bool wide_offset = w.offset >= kMax32;
  const std::uint64_t extra = (wide_size ? 16 : 0) + (wide_offset ? 8 : 0);
  h.u32(kCentralSignature)
      .u16(kMadeBy)
      .u16(extra > 0 ? kNeedsZip64 : kNeedsStored)
      .u16(name_flags(name))
      .u16(0)
      .u16(kDosTime)
      .u16(kDosDate)
      .u32(w.crc)
      .u32(wide_size ? kMax32 : size)
      .u32(wide_size ? kMax32 : size)
      .u16(name.size())
      .u16(extra > 0 ? extra + 4 : 0)
      .u16(0)  // no comment
      .u16(0)  // disk
      .u16(0)  // internal attributes
      .u32(kMemberAttributes)
      .u32(wide_offset ? kMax32 : w.offset)
      .text(name);
  if (extra > 0) {
    h.u16(0x0001).u16(extra);
    if (wide_size) h.u64(size).u64(size);
    if (wide_offset) h.u64(w.offset);
  }
}

void end_records(Header& h, std::uint64_t count, std::uint64_t directory_at, std::uint64_t directory_size) {
  const std::uint64_t end64_at = directory_at + directory_size;
  if (count >= kMax16 || directory_at >= kMax32 || directory_size >= kMax32) {
    h.u32(kEnd64Signature)
        .u64(44)  // the record's size after this field
        .u16(kMadeBy)
        .u16(kNeedsZip64)
        .u32(0)
        .u32(0)
        .u64(count)
        .u64(count)
        .u64(directory_size)
        .u64(directory_at);
    h.u32(kLocator64Signature).u32(0).u64(end64_at).u32(1);
  }
  h.u32(kEndSignature)
      .u16(0)
      .u16(0)
      .u16(std::min(count, kMax16))
      .u16(std::min(count, kMax16))
      .u32(std::min(directory_size, kMax32))
      .u32(std::min(directory_at, kMax32))
      .u16(0);
}

}  // namespace

std::optional<std::size_t> first_repeated_name(std::size_t count,
                                               const std::function<std::string_view(std::size_t)>& name) {
  // Four bytes a member sorted by name, not a tree node for each.
  std::vector<std::uint32_t> by_name(count);
  std::iota(by_name.begin(), by_name.end(), 0u);
  std::stable_sort(by_name.begin(), by_name.end(), [&](std::uint32_t a, std::uint32_t b) { return name(a) < name(b); });
  std::optional<std::uint32_t> first;
  for (std::size_t i = 1; i < by_name.size(); ++i) {
    // The group's second member in list order, its first being the one before.
    if (name(by_name[i]) != name(by_name[i - 1])) continue;
    if (i >= 2 && name(by_name[i - 2]) == name(by_name[i])) continue;
    if (!first || by_name[i] < *first) first = by_name[i];
  }
  return first;
}

ZipResult<void> write_archive(MemberSource& members, platform::FileWriter& out, const Progress& progress) {
  const std::size_t count = members.count();
  QV_CHECK(count <= std::numeric_limits<std::uint32_t>::max());
  if (const auto twice = first_repeated_name(count, [&](std::size_t i) { return members.name(i); })) {
    return unexpected(ZipError::duplicate(members.name(*twice)));
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = members.name(i);
    if (name.size() > kMax16) {
      return unexpected(ZipError::archive("the member name " + std::string(name.substr(0, 64)) + "... is too long"));
    }
    // Marked UTF-8 when it is not ASCII, a name must be UTF-8 to be read
    // back at all.
    if (!is_valid_utf8(name)) {
      return unexpected(ZipError::archive("a member name is not UTF-8"));
    }
  }
  Written written{progress};
  for (std::size_t i = 0; i < count; ++i) written.total += members.size(i);
  Sink sink(out);
  MemberWriter writer(members, sink, written);
  std::vector<DirectoryRecord> directory;
  directory.reserve(count);
  Header h;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = sink.position();
    h.clear();
    local_header(h, members.name(i), members.size(i));
    QV_TRY(sink.append(h.bytes()));
    QV_ASSIGN_OR_RETURN(const std::uint32_t crc, writer.write(i));
    std::array<std::uint8_t, 4> crc_bytes{};
    for (int b = 0; b < 4; ++b) crc_bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(crc >> (8 * b));
    QV_TRY(sink.patch(at + 14, crc_bytes));
    directory.push_back({at, crc});
  }
  const std::uint64_t directory_at = sink.position();
  for (std::size_t i = 0; i < count; ++i) {
    h.clear();
    central_header(h, members.name(i), members.size(i), directory[i]);
    QV_TRY(sink.append(h.bytes()));
  }
  const std::uint64_t directory_size = sink.position() - directory_at;
  h.clear();
  end_records(h, count, directory_at, directory_size);
  QV_TRY(sink.append(h.bytes()));
  return sink.flush();
}

}  // namespace quorvane::zip
