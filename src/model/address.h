#pragma once
// The postal address of an issuer profile or of a party: six optional lines
// of free text. An absent line and a present empty one are different values
// and both survive every JSON round trip; texts are never trimmed or checked
// except when the lines are joined into one text for printing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "json/codec.h"

namespace quorvane {

struct Address {
  std::optional<std::string> line1{};
  std::optional<std::string> line2{};
  std::optional<std::string> city{};
  std::optional<std::string> region{};
  std::optional<std::string> postcode{};
  std::optional<std::string> country{};

  friend bool operator==(const Address&, const Address&) = default;
};

// The address as one printed text: line1, line2, the postal line and the
// country, each trimmed of Unicode white space at both ends, those then
// empty dropped, the rest joined by single line feeds. The postal line is
// the city and postcode in the order the country's post writes them (the
// postcode first for most of continental Europe, by code or name; the city
// first otherwise), then ", " and the region. Absent (never the empty text)
// when no line remains. Pure; any thread.
std::optional<std::string> join_address(const Address& address);

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<Address> {
  static constexpr std::string_view name = "Address";
  static constexpr auto fields = std::make_tuple(
      json::optional("line1", &Address::line1), json::optional("line2", &Address::line2),
      json::optional("city", &Address::city), json::optional("region", &Address::region),
      json::optional("postcode", &Address::postcode), json::optional("country", &Address::country));
};

// Text reader: the column `counterparties.address`; only blank space may
// follow the value. Errors end in " at line L column C".
json::JsonResult<Address> read_address_from_json_text(std::string_view text);
// Bytes reader (strings must be valid UTF-8).
json::JsonResult<Address> read_address_from_json_bytes(std::span<const std::uint8_t> bytes);
// Value-tree reader: an object by member name, an array by position.
json::JsonResult<Address> deserialize_address_from_value(const json::Value& value);
// Appends the compact form; "{}" when no line is present.
void write_address_json(std::string& out, const Address& address);
// Appends the pretty form standing at `level`; "{}" when no line is present.
void write_address_pretty_json(std::string& out, const Address& address, int level);

}  // namespace quorvane
