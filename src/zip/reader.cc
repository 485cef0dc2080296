/*
 * Reads ZIP archives: finds the central directory from the file's end, walks it once, and later
 * opens single members and streams their bytes. Opening packs each entry into a small record with
 * its name in one shared string, then checks that no member's data runs into the next header or
 * the directory. Opening a member compares its local header with the directory's entry before any
 * data is given out. A Member reads through its Reader's file and records, so the Reader must
 * outlive it. Its CRC-32 is compared only by the read that finds the end, so a caller has to read
 * until it gets 0.
 */
#include "zip/reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "util/sha256.h"
#include "util/utf8.h"
#include "zip/crc32.h"

namespace quorvane::zip {
namespace {

// The fixed part of each record in bytes, before the names, extra fields and comments of variable
// length.
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kLocator64Size = 20;
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kUnicodePathField = 0x7075;
// Set when the CRC-32 and sizes follow the data, so the local header need not hold them.
constexpr std::uint16_t kDescriptorFlag = 0x0008;
// A field with all its bits set says that the real value stands in the ZIP64 extra field.
constexpr std::uint32_t kAll32 = 0xFFFFFFFF;
constexpr std::uint16_t kAll16 = 0xFFFF;
// How much of the file is read at a time, walking the directory or
// inflating a member.
constexpr std::size_t kPiece = 64 * 1024;

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

ZipError invalid(std::string_view detail) { return ZipError::invalid(detail); }

// Reads exactly out.size() bytes at `offset`; fewer is the archive's fault.
ZipResult<void> read_exactly(platform::FileReader& file, std::uint64_t offset, std::span<std::uint8_t> out,
                                std::string_view what) {
  // A read may return fewer bytes than asked, so the loop goes on from where the last one stopped;
  // only a read of 0 bytes means the end of the file.
  std::size_t got = 0;
  while (got < out.size()) {
    auto n = file.read_at(offset + got, out.subspan(got));
    if (!n) return unexpected(ZipError::file(n.error()));
    if (*n == 0) return unexpected(invalid(std::string(what) + " lies beyond the end of the file"));
    got += *n;
  }
  return {};
}

// Code page 437's upper half, the characters of bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp437 = {
    u'\u00c7', u'\u00fc', u'\u00e9', u'\u00e2', u'\u00e4', u'\u00e0', u'\u00e5', u'\u00e7', u'\u00ea', u'\u00eb',
    u'\u00e8', u'\u00ef', u'\u00ee', u'\u00ec', u'\u00c4', u'\u00c5', u'\u00c9', u'\u00e6', u'\u00c6', u'\u00f4',
    u'\u00f6', u'\u00f2', u'\u00fb', u'\u00f9', u'\u00ff', u'\u00d6', u'\u00dc', u'\u00a2', u'\u00a3', u'\u00a5',
    u'\u20a7', u'\u0192', u'\u00e1', u'\u00ed', u'\u00f3', u'\u00fa', u'\u00f1', u'\u00d1', u'\u00aa', u'\u00ba',
    u'\u00bf', u'\u2310', u'\u00ac', u'\u00bd', u'\u00bc', u'\u00a1', u'\u00ab', u'\u00bb', u'\u2591', u'\u2592',
    u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556', u'\u2555', u'\u2563', u'\u2551', u'\u2557',
    u'\u255d', u'\u255c', u'\u255b', u'\u2510', u'\u2514', u'\u2534', u'\u252c', u'\u251c', u'\u2500', u'\u253c',
    u'\u255e', u'\u255f', u'\u255a', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256c', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256b', u'\u256a', u'\u2518',
    u'\u250c', u'\u2588', u'\u2584', u'\u258c', u'\u2590', u'\u2580', u'\u03b1', u'\u00df', u'\u0393', u'\u03c0',
    u'\u03a3', u'\u03c3', u'\u00b5', u'\u03c4', u'\u03a6', u'\u0398', u'\u03a9', u'\u03b4', u'\u221e', u'\u03c6',
    u'\u03b5', u'\u2229', u'\u2261', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00f7', u'\u2248', u'\u00b0',
    u'\u2219', u'\u00b7', u'\u221a', u'\u207f', u'\u25a0', u'\u00a0'};

// Three bytes are the longest form written, enough for the code page table, whose characters all
// lie below 0x10000. Byte 0xB3 is U+2502 there and becomes E2 94 82.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Calls `each(id, data)` for every field of an extra block; false when a
// field runs past the block. A tail of fewer than four zero bytes (padding
// some writers leave) is no field.
template <class Each>
bool for_each_extra(std::span<const std::uint8_t> extra, Each&& each) {
  // `at` never passes the end of the block, which keeps the unsigned subtractions below from
  // wrapping.
  std::size_t at = 0;
  while (extra.size() - at >= 4) {
    const std::uint16_t id = le16(&extra[at]);
    const std::uint16_t size = le16(&extra[at + 2]);
    // The 4 is the field's own id and size. In a block of 10 bytes, a first field may hold at most
    // 6.
    if (size > extra.size() - at - 4) return false;
    each(id, extra.subspan(at + 4, size));
    at += 4 + size;
  }
  return std::all_of(extra.begin() + static_cast<std::ptrdiff_t>(at), extra.end(),
                     [](std::uint8_t b) { return b == 0; });
}

// The 64-bit values that stand for 32-bit fields of 0xFFFFFFFF (and the
// disk number for 0xFFFF), taken in their order from a ZIP64 field; false
// when one is missing.
struct Wide {
  // Holds the 32-bit or 16-bit value on entry, and is overwritten with the wide one when `wanted`.
  std::uint64_t* value;
  bool wanted;
  // 8, or 4 for the disk number.
  std::size_t bytes;
};
// Only the wanted values are present in the field, packed without gaps. If the size and the offset
// are wanted but the compressed size is not, the size is at bytes 0 to 7 and the offset at 8 to
// 15. The order of `wides` must therefore be the format's order.
bool take_zip64(std::span<const std::uint8_t> extra, std::initializer_list<Wide> wides) {
  bool wanted = false;
  for (const Wide& w : wides) wanted = wanted || w.wanted;
  // Returns before looking at the extra block, so a damaged block goes unnoticed here when nothing
  // is wanted; the caller that cares checks it separately.
  if (!wanted) return true;
  std::optional<std::span<const std::uint8_t>> field;
  if (!for_each_extra(extra, [&](std::uint16_t id, std::span<const std::uint8_t> data) {
        // The first ZIP64 field counts; later ones are ignored.
        if (id == kZip64Field && !field) field = data;
      })) {
    return false;
  }
  if (!field) return false;
  std::size_t at = 0;
  for (const Wide& w : wides) {
    if (!w.wanted) continue;
    if (field->size() - at < w.bytes) return false;
    *w.value = w.bytes == 8 ? le64(&(*field)[at]) : le32(&(*field)[at]);
    at += w.bytes;
  }
  return true;
}

}  // namespace

