#pragma once
// A customer or supplier of one issuer profile. Parties are never deleted;
// archiving hides them from lists and searches. Texts are kept exactly as
// received: the readers test only the JSON kind of each value, so an empty
// name or a lower-case currency code is a valid party.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/args.h"
#include "json/codec.h"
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

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<Party> {
  static constexpr std::string_view name = "Party";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &Party::id), json::field("profile_id", &Party::profile_id),
      json::field("name", &Party::name), json::defaulted("address", &Party::address),
      json::optional("email", &Party::email), json::optional("phone", &Party::phone),
      json::optional("tax_id", &Party::tax_id),
      json::optional("default_currency", &Party::default_currency),
      json::optional("default_due_terms", &Party::default_due_terms),
      json::optional("notes", &Party::notes), json::defaulted("archived", &Party::archived));
};

// The argument "party" of save_party, as an object or a positional array;
// errors are the framework's "invalid args ..." or "command ... missing
// required key ..." texts.
json::JsonResult<Party> decode_save_party_arg(const json::Args& args);
json::JsonResult<Party> deserialize_party_from_value(const json::Value& value);
// One party of the pack member "parties.json", and the whole member (the
// first failing element fails it all).
json::JsonResult<Party> read_party_from_json_bytes(std::span<const std::uint8_t> bytes);
json::JsonResult<std::vector<Party>> read_party_list_from_json_bytes(std::span<const std::uint8_t> bytes);
// Appends the compact form (answers of list_parties and search_parties).
void write_party_json(std::string& out, const Party& party);
// Appends the pretty form standing at `level`.
void write_party_pretty_json(std::string& out, const Party& party, int level);
// The whole member "parties.json": an indented array, "[]" when empty.
std::string write_party_list_pretty_json(std::span<const Party> parties);

}  // namespace quorvane
