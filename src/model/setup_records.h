#pragma once
// Two records that carry part of a profile's setup inside a data pack:
// its document defaults ("defaults.json") and the links to its logo, stamp
// and signature images ("marks.json"). Neither is stored in the database.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/codec.h"
#include "locale/date.h"
#include "model/layout_enums.h"
#include "model/profile.h"
#include "model/setting_enums_json.h"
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

// The one JSON form: members in this order, absent optional fields left
// out. Every reader and writer below is pure and may run on any thread; a
// reader gives the whole record or an error, never part of one.
template <>
struct json::Record<Defaults> {
  static constexpr std::string_view name = "Defaults";
  static constexpr auto fields = std::make_tuple(
      json::field("profile_id", &Defaults::profile_id), json::field("paper", &Defaults::paper),
      json::field("currency", &Defaults::currency), json::field("due_in_days", &Defaults::due_in_days),
      json::field("number_style", &Defaults::number_style),
      json::field("date_style", &Defaults::date_style));
};

template <>
struct json::Record<MarkRef> {
  static constexpr std::string_view name = "MarkRef";
  static constexpr auto fields = std::make_tuple(json::field("profile_id", &MarkRef::profile_id),
                                                 json::field("kind", &MarkRef::kind),
                                                 json::field("asset_id", &MarkRef::asset_id));
};

// The pack members "defaults.json" and "marks.json": one record, and the
// whole member (a JSON array; the first failing element fails it all).
json::JsonResult<Defaults> read_defaults_from_json_bytes(std::span<const std::uint8_t> bytes);
json::JsonResult<std::vector<Defaults>> read_defaults_list_from_json_bytes(std::span<const std::uint8_t> bytes);
json::JsonResult<MarkRef> read_mark_ref_from_json_bytes(std::span<const std::uint8_t> bytes);
json::JsonResult<std::vector<MarkRef>> read_mark_ref_list_from_json_bytes(std::span<const std::uint8_t> bytes);
// Appends one record's pretty form standing at `level`.
void write_defaults_pretty_json(std::string& out, const Defaults& defaults, int level);
void write_mark_ref_pretty_json(std::string& out, const MarkRef& ref, int level);
// The whole members: an indented array, "[]" when empty.
std::string write_defaults_list_pretty_json(std::span<const Defaults> list);
std::string write_mark_ref_list_pretty_json(std::span<const MarkRef> list);

}  // namespace quorvane
