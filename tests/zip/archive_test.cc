// The archive as our own writer makes it and our own reader reads it: the
// headers other tools expect, the ZIP64 records past 65,535 entries and past
// 4 GiB, what the writer refuses, and one clear refusal for each way an
// archive can lie.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/zip_craft.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "zip/crc32.h"
#include "zip/reader.h"
#include "zip/writer.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A file held in memory that keeps only the regions written with something
// other than zeros, so that an archive of several GiB of zeros costs
// little; it is read back as a file too.
class SparseFile final : public platform::FileWriter, public platform::FileReader {
 public:
  // Zeros are not stored; they just extend size_, and read_at fills them in again. Other bytes
  // become a new region at the end of the list, even where they overlap an older one. Readers copy
  // the regions in list order, so the later write wins, and the list must therefore stay in the
  // order of writing.
  platform::FileResult<void> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    size_ = std::max(size_, offset + bytes.size());
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
      // Zeros over a region written before must still clear it.
      for (auto& [at, kept] : regions_) {
        // Walks the overlap of the kept region and the new zeros. For a region of 50 bytes at 100
        // and 100 zeros written at 120, i runs from 120 to 149 and clears kept[20] to kept[49];
        // without an overlap the loop does not run.
        for (std::uint64_t i = std::max(at, offset); i < std::min(at + kept.size(), offset + bytes.size()); ++i) {
          kept[static_cast<std::size_t>(i - at)] = 0;
        }
      }
      return {};
    }
    regions_.emplace_back(offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return {};
  }
  // There is no file on disk to keep, so this just reports success.
  platform::FileResult<void> keep(const fs::path&) override { return {}; }

  std::uint64_t size() const override { return size_; }
  platform::FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    // A read at or past the end gives 0 bytes and no error; one that crosses the end is cut to
    // what is left.
    if (offset >= size_) return std::size_t{0};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
    // The gaps between regions have no stored bytes, so the output is zeroed before the regions
    // are laid over it.
    std::memset(out.data(), 0, n);
    for (const auto& [at, kept] : regions_) {
      // from and to bound the overlap in file offsets; each side then subtracts its own start. A
      // region of 50 bytes at 100, read from 120 for 100 bytes, gives 120 to 150: 30 bytes go from
      // kept + 20 to the start of out.
      const std::uint64_t from = std::max(at, offset);
      const std::uint64_t to = std::min(at + kept.size(), offset + n);
      if (from < to) std::memcpy(out.data() + (from - offset), kept.data() + (from - at), to - from);
    }
    return n;
  }

  // The whole file, for one of modest size.
  std::string bytes() {
    // Takes memory for the whole of size_, zeros included, which is why the test past 4 GiB uses
    // save and hands over the file itself.
    std::string out(static_cast<std::size_t>(size_), '\0');
    (void)read_at(0, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    return out;
  }
  // Stores the file on disk with holes where it holds zeros.
  void save(const fs::path& path) const {
    std::ofstream out(path, std::ios::binary);
    // Regions go out in the order they were written, so an overlapping later one replaces the
    // older bytes, as in read_at. Seeking past the end before writing leaves the gap to the file
    // system.
    for (const auto& [at, kept] : regions_) {
      out.seekp(static_cast<std::streamoff>(at));
      out.write(reinterpret_cast<const char*>(kept.data()), static_cast<std::streamsize>(kept.size()));
    }
    // The stream has to be flushed before the resize, or buffered bytes could still change the
    // file afterwards. The resize adds the zeros that follow the last region, which no write above
    // has produced.
    out.close();
    fs::resize_file(path, size_);
  }

 private:
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> regions_;
  std::uint64_t size_ = 0;
};

// A file of fixed bytes.
class BytesFile final : public platform::FileReader {
 public:
  // Takes the bytes over by value, so a test can damage its own copy and hand that in while the
  // good archive stays as it was.
  explicit BytesFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  platform::FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

// Members given as bytes, or as `zeros` zero bytes made a mebibyte at a
// time, so that a member of several GiB costs little; `pieces` cuts each
// member's bytes into pieces of that size, and `lie` makes a member give
// that many bytes more (or fewer, below 0) than it declares.
struct TestMember {
  std::string name;
  std::string bytes{};
  // When above 0 this is the member's size, and bytes is ignored.
  std::uint64_t zeros = 0;
  std::int64_t lie = 0;
};

// Serves one member at a time: open resets the position, next gives pieces until an empty one
// marks the end, and close is counted. A span from next may point into piece_, which the following
// call refills, so it has to be used before that call.
class TestSource final : public zip::MemberSource {
 public:
  explicit TestSource(std::vector<TestMember> members, std::size_t pieces = std::size_t{1} << 20)
      : members_(std::move(members)), pieces_(pieces) {}

