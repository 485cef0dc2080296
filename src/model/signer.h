#pragma once
// A person who signs the documents of one issuer profile. A profile's signers
// are ordered by ascending sort_order (then creation time, then row id, which
// the storage layer holds); the first of that order is the default signer.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct Signer {
  std::string id{};
  std::string profile_id{};
  std::string name{};
  // Shown after the name, separated by a comma and a blank.
  std::optional<std::string> title{};
  // The signature image, a row of `assets`; absent while there is none.
  std::optional<std::string> asset_id{};
  // Lower first; may be negative and may be shared.
  std::int64_t sort_order = 0;

  friend bool operator==(const Signer&, const Signer&) = default;
};

}  // namespace quorvane
