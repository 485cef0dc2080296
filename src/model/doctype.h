#pragma once
// A document type: how its documents are numbered, what they are for,
// whether drafts are made on a schedule, the notes a new document starts
// with, and the page layout. A `DocType` in memory is a snapshot of its row:
// issuing advances the counters in the database, not here. Its JSON form is
// declared at the end of this header; the named readers, writers and
// argument decoders are in model/doctype_json.h.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "json/codec.h"
#include "model/layout.h"
#include "model/layout_enums.h"
#include "model/purpose.h"
#include "model/recurring.h"

namespace quorvane {

// The nine document kinds the system ships with. The name is the kind's only
// external form (JSON, command arguments, the doc_types column builtin).
enum class BuiltinType {
  invoice,
  estimate,
  credit_note,
  delivery_note,
  payment_receipt,
  purchase_order,
  blank,
  letter,
  certificate,
};

template <>
struct EnumTraits<BuiltinType> {
  static constexpr std::array<std::pair<BuiltinType, std::string_view>, 9> names{{
      {BuiltinType::invoice, "invoice"},
      {BuiltinType::estimate, "estimate"},
      {BuiltinType::credit_note, "credit_note"},
      {BuiltinType::delivery_note, "delivery_note"},
      {BuiltinType::payment_receipt, "payment_receipt"},
      {BuiltinType::purchase_order, "purchase_order"},
      {BuiltinType::blank, "blank"},
      {BuiltinType::letter, "letter"},
      {BuiltinType::certificate, "certificate"},
  }};
};

inline std::optional<BuiltinType> identify_builtin_type_variant(std::string_view name) {
  return enum_from_name<BuiltinType>(name);
}

struct DocType {
  std::string id{};
  std::string profile_id{};
  std::string name{};
  std::string number_prefix{};  // may hold "{{yyyy}}" and "{{yy}}"
  std::int64_t next_number = 0;
  Purpose purpose = Purpose::sales;
  bool reset_yearly = false;
  std::optional<std::int32_t> last_alloc_year{};
  std::optional<std::uint32_t> pad{};  // least digit count of the number, zero-filled
  std::optional<Recurring> recurring{};
  std::optional<std::string> default_notes{};
  Layout layout{};

  bool operator==(const DocType&) const = default;
};

}  // namespace quorvane

// Members in declaration order; `reset_yearly` is false when left out and
// always written, the four optional members are left out when absent, and
// `layout`, the last element of the positional form, is required.
namespace quorvane::json {

template <>
struct Record<DocType> {
  static constexpr std::string_view name = "DocType";
  static constexpr auto fields = std::make_tuple(
      field("id", &DocType::id), field("profile_id", &DocType::profile_id), field("name", &DocType::name),
      field("number_prefix", &DocType::number_prefix), field("next_number", &DocType::next_number),
      field("purpose", &DocType::purpose), defaulted("reset_yearly", &DocType::reset_yearly),
      optional("last_alloc_year", &DocType::last_alloc_year), optional("pad", &DocType::pad),
      optional("recurring", &DocType::recurring), optional("default_notes", &DocType::default_notes),
      field("layout", &DocType::layout));
};

}  // namespace quorvane::json
