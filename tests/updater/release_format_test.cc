// The pieces an offered release is read with: semantic versions, minisign
// keys and signatures (made by the minisign command itself), and the
// manifest.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/release_channel.h"
#include "updater/semver.h"
#include "updater/update_fixture.h"

namespace quorvane::updater {
namespace {

using testing::SignForm;
using testing::UpdateServer;

// Views the characters as bytes without copying, so the text must outlive the span. A temporary
// passed in lasts until the end of the full expression, long enough for a call that does not keep
// the span.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SemVer, PrecedenceFollowsTheSemverOrder) {
  // Each version ranks strictly below the next.
  const std::vector<std::string_view> chain = {
      "0.9.9",         "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
      "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",         "1.0.1",            "1.2.0",      "1.10.0",
      "2.0.0",         "18446744073709551615.0.0"};
  // Fourteen versions give thirteen neighbouring pairs. beta.2 before beta.11 and 1.2.0 before
  // 1.10.0 hold only if numbers are compared as numbers, since text order would put 11 before 2.
  // The last major number is the largest that fits in 64 bits.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    auto a = parse_semver(chain[i]);
    auto b = parse_semver(chain[i + 1]);
    // Stops before the results are dereferenced below, since a refused version has no value to
    // compare.
    ASSERT_TRUE(a && b) << chain[i] << " / " << chain[i + 1];
    EXPECT_LT(compare_precedence(*a, *b), 0) << chain[i] << " < " << chain[i + 1];
    // Swapping the operands must turn the sign, so a comparison that always answers "less" fails.
    EXPECT_GT(compare_precedence(*b, *a), 0) << chain[i + 1] << " > " << chain[i];
  }
  // Build metadata is never compared.
  EXPECT_EQ(compare_precedence(*parse_semver("1.0.0+build.7"), *parse_semver("1.0.0")), 0);
}

TEST(SemVer, RefusesWhatIsNoSemanticVersion) {
  // 18446744073709551616 is one more than the largest major number accepted above, so it must be
  // refused and not wrap to 0. Spaces are not trimmed, and leading zeros are refused in the three
  // numbers and in a numeric pre-release part.
  for (std::string_view bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.00", "v1.0.0", "1.0.0-", "1.0.0-01",
                                "1.0.0-a..b", "1.0.0+", "1.0.0-a_b", " 1.0.0", "1.0.0 ", "-1.0.0",
                                "18446744073709551616.0.0", "1.0.0-\xc3\xa9"}) {
    auto v = parse_semver(bad);
    ASSERT_FALSE(v) << bad;
    EXPECT_EQ(v.error().text(), "invalid version \"" + std::string(bad) + "\": not a semantic version");
  }
}

TEST(Minisign, TheCompiledInKeyIsAMinisignPublicKey) {
  // The exact length is pinned, so a key that was cut short fails here before it is parsed.
  ASSERT_EQ(kReleasePublicKey.size(), 152u);
  auto key = parse_public_key(kReleasePublicKey);
  ASSERT_TRUE(key) << key.error().text();
  // Pins the identity of the compiled-in key: changing the key means changing this id with it.
  EXPECT_EQ(key_id_text(key->key_id), "C5020314647B63AE");
}

TEST(Minisign, RefusesMalformedKeys) {
  // The last two rows are valid base64, so decoding alone does not refuse them; the decoded
  // content has to be checked.
  for (std::string_view bad : {"", "not base64!", "aGVsbG8=" /* "hello" */,
                               "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRPQo=" /* a comment and a short key line */}) {
    EXPECT_FALSE(parse_public_key(bad)) << bad;
  }
}

// Shares one UpdateServer, with its two signing keys, between the tests of this suite. It is made
// once before the first test and deleted after the last, so a change one test makes to it would be
// seen by the next.
class SignatureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new UpdateServer(); }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test signs with a server that
  // did not come up.
  void SetUp() override { ASSERT_TRUE(world_->ok()) << world_->failure(); }
  static UpdateServer* world_;
};
UpdateServer* SignatureTest::world_ = nullptr;

