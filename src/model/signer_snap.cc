/*
 * Picks the signer for a document, then copies what the document keeps of that signer and of the
 * profile's images. The null that choose_signer gives for an empty list is accepted by
 * issued_marks but must not be dereferenced for signer_snap_from_signer.
 */
#include "model/signer_snap.h"

#include <string_view>

#include "money/decimal.h"

namespace quorvane {

const Signer* choose_signer(std::span<const Signer> signers,
                            const std::optional<std::string>& signer_id) {
  if (signers.empty()) return nullptr;
  if (signer_id) {
    for (const Signer& s : signers)
      if (s.id == *signer_id) return &s;
  }
  return &signers.front();
}

SignerSnap signer_snap_from_signer(const Signer& signer) {
  SignerSnap snap{.id = signer.id, .name = std::string(trim_unicode_space(signer.name)), .title = {}};
  if (signer.title) {
    const std::string_view title = trim_unicode_space(*signer.title);
    // A title of blanks only trims to empty and stays absent.
    if (!title.empty()) snap.title = std::string(title);
  }
  return snap;
}

IssuedMarks issued_marks(const IssuedMarks& profile_marks, const Signer* chosen) {
  return IssuedMarks{
      .logo = profile_marks.logo,
      .stamp = profile_marks.stamp,
      .signature = chosen != nullptr ? chosen->asset_id : profile_marks.signature,
  };
}

}  // namespace quorvane
