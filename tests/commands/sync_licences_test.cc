// The licence notices: the fonts' text, the font book's families and the
// notice generated from the licence files of what the build ships.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/licences.h"
#include "test_support.h"

namespace quorvane {
namespace {

using testing::err;
using testing::HostTest;

// Every line ends in CR LF: no lone LF, no lone CR, and the text ends with a
// line end.
void expect_crlf_lines(std::string_view text, std::string_view what) {
  ASSERT_FALSE(text.empty()) << what;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << what << ": lone LF at " << i;
    } else if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << what << ": lone CR at " << i;
    }
  }
  EXPECT_TRUE(text.ends_with("\r\n")) << what;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    out.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// The section headings: the line between two 80-dash rules.
std::vector<std::string> headings_of(const std::vector<std::string>& lines) {
  const std::string rule(80, '-');
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i] == rule && lines[i + 2] == rule) out.push_back(lines[i + 1]);
  }
  return out;
}

TEST(LicencesText, FontsTextOpensWithTheLicenceAndNamesEveryFamily) {
  const auto text = fonts_licence_text();
  expect_crlf_lines(text, "fonts_text");
  const auto lines = lines_of(text);
  ASSERT_GE(lines.size(), 18u);
  EXPECT_EQ(lines[0], "SIL Open Font License, Version 1.1");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[4], "Noto Sans (Latin, Greek, Cyrillic):");
  EXPECT_TRUE(lines[5].starts_with("Copyright ")) << lines[5];
  EXPECT_TRUE(lines[5].ends_with("(https://github.com/notofonts/latin-greek-cyrillic)")) << lines[5];
  EXPECT_EQ(lines[7], "Noto Sans Arabic:");
  EXPECT_TRUE(lines[8].ends_with("(https://github.com/notofonts/arabic)")) << lines[8];
  EXPECT_EQ(lines[10], "Noto Sans Symbols2:");
  EXPECT_TRUE(lines[11].ends_with("(https://github.com/notofonts/symbols)")) << lines[11];
  EXPECT_EQ(lines[13], "Noto Sans Math:");
  EXPECT_TRUE(lines[14].ends_with("(https://github.com/notofonts/math)")) << lines[14];
  EXPECT_EQ(lines[16], "---");
  EXPECT_EQ(lines[17], "");
  // The licence itself follows as the fonts carry it, to its last sentence.
  EXPECT_NE(text.find("PERMISSION & CONDITIONS"), std::string_view::npos);
  EXPECT_TRUE(text.ends_with("OTHER DEALINGS IN THE FONT SOFTWARE.\r\n"));
}

TEST(LicencesText, AnswerCarriesTheFontBookFamiliesInOrder) {
  const LicencesText t = build_licences_text();
  EXPECT_EQ(t.font_families, (std::vector<std::string>{"Noto Sans", "Noto Sans Arabic", "Noto Sans Math",
                                                       "Noto Sans Symbols2"}));
  EXPECT_EQ(t.fonts_text, fonts_licence_text());
  EXPECT_EQ(t.libraries_text, libraries_licence_text());
}

TEST(LicencesText, LibrariesTextHasTitleParagraphAndWellFormedSections) {
  const auto text = libraries_licence_text();
  expect_crlf_lines(text, "libraries_text");
  const auto lines = lines_of(text);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0].size(), 41u) << lines[0];
  EXPECT_EQ(lines[1], std::string(41, '='));
  EXPECT_EQ(lines[2], "");
  EXPECT_NE(text.find("never edited by hand"), std::string_view::npos);

  // Every section: rule, "Name (ID)", rule, "Used by:", library lines, an
  // empty line, then the text.
  const std::string rule(80, '-');
  std::size_t sections = 0;
  for (std::size_t i = 0; i + 5 < lines.size(); ++i) {
    if (lines[i] != rule || lines[i + 2] != rule) continue;
    ++sections;
    EXPECT_TRUE(lines[i + 1].ends_with(")") && lines[i + 1].find(" (") != std::string::npos) << lines[i + 1];
    EXPECT_EQ(lines[i + 3], "Used by:");
    std::size_t j = i + 4;
    ASSERT_TRUE(lines[j].starts_with("  - ")) << lines[j];
    while (j < lines.size() && lines[j].starts_with("  - ")) {
      // "  - name version": a name and a version, no more, no less.
      EXPECT_EQ(std::count(lines[j].begin(), lines[j].end(), ' '), 4) << lines[j];
      ++j;
    }
    ASSERT_LT(j + 1, lines.size());
    EXPECT_EQ(lines[j], "");
    EXPECT_NE(lines[j + 1], "") << "the licence text follows at once";
  }
  EXPECT_GT(sections, 0u);

  // Grouped by licence, names in alphabetical order.
  const auto headings = headings_of(lines);
  EXPECT_TRUE(std::is_sorted(headings.begin(), headings.end())) << ::testing::PrintToString(headings);
}