// Walks the central directory from the file, a piece at a time.
class DirectoryWalk {
 public:
  // `at` and `end` are offsets in the file, and `at` must not be above `end`.
  DirectoryWalk(platform::FileReader& file, std::uint64_t at, std::uint64_t end) : file_(file), at_(at), end_(end) {}

  // The next `n` bytes of the directory; none when the directory ends first.
  ZipResult<std::optional<std::span<const std::uint8_t>>> take(std::size_t n) {
    // Too little is left unread in the buffer. The unread bytes move to the front and new ones are
    // added after them, so a span from an earlier call must not be used after this one.
    if (buffer_.size() - used_ < n) {
      buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_));
      used_ = 0;
      const std::size_t have = buffer_.size();
      const std::uint64_t left = end_ - at_;
      // At least a whole piece is read, or more where `n` needs it, but never past the directory's
      // end. With 10 bytes unread and 46 asked for, 36 would do, yet up to 65536 are read.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n - have, kPiece), left));
      if (have + want < n) return std::optional<std::span<const std::uint8_t>>();
      buffer_.resize(have + want);
      QV_TRY(read_exactly(file_, at_, std::span(buffer_).subspan(have), "the central directory"));
      // Only the newly read part is hashed, so that bytes moved to the front do not count twice.
      digest_.update(std::span(buffer_).subspan(have));
      at_ += want;
    }
    const std::span<const std::uint8_t> out(buffer_.data() + used_, n);
    used_ += n;
    return std::optional(out);
  }

  // Both conditions are needed: bytes may wait in the buffer after the file has been read to the
  // end, or the buffer may be used up with more still in the file.
  bool at_end() const { return used_ == buffer_.size() && at_ == end_; }
  // The digest of the directory's bytes read so far; the walk is spent
  // afterwards.
  Sha256Digest finish() { return digest_.finish(); }

 private:
  platform::FileReader& file_;
  // The file offset of the next byte to read, ahead of what has been handed out by the bytes still
  // in the buffer.
  std::uint64_t at_;
  std::uint64_t end_;
  std::vector<std::uint8_t> buffer_;
  // How many bytes at the front of the buffer have been handed out.
  std::size_t used_ = 0;
  Sha256 digest_;
};

