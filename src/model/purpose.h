#pragma once
// The business role of a document type, shared by its documents. Exchanged
// by name only: "sales", "estimate", "credit", "purchase", "other".

#include <array>
#include <string_view>

#include "model/layout_enums.h"

namespace quorvane {

enum class Purpose { sales, estimate, credit, purchase, other };

template <>
struct EnumNames<Purpose> {
  static constexpr std::array<std::string_view, 5> names{"sales", "estimate", "credit", "purchase",
                                                         "other"};
};

}  // namespace quorvane
