#pragma once
// The party of one document as the document shows it: plain texts copied
// when the document is saved, so that editing or archiving the party never
// changes the document. The link to a saved party is kept elsewhere.

#include <optional>
#include <string>

#include "model/party.h"

namespace quorvane {

// The default value (empty name, everything else absent) is the snapshot a
// new draft starts with.
struct PartySnap {
  std::string name{};
  // One text, lines separated by "\n".
  std::optional<std::string> address{};
  std::optional<std::string> email{};
  std::optional<std::string> phone{};
  std::optional<std::string> tax_id{};

  friend bool operator==(const PartySnap&, const PartySnap&) = default;
};

// The snapshot of a picked party as a draft saves it: the name trimmed of
// Unicode white space (possibly empty); the address joined by join_address;
// e-mail, phone and tax id trimmed. Every optional text that is absent or
// blank is left absent.
PartySnap party_snap_from_party(const Party& party);

}  // namespace quorvane
