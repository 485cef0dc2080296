/*
 * Joins the parts of an address into printable text and moves addresses to and from JSON. For
 * printing, join_address trims each part, builds the postal line in the order postcode_first picks
 * for the country, and stacks the non-empty lines. The JSON functions hand over to shared
 * templates and leave the texts untrimmed.
 */
#include "model/address.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "model/json_lists.h"
#include "money/decimal.h"
#include "util/ascii.h"

namespace quorvane {

namespace {

// The countries whose post writes the postcode before the city
// ("69002 Lyon"), by code and by the names a user is likely to type; the
// others take the city first ("Bristol BS1 4DJ").
constexpr std::array<std::array<std::string_view, 3>, 17> kPostcodeFirst = {{
    {"AT", "Austria", "Österreich"},   {"BE", "Belgium", "Belgique"},    {"CH", "Switzerland", "Schweiz"},
    {"DE", "Germany", "Deutschland"},  {"DK", "Denmark", "Danmark"},     {"ES", "Spain", "España"},
    {"FI", "Finland", "Suomi"},        {"FR", "France", "France"},       {"IT", "Italy", "Italia"},
    {"LU", "Luxembourg", "Lëtzebuerg"}, {"NL", "Netherlands", "Nederland"}, {"NO", "Norway", "Norge"},
    {"PL", "Poland", "Polska"},        {"PT", "Portugal", "Portugal"},   {"SE", "Sweden", "Sverige"},
    {"MA", "Morocco", "المغرب"},       {"DZ", "Algeria", "الجزائر"},
}};

// A blank or unlisted country matches no row and so takes the city first.
bool postcode_first(std::string_view country) {
  return std::any_of(kPostcodeFirst.begin(), kPostcodeFirst.end(), [&](const auto& row) {
    return std::any_of(row.begin(), row.end(), [&](std::string_view name) { return ascii_equal_ignoring_case(name, country); });
  });
}

// The result views the text inside `part` without copying it, so the address must outlive it.
// Absent and blank parts both come out empty.
std::string_view trimmed_part(const std::optional<std::string>& part) {
  return part ? trim_unicode_space(*part) : std::string_view();
}

}  // namespace

std::optional<std::string> join_address(const Address& address) {
  const std::string_view city = trimmed_part(address.city);
  const std::string_view postcode = trimmed_part(address.postcode);
  const std::string_view region = trimmed_part(address.region);
  const std::string_view country = trimmed_part(address.country);
  std::string postal;
  // Writes the separator only between two parts that are present, so a region alone gets no
  // leading comma. City "Lyon", postcode "69002", region "Rhône" and country "FR" give "69002
  // Lyon, Rhône".
  const auto add = [&postal](std::string_view part, std::string_view sep) {
    if (part.empty()) return;
    if (!postal.empty()) postal += sep;
    postal += part;
  };
  if (postcode_first(country)) {
    add(postcode, " ");
    add(city, " ");
  } else {
    add(city, " ");
    add(postcode, " ");
  }
  add(region, ", ");
  std::string joined;
  // `postal` must be complete by now, since the list holds a view of it and appending later could
  // leave that view dangling.
  for (const std::string_view line : {trimmed_part(address.line1), trimmed_part(address.line2),
                                      std::string_view(postal), country}) {
    if (line.empty()) continue;
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  // An address whose parts are all blank is reported as absent, just like one with no parts.
  if (joined.empty()) return std::nullopt;
  return joined;
}

json::JsonResult<Address> read_address_from_json_text(std::string_view text) {
  return json::from_json_text<Address>(text);
}

json::JsonResult<Address> read_address_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Address>(bytes);
}

json::JsonResult<Address> deserialize_address_from_value(const json::Value& value) {
  return json::from_value<Address>(value);
}

void write_address_json(std::string& out, const Address& address) { detail::append_compact(out, address); }

void write_address_pretty_json(std::string& out, const Address& address, int level) {
  detail::append_pretty(out, address, level);
}

}  // namespace quorvane
