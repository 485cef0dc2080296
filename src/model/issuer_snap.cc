/*
 * Builds the issuer record of a document in two stages and passes it to and from JSON. The issue
 * builder starts from the draft builder's result, so both take the letterhead texts by one path.
 * Readers and writers keep no field list here; the Record<IssuerSnap> table drives them.
 */
#include "model/issuer_snap.h"

#include "model/json_lists.h"

namespace quorvane {

IssuerSnap issuer_snap_from_profile(const Profile& profile) {
  // Designated initializers must follow the member order of IssuerSnap; a new member not named
  // here silently takes its default.
  return IssuerSnap{
      .display_name = profile.display_name,
      .legal_name = profile.legal_name,
      .trading_name = profile.trading_name,
      .address = join_address(profile.address),
      .phone = profile.phone,
      .email = profile.email,
      .website = profile.website,
      .tax_id = profile.tax_id,
      .tax_id_label = profile.tax_id_label,
      .second_id = profile.second_id,
      .second_id_label = profile.second_id_label,
      .payment_note = profile.payment_note,
      .marks = std::nullopt,
      .signer = std::nullopt,
  };
}

IssuerSnap issuer_snap_at_issue(const Profile& profile, std::span<const Signer> signers,
                                const std::optional<std::string>& signer_id,
                                const IssuedMarks& profile_marks) {
  IssuerSnap snap = issuer_snap_from_profile(profile);
  const Signer* chosen = choose_signer(signers, signer_id);
  if (chosen != nullptr) snap.signer = signer_snap_from_signer(*chosen);
  // Runs even when no signer was chosen, passing a null `chosen`, so marks is set on both paths.
  snap.marks = issued_marks(profile_marks, chosen);
  return snap;
}

json::JsonResult<IssuerSnap> read_issuer_snap_from_json_text(std::string_view text) {
  return json::from_json_text<IssuerSnap>(text);
}

json::JsonResult<IssuerSnap> read_issuer_snap_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<IssuerSnap>(bytes);
}

json::JsonResult<IssuerSnap> deserialize_issuer_snap_from_value(const json::Value& value) {
  return json::from_value<IssuerSnap>(value);
}

void write_issuer_snap_json(std::string& out, const IssuerSnap& snap) { detail::append_compact(out, snap); }

// `level` goes to the Writer, where list_json starts at 0, so a snapshot can be nested in pretty
// text already in `out`.
void write_issuer_snap_pretty_json(std::string& out, const IssuerSnap& snap, int level) {
  detail::append_pretty(out, snap, level);
}

}  // namespace quorvane
