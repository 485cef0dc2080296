#include "model/setup_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

TEST(DefaultsFromProfile, CopiesTheFiveSettings) {
  Profile p;
  p.id = "p1";
  p.currency = "JPY";
  p.due_in_days = -5;
  p.paper_size = Paper::Letter;
  p.number_style = NumberStyle::space_thousands_comma_decimal;
  p.date_style = DateStyle::d_month_yyyy;
  EXPECT_EQ(defaults_from_profile(p),
            (Defaults{.profile_id = "p1", .paper = Paper::Letter, .currency = "JPY",
                      .due_in_days = -5, .number_style = NumberStyle::space_thousands_comma_decimal,
                      .date_style = DateStyle::d_month_yyyy}));
}

TEST(MarkRefsOfProfile, OneLinkPerMarkInKindOrder) {
  const IssuedMarks marks{.logo = "a-logo", .stamp = std::nullopt, .signature = "a-sig"};
  EXPECT_EQ(mark_refs_of_profile("p1", marks),
            (std::vector<MarkRef>{{.profile_id = "p1", .kind = "logo", .asset_id = "a-logo"},
                                  {.profile_id = "p1", .kind = "signature", .asset_id = "a-sig"}}));
  EXPECT_TRUE(mark_refs_of_profile("p1", IssuedMarks{}).empty());
}

}  // namespace
}  // namespace quorvane
