/*
 * Checks how a check code is made from a digest and how the profile secret behind it is kept. The
 * number, issue date and party name are joined and hashed with HMAC-SHA-256 under the secret, and
 * the start of the digest becomes the eight symbols. The SecretTest cases use an in-memory
 * database and compare the raw setting with what the functions return. Reading and previewing must
 * leave that setting alone, while the ensuring call creates it or replaces an unusable one.
 */
#include "checkdoc/check_code.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/settings.h"
#include "util/hex.h"

namespace quorvane {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(CheckCode, KnownDigestsAndHmacVectors) {
  // Each symbol takes five bits, so 40 bits make the code. The bytes 00 44 32 14 c7 split into the
  // values 0 to 7, giving 0123-4567; the sixth byte must not matter.
  const std::uint8_t low[] = {0x00, 0x44, 0x32, 0x14, 0xc7, 0xff};
  // These 40 bits split into 31, 30 and so on down to 24. U is not a symbol, so 27 reads V and 26
  // reads T.
  const std::uint8_t high[] = {0xff, 0xbb, 0xcd, 0xeb, 0x38};
  EXPECT_EQ(check_code_from_digest(low), "0123-4567");
  EXPECT_EQ(check_code_from_digest(high), "ZYXW-VTSR");
  // RFC 4231, test cases 1 and 2 (a key shorter than the block).
  EXPECT_EQ(hex_lower(hmac_sha256(std::vector<std::uint8_t>(20, 0x0b), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex_lower(hmac_sha256(bytes_of("Jefe"), "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key longer than the block (RFC 4231, test case 6).
  EXPECT_EQ(hex_lower(hmac_sha256(std::vector<std::uint8_t>(131, 0xaa),
                            "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(CheckCode, DerivationHashesTheThreeTextsUnescaped) {
  const std::vector<std::uint8_t> secret(32, 7);
  const std::string code = derive_check_code(secret, "INV-0001", "2026-03-01", "ACME");
  ASSERT_EQ(code.size(), 9u);
  EXPECT_EQ(code[4], '-');
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i != 4) {
      EXPECT_NE(kCheckCodeAlphabet.find(code[i]), std::string_view::npos) << code;
    }
  }
  // Building the message by hand pins the order of the texts and the separator; a change to either
  // would give other codes for the same document.
  const std::array<std::uint8_t, 32> digest = hmac_sha256(secret, "INV-0001|2026-03-01|ACME");
  EXPECT_EQ(code, check_code_from_digest(digest));
  // The message is a plain join: "|" inside a text is not escaped.
  EXPECT_EQ(derive_check_code(secret, "A|B", "C", "D"), derive_check_code(secret, "A", "B|C", "D"));
  // Another secret or any changed character gives another code.
  EXPECT_NE(derive_check_code(std::vector<std::uint8_t>(32, 8), "INV-0001", "2026-03-01", "ACME"), code);
  // The trailing space counts: the texts are hashed as given, without trimming.
  EXPECT_NE(derive_check_code(secret, "INV-0001", "2026-03-01", "ACME "), code);
  EXPECT_NE(derive_check_code(secret, "INV-0001", "2026-03-02", "ACME"), code);
}

TEST(CheckCode, ReferenceHexesTheNumber) {
  EXPECT_EQ(format_check_ref("p1", "INV-0007"), "quorvane-ref:p1:494e562d30303037");
  EXPECT_EQ(format_check_ref("p1", ""), "quorvane-ref:p1:");
  // The hex is taken byte by byte, so one character of two UTF-8 bytes gives four digits.
  EXPECT_EQ(format_check_ref("p", "\xd9\xa1"), "quorvane-ref:p:d9a1");
}

class SecretTest : public ::testing::Test {
 protected:
  Connection db = open_memory_database().value();
  // Reads the setting past the functions under test, so a test sees the exact text kept, or
  // nullopt when there is no row.
  std::optional<std::string> stored() { return get_setting(db, "check_code_secret.p1").value(); }
};

TEST_F(SecretTest, StoredValuesAndWhatTheyReadAs) {
  const std::string clean(64, 'a');
  struct Case {
    std::string stored;
    bool usable;
  };
  const Case cases[] = {
      {clean, true},
      {" \t" + std::string(64, 'A') + "\n", true},
      {"\xc2\xa0" + clean + "\xe3\x80\x80", true},  // Unicode white space around it
      // An empty secret would leave the code guessable: it reads as absent.
      {"", false},
      {"   ", false},
      {std::string(63, 'a'), false},
      {"zz" + std::string(62, 'a'), false},
      {"\xc3\xa9\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(upsert_setting(db, "check_code_secret.p1", c.stored));
    // The read has to come before the ensuring call, which overwrites an unusable value and would
    // hide what the stored text reads as.
    const auto read = read_check_code_secret(db, "p1").value();
    EXPECT_EQ(read.has_value(), c.usable) << c.stored;
    if (read) {
      // Both letter cases decode alike: 64 digits "a" or "A" make 32 bytes of 0xaa.
      EXPECT_EQ(*read, std::vector<std::uint8_t>(32, 0xaa));
    }
    const CheckSecret ensured = ensure_check_code_secret(db, "p1").value();
    if (c.usable) {
      EXPECT_EQ(stored(), c.stored) << "a usable secret is kept as stored";
      EXPECT_EQ(ensured, *read);
    } else {
      ASSERT_EQ(ensured.size(), 32u);
      EXPECT_EQ(stored(), hex_lower(ensured)) << "an unusable value is replaced: " << c.stored;
    }
  }
}

TEST_F(SecretTest, CreatedOnceThenKept) {
  EXPECT_EQ(read_check_code_secret(db, "p1").value(), std::nullopt);
  EXPECT_EQ(stored(), std::nullopt) << "reading never creates a secret";
  const CheckSecret first = ensure_check_code_secret(db, "p1").value();
  EXPECT_EQ(stored()->size(), 64u);
  EXPECT_EQ(stored()->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(ensure_check_code_secret(db, "p1").value(), first);
  EXPECT_NE(ensure_check_code_secret(db, "p2").value(), first);
}

TEST_F(SecretTest, PreviewAndDocumentCodes) {
  Layout prints;
  prints.check_code = true;
  Document issued;
  issued.profile_id = "p1";
  issued.status = Status::issued;
  issued.number_text = "INV-0001";
  issued.issue_date = "2026-03-01";
  issued.party.name = "ACME";
  issued.layout = prints;
  Document draft = issued;
  draft.status = Status::draft;

  auto preview = [&](const Layout& layout, const Document* doc) {
    return preview_check_code(db, layout, doc).value();
  };
  // The layout passed in decides whether a code shows at all; the document's own layout has it
  // switched on here.
  EXPECT_EQ(preview(Layout{}, &issued), std::nullopt);
  EXPECT_EQ(preview(prints, nullptr), "XXXX-XXXX");
  EXPECT_EQ(preview(prints, &draft), "XXXX-XXXX");
  EXPECT_EQ(preview(prints, &issued), "XXXX-XXXX") << "no secret yet";
  EXPECT_EQ(stored(), std::nullopt) << "a preview never creates a secret";

  const CheckSecret secret = ensure_check_code_secret(db, "p1").value();
  EXPECT_EQ(preview(prints, &issued), derive_check_code(secret, "INV-0001", "2026-03-01", "ACME"));
  Document unnumbered = issued;
  unnumbered.number_text.reset();
  EXPECT_EQ(preview(prints, &unnumbered), "XXXX-XXXX");
  // The printed code wins over the present secret.
  issued.layout.printed_check_code = "7K3M-9XQ2";
  // The printed code is taken from the document's layout, since the layout passed in holds none.
  EXPECT_EQ(preview(prints, &issued), "7K3M-9XQ2");

  const auto failed = document_check_code_body(db, "nope");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text(), "not found");
}

}  // namespace
}  // namespace quorvane