// Takes both signature forms through signing, parsing and verifying, then changes the file and the
// trusted comment in turn to see each refused.
TEST_F(SignatureTest, BothFormsVerifyAndAnyChangeIsRefused) {
  const std::string release = "#!/bin/sh\necho new release\n";
  auto key = parse_public_key(world_->key().public_key_base64);
  ASSERT_TRUE(key) << key.error().text();
  for (SignForm form : {SignForm::Plain, SignForm::Prehashed}) {
    SCOPED_TRACE(form == SignForm::Plain ? "plain" : "prehashed");
    const std::string text = world_->sign(release, world_->key(), form, "quorvane 1.2.0");
    auto sig = parse_signature(text);
    ASSERT_TRUE(sig) << sig.error().text();
    EXPECT_EQ(sig->form, form == SignForm::Plain ? MinisignSignature::Form::Plain : MinisignSignature::Form::Prehashed);
    EXPECT_EQ(sig->trusted_comment, "quorvane 1.2.0");
    EXPECT_TRUE(verify_signature(*key, *sig, bytes_of(release)));

    std::string tampered = release;
    // Flips the lowest bit of the sixth byte, turning the "n" of "/bin" into "o". The length stays
    // the same, so only the content can give the change away.
    tampered[5] ^= 1;
    auto r = verify_signature(*key, *sig, bytes_of(tampered));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "release signature refused: the file does not match its signature");
    // Dropping just the last byte must be refused too.
    EXPECT_FALSE(verify_signature(*key, *sig, bytes_of(release.substr(0, release.size() - 1))));

    // Works on a copy, with the file and its signature left intact. The different error text shows
    // that the comment is covered by a check of its own.
    MinisignSignature comment = *sig;
    comment.trusted_comment = "quorvane 9.9.9";
    r = verify_signature(*key, comment, bytes_of(release));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "release signature refused: the trusted comment does not match its signature");
  }
}

TEST_F(SignatureTest, ASignatureOfAnotherKeyIsRefusedByItsKeyId) {
  const std::string release = "payload";
  auto ours = parse_public_key(world_->key().public_key_base64);
  auto theirs = parse_public_key(world_->other_key().public_key_base64);
  ASSERT_TRUE(ours && theirs);
  auto sig = parse_signature(world_->sign(release, world_->other_key(), SignForm::Prehashed));
  ASSERT_TRUE(sig);
  auto r = verify_signature(*ours, *sig, bytes_of(release));
  ASSERT_FALSE(r);
  // The message names both key ids, so a signature by the wrong key can be told from a damaged
  // file.
  EXPECT_EQ(r.error().text(), "release signature refused: it was made with the key " + key_id_text(theirs->key_id) +
                           ", not with the update key " + key_id_text(ours->key_id));
  // The same id with another key's bytes is refused by the signature itself.
  MinisignPublicKey forged = *theirs;
  // Joins the other key's bytes to our id. A signature made with our key then passes the id
  // comparison, so the refusal has to come from the signature check itself.
  forged.key_id = ours->key_id;
  EXPECT_FALSE(verify_signature(forged, *parse_signature(world_->sign(release, world_->key(), SignForm::Plain)),
                                bytes_of(release)));
}

