/*
 * Checks the snapshot of an issuer that a document carries: how it is built from a profile, how
 * issuing adds a signer and the image marks, and how it travels to JSON and back. Most building
 * tests start from sample_profile, and two_signers supplies the signers to choose from. The JSON
 * tests send the same text through the text reader and the value-tree reader, and some through the
 * byte reader too, because their results must agree while their error messages may differ.
 */
#include "model/issuer_snap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json_roads.h"

namespace quorvane {
namespace {

Profile sample_profile() {
  Profile p;
  p.id = "11111111-2222-4333-8444-555555555555";
  p.display_name = "Acme";
  p.legal_name = "Acme Trading LLC";
  p.phone = "";  // present and empty: copied as such
  p.email = "hi@acme.test";
  p.tax_id = "TRN 100";
  p.tax_id_label = "TRN";
  p.payment_note = "Bank: X";
  // Trimmed and joined, this gives 7 Quay, a newline and Dubai: the blank line2 leaves no empty
  // line between them.
  p.address = {.line1 = "  7 Quay  ", .line2 = "", .city = "Dubai"};
  p.default_tax_rate = 5000;
  p.currency = "AED";
  return p;
}

TEST(IssuerSnapFromProfile, CopiesPrintedTextsAndJoinsTheAddress) {
  const IssuerSnap snap = issuer_snap_from_profile(sample_profile());
  // marks and signer stay unset in want: a snap taken from the profile alone carries neither.
  IssuerSnap want;
  want.display_name = "Acme";
  want.legal_name = "Acme Trading LLC";
  want.address = "7 Quay\nDubai";
  want.phone = "";
  want.email = "hi@acme.test";
  want.tax_id = "TRN 100";
  want.tax_id_label = "TRN";
  want.payment_note = "Bank: X";
  EXPECT_EQ(snap, want);
}

TEST(IssuerSnapFromProfile, BlankAddressGivesNoAddressAndLegalNameIsAlwaysPresent) {
  Profile p = sample_profile();
  p.legal_name = "";
  // The parts that are set are blank, so there is no address at all, while legal_name is passed on
  // as it stands.
  p.address = {.line1 = " ", .country = ""};
  const IssuerSnap snap = issuer_snap_from_profile(p);
  EXPECT_EQ(snap.address, std::nullopt);
  EXPECT_EQ(snap.legal_name, std::optional<std::string>(""));
}

// s1 comes first both in the vector and by sort_order, so it is the fallback by either measure. It
// has an image but a blank title; s2 has a title but no image.
std::vector<Signer> two_signers() {
  return {
      {.id = "s1", .profile_id = "p", .name = "  Ann  ", .title = "  ", .asset_id = "img-ann",
       .sort_order = -1},
      {.id = "s2", .profile_id = "p", .name = "Bob", .title = " CEO ", .asset_id = std::nullopt,
       .sort_order = 4},
  };
}

// The signer with the wanted id is taken, else the first one. Once there is a signer, the
// signature mark is that signer's asset_id, even when it has none; the profile's own signature is
// used only when the list is empty. Logo and stamp come from the profile in each case.
TEST(IssuerSnapAtIssue, ChoosesTheSignerAndRecordsTheMarks) {
  const std::vector<Signer> signers = two_signers();
  const IssuedMarks profile_marks{.logo = "logo-1", .stamp = std::nullopt, .signature = "sig-mark"};
  struct Case {
    const char* what;
    std::vector<Signer> signers;
    std::optional<std::string> signer_id;
    std::optional<SignerSnap> signer;
    IssuedMarks marks;
  };
  const Case kCases[] = {
      {.what = "named signer without image: no signature although the profile has a mark",
       .signers = signers, .signer_id = "s2",
       .signer = SignerSnap{.id = "s2", .name = "Bob", .title = "CEO"},
       .marks = {.logo = "logo-1", .stamp = std::nullopt, .signature = std::nullopt}},
      {.what = "no signer named: the first, blank title dropped",
       .signers = signers, .signer_id = std::nullopt,
       .signer = SignerSnap{.id = "s1", .name = "Ann", .title = std::nullopt},
       .marks = {.logo = "logo-1", .stamp = std::nullopt, .signature = "img-ann"}},
      {.what = "a signer that no longer exists: the first",
       .signers = signers, .signer_id = "gone",
       .signer = SignerSnap{.id = "s1", .name = "Ann", .title = std::nullopt},
       .marks = {.logo = "logo-1", .stamp = std::nullopt, .signature = "img-ann"}},
      {.what = "no signers: no signer, the profile's signature mark",
       .signers = {}, .signer_id = "s1", .signer = std::nullopt,
       .marks = {.logo = "logo-1", .stamp = std::nullopt, .signature = "sig-mark"}},
  };
  for (const auto& c : kCases) {
    const IssuerSnap snap = issuer_snap_at_issue(sample_profile(), c.signers, c.signer_id,
                                                 profile_marks);
    EXPECT_EQ(snap.signer, c.signer) << c.what;
    EXPECT_EQ(snap.marks, std::optional<IssuedMarks>(c.marks)) << c.what;
    EXPECT_EQ(snap.display_name, "Acme") << c.what;
  }
}

TEST(IssuerSnapAtIssue, MarksArePresentEvenWithoutImagesOrSigners) {
  // An empty IssuedMarks differs from std::nullopt: it records that the document was issued
  // without images, while a snap made from the profile alone has no marks.
  const IssuerSnap snap = issuer_snap_at_issue(sample_profile(), {}, std::nullopt, IssuedMarks{});
  EXPECT_EQ(snap.marks, std::optional<IssuedMarks>(IssuedMarks{}));
  EXPECT_EQ(snap.signer, std::nullopt);
}

TEST(SignerSnapFromSigner, BlankNameBecomesEmpty) {
  // U+00A0, the no-break space, counts as blank, so trimming must look beyond ASCII. The name
  // becomes an empty string because it is not optional, whereas a blank title is dropped.
  const Signer s{.id = "x", .profile_id = "p", .name = " \u00a0", .title = " Director\t"};
  EXPECT_EQ(signer_snap_from_signer(s), (SignerSnap{.id = "x", .name = "", .title = "Director"}));
}

using testing::bytes_of;
using testing::error_of;
using testing::value_of;

TEST(IssuerSnapJson, WritersLeaveEveryAbsentFieldOut) {
  std::string out;
  write_issuer_snap_json(out, IssuerSnap{});
  EXPECT_EQ(out, R"({"display_name":""})");

  // s2 has no image, so the marks below hold the logo alone.
  const std::vector<Signer> signers = two_signers();
  const IssuerSnap issued = issuer_snap_at_issue(sample_profile(), signers, "s2", IssuedMarks{.logo = "L"});
  out.clear();
  write_issuer_snap_json(out, issued);
  EXPECT_EQ(out,
            R"({"display_name":"Acme","legal_name":"Acme Trading LLC","address":"7 Quay\nDubai","phone":"",)"
            R"("email":"hi@acme.test","tax_id":"TRN 100","tax_id_label":"TRN","payment_note":"Bank: X",)"
            R"("marks":{"logo":"L"},"signer":{"id":"s2","name":"Bob","title":"CEO"}})");

  // Marks that are present but empty are written as {}, and the signer's name is written even when
  // empty, while its unset title is left out.
  IssuerSnap small{.display_name = "A"};
  small.marks = IssuedMarks{};
  small.signer = SignerSnap{.id = "s"};
  out.clear();
  // Depth 2 places the object inside an outer document, at two spaces a level: its fields are
  // indented by 6, nested fields by 8 and the closing brace by 4. The opening brace gets no
  // indent, as it follows a key.
  write_issuer_snap_pretty_json(out, small, 2);
  EXPECT_EQ(out,
            "{\n      \"display_name\": \"A\",\n      \"marks\": {},\n      \"signer\": {\n"
            "        \"id\": \"s\",\n        \"name\": \"\"\n      }\n    }");

  auto back = read_issuer_snap_from_json_bytes(bytes_of(out));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, small);
  auto again = read_issuer_snap_from_json_text(json::to_json(issued));
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, issued);
}

