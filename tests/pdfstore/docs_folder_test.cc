/*
 * Checks how document numbers, party names and profile names become file and folder names, and
 * where the documents folder lies. The sanitising rules are tested alone first, then through the
 * file and folder names, where length limits, reserved device names and fallbacks come in. The
 * last tests use an in-memory database: one settles which root folder wins, the other builds a
 * profile's folder below a temporary root on the real file system.
 */
#include "pdfstore/docs_folder.h"

#include <gtest/gtest.h>


#include "db/database.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"
#include "db/profiles.h"
#include "db/settings.h"
#include "db/sqlite.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

bool valid_utf8(std::string_view s) { return is_valid_utf8(s); }

TEST(SanitiseFileNamePart, Cases) {
  struct Case {
    std::string_view in, out;
  };
  // Forbidden characters, control characters and invalid bytes turn into hyphens, and a run of
  // hyphens shrinks to one: 0x7F followed by U+0085 ends as a single "-". Blanks and dots are
  // trimmed from the end, but only blanks from the start, so "..start" stays as it is while " . .
  // " becomes empty.
  const Case cases[] = {
      {"INV/2026:7", "INV-2026-7"},
      {"ACME <Ltd>", "ACME -Ltd-"},
      {"A--B...", "A-B"},
      {" . . ", ""},
      {"  lead and trail.  ", "lead and trail"},
      {"..start", "..start"},
      {"../../x", "..-..-x"},
      {"\"quoted\" *?|\\", "-quoted- -"},
      {"tab\there\x7f\xc2\x85", "tab-here-"},
      {"bad \xff byte", "bad - byte"},
      {"شركة النور", "شركة النور"},
      // Bidirectional controls go without a trace; marks (U+200E/F) stay.
      {"ACME \u202Efdp.exe", "ACME fdp.exe"},
      {"\u202A\u202B\u202C\u202Dx\u2066\u2067\u2068\u2069", "x"},
      {"\u2069 lead", "lead"},
      {"a\u200Fb\u2065c\u206Ad", "a\u200Fb\u2065c\u206Ad"},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitise_file_name_part(c.in), c.out) << c.in;
}

TEST(BuildPdfFileName, Cases) {
  struct Case {
    std::string_view number, party, name;
  };
  // A reserved device name gets an underscore only when it is the whole stem: "con" becomes
  // "con_", but "COM1 x" stays, and COM0 isn't treated as reserved. An empty stem falls back to
  // "Document".
  const Case cases[] = {
      {"INV/2026:7", "ACME <Ltd>", "INV-2026-7 ACME -Ltd-.pdf"},
      {"", "", "Document.pdf"},
      {"con", "", "con_.pdf"},
      {"", "LPT9", "LPT9_.pdf"},
      {"COM1", "x", "COM1 x.pdf"},
      {"COM0", "", "COM0.pdf"},
      {"INV-1", "..", "INV-1.pdf"},
      {"", "../../etc/passwd", "..-..-etc-passwd.pdf"},
      {"INV-1", "\"Bob\" & 'Sons'", "INV-1 -Bob- & 'Sons'.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(build_pdf_file_name(c.number, c.party), c.name) << c.party;
}

TEST(BuildPdfFileName, LongNamesFitWithRoomForTheCounter) {
  std::string arabic;
  while (arabic.size() < 300) arabic += "ع ";  // two-byte letters and spaces
  const std::string name = build_pdf_file_name("INV-2026-0001", arabic);
  // Room is left below the limit so that a counter such as " (2)" can be added later without
  // cutting the name again.
  EXPECT_LE(name.size() + kFreeNameSuffixRoom, kMaxFileNameBytes);
  EXPECT_TRUE(valid_utf8(name)) << "cut inside a character";
  EXPECT_EQ(name.rfind("INV-2026-0001 ع", 0), 0u) << "the number stays whole";
  EXPECT_TRUE(name.ends_with("ع.pdf")) << "no blank left by the cut: " << name;

  const std::string long_number(400, '7');
  const std::string only_number = build_pdf_file_name(long_number, "ACME");
  // The 4 is the length of ".pdf". The number alone uses up the room, so it is cut and the party
  // is dropped entirely.
  EXPECT_EQ(only_number, std::string(kMaxFileNameBytes - kFreeNameSuffixRoom - 4, '7') + ".pdf");
}

TEST(ProfileFolderName, Cases) {
  Profile p;
  p.id = "3f2a9c1e-0000-4000-8000-000000000000";
  p.display_name = "Main Office";
  EXPECT_EQ(profile_folder_name(p), "Main Office (3f2a9c1e)");
  p.display_name = "***";
  EXPECT_EQ(profile_folder_name(p), "- (3f2a9c1e)");
  p.display_name = "";
  EXPECT_EQ(profile_folder_name(p), " (3f2a9c1e)");
  // The id is sanitised like the name, so its slash can't add a folder level. An id shorter than
  // eight characters is used whole.
  p.id = "p/1";
  EXPECT_EQ(profile_folder_name(p), " (p-1)");
  p.id = "3f2a9c1e";
  // The 200 stray bytes become one hyphen before the length counts, so all 150 letters survive
  // uncut.
  p.display_name = std::string(150, 'x') + std::string(200, '\xd8');  // invalid bytes collapse
  EXPECT_EQ(profile_folder_name(p), std::string(150, 'x') + "- (3f2a9c1e)");
  // Each word takes nine bytes with its blank, so this grows to 405 bytes. The cut must spare the
  // id suffix, split no two-byte letter and leave no blank of its own before the suffix.
  p.display_name.clear();
  while (p.display_name.size() < 400) p.display_name += "مكتب ";
  const std::string name = profile_folder_name(p);
  EXPECT_LE(name.size(), kMaxFileNameBytes);
  EXPECT_TRUE(valid_utf8(name));
  EXPECT_TRUE(name.ends_with("ب (3f2a9c1e)")) << name;
}

TEST(ResolveDocsFolder, OverrideThenHostRootThenDesktop) {
  Connection db = open_memory_database().value();
  EXPECT_EQ(resolve_docs_folder(db, "/host/root").value(), fs::path("/host/root"));
  // Without an override or a host root there must still be an answer; which folder it is isn't
  // checked.
  EXPECT_TRUE(resolve_docs_folder(db, "").has_value());
  ASSERT_TRUE(upsert_setting(db, setting_keys::kDocsFolderOverride, "relative/docs"));
  // The stored override now beats the same host root that won above, and a relative path comes
  // back unchanged.
  EXPECT_EQ(resolve_docs_folder(db, "/host/root").value(), fs::path("relative/docs"));
}

TEST(ResolveProfileDocsFolder, CreatesTheFolderOrAnswersNotFound) {
  testing::TempDir tmp;
  Connection db = open_memory_database().value();
  const auto missing = resolve_profile_docs_folder(db, platform::real_files(), tmp.path(), "nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "not found");
  Profile p;
  p.id = "3f2a9c1e-0000-4000-8000-000000000000";
  p.display_name = "Main/Office";
  p.legal_name = "Main";
  p.currency = "EUR";
  ASSERT_TRUE(insert_profile_row(db, p, 1));
  // Neither level exists yet, so resolving has to create the missing parents as well as the
  // profile folder.
  const fs::path root = tmp.path() / "not yet" / "there";
  const fs::path folder = resolve_profile_docs_folder(db, platform::real_files(), root, p.id).value();
  EXPECT_EQ(folder, root / "Quorvane" / "Main-Office (3f2a9c1e)");
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace quorvane
