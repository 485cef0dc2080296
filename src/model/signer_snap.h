#pragma once
// The signer and the letterhead images an issued document keeps: frozen at
// issue inside the issuer snapshot, so that later edits of the signer or of
// the profile's images never change an issued document.

#include <optional>
#include <span>
#include <string>

#include "json/codec.h"
#include "model/signer.h"

namespace quorvane {

struct SignerSnap {
  std::string id{};
  std::string name{};  // trimmed at issue; may be empty
  std::optional<std::string> title{};

  friend bool operator==(const SignerSnap&, const SignerSnap&) = default;
};

// Asset ids of the logo, stamp and signature images. All three absent is a
// valid value, distinct from an issuer snapshot without marks.
struct IssuedMarks {
  std::optional<std::string> logo{};
  std::optional<std::string> stamp{};
  std::optional<std::string> signature{};

  friend bool operator==(const IssuedMarks&, const IssuedMarks&) = default;
};

// The signer a document is issued with, among a profile's signers given in
// signer order: the one whose id equals `signer_id`; else, when no id is
// given or it names none of them, the first; null when there are none. The
// result points into `signers`.
const Signer* choose_signer(std::span<const Signer> signers,
                            const std::optional<std::string>& signer_id);

// The snapshot of a signer: its id, its name trimmed of Unicode white space
// (possibly empty) and its title trimmed the same way, absent when the
// signer has none or it is blank.
SignerSnap signer_snap_from_signer(const Signer& signer);

// The images of an issued document: logo and stamp from the profile's marks;
// the signature is the chosen signer's image (absent when that signer has
// none, whatever the profile's signature mark) or, when no signer was
// chosen, the profile's signature mark. `profile_marks` holds the asset ids
// of the profile's marks of the three kinds.
IssuedMarks issued_marks(const IssuedMarks& profile_marks, const Signer* chosen);

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<SignerSnap> {
  static constexpr std::string_view name = "SignerSnap";
  static constexpr auto fields = std::make_tuple(json::field("id", &SignerSnap::id),
                                                 json::defaulted("name", &SignerSnap::name),
                                                 json::optional("title", &SignerSnap::title));
};

template <>
struct json::Record<IssuedMarks> {
  static constexpr std::string_view name = "IssuedMarks";
  static constexpr auto fields = std::make_tuple(json::optional("logo", &IssuedMarks::logo),
                                                 json::optional("stamp", &IssuedMarks::stamp),
                                                 json::optional("signature", &IssuedMarks::signature));
};

}  // namespace quorvane