// A null optional field reads as absent, and currency and is_company are read past and not written
// back. The array form fills fields by position, the third being trading_name, and may stop early.
// Whatever the input's form or order, writing gives an object that starts with display_name.
TEST(IssuerSnapJson, AcceptedForms) {
  struct Case { std::string_view text; IssuerSnap want; std::string_view written; };
  const Case kCases[] = {
      {R"({"display_name":"A"})", {.display_name = "A"}, R"({"display_name":"A"})"},
      {R"({"display_name":"A","legal_name":null,"currency":"USD","is_company":true,"marks":null,"signer":null})",
       {.display_name = "A"}, R"({"display_name":"A"})"},
      {R"({"phone":"","display_name":"A"})", {.display_name = "A", .phone = ""},
       R"({"display_name":"A","phone":""})"},
      {R"(["A"])", {.display_name = "A"}, R"({"display_name":"A"})"},
      {R"(["A",null,"T"])", {.display_name = "A", .trading_name = "T"},
       R"({"display_name":"A","trading_name":"T"})"},
  };
  for (const auto& c : kCases) {
    auto t = read_issuer_snap_from_json_text(c.text);
    ASSERT_TRUE(t) << c.text << ": " << t.error().message;
    EXPECT_EQ(*t, c.want) << c.text;
    EXPECT_EQ(json::to_json(*t), c.written) << c.text;
    auto v = deserialize_issuer_snap_from_value(value_of(c.text));
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

TEST(IssuerSnapJson, RefusedForms) {
  // An error left empty means that reader is not checked for the case.
  struct Case { std::string_view text; std::string_view value_error; std::string_view text_error; };
  // Columns count from 1 and mark where the text reader stopped. In the duplicate case the second
  // marks key ends at column 38. In the array of 15, the fourteenth element ends at 69 and the
  // comma is at 70, so the text reader reports the surplus at 71, while the value reader already
  // knows the full length.
  constexpr Case kCases[] = {
      {R"({"display_name":null})", "invalid type: null, expected a string",
       "invalid type: null, expected a string at line 1 column 20"},
      {R"({"legal_name":"L"})", "missing field `display_name`", "missing field `display_name` at line 1 column 18"},
      {R"({"display_name":"A","marks":{},"marks":{}})", "", "duplicate field `marks` at line 1 column 38"},
      {"[]", "invalid length 0, expected struct IssuerSnap with 14 elements",
       "invalid length 0, expected struct IssuerSnap with 14 elements at line 1 column 2"},
      {R"(["A",null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
       "invalid length 15, expected fewer elements in array", "trailing characters at line 1 column 71"},
      {R"("Acme")", "invalid type: string \"Acme\", expected struct IssuerSnap",
       "invalid type: string \"Acme\", expected struct IssuerSnap at line 1 column 6"},
      {"null", "invalid type: null, expected struct IssuerSnap", ""},
  };
  for (const auto& c : kCases) {
    if (!c.value_error.empty()) {
      EXPECT_EQ(error_of(deserialize_issuer_snap_from_value(value_of(c.text))), c.value_error) << c.text;
    }
    if (!c.text_error.empty()) {
      EXPECT_EQ(error_of(read_issuer_snap_from_json_text(c.text)), c.text_error) << c.text;
      EXPECT_EQ(error_of(read_issuer_snap_from_json_bytes(bytes_of(c.text))), c.text_error) << c.text;
    }
  }
}

}  // namespace
}  // namespace quorvane
