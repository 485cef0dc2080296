// The archive code on arbitrary bytes, two ways at once.
//
// The reader alone: the bytes are the file. Every input ends in an archive
// whose members each read to their end or to one error, never in a crash,
// a hang or an allocation beyond what the file holds; each error is one of
// the reader's kinds in its own words, and a member read twice gives the
// same bytes.
//
// A round trip: the bytes are cut into members (a name's length, the name,
// a length of two bytes, the bytes, and so on), given to the writer in
// pieces of a size the input chooses. The writer refuses what it could not
// read back (a repeated name, a name that is not UTF-8) and nothing else;
// what it writes reads back as it was given, each member's name and bytes,
// stored, named UTF-8 exactly when it is not ASCII.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/utf8.h"
#include "zip/reader.h"
#include "zip/writer.h"

namespace {

using namespace quorvane;

// What one input may inflate, over all its members: a small file may
// declare a member many times its size.
constexpr std::size_t kInflateBudget = std::size_t{4} << 20;

class MemoryFile final : public platform::FileReader {
 public:
  explicit MemoryFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  platform::FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class MemoryWriter final : public platform::FileWriter {
 public:
  platform::FileResult<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(static_cast<std::size_t>(offset + bytes.size()));
    std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    return {};
  }
  platform::FileResult<void> keep(const std::filesystem::path&) override { return {}; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return text.starts_with(p); });
}

// An error the reader may give, in its own words.
void check_read_error(const zip::ZipError& e, std::string_view name) {
  switch (e.kind()) {
    case zip::ZipError::Kind::Archive:
      if (!starts_with_any(e.text(), {"invalid Zip archive: ", "unsupported Zip archive: ",
                                      "compression method not supported: "})) {
        std::abort();
      }
      return;
    case zip::ZipError::Kind::Damaged:
      if (e.member() != name || !e.text().starts_with(std::string(name) + ": ")) std::abort();
      return;
    case zip::ZipError::Kind::File:
    case zip::ZipError::Kind::Source:
    case zip::ZipError::Kind::Changed:
      break;
  }
  std::abort();
}

// A member's bytes up to what is left of `budget`, or none at its error.
std::optional<std::string> read_member(zip::Reader& reader, std::uint64_t index, std::size_t& budget) {
  auto member = reader.open_member(index);
  if (!member) {
    check_read_error(member.error(), reader.name(index));
    return std::nullopt;
  }
  std::string out;
  std::vector<std::uint8_t> piece(4096);
  for (;;) {
    if (budget == 0) return out;
    const std::size_t want = std::min(piece.size(), budget);
    auto n = member->read(std::span(piece).first(want));
    if (!n) {
      check_read_error(n.error(), reader.name(index));
      return std::nullopt;
    }
    if (*n == 0) {
      // Once ended, a member stays ended.
      auto again = member->read(piece);
      if (!again || *again != 0) std::abort();
      return out;
    }
    if (*n > want) std::abort();
    out.append(reinterpret_cast<const char*>(piece.data()), *n);
    budget -= *n;
  }
}

void read_alone(std::span<const std::uint8_t> input) {
  constexpr std::uint64_t kKeep = 1 << 16;
  auto reader = zip::Reader::open(std::make_unique<MemoryFile>(input), kKeep);
  if (!reader) {
    if (reader.error().kind() != zip::ZipError::Kind::Archive) std::abort();
    check_read_error(reader.error(), "");
    return;
  }
  if ((*reader)->count() > kKeep) return;
  std::size_t budget = kInflateBudget;
  for (std::uint64_t i = 0; i < (*reader)->count(); ++i) {
    const zip::Entry e = (*reader)->entry(i);
    if (e.name != (*reader)->name(i) || !is_valid_utf8(e.name)) std::abort();
    const std::size_t before = budget;
    const auto first = read_member(**reader, i, budget);
    if (!first || budget == 0) continue;
    // The member was read whole within the budget: again, it reads the same.
    std::size_t again_budget = before;
    const auto second = read_member(**reader, i, again_budget);
    if (second != first) std::abort();
  }
}

// Members cut from the input, given in pieces of `piece` bytes.
class CutSource final : public zip::MemberSource {
 public:
  struct Member {
    std::string name;
    std::string bytes;
  };
  CutSource(std::vector<Member> members, std::size_t piece) : members_(std::move(members)), piece_(piece) {}

  std::size_t count() const override { return members_.size(); }
  std::string_view name(std::size_t index) const override { return members_[index].name; }
  std::uint64_t size(std::size_t index) const override { return members_[index].bytes.size(); }
  zip::ZipResult<void> open(std::size_t index) override {
    if (open_) std::abort();
    open_ = true;
    index_ = index;
    at_ = 0;
    return {};
  }
  zip::ZipResult<std::span<const std::uint8_t>> next() override {
    if (!open_) std::abort();
    const std::string& bytes = members_[index_].bytes;
    const std::size_t n = std::min(piece_, bytes.size() - at_);
    const auto out = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at_, n);
    at_ += n;
    return out;
  }
  void close() override {
    if (!open_) std::abort();
    open_ = false;
  }

  const std::vector<Member>& members() const { return members_; }

 private:
  std::vector<Member> members_;
  std::size_t piece_;
  bool open_ = false;
  std::size_t index_ = 0;
  std::size_t at_ = 0;
};

void round_trip(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::size_t piece = std::size_t{input[0]} + 1;
  std::vector<CutSource::Member> members;
  std::size_t at = 1;
  const auto take = [&](std::size_t n) {
    n = std::min(n, input.size() - at);
    std::string out(reinterpret_cast<const char*>(input.data()) + at, n);
    at += n;
    return out;
  };
  while (at < input.size()) {
    const std::size_t name_size = input[at++];
    std::string name = take(name_size);
    std::size_t size = 0;
    if (at < input.size()) size = input[at++];
    if (at < input.size()) size |= std::size_t{input[at++]} << 8;
    members.push_back({std::move(name), take(size)});
  }
  bool repeated = false;
  bool not_utf8 = false;
  std::set<std::string_view> names;
  for (const auto& m : members) {
    repeated = repeated || !names.insert(m.name).second;
    not_utf8 = not_utf8 || !is_valid_utf8(m.name);
  }

  CutSource source(members, piece);
  MemoryWriter file;
  auto wrote = zip::write_archive(source, file);
  if (!wrote) {
    // Refused for what it could not read back, and before writing.
    if (wrote.error().kind() != zip::ZipError::Kind::Archive || !(repeated || not_utf8)) std::abort();
    if (!file.bytes().empty()) std::abort();
    return;
  }
  if (repeated || not_utf8) std::abort();

  auto reader = zip::Reader::open(std::make_unique<MemoryFile>(file.bytes()), members.size());
  if (!reader || (*reader)->count() != members.size()) std::abort();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const zip::Entry e = (*reader)->entry(i);
    const bool ascii = std::all_of(members[i].name.begin(), members[i].name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (e.name != members[i].name || e.method != zip::kStored || e.size != members[i].bytes.size() ||
        ((e.flags & zip::kUtf8Flag) != 0) == ascii) {
      std::abort();
    }
    std::size_t budget = kInflateBudget;
    if (read_member(**reader, i, budget) != members[i].bytes) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  read_alone(input);
  round_trip(input);
  return 0;
}
