#pragma once
// The nine built-in kinds with what a new profile's type of each kind starts
// with: its number prefix and its purpose. One table, read by storage when
// it makes a profile's types and by anything else that needs the pairing.
// Plain constants; any thread.

#include <array>
#include <string_view>

#include "model/doctype.h"
#include "model/purpose.h"

namespace quorvane {

struct BuiltinKindInfo {
  BuiltinType kind;
  std::string_view prefix;
  Purpose purpose;
};

inline constexpr std::array<BuiltinKindInfo, 9> kBuiltinKinds{{
    {BuiltinType::invoice, "INV-", Purpose::sales},
    {BuiltinType::estimate, "EST-", Purpose::estimate},
    {BuiltinType::credit_note, "CN-", Purpose::credit},
    {BuiltinType::delivery_note, "DN-", Purpose::other},
    {BuiltinType::payment_receipt, "PR-", Purpose::other},
    {BuiltinType::purchase_order, "PO-", Purpose::purchase},
    {BuiltinType::blank, "DOC-", Purpose::other},
    {BuiltinType::letter, "LTR-", Purpose::other},
    {BuiltinType::certificate, "CERT-", Purpose::other},
}};

// The row of `kind`; the table covers every kind, in declaration order.
constexpr const BuiltinKindInfo& builtin_kind_info(BuiltinType kind) {
  for (const auto& row : kBuiltinKinds) {
    if (row.kind == kind) return row;
  }
  return kBuiltinKinds[0];
}

static_assert(builtin_kind_info(BuiltinType::certificate).prefix == "CERT-");

}  // namespace quorvane
