#include "checkdoc/check_typed.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "checkdoc/check_code.h"
#include "db/database.h"
#include "db/settings.h"
#include "issued_seed.h"

namespace quorvane {
namespace {

using testing::IssuedSeed;

TEST(TypedCheckCode, Normalises) {
  struct Case {
    std::string_view typed;
    std::optional<std::string_view> code;
  };
  const Case cases[] = {
      {"abcd efgh", "ABCD-EFGH"},
      {"ABCD-EFGH", "ABCD-EFGH"},
      {"a-b-c-d-e-f-g-h", "ABCD-EFGH"},
      {"  7k3m9xq2  ", "7K3M-9XQ2"},
      {"--7K3M--9XQ2--", "7K3M-9XQ2"},
      // The letters a reader confuses with digits read as those digits.
      {"oIlL-0000", "0111-0000"},
      {"oill 0000", "0111-0000"},
      // Too few or too many symbols.
      {"7K3M9XQ", std::nullopt},
      {"7K3M-9XQ2-1", std::nullopt},
      {"", std::nullopt},
      {"- -", std::nullopt},
      // U is not in the alphabet; other blanks and punctuation are not skipped.
      {"7K3U-9XQ2", std::nullopt},
      {"7K3M\t9XQ2", std::nullopt},
      {"7K3M_9XQ2", std::nullopt},
      {"7K3M\xC2\xA0" "9XQ2", std::nullopt},
      // A full-width letter is not its ASCII twin.
      {"\xEF\xBC\xA1" "K3M-9XQ2", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalise_typed_check_code(c.typed), c.code ? std::optional<std::string>(*c.code) : std::nullopt)
        << c.typed;
  }
}

TEST(TypedCheckCode, ComparisonIsExact) {
  EXPECT_TRUE(check_codes_equal("ABCD-EFGH", "ABCD-EFGH"));
  EXPECT_FALSE(check_codes_equal("ABCD-EFGH", "ABCD-EFGJ"));
  EXPECT_FALSE(check_codes_equal("ABCD-EFGH", "abcd-efgh"));
  EXPECT_FALSE(check_codes_equal("ABCD-EFGH", "ABCD-EFGH "));
}

// Two profiles with secrets of their own; documents that share numbers
// across profiles, a void one, one whose layout prints no code, an own
// document and an older imported duplicate with the same number, a draft.
class CodeCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = open_memory_database().value();
    testing::seed_profile(db_, "p1");
    testing::seed_profile(db_, "p2");
    ASSERT_TRUE(upsert_setting(db_, "check_code_secret.p1", std::string(64, '1')));
    ASSERT_TRUE(upsert_setting(db_, "check_code_secret.p2", std::string(64, '2')));
    seed({.id = "a", .number = "INV-0007", .party_name = "Ann | Co", .check_code = true, .created_at = 5});
    seed({.id = "b", .profile_id = "p2", .number = "INV-0007", .check_code = true, .printed_code = "AAAA-BBBB",
          .created_at = 6});
    seed({.id = "v", .number = "inv-0009", .status = Status::void_, .check_code = true});
    seed({.id = "n", .number = "NOCODE-1", .check_code = false});
    seed({.id = "own", .number = "DUP-1", .check_code = true, .printed_code = "CCCC-DDDD", .created_at = 9});
    seed({.id = "dup", .number = "DUP-1", .check_code = true, .printed_code = "CCCC-DDDD", .duplicate = true,
          .created_at = 2});
    testing::seed_draft(db_, "draft", "INV-0100");
  }
  void seed(const IssuedSeed& s) { testing::seed_issued(db_, s); }

  std::string derived(const std::string& profile, std::string_view number, std::string_view party) {
    const CheckSecret secret = *read_check_code_secret(db_, profile).value();
    return derive_check_code(secret, number, "2026-01-05", party);
  }

  CodeCheckResult check(std::string_view number, std::string_view code) {
    auto r = check_document_code_body(db_, number, code);
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : CodeCheckResult{};
  }

  Connection db_;
};

