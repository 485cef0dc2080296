#pragma once
// One letterhead identity of the user: the names, address, contact details
// and tax identifiers printed at the head of its documents, and the defaults
// a new document of the profile starts with. Readers test only the kind and
// range of each value; whether a profile may be saved (an empty name, a
// negative term, an unknown currency) is decided by the page and commands.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/args.h"
#include "json/codec.h"
#include "locale/date.h"
#include "model/address.h"
#include "model/layout_enums.h"
#include "model/setting_enums_json.h"
#include "money/decimal.h"

namespace quorvane {

struct Profile {
  std::string id{};
  std::string display_name{};
  std::string legal_name{};
  std::optional<std::string> trading_name{};
  bool is_company = false;
  Address address{};
  std::optional<std::string> phone{};
  std::optional<std::string> email{};
  std::optional<std::string> website{};
  std::optional<std::string> tax_id{};
  std::optional<std::string> tax_id_label{};
  std::optional<std::string> second_id{};
  std::optional<std::string> second_id_label{};
  // Thousandths of a percent (5000 is 5 %); absent when the profile has no
  // default rate.
  std::optional<std::int64_t> default_tax_rate{};
  bool prices_include_tax = false;
  std::optional<std::string> payment_note{};
  std::string currency{};
  std::int32_t due_in_days = 0;
  Paper paper_size = Paper::A4;
  NumberStyle number_style = NumberStyle::comma_thousands_period_decimal;
  DateStyle date_style = DateStyle::ymd;

  friend bool operator==(const Profile&, const Profile&) = default;
};

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<Profile> {
  static constexpr std::string_view name = "Profile";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &Profile::id), json::field("display_name", &Profile::display_name),
      json::field("legal_name", &Profile::legal_name),
      json::optional("trading_name", &Profile::trading_name),
      json::field("is_company", &Profile::is_company),
      json::defaulted("address", &Profile::address), json::optional("phone", &Profile::phone),
      json::optional("email", &Profile::email), json::optional("website", &Profile::website),
      json::optional("tax_id", &Profile::tax_id),
      json::optional("tax_id_label", &Profile::tax_id_label),
      json::optional("second_id", &Profile::second_id),
      json::optional("second_id_label", &Profile::second_id_label),
      json::optional("default_tax_rate", &Profile::default_tax_rate),
      json::defaulted("prices_include_tax", &Profile::prices_include_tax),
      json::optional("payment_note", &Profile::payment_note),
      json::field("currency", &Profile::currency), json::field("due_in_days", &Profile::due_in_days),
      json::field("paper_size", &Profile::paper_size),
      json::field("number_style", &Profile::number_style),
      json::field("date_style", &Profile::date_style));
};

// Text reader (the self-test's fixture profile).
json::JsonResult<Profile> read_profile_from_json_text(std::string_view text);
// One profile of the pack member "profiles.json", and the whole member.
json::JsonResult<Profile> read_profile_from_json_bytes(std::span<const std::uint8_t> bytes);
json::JsonResult<std::vector<Profile>> read_profile_list_from_json_bytes(std::span<const std::uint8_t> bytes);
// An object by member name, an array of exactly 21 elements by position.
json::JsonResult<Profile> deserialize_profile_from_value(const json::Value& value);
// The argument "profile" of save_profile, with the framework's texts.
json::JsonResult<Profile> decode_save_profile_arg(const json::Args& args);
// Appends the compact form; the pretty form standing at `level`.
void write_profile_json(std::string& out, const Profile& profile);
void write_profile_pretty_json(std::string& out, const Profile& profile, int level);
// The answer of get_profile: one compact profile.
std::string encode_profile_json(const Profile& profile);
// The answer of list_profiles: "[", the compact profiles joined by ",", "]".
std::string encode_profile_list_json(std::span<const Profile> profiles);
// The whole member "profiles.json": an indented array, "[]" when empty.
std::string write_profile_list_pretty_json(std::span<const Profile> profiles);

}  // namespace quorvane