namespace {

// Where the central directory lies and how many entries it holds, from the
// end record and, where there is one, the ZIP64 end record.
struct Directory {
  // Counted from the start of the file.
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

// Searches the file's tail backwards for the end record, lets a ZIP64 end record replace its
// values, and checks that the directory so described ends no later than the record that describes
// it.
ZipResult<Directory> find_directory(platform::FileReader& file) {
  const std::uint64_t file_size = file.size();
  if (file_size < kEndSize) return unexpected(invalid("Not a zip archive"));
  // The end record stands last but for a comment of at most 65535 bytes.
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEndSize + 0xFFFF));
  const std::uint64_t tail_at = file_size - tail_size;
  std::vector<std::uint8_t> tail(tail_size);
  QV_TRY(read_exactly(file, tail_at, tail, "the end record"));
  std::optional<std::size_t> end;
  // Starts at the last place a whole record fits and goes down to 0. The signature alone is not
  // enough, as a comment may contain it: the comment length must also fit in the tail. In a file
  // of 32 bytes with a 10-byte comment, the search starts at 10 and matches at 0, where 0 + 22 +
  // 10 is 32.
  for (std::size_t i = tail_size - kEndSize + 1; i-- > 0;) {
    if (le32(&tail[i]) == kEndSignature && i + kEndSize + le16(&tail[i + 20]) <= tail_size) {
      end = i;
      break;
    }
  }
  if (!end) return unexpected(invalid("Not a zip archive"));
  const std::uint8_t* e = &tail[*end];
  const std::uint64_t end_at = tail_at + *end;
  if (le16(e + 4) != 0 || le16(e + 6) != 0) {
    return unexpected(ZipError::unsupported("it spans several disks"));
  }
  Directory d;
  d.count = le16(e + 10);
  // The entries on this disk must be all the entries there are.
  if (le16(e + 8) != d.count) return unexpected(ZipError::unsupported("it spans several disks"));
  d.size = le32(e + 12);
  d.offset = le32(e + 16);
  // The directory must end at or before this; a ZIP64 end record, which stands earlier, moves it
  // down.
  std::uint64_t directory_end = end_at;

  // A ZIP64 locator just before the end record points to the ZIP64 end
  // record, whose values count. Where the end record's own directory ends
  // right at it, the bytes before it are the directory's (a last name may
  // hold what looks like a locator), and there is none.
  const bool directory_ends_at_end = d.offset <= end_at && d.size == end_at - d.offset;
  if (end_at >= kLocator64Size && !directory_ends_at_end) {
    std::array<std::uint8_t, kLocator64Size> locator{};
    QV_TRY(read_exactly(file, end_at - kLocator64Size, locator, "the ZIP64 locator"));
    if (le32(locator.data()) == kLocator64Signature) {
      const std::uint64_t record_at = le64(&locator[8]);
      if (le32(&locator[4]) != 0 || le32(&locator[16]) > 1) {
        return unexpected(ZipError::unsupported("it spans several disks"));
      }
      // The record must lie wholly before the locator. The first test keeps the subtraction in the
      // second from wrapping.
      if (record_at > end_at - kLocator64Size || end_at - kLocator64Size - record_at < kEnd64Size) {
        return unexpected(invalid("the ZIP64 end record does not fit in the file"));
      }
      std::array<std::uint8_t, kEnd64Size> record{};
      QV_TRY(read_exactly(file, record_at, record, "the ZIP64 end record"));
      if (le32(record.data()) != kEnd64Signature) return unexpected(invalid("the ZIP64 end record is missing"));
      if (le32(&record[16]) != 0 || le32(&record[20]) != 0 || le64(&record[24]) != le64(&record[32])) {
        return unexpected(ZipError::unsupported("it spans several disks"));
      }
      d.count = le64(&record[32]);
      d.size = le64(&record[40]);
      d.offset = le64(&record[48]);
      directory_end = record_at;
    }
  }
  // Compared by subtraction, because offset + size could overflow when both are 64-bit values from
  // the file.
  if (d.offset > directory_end || d.size > directory_end - d.offset) {
    return unexpected(invalid("the central directory does not fit in the file"));
  }
  return d;
}

}  // namespace

