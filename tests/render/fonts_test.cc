/*
 * Checks the font table compiled into the program against the font files on disk, then the list
 * and the character coverage built from it. The table, the loaded fonts and the book's entries
 * share one order, so a single index names the same font in all three. The last test gives the
 * loader tables of its own, to see that bad data ends in an exception.
 */
#include "render/fonts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "util/sha256.h"

namespace quorvane {
namespace {

// Reads in binary so the bytes compare exactly with the embedded ones. A file that can't be opened
// gives an empty string, not an error, so callers have to check for that.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BuiltinFonts, TableRowsAreTheEightNotoFilesWithTheirDigests) {
  struct Row {
    std::string_view file;
    std::string_view family;
    bool bold;
    bool italic;
  };
  // The order matters: row i is compared with entry i of the table, the loaded fonts and the book,
  // and the coverage test below relies on the same positions.
  constexpr Row kRows[] = {
      {.file = "NotoSans-Regular.ttf", .family = "Noto Sans", .bold = false, .italic = false},
      {.file = "NotoSans-Bold.ttf", .family = "Noto Sans", .bold = true, .italic = false},
      {.file = "NotoSans-Italic.ttf", .family = "Noto Sans", .bold = false, .italic = true},
      {.file = "NotoSans-BoldItalic.ttf", .family = "Noto Sans", .bold = true, .italic = true},
      {.file = "NotoSansArabic-Regular.ttf",
       .family = "Noto Sans Arabic",
       .bold = false,
       .italic = false},
      {.file = "NotoSansArabic-Bold.ttf",
       .family = "Noto Sans Arabic",
       .bold = true,
       .italic = false},
      {.file = "NotoSansSymbols2-Regular.ttf",
       .family = "Noto Sans Symbols2",
       .bold = false,
       .italic = false},
      {.file = "NotoSansMath-Regular.ttf", .family = "Noto Sans Math", .bold = false, .italic = false},
  };
  const std::string sources = read_text(std::string(QV_SOURCE_DIR) + "/fonts/SOURCES.md");
  ASSERT_FALSE(sources.empty());
  auto table = builtin_font_table();
  const BuiltinFonts& fonts = init_builtin_fonts();
  // Both sizes are asserted before the loop, which indexes up to 7 without checking.
  ASSERT_EQ(table.size(), 8u);
  ASSERT_EQ(fonts.fonts.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& row = table[i];
    EXPECT_EQ(row.file_name, kRows[i].file);
    // The embedded bytes are the committed file, and the digest fixed at
    // build time is theirs and is documented.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(row.data.data()), row.data.size()),
              read_text(std::string(QV_SOURCE_DIR) + "/fonts/" + std::string(row.file_name)))
        << row.file_name;
    EXPECT_EQ(sha256_hex(row.data), row.digest) << row.file_name;
    EXPECT_NE(sources.find(std::string(row.digest)), std::string::npos) << row.file_name;
    // Compares addresses, not contents: a loaded font points at the table's own row, so loading
    // from a copy of the rows would fail here.
    EXPECT_EQ(fonts.fonts[i].source, &row);
    EXPECT_EQ(fonts.fonts[i].family, kRows[i].family) << row.file_name;
    EXPECT_EQ(fonts.fonts[i].bold, kRows[i].bold) << row.file_name;
    EXPECT_EQ(fonts.fonts[i].italic, kRows[i].italic) << row.file_name;
    EXPECT_EQ(fonts.book.entries[i].family, kRows[i].family);
  }
  // Eight fonts give four names, each once and in alphabetical order: Math comes before Symbols2
  // although its file is last in the table.
  EXPECT_EQ(fonts.book.families(), (std::vector<std::string>{"Noto Sans", "Noto Sans Arabic", "Noto Sans Math",
                                                       "Noto Sans Symbols2"}));
  // Every caller gets the same list.
  EXPECT_EQ(&init_builtin_fonts(), &fonts);
}

TEST(BuiltinFonts, BookCoverageFollowsTheFontsCharacterMaps) {
  const FontBook& book = init_builtin_fonts().book;
  EXPECT_TRUE(book.covers(0, U'A'));
  EXPECT_TRUE(book.covers(0, U'\u00e9'));
  EXPECT_FALSE(book.covers(0, U'\u0631'));  // Arabic reh: not in the Latin font
  // Entries 4 and 5 are the regular and bold Arabic fonts.
  EXPECT_TRUE(book.covers(4, U'\u0631'));
  EXPECT_TRUE(book.covers(5, U'\u0631'));
  EXPECT_TRUE(book.any_covers(U'\u0631'));
  EXPECT_FALSE(book.any_covers(U'\U0001F600'));  // an emoji none of the eight has
  EXPECT_FALSE(book.any_covers(U'\u4e2d'));      // CJK
  // Check marks, stars and crosses come from the symbols font, arrows and
  // operators from the math font.
  for (const char32_t c : {U'\u2713', U'\u2605', U'\u2717', U'\u2192', U'\u2211'}) {
    EXPECT_TRUE(book.any_covers(c)) << static_cast<std::uint32_t>(c);
  }
  // The last valid index is 7; one past it answers false.
  EXPECT_FALSE(book.covers(8, U'A'));
}

TEST(BuiltinFonts, UnreadableFontStopsLoadingWithItsName) {
  static const std::uint8_t junk[] = {0, 1, 0, 0, 0, 9, 9, 9};
  auto good = builtin_font_table();
  // The broken row stands between two good ones, so the message must pick out the right file.
  const BuiltinFont table[] = {good[0], {"Broken.ttf", junk, "00"}, good[4]};
  try {
    (void)load_fonts(table);
    FAIL() << "expected a fatal error";
  } catch (const TypesettingFatal& e) {
    EXPECT_STREQ(e.what(), "bundled font Broken.ttf failed to parse");
  }
  // A font of zero bytes must throw too.
  const BuiltinFont empty[] = {{"Empty.ttf", {}, "00"}};
  EXPECT_THROW((void)load_fonts(empty), TypesettingFatal);
}

}  // namespace
}  // namespace quorvane