TEST_F(CodeCheck, Verdicts) {
  const std::string code_a = derived("p1", "INV-0007", "Ann | Co");
  const std::string code_v = derived("p1", "inv-0009", "Client");
  const std::string p2_would_give = derived("p2", "INV-0007", "Client");
  struct Case {
    std::string number;
    std::string code;
    CodeCheckResult::Verdict verdict;
    std::string answer;  // the matched document's id, or the number text answered
  };
  using V = CodeCheckResult::Verdict;
  std::string lower_a = code_a;
  for (char& c : lower_a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Case cases[] = {
      // Trimmed and matched without regard to ASCII case; the code as typed
      // in lower case with blanks.
      {" inv-0007\t", lower_a, V::match, "a"},
      {"INV-0007", "aaaa bbbb", V::match, "b"},
      {"INV-0007", "ZZZZ-ZZZZ", V::wrong_code, "INV-0007"},
      // A printed code is the one that counts: what the profile's present
      // secret would give does not match it.
      {"INV-0007", p2_would_give, V::wrong_code, "INV-0007"},
      {"INV-0009", code_v, V::match, "v"},
      {"INV-0009", "ZZZZ-ZZZZ", V::wrong_code, "inv-0009"},
      {"NOCODE-1", "ZZZZ-ZZZZ", V::no_code_issued, "NOCODE-1"},
      // The own document comes before an older imported duplicate.
      {"DUP-1", "cccc-dddd", V::match, "own"},
      // Drafts are never candidates.
      {" INV-0100 ", "ZZZZ-ZZZZ", V::unknown_number, "INV-0100"},
      {"NOPE", "7K3M9XQ", V::malformed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number + " / " + c.code);
    const CodeCheckResult r = check(c.number, c.code);
    EXPECT_EQ(r.verdict, c.verdict);
    if (c.verdict == V::match) {
      EXPECT_EQ(r.document.document_id, c.answer);
    } else {
      EXPECT_EQ(r.number_text, c.answer);
    }
  }
}

TEST_F(CodeCheck, MatchCarriesTheDocumentsKeyFacts) {
  const CodeCheckResult r = check("inv-0009", derived("p1", "inv-0009", "Client"));
  ASSERT_EQ(r.verdict, CodeCheckResult::Verdict::match);
  EXPECT_EQ(r.document, (CheckedDocument{.document_id = "v",
                                         .profile_id = "p1",
                                         .profile_name = "p1",
                                         .number_text = "inv-0009",
                                         .type_name = "Invoice",
                                         .issue_date = "2026-01-05",
                                         .recipient = "Client",
                                         .status = Status::void_}));
  EXPECT_EQ(write_code_check_result_json(r).find("valid_until"), std::string::npos);
}

TEST_F(CodeCheck, WithoutASecretOnlyPrintedCodesMatch) {
  ASSERT_TRUE(db_.execute("DELETE FROM settings WHERE key = 'check_code_secret.p1'"));
  const std::string old_code = derived("p2", "INV-0007", "Ann | Co");
  EXPECT_EQ(check("INV-0007", "AAAA-BBBB").verdict, CodeCheckResult::Verdict::match);
  // "a" prints a code but its profile has no secret: it is no help, and
  // "b"'s printed code was seen.
  EXPECT_EQ(check("INV-0007", old_code).verdict, CodeCheckResult::Verdict::wrong_code);
  EXPECT_EQ(check("INV-0009", "ZZZZ-ZZZZ").verdict, CodeCheckResult::Verdict::no_code_issued);
}

TEST_F(CodeCheck, UnreadableSnapshotsCountAsCodePrintingWithoutAPrintedCode) {
  ASSERT_TRUE(db_.execute("UPDATE documents SET layout_snapshot_json = 'not json', party_json = '[' WHERE id = 'n'"));
  // The party name cannot be read, so the code is derived with an empty
  // recipient, and a code was then seen.
  EXPECT_EQ(check("NOCODE-1", derived("p1", "NOCODE-1", "")).verdict, CodeCheckResult::Verdict::match);
  EXPECT_EQ(check("NOCODE-1", "ZZZZ-ZZZZ").verdict, CodeCheckResult::Verdict::wrong_code);
}

TEST_F(CodeCheck, StorageFailuresEndTheCheck) {
  // The secret of a candidate cannot be read: no verdict, not even for a
  // candidate whose printed code would have been compared first.
  ASSERT_TRUE(db_.execute("DROP TABLE settings"));
  auto r = check_document_code_body(db_, "INV-0007", "ZZZZ-ZZZZ");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("no such table"), std::string::npos) << r.error().text();
  // A malformed code is answered before the database is asked.
  EXPECT_EQ(check_document_code_body(db_, "INV-0007", "x").value().verdict, CodeCheckResult::Verdict::malformed);
}

}  // namespace
}  // namespace quorvane