TEST_F(SignatureTest, MalformedSignatureTextsAreRefused) {
  const std::string good = world_->sign("x", world_->key(), SignForm::Prehashed);
  // The untouched text must parse first, or the refusals below would prove nothing about the
  // changes made to it.
  ASSERT_TRUE(parse_signature(good));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < good.size();) {
    const std::size_t nl = good.find('\n', at);
    // Without a further line feed nl is npos, and the huge count makes substr take the rest of the
    // text.
    lines.push_back(good.substr(at, nl - at));
    at = nl == std::string::npos ? good.size() : nl + 1;
  }
  ASSERT_EQ(lines.size(), 4u);
  auto join = [](std::vector<std::string> l) {
    std::string s;
    for (auto& x : l) s += x + "\n";
    return s;
  };
  struct Case {
    std::string text;
    std::string_view error;
  };
  // Each row alters one thing in the good text: a missing line, swapped lines, a signature line
  // four characters short, one replaced by a short string, and a last line one character too long.
  // The error tells which part was refused.
  const Case cases[] = {
      {"", "invalid release signature: not a minisign signature file"},
      {join({lines[0], lines[1], lines[2]}), "invalid release signature: not a minisign signature file"},
      {join({lines[1], lines[0], lines[2], lines[3]}), "invalid release signature: not a minisign signature file"},
      {join({lines[0], lines[1].substr(4), lines[2], lines[3]}), "invalid release signature: malformed signature line"},
      {join({lines[0], "QUFBQQ==", lines[2], lines[3]}), "invalid release signature: malformed signature line"},
      {join({lines[0], lines[1], lines[2], lines[3] + "A"}), "invalid release signature: malformed global signature"},
  };
  for (const Case& c : cases) {
    auto r = parse_signature(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
  // Lines ended by CR LF read the same.
  std::string crlf;
  for (auto& l : lines) crlf += l + "\r\n";
  EXPECT_TRUE(parse_signature(crlf));
}

TEST_F(SignatureTest, ManifestReadsItsMembersAndRefusesWhatIsWrong) {
  // A well-formed signature, so that the rows below fail for their own defect and not for this
  // one. parse_manifest is given no release file, so here the signature is only read, not verified
  // against one.
  const std::string sig = world_->sign("release", world_->key(), SignForm::Prehashed);
  auto m = parse_manifest(bytes_of(UpdateServer::manifest("1.2.0-rc.1", "https://h/r", sig, "Fixes")));
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(m->version_text, "1.2.0-rc.1");
  EXPECT_EQ(m->notes, "Fixes");
  EXPECT_EQ(m->url, "https://h/r");
  // A null pointer for the notes must come back as nullopt and not as an empty text.
  auto no_notes = parse_manifest(bytes_of(UpdateServer::manifest("1.2.0", "https://h/r", sig, nullptr)));
  ASSERT_TRUE(no_notes);
  EXPECT_EQ(no_notes->notes, std::nullopt);

  struct Case {
    std::string text;
    std::string_view error_start;
  };
  // The notes alone are as long as the limit, so the JSON around them takes the manifest past it.
  const std::string huge_notes(kMaxManifestBytes, 'n');
  const Case cases[] = {
      {"", "unreadable update manifest: not a JSON object"},
      {"[\"1.2.0\",null,\"https://h/r\",\"x\"]", "unreadable update manifest: not a JSON object"},
      {"{\"version\":\"1.2.0\",", "unreadable update manifest: "},
      {"{\"version\":\"1.2.0\",\"url\":\"https://h/r\"}", "unreadable update manifest: missing field `signature`"},
      {UpdateServer::manifest("1.2", "https://h/r", sig, nullptr),
       "unreadable update manifest: invalid version \"1.2\""},
      {UpdateServer::manifest("1.2.0", "http://h/r", sig, nullptr),
       "unreadable update manifest: the release address is not an https:// address"},
      {UpdateServer::manifest("1.2.0", "https://h/r", "no signature", nullptr),
       "unreadable update manifest: invalid release signature"},
      {UpdateServer::manifest("1.2.0", "https://h/r", sig, huge_notes.c_str()),
       "unreadable update manifest: larger than 65536 bytes"},
  };
  for (const Case& c : cases) {
    auto r = parse_manifest(bytes_of(c.text));
    // Prints only the first 80 characters, as one row is larger than the manifest limit.
    ASSERT_FALSE(r) << c.text.substr(0, 80);
    // Compares only the start, because some rows leave out the detail that follows, such as what
    // the JSON parser says about a cut-off object.
    EXPECT_TRUE(r.error().text().starts_with(c.error_start)) << r.error().text();
  }
}

}  // namespace
}  // namespace quorvane::updater