// The libraries the program links and ships, each with the heading of its
// licence; a library that is dropped or relabelled shows here.
TEST(LicencesText, LibrariesTextNamesEveryShippedLibraryUnderItsLicence) {
  const std::string text(libraries_licence_text());
  struct Case {
    std::string_view library;  // "  - " + this + " " begins its line
    std::string_view heading;
    std::string_view licence_words;  // from the licence text itself
  };
  const Case cases[] = {
      {"@myriaddreamin/typst-ts-node-compiler 0.7.0", "Apache License 2.0 (Apache-2.0)",
       "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"},
      {"@myriaddreamin/typst-ts-node-compiler-linux-x64-gnu 0.7.0", "Apache License 2.0 (Apache-2.0)",
       "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"},
      {"libsqlite3-0", "Public Domain (LicenseRef-public-domain)", "Upstream-Name: sqlite3"},
      {"libsodium23", "ISC License (ISC)", "Upstream-Name: sodium"},
      {"libargon2-1", "Creative Commons Zero v1.0 Universal or Apache License 2.0 (CC0-1.0 OR Apache-2.0)",
       "Upstream-Name: phc-winner-argon2"},
      {"libvips42", "GNU Lesser General Public License v2.1 (LGPL-2.1)", "Upstream-Name: libvips"},
      {"libfreetype6", "Freetype Project License (FTL)", "Upstream-Name: FreeType"},
      {"libicu72", "MIT License (MIT)", "Upstream-Name: ICU"},
      {"rapidjson-dev", "MIT License (MIT)", "Upstream-Name: rapidjson"},
      {"libasio-dev", "Boost Software License 1.0 (BSL-1.0)", "Upstream-Name: asio"},
      {"libbrotli1", "MIT License (MIT)", "Upstream-Name: brotli"},
      {"libgtk-3-0",
       "GNU Library General Public License v2 or later and GNU Lesser General Public License v2.1 or later and "
       "MIT License",
       "Upstream-Name: gtk+"},
      {"libwebkit2gtk-4.1-0", "BSD 2-Clause License (BSD-2-Clause)", "Upstream-Name: webkitgtk"},
      {"libayatana-appindicator3-1", "GNU Lesser General Public License v2.1 or GNU Lesser General Public License v3",
       "Upstream-Name: libayatana-appindicator"},
      {"zlib1g", "zlib License (Zlib)", "Jean-loup Gailly and Mark Adler"},
      {"libglib2.0-0",
       "GNU Library General Public License v2 or later and GNU Lesser General Public License v2.1 or later and "
       "FSF Unlimited License (with License Retention) and Creative Commons Zero v1.0 Universal and ",
       "Upstream-Name: GLib"},
  };
  const std::string rule(80, '-');
  for (const auto& c : cases) {
    const auto at = text.find("\r\n  - " + std::string(c.library) + (c.library.ends_with("0.7.0") ? "\r\n" : " "));
    ASSERT_NE(at, std::string::npos) << c.library;
    // Its section: the heading above it, the licence text below it.
    const auto head = text.rfind("\r\n" + rule + "\r\n", at);
    ASSERT_NE(head, std::string::npos) << c.library;
    const auto heading_at = text.rfind(rule + "\r\n", head) + rule.size() + 2;
    EXPECT_EQ(text.substr(heading_at, c.heading.size()), c.heading) << c.library;
    auto next = text.find("\r\n" + rule + "\r\n", at);
    if (next == std::string::npos) next = text.size();
    const auto words = text.find(c.licence_words, at);
    EXPECT_TRUE(words != std::string::npos && words < next) << c.library << ": " << c.licence_words;
  }
  // What the program does not link is not listed.
  for (std::string_view absent : {"libharfbuzz0b", "googletest"}) {
    EXPECT_EQ(text.find("  - " + std::string(absent) + " "), std::string::npos) << absent;
  }
}

class LicencesCommand : public HostTest {};

TEST_F(LicencesCommand, AnswersTheRecordAndRefusesWhileLocked) {
  open_host();
  const Answer a = call("licences_text");
  ASSERT_TRUE(a.ok) << a.text;
  EXPECT_TRUE(a.text.starts_with(R"({"fonts_text":"SIL Open Font License, Version 1.1\r\n\r\n)")) << a.text.substr(0, 80);
  EXPECT_NE(a.text.find(R"(","font_families":["Noto Sans","Noto Sans Arabic","Noto Sans Math","Noto Sans Symbols2"],"libraries_text":"Open-source )"),
            std::string::npos);
  host_->state().locked = true;
  EXPECT_EQ(call("licences_text"), err("refused: locked"));
  EXPECT_EQ(call("preset_layout", R"({"builtin":"invoice","paper":"A4"})"), err("refused: locked"));
  EXPECT_EQ(call("label_set", R"({"lang":"fr"})"), err("refused: locked"));
  EXPECT_EQ(call("validate_layout", R"({"layout":{"v":1,"grid_mm":5,"dir":"ltr","blocks":[]}})"),
            err("refused: locked"));
  // Argument errors still come first.
  EXPECT_EQ(call("preset_layout", R"({"builtin":"invoice","paper":"A5"})"),
            err("invalid args `paper` for command `preset_layout`: unknown variant `A5`, expected `A4` or `Letter`"));
}

// The type screen and the new type dialog ask for a built-in layout without
// a paper (the type then prints on its profile's paper): a null and a missing
// paper both answer the layout with no paper of its own.
TEST_F(LicencesCommand, PresetLayoutWithoutAPaperCarriesNone) {
  open_host();
  for (const char* args : {R"({"builtin":"blank","paper":null,"lang":"fr"})", R"({"builtin":"invoice"})"}) {
    const Answer a = call("preset_layout", args);
    ASSERT_TRUE(a.ok) << args << ": " << a.text;
    EXPECT_EQ(a.text.find(R"("paper")"), std::string::npos) << a.text.substr(0, 120);
    EXPECT_TRUE(a.text.starts_with(R"({"v":1,"grid_mm":)")) << a.text.substr(0, 80);
  }
  const Answer a4 = call("preset_layout", R"({"builtin":"invoice","paper":"A4"})");
  ASSERT_TRUE(a4.ok) << a4.text;
  EXPECT_NE(a4.text.find(R"("paper":"A4")"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
