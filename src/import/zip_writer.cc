// The archive writer: each member's local header, its bytes (a blob read
// from the database only when its turn comes, a list made piece by piece,
// or JSON made beforehand), then the central directory and the end
// records, all through one buffer into the FileWriter. Each member is
// stored; its CRC-32 is known once its bytes have passed, and is then
// written into its local header in place, so no data descriptor follows.
// Of each member only its CRC-32 and offset are kept for the directory
// (16 bytes a member); its name and size are the caller's. Archives of
// 65,535 entries or more, or with an offset or size past 32 bits, carry the
// ZIP64 records.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "import/pack_format.h"
#include "import/zip_reader.h"

namespace quorvane {
namespace {

using zip::kCentralSignature;
using zip::kEnd64Signature;
using zip::kEndSignature;
using zip::kLocalSignature;
using zip::kLocator64Signature;

// "Made by" Unix (3), ZIP version 6.3; a reader needs 1.0 for a
// stored member, 4.5 for ZIP64 fields.
constexpr std::uint16_t kMadeBy = (zip::kMadeByUnix << 8) | 63u;
constexpr std::uint16_t kNeedsStored = 10;
constexpr std::uint16_t kNeedsZip64 = 45;
constexpr std::uint16_t kUtf8Flag = 0x0800;
// The MS-DOS date and time of every member: 1980-01-01 00:00:00.
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = 0x0021;
// A regular file its owner alone may read and write: a pack holds the
// check-code secrets, and unzip gives each file the mode it carries (else
// 0666 less the umask).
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

  ExportResultOf<void> append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    if (buffer_.size() >= kBufferBytes) return flush();
    return {};
  }

