#include "util/enum_names.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <utility>

namespace quorvane {

// Declared out of value order, with a name that is no identifier, so that a
// lookup by position or by the enumerator's spelling would show.
enum class Shade { light = 4, dark = 1, none_ = 9 };

template <>
struct EnumTraits<Shade> {
  static constexpr std::array<std::pair<Shade, std::string_view>, 3> names{
      {{Shade::light, "light"}, {Shade::dark, "dark"}, {Shade::none_, "none"}}};
};

namespace {

static_assert(enum_name(Shade::none_) == "none");
static_assert(enum_from_name<Shade>("dark") == Shade::dark);

TEST(EnumNames, NamesAndValuesFollowTheDeclaredList) {
  for (const auto& [value, name] : EnumTraits<Shade>::names) {
    EXPECT_EQ(enum_name(value), name);
    EXPECT_EQ(enum_from_name<Shade>(name), value);
  }
  EXPECT_EQ(enum_values<Shade>(), (std::array{Shade::light, Shade::dark, Shade::none_}));
  const auto names = enum_names<Shade>();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "light");
  EXPECT_EQ(names[2], "none");
}

TEST(EnumNames, UnknownNamesAndValuesFindNothing) {
  for (std::string_view name : {"Light", "none_", "", "light "}) {
    EXPECT_EQ(enum_from_name<Shade>(name), std::nullopt) << name;
  }
  EXPECT_EQ(enum_name(static_cast<Shade>(0)), "");
  EXPECT_EQ(enum_name(static_cast<Shade>(3)), "");
}

}  // namespace
}  // namespace quorvane