// Every entry is parsed and checked whatever the count, but entries are held, and their layout
// checked, only when the archive counts at most `keep_up_to` of them.
ZipResult<std::unique_ptr<Reader>> Reader::open(std::unique_ptr<platform::FileReader> file,
                                                  std::uint64_t keep_up_to) {
  std::unique_ptr<Reader> reader(new Reader(std::move(file)));
  QV_ASSIGN_OR_RETURN(const Directory d, find_directory(*reader->file_));
  reader->count_ = d.count;
  const bool keep = d.count <= keep_up_to;
  // Room for the entries the directory's size could hold, not for a count
  // that may lie.
  if (keep) {
    // A directory of 460 bytes has room for 10 headers of 46 bytes, so a count of a million still
    // reserves only 10.
    const std::uint64_t entries = std::min<std::uint64_t>(d.count, d.size / kCentralSize);
    reader->entries_.reserve(static_cast<std::size_t>(entries));
    // And for the names, what the directory holds beyond its fixed headers
    // (names, extra fields and comments), up to 256 bytes a name: the
    // buffer is made once rather than doubled, which would hold it three
    // times over as it moves.
    const std::uint64_t beyond_headers = d.size - entries * kCentralSize;
    // With 10 entries in a directory of 1000 bytes, 540 lie beyond the headers; that is below 10 *
    // 256, so 540 are reserved.
    reader->names_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(beyond_headers, entries * 256)));
  }

  reader->directory_at_ = d.offset;
  reader->directory_end_ = d.offset + d.size;
  DirectoryWalk walk(*reader->file_, d.offset, d.offset + d.size);
  std::string decoded;
  for (std::uint64_t i = 0; i < d.count; ++i) {
    const auto damaged = [&](std::string_view what) {
      return invalid("entry " + std::to_string(i) + " of the central directory " + std::string(what));
    };
    QV_ASSIGN_OR_RETURN(const auto head, walk.take(kCentralSize));
    if (!head) return unexpected(invalid("the central directory holds fewer entries than it counts"));
    const std::uint8_t* h = head->data();
    if (le32(h) != kCentralSignature) return unexpected(damaged("is damaged"));
    Packed p{};
    p.made_by = static_cast<std::uint8_t>(le16(h + 4) >> 8);
    p.flags = le16(h + 8);
    p.method = le16(h + 10);
    p.crc = le32(h + 16);
    p.compressed = le32(h + 20);
    p.size = le32(h + 24);
    const std::uint16_t name_size = le16(h + 28);
    const std::uint16_t extra_size = le16(h + 30);
    const std::uint16_t comment_size = le16(h + 32);
    std::uint64_t disk = le16(h + 34);
    p.external = le32(h + 38);
    p.local_offset = le32(h + 42);

    // This take may move the buffer, so `h` must not be read from here on; the header's values
    // have all been copied out by now.
    QV_ASSIGN_OR_RETURN(const auto rest, walk.take(std::size_t{name_size} + extra_size + comment_size));
    if (!rest) return unexpected(damaged("runs past the directory's end"));
    const std::string_view raw(reinterpret_cast<const char*>(rest->data()), name_size);
    const std::span<const std::uint8_t> extra = rest->subspan(name_size, extra_size);
    const bool wide_size = p.size == kAll32;
    const bool wide_compressed = p.compressed == kAll32;
    const bool wide_offset = p.local_offset == kAll32;
    if (!take_zip64(extra, {{&p.size, wide_size, 8},
                            {&p.compressed, wide_compressed, 8},
                            {&p.local_offset, wide_offset, 8},
                            {&disk, disk == kAll16, 4}})) {
      return unexpected(damaged("lacks the ZIP64 values it stands for"));
    }
    // Needed although take_zip64 walks the same block, since it does so only when a value is
    // wanted.
    if (!for_each_extra(extra, [](std::uint16_t, std::span<const std::uint8_t>) {})) {
      return unexpected(damaged("has a damaged extra field"));
    }
    if (disk != 0) return unexpected(ZipError::unsupported("it spans several disks"));

    // The name as text: UTF-8 where it says so (and must be), else UTF-8
    // when it reads as such, else code page 437; an Info-ZIP Unicode path
    // of the same name (by its CRC-32) gives it instead.
    decoded.clear();
    std::optional<std::string_view> unicode;
    for_each_extra(extra, [&](std::uint16_t id, std::span<const std::uint8_t> data) {
      // A version byte of 1 and a CRC-32 of four bytes come before the path, hence the least size
      // of 5.
      if (id != kUnicodePathField || data.size() < 5 || data[0] != 1) return;
      // The leading :: picks zlib's function; without it the name would mean this namespace's own
      // crc32.
      const auto name_crc = static_cast<std::uint32_t>(
          ::crc32(0, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size())));
      const std::string_view text(reinterpret_cast<const char*>(data.data() + 5), data.size() - 5);
      // The CRC-32 is that of the name in the header. A field made for another name does not match
      // and is passed over.
      if (le32(&data[1]) == name_crc && is_valid_utf8(text)) unicode = text;
    });
    // Stands before the choice of a name, so a false UTF-8 flag is refused even when a Unicode
    // path could replace the name.
    if ((p.flags & kUtf8Flag) != 0 && !is_valid_utf8(raw)) return unexpected(damaged("has a name that is not UTF-8"));
    if (unicode) {
      decoded = *unicode;
    } else if (is_valid_utf8(raw)) {
      decoded = raw;
    } else {
      for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x82 takes element 2 of the table, U+00E9, which is appended as C3 A9.
        append_utf8(decoded, b < 0x80 ? b : kCp437[b - 0x80]);
      }
    }
    if (!keep) continue;
    // Decoding can make a name longer, one byte becoming up to three, while a held entry keeps the
    // length in 16 bits.
    if (decoded.size() > 0xFFFF) return unexpected(damaged("has a name too long once decoded"));
    reader->hold(p, decoded, raw);
  }
  // Tested before the digest is taken, so that the digest covers the whole directory.
  if (!walk.at_end()) return unexpected(invalid("the central directory holds more than its " +
                                                std::to_string(d.count) + " entries"));
  reader->directory_digest_ = walk.finish();
  reader->entries_.shrink_to_fit();
  // A copy to give back what the extra fields took, only where it is worth
  // holding the names twice for an instant.
  if (reader->names_.capacity() - reader->names_.size() > reader->names_.size() / 8) reader->names_.shrink_to_fit();
  // Needs all entries in place, as each one's limit is the offset of the one after it in the file.
  if (keep) QV_TRY(reader->check_layout());
  return reader;
}

