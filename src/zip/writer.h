#pragma once
// A ZIP archive written into a new file (PKWARE's .ZIP format), member by
// member, each stored, dated 1980-01-01 00:00, a regular file its owner
// alone may read and write, its name marked UTF-8 when it is not ASCII.
// Archives of 65,535 entries or more, or with an offset or size past 32
// bits, carry the ZIP64 records. The reader of reader.h reads back every
// archive written here, each member's name and bytes as they were given.
//
// The writer takes its members from a MemberSource, which knows each
// member's name and size before anything is written and gives its bytes a
// piece at a time when the member's turn comes, so that an archive of any
// size costs a few pieces of memory and 16 bytes a member.
//
// One thread at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "zip/error.h"

namespace quorvane::zip {

// Where the members come from, in their order.
class MemberSource {
 public:
  virtual ~MemberSource() = default;

  virtual std::size_t count() const = 0;
  // The name of member `index`: a relative path, "/" between folders.
  virtual std::string_view name(std::size_t index) const = 0;
  // Exactly how many bytes member `index` gives.
  virtual std::uint64_t size(std::size_t index) const = 0;

  // Starts member `index`'s bytes; the writer opens each member once, in
  // order, and closes it before it opens the next.
  [[nodiscard]] virtual ZipResult<void> open(std::size_t index) = 0;
  // The next piece of the open member's bytes, valid until the following
  // call; an empty one once all were given.
  [[nodiscard]] virtual ZipResult<std::span<const std::uint8_t>> next() = 0;
  // Drops what open() took, after the member's last piece or a failure.
  virtual void close() = 0;
};

// A source's own failure is answered as ZipError::source(), the source
// keeping why; its bytes adding up to other than its size, as
// ZipError::changed().

// Members held in memory, each given in one piece.
class BytesSource final : public MemberSource {
 public:
  struct Member {
    std::string name;
    std::string bytes;
  };
  explicit BytesSource(std::vector<Member> members) : members_(std::move(members)) {}

  std::size_t count() const override { return members_.size(); }
  std::string_view name(std::size_t index) const override { return members_[index].name; }
  std::uint64_t size(std::size_t index) const override { return members_[index].bytes.size(); }
  ZipResult<void> open(std::size_t index) override {
    open_ = index;
    given_ = false;
    return {};
  }
  ZipResult<std::span<const std::uint8_t>> next() override {
    if (given_) return std::span<const std::uint8_t>();
    given_ = true;
    const std::string& bytes = members_[open_].bytes;
    return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  void close() override {}

 private:
  std::vector<Member> members_;
  std::size_t open_ = 0;
  bool given_ = false;
};

// Told the bytes of members written so far (`done`) of all of them
// (`total`), often, from the writing thread.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Writes the archive of `members` into `out` from offset 0, member by
// member in their order. Refused before anything is written: two members of
// one name (Archive, "invalid Zip archive: Duplicate filename: {name}"), a
// name of more than 65,535 bytes, or one that is not UTF-8. File when `out`
// fails. On any failure `out` holds an unfinished archive that the caller
// discards.
// Of `count` names, `name(i)` giving the i-th, the index of the first in
// their order that an earlier one repeats; none when each is once.
std::optional<std::size_t> first_repeated_name(std::size_t count,
                                               const std::function<std::string_view(std::size_t)>& name);

[[nodiscard]] ZipResult<void> write_archive(MemberSource& members, platform::FileWriter& out,
                                            const Progress& progress = {});

}  // namespace quorvane::zip
