#pragma once
// The issuer as printed on one document: the letterhead texts of a profile
// copied into the document. A draft's snapshot is taken from the profile
// without images or signer; issuing takes it afresh and adds both. After
// issuing it is never rewritten.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/codec.h"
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

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<IssuerSnap> {
  static constexpr std::string_view name = "IssuerSnap";
  static constexpr auto fields = std::make_tuple(
      json::field("display_name", &IssuerSnap::display_name),
      json::optional("legal_name", &IssuerSnap::legal_name),
      json::optional("trading_name", &IssuerSnap::trading_name),
      json::optional("address", &IssuerSnap::address), json::optional("phone", &IssuerSnap::phone),
      json::optional("email", &IssuerSnap::email), json::optional("website", &IssuerSnap::website),
      json::optional("tax_id", &IssuerSnap::tax_id),
      json::optional("tax_id_label", &IssuerSnap::tax_id_label),
      json::optional("second_id", &IssuerSnap::second_id),
      json::optional("second_id_label", &IssuerSnap::second_id_label),
      json::optional("payment_note", &IssuerSnap::payment_note),
      json::optional("marks", &IssuerSnap::marks), json::optional("signer", &IssuerSnap::signer));
};

// Text reader: the column `documents.issuer_json` (a NULL column is the
// caller's to map to IssuerSnap{}).
json::JsonResult<IssuerSnap> read_issuer_snap_from_json_text(std::string_view text);
// Bytes reader: the issuer of a document record in a data pack.
json::JsonResult<IssuerSnap> read_issuer_snap_from_json_bytes(std::span<const std::uint8_t> bytes);
// Value-tree reader: an array by position, an object by member name, any
// other value "invalid type: ..., expected struct IssuerSnap".
json::JsonResult<IssuerSnap> deserialize_issuer_snap_from_value(const json::Value& value);
// Appends the compact form (the column text); the pretty form at `level`.
void write_issuer_snap_json(std::string& out, const IssuerSnap& snap);
void write_issuer_snap_pretty_json(std::string& out, const IssuerSnap& snap, int level);

}  // namespace quorvane