// Visits the entries in the order of their local headers and requires each one's header, name and
// data to end by the next header, or by the directory for the last. An entry at 100 with a 5-byte
// name and 20 bytes of data ends at 155, so the next may start at 155 but not at 150. Gaps are
// allowed, and a data descriptor may fill one.
ZipResult<void> Reader::check_layout() {
  const std::size_t n = entries_.size();
  const auto offset_of = [&](std::uint64_t index) { return entries_[static_cast<std::size_t>(index)].local_offset; };
  bool in_order = true;
  // When the directory already follows the file's order, by_offset_ stays empty and an entry's
  // index serves as its place, which saves the sort and the memory.
  for (std::size_t i = 1; i < n && in_order; ++i) in_order = offset_of(i - 1) <= offset_of(i);
  if (!in_order) {
    // by_offset_ holds 32-bit indices.
    QV_CHECK(n <= std::numeric_limits<std::uint32_t>::max());
    by_offset_.resize(n);
    std::iota(by_offset_.begin(), by_offset_.end(), 0u);
    std::sort(by_offset_.begin(), by_offset_.end(),
              [&](std::uint32_t a, std::uint32_t b) { return offset_of(a) < offset_of(b); });
  }
  const std::uint64_t file_size = file_->size();
  for (std::size_t place = 0; place < n; ++place) {
    const std::uint64_t index = at_place(place);
    const Packed p = packed(index);
    const std::string name(this->name(index));
    // The two faults are told apart for the message: before directory_end_ the header is inside
    // the directory, otherwise behind it.
    if (p.local_offset >= directory_at_ && p.local_offset < file_size) {
      return unexpected(invalid("the local header of " + name +
                                (p.local_offset < directory_end_ ? " lies within the central directory"
                                                                 : " lies after the central directory")));
    }
    if (p.local_offset > file_size || file_size - p.local_offset < kLocalSize) {
      return unexpected(invalid("the local header of " + name + " lies beyond the end of the file"));
    }
    // The least the header and data take: the local header holds the same
    // name, and an extra field of its own only adds to it.
    const std::uint64_t data_at = p.local_offset + kLocalSize + raw_name_size(p);
    // The first test guards the subtraction; together they also keep the sum in the next check
    // within the file's size.
    if (data_at > file_size || p.compressed > file_size - data_at) {
      return unexpected(invalid("the data of " + name + " lies beyond the end of the file"));
    }
    // Also refuses two entries with the same offset: the limit of one is then its own offset,
    // which its 30 header bytes already pass.
    if (data_at + p.compressed > data_limit(index)) return unexpected(overlap(index));
  }
  return {};
}

// Called once the data is known to pass its limit; what it runs into is the next entry in the file
// or, after the last, the central directory.
ZipError Reader::overlap(std::uint64_t index) const {
  const std::optional<std::uint64_t> next = next_in_file(index);
  return invalid("the data of " + std::string(name(index)) + " overlaps " +
                 (next ? std::string(name(*next)) : std::string("the central directory")));
}

