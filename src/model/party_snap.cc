#include "model/party_snap.h"

#include <string_view>

#include "money/decimal.h"

namespace quorvane {
namespace {

std::optional<std::string> trimmed_or_absent(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim_unicode_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

PartySnap party_snap_from_party(const Party& party) {
  return PartySnap{
      .name = std::string(trim_unicode_space(party.name)),
      .address = join_address(party.address),
      .email = trimmed_or_absent(party.email),
      .phone = trimmed_or_absent(party.phone),
      .tax_id = trimmed_or_absent(party.tax_id),
  };
}

}  // namespace quorvane
