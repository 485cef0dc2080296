#include "model/issuer_snap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
  p.address = {.line1 = "  7 Quay  ", .line2 = "", .city = "Dubai"};
  p.default_tax_rate = 5000;
  p.currency = "AED";
  return p;
}

TEST(IssuerSnapFromProfile, CopiesPrintedTextsAndJoinsTheAddress) {
  const IssuerSnap snap = issuer_snap_from_profile(sample_profile());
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
  p.address = {.line1 = " ", .country = ""};
  const IssuerSnap snap = issuer_snap_from_profile(p);
  EXPECT_EQ(snap.address, std::nullopt);
  EXPECT_EQ(snap.legal_name, std::optional<std::string>(""));
}

std::vector<Signer> two_signers() {
  return {
      {.id = "s1", .profile_id = "p", .name = "  Ann  ", .title = "  ", .asset_id = "img-ann",
       .sort_order = -1},
      {.id = "s2", .profile_id = "p", .name = "Bob", .title = " CEO ", .asset_id = std::nullopt,
       .sort_order = 4},
  };
}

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
  const IssuerSnap snap = issuer_snap_at_issue(sample_profile(), {}, std::nullopt, IssuedMarks{});
  EXPECT_EQ(snap.marks, std::optional<IssuedMarks>(IssuedMarks{}));
  EXPECT_EQ(snap.signer, std::nullopt);
}

TEST(SignerSnapFromSigner, BlankNameBecomesEmpty) {
  const Signer s{.id = "x", .profile_id = "p", .name = " \u00a0", .title = " Director\t"};
  EXPECT_EQ(signer_snap_from_signer(s), (SignerSnap{.id = "x", .name = "", .title = "Director"}));
}

}  // namespace
}  // namespace quorvane
