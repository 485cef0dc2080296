#pragma once
// Two records that carry part of a profile's setup inside a data pack:
// its document defaults ("defaults.json") and the links to its logo, stamp
// and signature images ("marks.json"). Neither is stored in the database.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "locale/date.h"
#include "model/layout_enums.h"
#include "model/profile.h"
#include "model/signer_snap.h"
#include "money/decimal.h"

namespace quorvane {

struct Defaults {
  std::string profile_id{};
  Paper paper = Paper::A4;  // the profile's paper_size
  std::string currency{};
  std::int32_t due_in_days = 0;
  NumberStyle number_style = NumberStyle::comma_thousands_period_decimal;
  DateStyle date_style = DateStyle::ymd;

  friend bool operator==(const Defaults&, const Defaults&) = default;
};

struct MarkRef {
  std::string profile_id{};
  // "logo", "stamp" or "signature" as written; plain text, any text is read.
  std::string kind{};
  std::string asset_id{};

  friend bool operator==(const MarkRef&, const MarkRef&) = default;
};

// The defaults of a profile, each a copy of the profile's field.
Defaults defaults_from_profile(const Profile& profile);

// One link per mark the profile has, in the order logo, stamp, signature;
// none for a profile without marks. `marks` holds the asset ids of the
// profile's marks of the three kinds.
std::vector<MarkRef> mark_refs_of_profile(std::string_view profile_id, const IssuedMarks& marks);

}  // namespace quorvane