  std::size_t count() const override { return members_.size(); }
  std::string_view name(std::size_t index) const override { return members_[index].name; }
  // The declared size. It leaves lie out on purpose: the gap between this number and what next
  // gives is what the writer has to notice.
  std::uint64_t size(std::size_t index) const override {
    return members_[index].zeros > 0 ? members_[index].zeros : members_[index].bytes.size();
  }
  zip::ZipResult<void> open(std::size_t index) override {
    open_ = index;
    given_ = 0;
    return {};
  }
  zip::ZipResult<std::span<const std::uint8_t>> next() override {
    const TestMember& m = members_[open_];
    // What the member will really give. The sum is done in signed numbers so that a negative lie
    // works: 8 declared bytes with a lie of -1 give 7. The lie must not take it below 0, since the
    // result is then turned back to unsigned.
    const std::uint64_t total = static_cast<std::uint64_t>(static_cast<std::int64_t>(size(open_)) + m.lie);
    // Comes to 0 once total bytes have been given, and the span returned is then empty.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total - given_, pieces_));
    // A run of zeros or a false length has no matching bytes in m.bytes, so the piece is built in
    // piece_. Real bytes are copied as far as they reach and the rest stays zero: "%PDF-1.7" with
    // a lie of 5 ends in five zero bytes.
    if (m.zeros > 0 || m.lie != 0) {
      piece_.assign(n, 0);
      if (m.zeros == 0) {
        for (std::size_t i = 0; i < n && given_ + i < m.bytes.size(); ++i) {
          piece_[i] = static_cast<std::uint8_t>(m.bytes[static_cast<std::size_t>(given_) + i]);
        }
      }
      given_ += n;
      return std::span<const std::uint8_t>(piece_);
    }
    // An honest member is served straight from its own string, without a copy; members_ does not
    // change after construction, so the span stays good.
    const auto piece = std::span(reinterpret_cast<const std::uint8_t*>(m.bytes.data()) + given_, n);
    given_ += n;
    return piece;
  }
  void close() override { ++closed_; }

  std::size_t closed() const { return closed_; }

 private:
  std::vector<TestMember> members_;
  std::size_t pieces_;
  std::size_t open_ = 0;
  std::uint64_t given_ = 0;
  std::vector<std::uint8_t> piece_;
  std::size_t closed_ = 0;
};

// Reads one member to its end in pieces of 4096 bytes. A failure to open is recorded and gives an
// empty string; a failure while reading is recorded and gives the bytes read so far, so the
// caller's comparison runs in either case.
std::string read_all(zip::Reader& reader, std::uint64_t index) {
  auto m = reader.open_member(index);
  EXPECT_TRUE(m) << m.error().text();
  if (!m) return "";
  std::string out;
  std::vector<std::uint8_t> piece(4096);
  for (;;) {
    auto n = m->read(piece);
    EXPECT_TRUE(n) << n.error().text();
    // A read of 0 bytes is the end of the member.
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<const char*>(piece.data()), *n);
  }
}

// Copies with memcpy because fields in an archive lie at odd offsets. The value comes out in the
// machine's own byte order, so it equals the little-endian field on a little-endian machine. at +
// 4 must lie within s.
std::uint32_t le32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::uint16_t le16_at(const std::string& s, std::size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}
// Overwrites bytes in place and does not grow the string, so the field must already exist; offsets
// found in the good archive stay right after the change.
void put32(std::string& s, std::size_t at, std::uint32_t v) { std::memcpy(s.data() + at, &v, 4); }
void put16(std::string& s, std::size_t at, std::uint16_t v) { std::memcpy(s.data() + at, &v, 2); }

class ZipArchive : public ::testing::Test {
 protected:
  // Writes an archive that is expected to succeed. A refusal is recorded as a failure, and the
  // file is returned as far as it was written.
  static SparseFile write(std::vector<TestMember> members) {
    SparseFile file;
    TestSource source(std::move(members));
    auto wrote = zip::write_archive(source, file);
    EXPECT_TRUE(wrote) << wrote.error().text();
    return file;
  }
  // The outcome of opening alone, so a test can tell a fault in the directory from one met while
  // reading members.
  static std::string opened(std::string bytes) {
    auto r = zip::Reader::open(std::make_unique<BytesFile>(std::move(bytes)), 1000);
    return r ? "ok" : r.error().text();
  }
  // The outcome of opening and reading every member.
  static std::string read_through(std::string bytes) {
    auto r = zip::Reader::open(std::make_unique<BytesFile>(std::move(bytes)), 1000);
    if (!r) return r.error().text();
    for (std::uint64_t i = 0; i < (*r)->count(); ++i) {
      auto m = (*r)->open_member(i);
      if (!m) return m.error().text();
      // A buffer this small makes nearly every member take several reads, so state kept between
      // reads is used as well.
      std::vector<std::uint8_t> piece(7);
      for (;;) {
        auto n = m->read(piece);
        if (!n) return n.error().text();
        // The member has to be read down to this 0: the CRC-32 is checked at its end, so stopping
        // earlier would miss a wrong sum.
        if (*n == 0) break;
      }
    }
    return "ok";
  }

  testing::TempDir dir_;
};

