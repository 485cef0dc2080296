#pragma once
// A ZIP archive as read from its file (PKWARE's .ZIP format, with its ZIP64
// records), member by member, in bounded memory.
//
// open() reads the end records and walks the central directory from the
// file in pieces, never holding it whole, and keeps of each entry only what
// reading it needs, packed (36 bytes and its name, the names in one
// shared buffer): a pack of a few hundred thousand entries costs a few tens
// of bytes an entry. It refuses an archive whose directory does not fit in
// the file, holds other than the entries it counts, spans several disks,
// names an entry in broken UTF-8 where it says UTF-8, or lacks the ZIP64
// value a 32-bit field of 0xFFFFFFFF stands for. It refuses too what no
// writer makes: an entry whose local header lies beyond the end of the
// file, within the central directory or after it, and entries whose local
// header and data overlap another's (the directory of a zip bomb may point
// many entries at data that holds the others, so that a small file
// inflates to many times its size). Names not marked UTF-8
// that are not UTF-8 are read as code page 437; an Info-ZIP Unicode path
// field that matches its entry's name gives the name.
//
// A member is opened by its index: its local header must agree with the
// directory (name, method and, unless a data descriptor follows, CRC-32 and
// sizes), its data must end before the next entry's local header (or the
// central directory) begins, and only stored and deflated members open. Reading inflates as
// far as the caller asks and no further, and checks the CRC-32 once the
// member ends.
//
// Errors are ZipError: Archive for the archive's faults (texts beginning
// "invalid Zip archive: ", "unsupported Zip archive: " or "compression
// method not supported: "), File for the file's own failures and Damaged
// for a member whose data is damaged. One thread at a time, but for
// members: once open, the reader only reads its file at offsets, so members
// may be opened and read on several threads at once (each Member on one)
// where the file's reader allows it.

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "util/sha256.h"
#include "zip/error.h"
#include "zip/format.h"

namespace quorvane::zip {

// One entry as the central directory describes it.
struct Entry {
  std::string_view name;  // decoded, valid while the reader lives
  std::uint64_t local_offset = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;  // uncompressed
  std::uint32_t crc = 0;
  std::uint32_t external = 0;  // its upper half, a Unix mode, alone
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint8_t made_by = 0;  // the system that made it (kMadeByUnix)
  // Traditional or strong encryption.
  bool encrypted() const { return (flags & 0x0041) != 0; }
};

class Reader;

// An open member: its uncompressed bytes in order. Move-only.
class Member {
 public:
  Member(Member&&) noexcept = default;
  Member& operator=(Member&&) noexcept = default;

  // Up to out.size() more bytes into `out`: how many, 0 at the member's
  // end, where its CRC-32 is checked (a mismatch is Damaged). Data that does
  // not inflate or ends early is Damaged.
  [[nodiscard]] ZipResult<std::size_t> read(std::span<std::uint8_t> out);

 private:
  friend class Reader;
  Member(Reader& reader, std::uint64_t index, std::uint64_t data_at);
  ZipResult<std::size_t> read_stored(std::span<std::uint8_t> out);
  ZipResult<std::size_t> read_deflated(std::span<std::uint8_t> out);
  ZipResult<std::size_t> finish();
  ZipError damaged(std::string_view what) const;

  Reader* reader_;
  std::uint64_t index_;
  std::uint64_t at_;    // the next compressed byte in the file
  std::uint64_t left_;  // compressed bytes not yet taken
  std::uint32_t crc_ = 0;
  bool ended_ = false;
  struct EndInflate {
    void operator()(z_stream* stream) const;
  };
  std::unique_ptr<z_stream, EndInflate> stream_;  // once a deflated member is read
  std::vector<std::uint8_t> input_;
};

class Reader {
 public:
  // Reads the archive in `file`. An archive of more than `keep_up_to`
  // entries is checked whole but keeps none: count() says how many, and the
  // caller refuses it without asking for one.
  [[nodiscard]] static ZipResult<std::unique_ptr<Reader>> open(std::unique_ptr<platform::FileReader> file,
                                                                  std::uint64_t keep_up_to);

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::uint64_t count() const { return count_; }
  // The file's size when it was opened, and the SHA-256 of its central
  // directory's bytes: together they tell whether a later reading of the
  // same path finds the same archive, without reading its members again.
  std::uint64_t file_size() const { return file_->size(); }
  const Sha256Digest& directory_digest() const { return directory_digest_; }
  Entry entry(std::uint64_t index) const;
  std::string_view name(std::uint64_t index) const;

