#include "model/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvane {
namespace {

TEST(JoinAddress, TrimsDropsBlankLinesAndKeepsEachFieldOnItsOwnLine) {
  struct Case { const char* what; Address address; std::optional<std::string> want; };
  const Case kCases[] = {
      {.what = "blank and empty parts are dropped",
       .address = {.line1 = " 1 Main St ", .line2 = std::nullopt, .city = "", .region = "   ",
                   .postcode = "12345", .country = "Utopia"},
       .want = "1 Main St\n12345\nUtopia"},
      {.what = "city, region and postcode are not combined",
       .address = {.line1 = std::nullopt, .line2 = std::nullopt, .city = "Springfield",
                   .region = "IL", .postcode = "62701", .country = std::nullopt},
       .want = "Springfield\nIL\n62701"},
      {.what = "inner white space stays, Unicode white space is trimmed",
       .address = {.line1 = "\u00a0Suite  4\u3000", .line2 = "\t\u2028Floor 2\u0085"},
       .want = "Suite  4\nFloor 2"},
      {.what = "nothing present", .address = {}, .want = std::nullopt},
      {.what = "only empty or blank parts",
       .address = {.line1 = "", .line2 = " ", .city = "\u2003", .region = "\n", .postcode = "",
                   .country = "\t"},
       .want = std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(join_address(c.address), c.want) << c.what;
}

}  // namespace
}  // namespace quorvane
