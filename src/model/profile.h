#pragma once
// One letterhead identity of the user: the names, address, contact details
// and tax identifiers printed at the head of its documents, and the defaults
// a new document of the profile starts with. Readers test only the kind and
// range of each value; whether a profile may be saved (an empty name, a
// negative term, an unknown currency) is decided by the page and commands.

#include <cstdint>
#include <optional>
#include <string>

#include "locale/date.h"
#include "model/address.h"
#include "model/layout_enums.h"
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

}  // namespace quorvane