TEST_F(ZipArchive, WritesWhatOurReaderAndOtherToolsRead) {
  SparseFile file = write({{.name = "manifest.json", .bytes = "{}"},
                           {.name = "pdfs/é.pdf", .bytes = "%PDF-1.7 x"},
                           {.name = "empty", .bytes = ""}});
  const std::string bytes = file.bytes();
  // The first local header as libzip wrote it: version 1.0, no flags,
  // stored, 1980-01-01 00:00, no extra field.
  EXPECT_EQ(bytes.substr(0, 14), std::string("PK\3\4\x0a\0\0\0\0\0\0\0\x21\0", 14));
  auto reader = zip::Reader::open(std::make_unique<BytesFile>(bytes), 10);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ((*reader)->count(), 3u);
  const zip::Entry e = (*reader)->entry(1);
  EXPECT_EQ(e.name, "pdfs/é.pdf");
  EXPECT_EQ(e.flags, 0x0800) << "non-ASCII names are marked UTF-8";
  EXPECT_EQ((*reader)->entry(0).flags, 0);
  // The upper 16 bits hold the Unix mode: octal 0100600 is a regular file that its owner may read
  // and write. The Python check below shifts it down again and prints the same number.
  EXPECT_EQ(e.external, 0100600u << 16);
  EXPECT_EQ(e.made_by, zip::kMadeByUnix);
  EXPECT_EQ(e.method, zip::kStored);
  EXPECT_EQ(read_all(**reader, 1), "%PDF-1.7 x");
  EXPECT_EQ(read_all(**reader, 2), "");

  const fs::path path = dir_.path() / "small.zip";
  file.save(path);
  // "sound" is printed only when unzip exits with 0, so the comparison checks the exit status
  // through the output.
  EXPECT_EQ(testing::tool_output("unzip -tqq '" + path.string() + "' && echo sound"), "sound\n");
  // testzip reads the members and returns the first one with a bad sum, or None, so the None at
  // the front of the expected line means that the sums agree.
  EXPECT_EQ(testing::tool_output("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "print(z.testzip(), [(i.filename, oct(i.external_attr >> 16)) for i in z.infolist()])\" '" +
                              path.string() + "'"),
            "None [('manifest.json', '0o100600'), ('pdfs/é.pdf', '0o100600'), ('empty', '0o100600')]\n");
  EXPECT_EQ(testing::tool_output("7z t '" + path.string() + "' >/dev/null 2>&1 && echo sound"), "sound\n");
  EXPECT_EQ(testing::tool_output("bsdtar -xOf '" + path.string() + "' 'pdfs/é.pdf'"), "%PDF-1.7 x");
}