// The entry whose local header comes next in the file, not in the directory; none for the last
// one.
std::optional<std::uint64_t> Reader::next_in_file(std::uint64_t index) const {
  const std::size_t n = entries_.size();
  std::size_t place = static_cast<std::size_t>(index);
  if (!by_offset_.empty()) {
    // Offsets are told apart by the layout check, so the entry's place is
    // the first whose offset is not below its own.
    const std::uint64_t offset = entries_[static_cast<std::size_t>(index)].local_offset;
    // A binary search by offset. While the layout check is still running, two entries may share an
    // offset, so the loop after it steps on to the one with this very index.
    place = static_cast<std::size_t>(
        std::lower_bound(by_offset_.begin(), by_offset_.end(), offset,
                         [&](std::uint32_t i, std::uint64_t o) { return entries_[i].local_offset < o; }) -
        by_offset_.begin());
    while (place < n && by_offset_[place] != index) ++place;
  }
  if (place + 1 >= n) return std::nullopt;
  return at_place(place + 1);
}

// The first offset the entry's data must not reach into. Data ending exactly there is allowed.
std::uint64_t Reader::data_limit(std::uint64_t index) const {
  const std::optional<std::uint64_t> next = next_in_file(index);
  return next ? entries_[static_cast<std::size_t>(*next)].local_offset : directory_at_;
}

// Packs one entry for keeping; packed() undoes it. Calls must come in directory order, because an
// entry's index is its position in entries_.
void Reader::hold(const Packed& p, std::string_view decoded, std::string_view raw) {
  Held h{};
  h.local_offset = p.local_offset;
  // Taken before the append below, while the size is still where this name will start.
  h.name_at = names_.size();
  h.name_size = static_cast<std::uint16_t>(decoded.size());
  h.crc = p.crc;
  // Only the upper half of the external attributes is kept: 0x81A40000 is held as 0x81A4, and
  // packed() gives the lower half back as zeros.
  h.mode = static_cast<std::uint16_t>(p.external >> 16);
  h.method = p.method;
  h.flags = p.flags;
  h.made_by = p.made_by;
  names_.append(decoded);
  // The name's original bytes are needed to compare with the local header, so they follow the
  // decoded ones after a length of two bytes, low byte first. A raw name of the single byte 0x82
  // is stored as C3 A9 01 00 82.
  if (decoded != raw) {
    h.bits |= kRaw;
    names_.push_back(static_cast<char>(raw.size() & 0xff));
    names_.push_back(static_cast<char>(raw.size() >> 8));
    names_.append(raw);
  }
  // A size of exactly 0xFFFFFFFF goes to wide_ as well. Both sizes go there if either is too
  // large, so packed() can replace them as a pair.
  if (p.compressed >= kAll32 || p.size >= kAll32) {
    h.bits |= kWide;
    h.compressed = kAll32;
    h.size = kAll32;
    // The key is the index this entry is about to get, so this must come before the push_back.
    wide_.emplace(entries_.size(), std::pair(p.compressed, p.size));
  } else {
    h.compressed = static_cast<std::uint32_t>(p.compressed);
    h.size = static_cast<std::uint32_t>(p.size);
  }
  entries_.push_back(h);
}

// Rebuilds the full form from the held record, wide_ and the length stored in names_. An index out
// of range throws, through at().
Reader::Packed Reader::packed(std::uint64_t index) const {
  const Held& h = entries_.at(static_cast<std::size_t>(index));
  Packed p{};
  p.local_offset = h.local_offset;
  p.name_at = h.name_at;
  p.name_size = static_cast<std::uint16_t>(h.name_size);
  p.crc = h.crc;
  p.external = std::uint32_t{h.mode} << 16;
  p.method = h.method;
  p.flags = h.flags;
  p.made_by = h.made_by;
  p.compressed = h.compressed;
  p.size = h.size;
  if ((h.bits & kWide) != 0) std::tie(p.compressed, p.size) = wide_.at(index);
  if ((h.bits & kRaw) != 0) {
    // The two length bytes start right after the decoded name. Without kRaw, raw_size stays 0.
    const std::size_t at = static_cast<std::size_t>(p.name_at) + p.name_size;
    p.raw_size = static_cast<std::uint16_t>(static_cast<unsigned char>(names_[at]) |
                                            static_cast<unsigned char>(names_[at + 1]) << 8);
  }
  return p;
}

Entry Reader::entry(std::uint64_t index) const {
  const Packed p = packed(index);
  Entry e;
  e.name = name(index);
  e.local_offset = p.local_offset;
  e.compressed = p.compressed;
  e.size = p.size;
  e.crc = p.crc;
  e.external = p.external;
  e.method = p.method;
  e.flags = p.flags;
  e.made_by = p.made_by;
  return e;
}

// A view into names_, not a copy: it holds only as long as the Reader lives and names_ does not
// change.
std::string_view Reader::name(std::uint64_t index) const {
  const Held& h = entries_.at(static_cast<std::size_t>(index));
  return std::string_view(names_).substr(static_cast<std::size_t>(h.name_at), h.name_size);
}