  // Opens entry `index` for reading (see the top of this file).
  [[nodiscard]] ZipResult<Member> open_member(std::uint64_t index);

 private:
  friend class Member;
  friend class DirectoryWalk;
  explicit Reader(std::unique_ptr<platform::FileReader> file) : file_(std::move(file)) {}

  // An entry as read: its name stands at `name_at` in names_, followed, when
  // the decoding changed it, by its raw bytes (`raw_size` of them) for the
  // local header's comparison.
  struct Packed {
    std::uint64_t local_offset;
    std::uint64_t compressed;
    std::uint64_t size;
    std::uint64_t name_at;
    std::uint32_t crc;
    std::uint32_t external;
    std::uint16_t name_size;
    std::uint16_t raw_size;
    std::uint16_t method;
    std::uint16_t flags;
    std::uint8_t made_by;
  };
  // The same as held, 36 bytes, since a book's pack has an entry for each
  // document: sizes past 32 bits (a member of 4 GiB or more) stand in wide_,
  // the raw name's size in names_ before the raw name, and of the external
  // attributes only their upper half, a Unix mode, is kept.
  struct [[gnu::packed]] Held {
    std::uint64_t local_offset;
    std::uint64_t name_at : 48;
    std::uint64_t name_size : 16;
    std::uint32_t compressed;
    std::uint32_t size;
    std::uint32_t crc;
    std::uint16_t mode;
    std::uint16_t method;
    std::uint16_t flags;
    std::uint8_t made_by;
    std::uint8_t bits;  // kWide, kRaw
  };
  static_assert(sizeof(Held) == 36);
  static constexpr std::uint8_t kWide = 1;
  static constexpr std::uint8_t kRaw = 2;
  void hold(const Packed& p, std::string_view decoded, std::string_view raw);
  Packed packed(std::uint64_t index) const;
  // The name's size as the headers hold it, before decoding.
  static std::uint64_t raw_name_size(const Packed& p) { return p.raw_size != 0 ? p.raw_size : p.name_size; }
  // Refuses entries that lie outside the archive's data or overlap one
  // another, from the directory alone.
  ZipResult<void> check_layout();
  // The entry at `place` in the order of local headers in the file.
  std::uint64_t at_place(std::size_t place) const { return by_offset_.empty() ? place : by_offset_[place]; }
  // Where the data of entry `index` must end at the latest: the next local
  // header in the file, or the central directory.
  std::uint64_t data_limit(std::uint64_t index) const;
  // The entry whose local header comes next in the file after entry
  // `index`'s, if any.
  std::optional<std::uint64_t> next_in_file(std::uint64_t index) const;
  // The refusal of entry `index`'s data running over what follows it.
  ZipError overlap(std::uint64_t index) const;

  std::unique_ptr<platform::FileReader> file_;
  std::uint64_t count_ = 0;
  // Where the central directory begins and ends in the file.
  std::uint64_t directory_at_ = 0;
  std::uint64_t directory_end_ = 0;
  Sha256Digest directory_digest_{};
  std::vector<Held> entries_;
  // The entries by the offset of their local headers, when that is not
  // their order in the directory (every writer we know of makes the two
  // orders one, and then nothing is held).
  std::vector<std::uint32_t> by_offset_;
  std::string names_;
  // The compressed and uncompressed sizes of the entries with kWide, by index.
  std::unordered_map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> wide_;
};

}  // namespace quorvane::zip
