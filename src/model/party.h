#pragma once
// A customer or supplier of one issuer profile. Parties are never deleted;
// archiving hides them from lists and searches. Texts are kept exactly as
// received: the readers test only the JSON kind of each value, so an empty
// name or a lower-case currency code is a valid party.

#include <cstdint>
#include <optional>
#include <string>

#include "model/address.h"

namespace quorvane {

struct Party {
  std::string id{};
  std::string profile_id{};
  std::string name{};
  Address address{};
  std::optional<std::string> email{};
  std::optional<std::string> phone{};
  std::optional<std::string> tax_id{};
  // ISO 4217 code a document takes when the party is picked; absent defers
  // to the profile's currency.
  std::optional<std::string> default_currency{};
  // Days from issue to due date when the party is picked; absent defers to
  // the profile's term, 0 means due on the issue date.
  std::optional<std::int32_t> default_due_terms{};
  // The user's own remarks; never printed.
  std::optional<std::string> notes{};
  bool archived = false;

  friend bool operator==(const Party&, const Party&) = default;
};

}  // namespace quorvane