// Refuses what cannot be read, then reads the local header and checks it against the directory's
// entry. The member's data offset comes from the local header's own name and extra lengths, as its
// extra field may differ from the directory's.
ZipResult<Member> Reader::open_member(std::uint64_t index) {
  const Packed p = packed(index);
  const std::string_view name = this->name(index);
  const std::string_view raw =
      p.raw_size == 0
          ? name
          : std::string_view(names_).substr(static_cast<std::size_t>(p.name_at) + p.name_size + 2, p.raw_size);
  // Either of these flag bits marks a member as encrypted.
  if ((p.flags & 0x0041) != 0) {
    return unexpected(ZipError::unsupported(std::string(name) + " is encrypted"));
  }
  if (p.method != kStored && p.method != kDeflated) {
    return unexpected(ZipError::method(p.method, name));
  }
  const auto disagrees = [&](std::string_view what) {
    return invalid("the local header of " + std::string(name) + " disagrees with the directory on its " +
                   std::string(what));
  };
  const std::uint64_t file_size = file_->size();
  if (p.local_offset > file_size || file_size - p.local_offset < kLocalSize) {
    return unexpected(invalid("the local header of " + std::string(name) + " lies beyond the end of the file"));
  }
  // The header, and in the same read its name and extra field when they
  // are short (a pack's are): a book's pack opens thousands of members.
  std::array<std::uint8_t, 512> read_ahead{};
  // Up to 512 bytes, fewer near the end of the file, but at least the 30 of the header, which the
  // check above ensures.
  const std::span<std::uint8_t> first =
      std::span(read_ahead).first(static_cast<std::size_t>(std::min<std::uint64_t>(read_ahead.size(), file_size - p.local_offset)));
  QV_TRY(read_exactly(*file_, p.local_offset, first, "a local header"));
  const std::span<const std::uint8_t> head = first.first(kLocalSize);
  if (le32(head.data()) != kLocalSignature) {
    return unexpected(invalid("the local header of " + std::string(name) + " is missing"));
  }
  const std::uint16_t flags = le16(&head[6]);
  const std::uint16_t method = le16(&head[8]);
  std::uint64_t crc = le32(&head[14]);
  std::uint64_t compressed = le32(&head[18]);
  std::uint64_t size = le32(&head[22]);
  const std::uint16_t name_size = le16(&head[26]);
  const std::uint16_t extra_size = le16(&head[28]);
  // A header at 1000 with a name of 8 bytes and an extra field of 20 puts the data at 1058.
  const std::uint64_t data_at = p.local_offset + kLocalSize + name_size + extra_size;
  if (data_at > file_size || p.compressed > file_size - data_at) {
    return unexpected(invalid("the data of " + std::string(name) + " lies beyond the end of the file"));
  }
  // The local header's own extra field may stretch the data over what
  // follows it.
  if (data_at + p.compressed > data_limit(index)) return unexpected(overlap(index));
  // Declared out here because name_and_extra may point into it until the end of the checks.
  std::vector<std::uint8_t> longer;
  std::span<const std::uint8_t> name_and_extra = first.subspan(kLocalSize);
  // The first read leaves up to 482 bytes after the header. When name and extra field need more,
  // both are read again as a whole into `longer`.
  if (name_and_extra.size() >= std::size_t{name_size} + extra_size) {
    name_and_extra = name_and_extra.first(std::size_t{name_size} + extra_size);
  } else {
    longer.resize(std::size_t{name_size} + extra_size);
    QV_TRY(read_exactly(*file_, p.local_offset + kLocalSize, longer, "a local header"));
    name_and_extra = longer;
  }
  const std::string_view local_name(reinterpret_cast<const char*>(name_and_extra.data()), name_size);
  // Compares the bytes as stored, not the decoded text.
  if (local_name != raw) return unexpected(disagrees("name"));
  if (method != p.method) return unexpected(disagrees("method"));
  // With the descriptor flag set, the CRC-32 and sizes here are not compared, and the directory's
  // values serve for reading.
  if ((flags & kDescriptorFlag) == 0) {
    const std::span<const std::uint8_t> extra = name_and_extra.subspan(name_size);
    // The size comes before the compressed size, as in the ZIP64 field, though the header holds
    // them the other way round.
    if (!take_zip64(extra, {{&size, size == kAll32, 8}, {&compressed, compressed == kAll32, 8}})) {
      return unexpected(invalid("the local header of " + std::string(name) + " lacks the ZIP64 values it stands for"));
    }
    if (crc != p.crc) return unexpected(disagrees("CRC-32"));
    if (compressed != p.compressed || size != p.size) return unexpected(disagrees("sizes"));
  }
  return Member(*this, index, data_at);
}