  // Rewrites bytes at `offset`, which lies before position().
  ExportResultOf<void> patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset >= start_) {
      std::memcpy(buffer_.data() + (offset - start_), bytes.data(), bytes.size());
      return {};
    }
    // A field never straddles the buffer's start: it is flushed whole.
    if (auto wrote = out_.write_at(offset, bytes); !wrote) return unexpected(ExportError::io(wrote.error()));
    return {};
  }

  ExportResultOf<void> flush() {
    if (buffer_.empty()) return {};
    if (auto wrote = out_.write_at(start_, buffer_); !wrote) return unexpected(ExportError::io(wrote.error()));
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
  const PackProgress& progress;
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

std::string changed_text(const PackMember& member) {
  return "the stored bytes of " + member.name + " changed while the pack was written";
}

// Writes one member's bytes after its local header, in pieces, and answers
// their CRC-32. The bytes must add up to the size counted beforehand, which
// the checks and the header took.
class MemberWriter {
 public:
  MemberWriter(Connection& db, Sink& sink, Written& written) : db_(db), sink_(sink), written_(written) {}

  ExportResultOf<std::uint32_t> write(const PackMember& member) {
    crc_ = static_cast<std::uint32_t>(::crc32(0, nullptr, 0));
    made_ = 0;
    if (member.stream) {
      QV_TRY(member.stream->open());
      auto streamed = write_stream(member);
      member.stream->close();
      QV_TRY(std::move(streamed));
    } else if (member.blob) {
      auto read = read_pack_blob(db_, *member.blob);
      if (!read) return unexpected(ExportError::db(read.error()));
      // The size went into the checks before writing; the database lock
      // keeps it, so a change is a fault, not a race.
      if (read->size() != member.size) return unexpected(ExportError::zip(changed_text(member)));
      QV_TRY(take(*read));
    } else {
      QV_TRY(take(std::span(reinterpret_cast<const std::uint8_t*>(member.bytes.data()), member.bytes.size())));
    }
    if (made_ != member.size) return unexpected(ExportError::zip(changed_text(member)));
    return crc_;
  }

 private:
  ExportResultOf<void> write_stream(const PackMember& member) {
    std::string piece;
    for (;;) {
      piece.clear();
      QV_ASSIGN_OR_RETURN(const bool more, member.stream->next(piece));
      if (made_ + piece.size() > member.size) return unexpected(ExportError::zip(changed_text(member)));
      QV_TRY(take(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size())));
      if (!more) return {};
    }
  }

  ExportResultOf<void> take(std::span<const std::uint8_t> bytes) {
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

  Connection& db_;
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

void local_header(Header& h, const PackMember& m) {
  const bool wide = m.size >= kMax32;
  h.u32(kLocalSignature)
      .u16(wide ? kNeedsZip64 : kNeedsStored)
      .u16(name_flags(m.name))
      .u16(0)
      .u16(kDosTime)
      .u16(kDosDate)
      .u32(0)  // the CRC-32, written once the bytes have passed
      .u32(wide ? kMax32 : m.size)
      .u32(wide ? kMax32 : m.size)
      .u16(m.name.size())
      .u16(wide ? 20 : 0)
      .text(m.name);
  if (wide) h.u16(0x0001).u16(16).u64(m.size).u64(m.size);
}

void central_header(Header& h, const PackMember& m, const DirectoryRecord& w) {
  const bool wide_size = m.size >= kMax32;
  const bool wide_offset = w.offset >= kMax32;
  const std::uint64_t extra = (wide_size ? 16 : 0) + (wide_offset ? 8 : 0);
  h.u32(kCentralSignature)
      .u16(kMadeBy)
      .u16(extra > 0 ? kNeedsZip64 : kNeedsStored)
      .u16(name_flags(m.name))
      .u16(0)
      .u16(kDosTime)
      .u16(kDosDate)
      .u32(w.crc)
      .u32(wide_size ? kMax32 : m.size)
      .u32(wide_size ? kMax32 : m.size)
      .u16(m.name.size())
      .u16(extra > 0 ? extra + 4 : 0)
      .u16(0)  // no comment
      .u16(0)  // disk
      .u16(0)  // internal attributes
      .u32(kMemberAttributes)
      .u32(wide_offset ? kMax32 : w.offset)
      .text(m.name);
  if (extra > 0) {
    h.u16(0x0001).u16(extra);
    if (wide_size) h.u64(m.size).u64(m.size);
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

ExportResultOf<void> zip_pack_entries(Connection& db, std::span<const PackMember> members,
                                      platform::FileWriter& out, const PackProgress& progress) {
  if (const auto twice = first_repeated_name(members)) return unexpected(ExportError::duplicate_member(*twice));
  for (const PackMember& m : members) {
    if (m.name.size() > kMax16) return unexpected(ExportError::zip("the member name " + m.name.substr(0, 64) + "... is too long"));
  }
  Written written{progress};
  for (const PackMember& m : members) written.total += m.size;
  Sink sink(out);
  MemberWriter writer(db, sink, written);
  std::vector<DirectoryRecord> directory;
  directory.reserve(members.size());
  Header h;
  for (const PackMember& m : members) {
    const std::uint64_t at = sink.position();
    h.clear();
    local_header(h, m);
    QV_TRY(sink.append(h.bytes()));
    QV_ASSIGN_OR_RETURN(const std::uint32_t crc, writer.write(m));
    std::array<std::uint8_t, 4> crc_bytes{};
    for (int i = 0; i < 4; ++i) crc_bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    QV_TRY(sink.patch(at + 14, crc_bytes));
    directory.push_back({at, crc});
  }
  const std::uint64_t directory_at = sink.position();
  for (std::size_t i = 0; i < members.size(); ++i) {
    h.clear();
    central_header(h, members[i], directory[i]);
    QV_TRY(sink.append(h.bytes()));
  }
  const std::uint64_t directory_size = sink.position() - directory_at;
  h.clear();
  end_records(h, members.size(), directory_at, directory_size);
  QV_TRY(sink.append(h.bytes()));
  return sink.flush();
}

}  // namespace quorvane