TEST_F(ZipArchive, RefusesBeforeWritingWhatItCouldNotReadBack) {
  struct Case {
    std::string what;
    std::vector<TestMember> members;
    std::string error;
  };
  // In the first row the names run a, b, b, a: the third member is the first repeat, so b is named
  // although a is repeated too. The second name has 70,000 bytes, over the 65,535 that a 16-bit
  // length can state, and the message shows its first 64. In the third, E9 starts a sequence that
  // nothing completes.
  const std::vector<Case> cases = {
      {"two members of one name, the first repeat named",
       {{.name = "a", .bytes = "1"}, {.name = "b", .bytes = "2"}, {.name = "b", .bytes = "3"}, {.name = "a", .bytes = "4"}},
       "invalid Zip archive: Duplicate filename: b"},
      {"a name longer than a header holds",
       {{.name = std::string(70'000, 'n'), .bytes = "x"}},
       "the member name " + std::string(64, 'n') + "... is too long"},
      {"a name that is not UTF-8", {{.name = "caf\xe9", .bytes = "x"}}, "a member name is not UTF-8"},
  };
  for (const Case& c : cases) {
    SparseFile file;
    TestSource source(c.members);
    auto wrote = zip::write_archive(source, file);
    ASSERT_FALSE(wrote) << c.what;
    EXPECT_EQ(wrote.error().kind(), zip::ZipError::Kind::Archive) << c.what;
    EXPECT_EQ(wrote.error().text(), c.error) << c.what;
    // A size of 0 shows that the refusal came before any byte was written, so names have to be
    // checked ahead of the first header.
    EXPECT_EQ(file.size(), 0u) << c.what;
  }
}

TEST_F(ZipArchive, RefusesAMemberWhoseBytesAreNotItsSize) {
  // The second member declares 8 bytes and gives 7, 9 or 13, in pieces of 3. With 9 the third
  // piece starts inside the declared size and ends past it; with 13 a whole further piece lies
  // beyond it.
  for (const std::int64_t lie : {-1, 1, 5}) {
    SparseFile file;
    TestSource source({{.name = "a", .bytes = "hello"}, {.name = "pdfs/b.pdf", .bytes = "%PDF-1.7", .lie = lie}}, 3);
    auto wrote = zip::write_archive(source, file);
    ASSERT_FALSE(wrote) << lie;
    EXPECT_EQ(wrote.error().kind(), zip::ZipError::Kind::Changed) << lie;
    // The first member is honest, so the error has to name the second; the count of 2 below covers
    // both the finished member and the one that failed.
    EXPECT_EQ(wrote.error().member(), "pdfs/b.pdf") << lie;
    EXPECT_EQ(source.closed(), 2u) << "each member opened is closed, " << lie;
  }
}

// A member's bytes in any pieces make one archive.
TEST_F(ZipArchive, PiecesOfAnySizeWriteTheSameArchive) {
  const std::vector<TestMember> members = {{.name = "a.json", .bytes = std::string(1000, 'a')},
                                           {.name = "b", .bytes = ""},
                                           {.name = "c.bin", .bytes = "0123456789"}};
  std::string whole;
  for (const std::size_t pieces : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
    SparseFile file;
    TestSource source(members, pieces);
    ASSERT_TRUE(zip::write_archive(source, file)) << pieces;
    // The first round, one byte at a time, sets the pattern, and the two later rounds are compared
    // with it.
    if (whole.empty()) whole = file.bytes();
    EXPECT_EQ(file.bytes(), whole) << pieces;
  }
  auto reader = zip::Reader::open(std::make_unique<BytesFile>(whole), 10);
  ASSERT_TRUE(reader) << reader.error().text();
  EXPECT_EQ(read_all(**reader, 0), std::string(1000, 'a'));
  EXPECT_EQ(read_all(**reader, 2), "0123456789");
}

TEST_F(ZipArchive, PastSixtyFiveThousandEntriesCarriesZip64Records) {
  std::vector<TestMember> members;
  // 70,000 is past the 65,535 that the end record's 16-bit count can state. Each member holds its
  // index times 7, so reading a wrong member shows: the last one holds 69,999 * 7 = 489,993.
  for (int i = 0; i < 70'000; ++i) members.push_back({.name = "m/" + std::to_string(i), .bytes = std::to_string(i * 7)});
  SparseFile file = write(std::move(members));
  auto reader = zip::Reader::open(std::make_unique<BytesFile>(file.bytes()), 100'000);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ((*reader)->count(), 70'000u);
  EXPECT_EQ((*reader)->name(69'999), "m/69999");
  // 65,536 is the first index that does not fit in 16 bits; cut to 16 bits it would be 0, and
  // member 0 holds another text.
  EXPECT_EQ(read_all(**reader, 65'536), std::to_string(65'536 * 7));
  // Over the count kept, the directory is checked but nothing is kept.
  auto counted = zip::Reader::open(std::make_unique<BytesFile>(file.bytes()), 65'535);
  ASSERT_TRUE(counted);
  // The second argument of open limits what is kept, not what is accepted: a larger archive still
  // opens and reports its true count, so a caller has to compare count with its own limit.
  EXPECT_EQ((*counted)->count(), 70'000u);

  const fs::path path = dir_.path() / "many.zip";
  file.save(path);
  EXPECT_EQ(testing::tool_output("unzip -tqq '" + path.string() + "' && echo sound"), "sound\n");
  EXPECT_EQ(testing::tool_output("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "print(len(z.infolist()), z.read('m/69999'))\" '" + path.string() + "'"),
            "70000 b'489993'\n");
  EXPECT_EQ(testing::tool_output("7z t '" + path.string() + "' >/dev/null 2>&1 && echo sound"), "sound\n");
  EXPECT_EQ(testing::tool_output("bsdtar -tf '" + path.string() + "' | wc -l"), "70000\n");
}

// An archive past 4 GiB: a stored member of 4 GiB and more of zeros, then a
// PDF whose local header lies past the 32-bit offsets, all in a file that
// keeps only what is not zero.
TEST_F(ZipArchive, PastFourGibibytesCarriesZip64SizesAndOffsets) {
  // 2^32 + 12,345 = 4,294,979,641, the size that Python prints below. Cut to 32 bits it would read
  // as 12,345, so a lost upper half cannot pass unseen.
  constexpr std::uint64_t kBig = 0x1'0000'0000ull + 12345;
  auto file = std::make_unique<SparseFile>();
  {
    TestSource source({{.name = "manifest.json", .bytes = testing::manifest_json()},
                       {.name = "notes/zeros.bin", .zeros = kBig},
                       {.name = "pdfs/d1.pdf", .bytes = "%PDF-1.7 after"}});
    auto wrote = zip::write_archive(source, *file);
    ASSERT_TRUE(wrote) << wrote.error().text();
  }
  EXPECT_GT(file->size(), kBig);
  const fs::path path = dir_.path() / "big.zip";
  // Saved before the move below, since the reader then owns the file and this pointer is empty.
  file->save(path);

  auto reader = zip::Reader::open(std::move(file), 10);
  ASSERT_TRUE(reader) << reader.error().text();
  EXPECT_EQ((*reader)->entry(1).size, kBig);
  // The zeros in front push this header past the largest 32-bit offset, so the true offset has to
  // come from a ZIP64 field.
  EXPECT_GT((*reader)->entry(2).local_offset, 0xFFFFFFFFull);
  // Read before the big member, so the reader has to go straight to the offset and not pass
  // through the zeros.
  EXPECT_EQ(read_all(**reader, 2), "%PDF-1.7 after");
  // The big member reads whole, its CRC-32 checked at its end.
  auto m = (*reader)->open_member(1);
  ASSERT_TRUE(m) << m.error().text();
  // Pieces of 8 MiB keep the memory small while more than 4 GiB go by; the loop just counts them,
  // and the reader's own CRC-32 check vouches for the content.
  std::vector<std::uint8_t> piece(8 << 20);
  std::uint64_t total = 0;
  for (;;) {
    auto n = m->read(piece);
    ASSERT_TRUE(n) << n.error().text();
    if (*n == 0) break;
    total += *n;
  }
  EXPECT_EQ(total, kBig);

  // Python's zipfile has to find the same sizes and offsets. It prints a flag in place of each
  // offset, so the expected text does not depend on exact header lengths; 14 is the length of
  // "%PDF-1.7 after".
  EXPECT_EQ(testing::tool_output("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "print([(i.filename, i.file_size, i.header_offset > 0xFFFFFFFF) for i in z.infolist()], "
                              "z.read('pdfs/d1.pdf'))\" '" + path.string() + "'"),
            "[('manifest.json', " + std::to_string(testing::manifest_json().size()) +
                ", False), ('notes/zeros.bin', 4294979641, False), ('pdfs/d1.pdf', 14, True)] "
                "b'%PDF-1.7 after'\n");
}

TEST_F(ZipArchive, RefusesEachWayAnArchiveLies) {
  // Two members: "a.json" (stored, "hello") and "b.json" (deflated).
  const fs::path crafted = dir_.path() / "crafted.zip";
  testing::craft_zip(crafted, {{.name = "a.json", .bytes = "hello", .method = ZIP_CM_STORE},
                               {.name = "b.json", .bytes = std::string(3000, 'x')}});
  std::string good;
  {
    std::ifstream in(crafted, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The undamaged archive has to pass first, or a refusal below could come from the crafted file
  // and not from the damage.
  ASSERT_EQ(read_through(good), "ok");
  // The end record is 22 bytes long when no comment follows it, so it starts 22 bytes before the
  // end of the file. At 16 within it stands the offset of the central directory.
  const std::size_t end = good.size() - 22;
  const std::size_t directory = le32_at(good, end + 16);
  // A directory entry has 46 fixed bytes, then its name, extra field and comment. The 6 is the
  // length of "a.json"; the lengths of the other two stand at 30 and 32 of the entry.
  const std::size_t second_entry = directory + 46 + 6 + le16_at(good, directory + 30) + le16_at(good, directory + 32);
  // At 42 an entry holds the offset of its local header.
  const std::size_t second_local = le32_at(good, second_entry + 42);
  // The two signatures prove the offsets worked out above; with a wrong one, the damage below
  // would land on other fields.
  ASSERT_EQ(le32_at(good, end), 0x06054b50u);
  ASSERT_EQ(le32_at(good, second_entry), 0x02014b50u);

  struct Case {
    std::string what;
    // Changes a copy of the good archive in place. The offsets it uses were taken from the good
    // archive, so a case should alter fields rather than insert bytes.
    std::function<void(std::string&)> damage;
    std::string error;
  };
  // Each row does one kind of damage and expects the first error met, so the rows also fix the
  // order of the checks. A compressed size changed in the directory alone, for example, is refused
  // for where the data would end, and not for its disagreement with the local header.
  const std::vector<Case> cases = {
      {"no end record", [&](std::string& s) { s.resize(end); }, "invalid Zip archive: Not a zip archive"},
      {"a directory past the end record", [&](std::string& s) { put32(s, end + 12, 5000); },
       "invalid Zip archive: the central directory does not fit in the file"},
      {"more entries counted than held",
       [&](std::string& s) {
         // The end record counts the entries twice, for this disk and for the whole archive. Both
         // change together, so the refusal comes from the count being 3 where two entries are
         // held, not from the two fields differing.
         put16(s, end + 8, 3);
         put16(s, end + 10, 3);
       },
       "invalid Zip archive: the central directory holds fewer entries than it counts"},
      {"an entry beyond the count",
       [&](std::string& s) {
         put16(s, end + 8, 1);
         put16(s, end + 10, 1);
       },
       "invalid Zip archive: the central directory holds more than its 1 entries"},
      {"several disks", [&](std::string& s) { put16(s, end + 4, 1); },
       "unsupported Zip archive: it spans several disks"},
      {"a damaged directory entry", [&](std::string& s) { s[directory] = 'X'; },
       "invalid Zip archive: entry 0 of the central directory is damaged"},
      {"a 32-bit size with no ZIP64 value", [&](std::string& s) { put32(s, directory + 24, 0xFFFFFFFF); },
       "invalid Zip archive: entry 0 of the central directory lacks the ZIP64 values it stands for"},
      {"a name marked UTF-8 that is not", [&](std::string& s) {
         // The flag comes first: a name without it is read as code page 437, where the byte FF
         // would be no fault. The name starts after the entry's 46 fixed bytes.
         put16(s, directory + 8, 0x0800);
         s[directory + 46] = '\xff';
       },
       "invalid Zip archive: entry 0 of the central directory has a name that is not UTF-8"},
      {"a local name that differs", [&](std::string& s) { s[30] = 'z'; },
       "invalid Zip archive: the local header of a.json disagrees with the directory on its name"},
      {"a local size that differs", [&](std::string& s) { put32(s, 22, 6); },
       "invalid Zip archive: the local header of a.json disagrees with the directory on its sizes"},
      {"a local header that is missing", [&](std::string& s) { s[second_local] = 'X'; },
       "invalid Zip archive: the local header of b.json is missing"},
      {"data past the end of the file", [&](std::string& s) { put32(s, directory + 20, 0x7FFFFFF0); },
       "invalid Zip archive: the data of a.json lies beyond the end of the file"},
      {"a CRC that does not match",
       [&](std::string& s) {
         // The sum stands at 14 in the local header and at 16 in the directory entry. Both get the
         // same wrong value, so the headers agree and the error shows up when the data has been
         // read.
         put32(s, 14, 1);
         put32(s, directory + 16, 1);
       },
       "a.json: CRC error"},
      {"deflated data that is damaged", [&](std::string& s) { s[second_local + 30 + 6] = '\xff'; },
       "b.json: the compressed data is invalid"},
      // What no writer makes: a small file whose directory points entries at
      // data that holds others inflates to many times its size.
      {"two entries over one member's data", [&](std::string& s) { put32(s, second_entry + 42, 0); },
       "invalid Zip archive: the data of a.json overlaps b.json"},
      {"data that runs over the next local header",
       [&](std::string& s) {
         // These are the compressed and full sizes of a.json, in its local header at offset 0 and
         // in its directory entry. All four change together so that the headers still agree.
         for (const std::size_t at : {std::size_t{18}, std::size_t{22}, directory + 20, directory + 24}) {
           // The data starts after 30 fixed bytes and the 6 of the name. A size of second_local -
           // 36 would end it exactly at the next header, so one more byte makes it overlap.
           put32(s, at, static_cast<std::uint32_t>(second_local - 30 - 6 + 1));
         }
       },
       "invalid Zip archive: the data of a.json overlaps b.json"},
      {"a local extra field that stretches the data over the next header",
       [&](std::string& s) { put16(s, 28, static_cast<std::uint16_t>(le16_at(s, 28) + 1)); },
       "invalid Zip archive: the data of a.json overlaps b.json"},
      {"the last data running into the central directory",
       [&](std::string& s) { put32(s, second_entry + 20, le32_at(s, second_entry + 20) + 1); },
       "invalid Zip archive: the data of b.json overlaps the central directory"},
      {"a local header within the central directory",
       [&](std::string& s) { put32(s, second_entry + 42, static_cast<std::uint32_t>(directory + 4)); },
       "invalid Zip archive: the local header of b.json lies within the central directory"},
      {"a local header after the central directory",
       [&](std::string& s) { put32(s, second_entry + 42, static_cast<std::uint32_t>(end)); },
       "invalid Zip archive: the local header of b.json lies after the central directory"},
      {"a local header beyond the end of the file",
       [&](std::string& s) { put32(s, second_entry + 42, static_cast<std::uint32_t>(s.size() + 100)); },
       "invalid Zip archive: the local header of b.json lies beyond the end of the file"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row, so that one row's damage does not reach the next.
    std::string bytes = good;
    c.damage(bytes);
    EXPECT_EQ(read_through(bytes), c.error) << c.what;
  }
  EXPECT_EQ(opened(good), "ok");

  // A directory that lists its entries in another order than the file
  // holds them is no fault: each entry's data still ends where the next
  // local header in the file begins.
  std::string swapped = good.substr(0, directory) + good.substr(second_entry, end - second_entry) +
                        good.substr(directory, second_entry - directory) + good.substr(end);
  // The swap leaves the directory's start and total size as they were, so the end record still
  // fits without a change.
  EXPECT_EQ(read_through(swapped), "ok");
  // After the swap the entry at the directory's start is b.json's, so this moves b.json's header
  // to offset 1. The next header in the file then begins before a.json's data ends, although
  // b.json is listed first.
  put32(swapped, directory + 42, 1);
  EXPECT_EQ(read_through(swapped), "invalid Zip archive: the data of a.json overlaps b.json");
}

// Little-endian fields, for archives made by hand.
struct Bytes {
  std::string s;
  // Appends the lowest size bytes of v, low byte first, and drops the higher ones: n(0x21, 2) adds
  // 21 00. It returns the object itself, so that a record can be written as one chain in field
  // order. size must be at most 8, or the shift would pass the 64 bits of v.
  Bytes& n(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  Bytes& text(std::string_view t) {
    s.append(t);
    return *this;
  }
};

// Another writer may put every size and offset in ZIP64 fields, small as
// they are, and mark the end record's counts as standing in the ZIP64 end
// record.
TEST_F(ZipArchive, ReadsZip64FieldsInEveryPlaceAnotherWriterPutsThem) {
  const std::string manifest = testing::manifest_json();
  const std::vector<std::pair<std::string, std::string>> members = {{"manifest.json", manifest},
                                                                   {"pdfs/d1.pdf", "%PDF-1.7 x"}};
  Bytes out, central;
  for (const auto& [name, data] : members) {
    // zlib computes the sum here, so the expected value does not come from the code under test.
    const auto crc = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                        static_cast<uInt>(data.size())));
    // Taken before the local header is added, as the directory entry below has to give this
    // offset.
    const std::uint64_t at = out.s.size();
    // FFFFFFFF in both 32-bit sizes sends the reader to the ZIP64 extra field for the true
    // numbers, although these would fit.
    out.n(0x04034b50, 4).n(45, 2).n(0, 2).n(0, 2).n(0, 2).n(0x21, 2).n(crc, 4).n(0xFFFFFFFF, 4).n(0xFFFFFFFF, 4);
    // The extra field is 20 bytes: 2 for the id 1, 2 for its length, and 16 for the two 8-byte
    // sizes. The sizes are equal because the data is stored.
    out.n(name.size(), 2).n(20, 2).text(name).n(1, 2).n(16, 2).n(data.size(), 8).n(data.size(), 8).text(data);
    central.n(0x02014b50, 4).n(0x033f, 2).n(45, 2).n(0, 2).n(0, 2).n(0, 2).n(0x21, 2).n(crc, 4);
    // Here the extra field is 28 bytes, as the local header's offset is marked FFFFFFFF too and
    // follows the two sizes: 4 + 3 * 8. The order of the three values is fixed by the format.
    central.n(0xFFFFFFFF, 4).n(0xFFFFFFFF, 4).n(name.size(), 2).n(28, 2).n(0, 2).n(0, 2).n(0, 2);
    central.n(0100600u << 16, 4).n(0xFFFFFFFF, 4).text(name);
    central.n(1, 2).n(24, 2).n(data.size(), 8).n(data.size(), 8).n(at, 8);
  }
  const std::uint64_t directory_at = out.s.size();
  out.text(central.s);
  const std::uint64_t end64_at = out.s.size();
  // The 44 counts the record without its signature and this length field: 2 + 2 + 4 + 4 and four
  // values of 8. Then come the entry count, twice, and the directory's size and offset.
  out.n(0x06064b50, 4).n(44, 8).n(0x033f, 2).n(45, 2).n(0, 4).n(0, 4).n(2, 8).n(2, 8);
  out.n(central.s.size(), 8).n(directory_at, 8);
  // The locator stands directly before the end record and tells where the ZIP64 end record begins;
  // the last 1 is the number of disks.
  out.n(0x07064b50, 4).n(0, 4).n(end64_at, 8).n(1, 4);
  // The counts, size and offset are filled with ones, so a reader that took them as they stand
  // would not find the directory.
  out.n(0x06054b50, 4).n(0, 2).n(0, 2).n(0xFFFF, 2).n(0xFFFF, 2).n(0xFFFFFFFF, 4).n(0xFFFFFFFF, 4).n(0, 2);

  auto reader = zip::Reader::open(std::make_unique<BytesFile>(out.s), 10);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ((*reader)->count(), 2u);
  // The first local header has 30 fixed bytes, the 13 of "manifest.json" and the extra field's 20,
  // and its data follows; the second header begins right after that.
  EXPECT_EQ((*reader)->entry(1).local_offset, 30 + 20 + 13 + manifest.size());
  EXPECT_EQ(read_all(**reader, 0), manifest);
  EXPECT_EQ(read_all(**reader, 1), "%PDF-1.7 x");
}

TEST_F(ZipArchive, ReadsNamesNotMarkedUtf8AsCodePage437) {
  const fs::path crafted = dir_.path() / "cp437.zip";
  // The byte 82 is é in code page 437 and is not valid UTF-8 here, so a reader that ignored the
  // missing flag could not produce the expected name.
  testing::craft_zip(crafted, {{.name = "caf\x82.txt", .bytes = "x", .method = ZIP_CM_STORE}});
  std::string bytes;
  {
    std::ifstream in(crafted, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto reader = zip::Reader::open(std::make_unique<BytesFile>(bytes), 10);
  ASSERT_TRUE(reader) << reader.error().text();
  EXPECT_EQ((*reader)->name(0), "café.txt");
  // The reader has to compare the two headers' names as raw bytes: the decoded é takes two bytes
  // in UTF-8, where the local header holds one.
  EXPECT_EQ(read_all(**reader, 0), "x") << "the local header's raw name matches";
}

// Archives made by other tools (the fuzz target's seeds, made once by
// fuzz/make_zip_seeds.py, so no tool runs here): each member by its decoded
// name and bytes, or the one refusal the archive earns.
TEST_F(ZipArchive, ReadsArchivesOtherToolsMade) {
  // This text and the next two have to match what the seed archives hold byte for byte, so a
  // change to the seeds' content needs the same change here.
  const std::string manifest = "{\"product\": \"x\", \"format\": 1}\n";
  std::string list = "[\n  {\"id\": 1},\n";
  for (int i = 0; i < 40; ++i) list += "  {\"id\": 2},\n";
  list += "  {\"id\": 3}\n]";
  const std::string piped = [] {
    std::string out;
    for (int i = 0; i < 20; ++i) out += "piped\n";
    return out;
  }();
  using Members = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string_view seed;
    Members members;
    std::string_view refusal = "";  // the first error met, when any
  };
  const Case kCases[] = {
      {.seed = "7z-stored", .members = {{"manifest.json", manifest}, {"notes/", ""}, {"notes/a.txt", "hello\n"}}},
      {.seed = "7z-deflated", .members = {{"list.json", list}}},
      {.seed = "7z-stdin-zip64-local", .members = {{"stdin.txt", "from standard input\n"}}},
      {.seed = "7z-utf8-flag", .members = {{"é.txt", "utf-8\n"}}},
      {.seed = "7z-aes", .members = {}, .refusal = "unsupported Zip archive: notes/a.txt is encrypted"},
      {.seed = "7z-bzip2", .members = {}, .refusal = "compression method not supported: "},
      {.seed = "bsdtar-descriptors", .members = {{"manifest.json", manifest}, {"list.json", list}}},
      {.seed = "bsdtar-zip64", .members = {{"manifest.json", manifest}, {"list.json", list}}},
      {.seed = "bsdtar-folder-and-link",
       .members = {{"notes/", ""}, {"notes/link", "a.txt"}, {"notes/a.txt", "hello\n"}}},
      {.seed = "infozip-zip64", .members = {{"manifest.json", manifest}, {"list.json", list}}},
      {.seed = "infozip-stream", .members = {{"notes/a.txt", "hello\n"}, {"-", piped}}},
      // zip's end record points to a ZIP64 end record it never wrote.
      {.seed = "infozip-stream-zip64-broken", .members = {}, .refusal = "invalid Zip archive: "},
      {.seed = "infozip-names", .members = {{"café.txt", "code page 437\n"}, {"é.txt", "utf-8, no flag\n"}}},
      {.seed = "infozip-encrypted", .members = {}, .refusal = "unsupported Zip archive: notes/a.txt is encrypted"},
      {.seed = "infozip-comment", .members = {{"manifest.json", manifest}}},
      {.seed = "python-deflated", .members = {{"list.json", list}, {"pdfs/é.pdf", "%PDF-1.7 x"}}},
      {.seed = "python-descriptors", .members = {{"manifest.json", manifest}, {"notes/a.txt", "hello\n"}}},
      {.seed = "python-zip64-everywhere", .members = {{"manifest.json", manifest}, {"pdfs/d1.pdf", "%PDF-1.7 x"}}},
      {.seed = "python-unicode-path", .members = {{"café.txt", "named twice\n"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.seed);
    std::ifstream in(fs::path(QV_SOURCE_DIR) / "fuzz/corpus/zip_reader" / (std::string(c.seed) + ".zip"),
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Compared by prefix, since some rows state just the beginning of the message. read_through is
    // used because a refusal may come from opening the archive, from opening a member or from
    // reading it.
    if (!c.refusal.empty()) {
      EXPECT_TRUE(read_through(bytes).starts_with(c.refusal)) << read_through(bytes);
      continue;
    }
    auto reader = zip::Reader::open(std::make_unique<BytesFile>(bytes), 10);
    ASSERT_TRUE(reader) << reader.error().text();
    Members read;
    for (std::uint64_t i = 0; i < (*reader)->count(); ++i) {
      // Collected in directory order, so the comparison below checks the order and number of
      // members along with names and bytes.
      read.emplace_back((*reader)->name(i), read_all(**reader, i));
    }
    EXPECT_EQ(read, c.members);
  }
}

// The local header is read with its name and extra field at once when they
// are short; a long name, on either side of that read's end, is read on.
TEST_F(ZipArchive, ReadsLocalHeadersShorterAndLongerThanOneRead) {
  std::vector<TestMember> members;
  // The 30 fixed bytes and a name of 482 make 512; 481 and 483 stand one byte to either side, and
  // the last two reach well past it.
  for (std::size_t size : {1, 481, 482, 483, 700, 4000}) {
    members.push_back({.name = std::string(size, 'n'), .bytes = "bytes of " + std::to_string(size)});
  }
  SparseFile file = write(members);
  std::string bytes = file.bytes();
  auto reader = zip::Reader::open(std::make_unique<BytesFile>(bytes), 10);
  ASSERT_TRUE(reader) << reader.error().text();
  for (std::uint64_t i = 0; i < members.size(); ++i) EXPECT_EQ(read_all(**reader, i), members[i].bytes);
  // The last byte of each long name in its local header, changed, is
  // found wherever it lies.
  for (const std::size_t member : {3, 5}) {
    // Members 3 and 5 have names of 483 and 4000 bytes. For the first, the changed byte is at 30 +
    // 483 - 1 = 512 from the header's start, the first one after 512 bytes. The directory's copy
    // of the name stays, so the two disagree.
    std::string damaged = bytes;
    const std::size_t local = static_cast<std::size_t>((*reader)->entry(member).local_offset);
    damaged[local + 30 + members[member].name.size() - 1] = 'x';
    EXPECT_EQ(read_through(damaged), "invalid Zip archive: the local header of " + members[member].name +
                                         " disagrees with the directory on its name");
  }
}

// A last name whose bytes look like a ZIP64 locator just before the end
// record is a name: the end record's own directory ends there.
TEST_F(ZipArchive, ReadsALastNameThatLooksLikeAZip64Locator) {
  std::string locator("PK\x06\x07", 4);
  // With the signature this makes 20 bytes, a locator's length. The length is given because the
  // text holds zero bytes, which would end a plain literal. All the bytes are below 80 hex, so the
  // name is still valid UTF-8 and the writer takes it.
  locator += std::string("\x00\x00\x04\x2d\x00\x00\x06\x06\x06\x06\x00\x06\x06\x06\x06\x00", 16);
  SparseFile file = write({{.name = "a", .bytes = "one"}, {.name = "b" + locator, .bytes = "two"}});
  auto reader = zip::Reader::open(std::make_unique<BytesFile>(file.bytes()), 10);
  ASSERT_TRUE(reader) << reader.error().text();
  ASSERT_EQ((*reader)->count(), 2u);
  EXPECT_EQ(read_all(**reader, 1), "two");
}

// The sum must be zlib's for every length and alignment, and when it
// continues a sum already begun.
TEST(ZipCrc32, AgreesWithZlibAtEveryLengthAndOffset) {
  std::vector<std::uint8_t> bytes(4096 + 64);
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : bytes) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated; the top byte is
    // taken because the low bits of such a generator follow short cycles.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  const auto zlib = [](std::uint32_t crc, std::span<const std::uint8_t> piece) {
    return static_cast<std::uint32_t>(::crc32(crc, piece.data(), static_cast<uInt>(piece.size())));
  };
  const std::string_view check = "123456789";
  // CBF43926 is the well-known check value of CRC-32 for these nine digits, and it tests the sum
  // without relying on zlib.
  EXPECT_EQ(zip::crc32(0, std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0xCBF43926u);
  for (std::size_t offset : {0, 1, 7, 15}) {
    // Starts at 0, so the empty piece is covered, and goes up one by one, so that whatever block
    // size the sum works in, each possible remainder occurs.
    for (std::size_t size = 0; size <= 600; ++size) {
      const std::span<const std::uint8_t> piece = std::span(bytes).subspan(offset, size);
      ASSERT_EQ(zip::crc32(0, piece), zlib(0, piece)) << offset << " " << size;
    }
  }
  const std::span<const std::uint8_t> all(bytes);
  // The first 1000 bytes give a sum that the second call takes as its start; the result has to
  // equal zlib's over the 4160 bytes at once.
  EXPECT_EQ(zip::crc32(zip::crc32(0, all.first(1000)), all.subspan(1000)), zlib(0, all));
}

}  // namespace
}  // namespace quorvane