// left_ counts the compressed bytes not yet read from the file, and at_ is the file offset of the
// next one.
Member::Member(Reader& reader, std::uint64_t index, std::uint64_t data_at)
    : reader_(&reader), index_(index), at_(data_at), left_(reader.packed(index).compressed) {}

// inflateEnd frees what zlib allocated inside the stream, so it has to run before the stream
// itself is deleted.
void Member::EndInflate::operator()(z_stream* stream) const {
  ::inflateEnd(stream);
  delete stream;
}

ZipError Member::damaged(std::string_view what) const { return ZipError::damaged(reader_->name(index_), what); }

// Gives up to out.size() bytes of the member. 0 means the end, with the CRC-32 found right, except
// for an empty `out`, which gives 0 and checks nothing.
ZipResult<std::size_t> Member::read(std::span<std::uint8_t> out) {
  if (ended_ || out.empty()) return std::size_t{0};
  const std::uint16_t method = reader_->entries_[static_cast<std::size_t>(index_)].method;
  QV_ASSIGN_OR_RETURN(const std::size_t n, method == kStored ? read_stored(out) : read_deflated(out));
  if (n > 0) {
    // Runs over the bytes handed out, after inflating, as the archive's CRC-32 is that of the
    // uncompressed data.
    crc_ = crc32(crc_, out.first(n));
    return n;
  }
  return finish();
}

ZipResult<std::size_t> Member::finish() {
  // Set before the comparison, so a CRC error is reported once and later reads return 0.
  ended_ = true;
  if (crc_ != reader_->entries_[static_cast<std::size_t>(index_)].crc) return unexpected(damaged("CRC error"));
  return std::size_t{0};
}

ZipResult<std::size_t> Member::read_stored(std::span<std::uint8_t> out) {
  if (left_ == 0) return std::size_t{0};
  // At most 256 KiB a call, however large `out` is.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>({left_, out.size(), kPiece * 4}));
  auto n = reader_->file_->read_at(at_, out.first(want));
  if (!n) return unexpected(ZipError::file(n.error()));
  // Bytes are still owed here, so an empty read means the file is shorter than the entry says.
  if (*n == 0) return unexpected(damaged("the file ends within the member"));
  at_ += *n;
  left_ -= *n;
  return *n;
}

// Inflates into `out` until there is at least one byte to return or the stream ends. The stream
// and its input buffer are made on the first call and keep their state between calls.
ZipResult<std::size_t> Member::read_deflated(std::span<std::uint8_t> out) {
  if (stream_ == nullptr) {
    // make_unique zeroes the struct, which gives inflateInit2 the null allocator and input fields
    // it expects.
    auto stream = std::make_unique<z_stream>();
    // Negative window bits mean raw deflate data, without zlib's header and checksum, as ZIP
    // stores it.
    if (::inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) return unexpected(damaged("out of memory to inflate"));
    // Handed over only after a successful start, so EndInflate never gets a stream that zlib did
    // not set up.
    stream_.reset(stream.release());
    // A small member gets a buffer of its own size; the 1 keeps the buffer from being empty when
    // no compressed bytes are left.
    input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, std::max<std::uint64_t>(left_, 1))));
  }
  // zlib counts in 32 bits.
  const auto room = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
  stream_->next_out = out.data();
  stream_->avail_out = room;
  // inflate may use input without giving output yet. Returning 0 then would look like the end to
  // read(), so the loop goes on until something was written.
  while (stream_->avail_out == room) {
    // Refilled only once zlib has used all the input, since the new bytes overwrite the buffer
    // that next_in points into.
    if (stream_->avail_in == 0 && left_ > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, input_.size()));
      auto n = reader_->file_->read_at(at_, std::span(input_).first(want));
      if (!n) return unexpected(ZipError::file(n.error()));
      if (*n == 0) return unexpected(damaged("the file ends within the member"));
      at_ += *n;
      left_ -= *n;
      stream_->next_in = input_.data();
      stream_->avail_in = static_cast<uInt>(*n);
    }
    const int z = ::inflate(stream_.get(), Z_NO_FLUSH);
    // Output written before the end is still returned. On the next call inflate reports the end
    // again with nothing written, and that 0 leads read() to finish().
    if (z == Z_STREAM_END) break;
    // Z_BUF_ERROR only says that no progress was possible. It is final when neither the buffer nor
    // the member has input left; otherwise the loop tries again.
    if (z == Z_BUF_ERROR && stream_->avail_in == 0 && left_ == 0) {
      return unexpected(damaged("the compressed data ends early"));
    }
    if (z != Z_OK && z != Z_BUF_ERROR) return unexpected(damaged("the compressed data is invalid"));
  }
  return static_cast<std::size_t>(room - stream_->avail_out);
}

}  // namespace quorvane::zip
