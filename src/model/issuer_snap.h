#pragma once
// The issuer as printed on one document: the letterhead texts of a profile
// copied into the document. A draft's snapshot is taken from the profile
// without images or signer; issuing takes it afresh and adds both. After
// issuing it is never rewritten.

#include <optional>
#include <span>
#include <string>

#include "model/profile.h"
#include "model/signer.h"
#include "model/signer_snap.h"

namespace quorvane {

// The default value is the empty snapshot (empty display name, everything
// else absent), which a document row without issuer text reads as.
struct IssuerSnap {
  std::string display_name{};
  std::optional<std::string> legal_name{};
  std::optional<std::string> trading_name{};
  // The profile's address joined into one text, lines separated by "\n".
  std::optional<std::string> address{};
  std::optional<std::string> phone{};
  std::optional<std::string> email{};
  std::optional<std::string> website{};
  std::optional<std::string> tax_id{};
  std::optional<std::string> tax_id_label{};
  std::optional<std::string> second_id{};
  std::optional<std::string> second_id_label{};
  std::optional<std::string> payment_note{};
  std::optional<IssuedMarks> marks{};
  std::optional<SignerSnap> signer{};

  friend bool operator==(const IssuerSnap&, const IssuerSnap&) = default;
};

// The snapshot a draft is made with: the profile's texts copied as stored
// (absent stays absent, empty stays empty; legal_name always present), the
// address joined by join_address, no marks and no signer.
IssuerSnap issuer_snap_from_profile(const Profile& profile);

// The snapshot frozen at issue: issuer_snap_from_profile, then the signer
// chosen by choose_signer among `signers` (the profile's signers in signer
// order) for the document's `signer_id`, absent when there is none, and the
// marks of issued_marks, always present. `profile_marks` holds the asset ids
// of the profile's logo, stamp and signature marks.
IssuerSnap issuer_snap_at_issue(const Profile& profile, std::span<const Signer> signers,
                                const std::optional<std::string>& signer_id,
                                const IssuedMarks& profile_marks);

}  // namespace quorvane
