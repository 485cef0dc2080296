#pragma once
// The postal address of an issuer profile or of a party: six optional lines
// of free text. An absent line and a present empty one are different values
// and both survive every JSON round trip; texts are never trimmed or checked
// except when the lines are joined into one text for printing.

#include <optional>
#include <string>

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

// The address as one printed text: the lines in declaration order, absent
// ones skipped, each trimmed of Unicode white space at both ends, those then
// empty dropped, the rest joined by single line feeds. Absent (never the
// empty text) when no line remains. City, region and postcode each stand on
// a line of their own. Pure; any thread.
std::optional<std::string> join_address(const Address& address);

}  // namespace quorvane
