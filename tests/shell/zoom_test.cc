/*
 * Checks single zoom steps against a table, then writes each setting on the step grid as text and
 * reads it back, and lastly feeds the parser texts it must refuse.
 */
#include "shell/zoom.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(ZoomTest, StepsByTenWithinFiftyAndThreeHundred) {
  struct Case {
    int current;
    ZoomStep step;
    int next;
  };
  // 125 goes to the neighbouring multiple of ten, 130 or 120, not a full ten away. 900 counts as
  // 300 before stepping out to 290, and 10 as 50 before stepping in to 60.
  constexpr Case kCases[] = {
      {.current = 100, .step = ZoomStep::In, .next = 110},    {.current = 100, .step = ZoomStep::Out, .next = 90},
      {.current = 300, .step = ZoomStep::In, .next = 300},    {.current = 50, .step = ZoomStep::Out, .next = 50},
      {.current = 290, .step = ZoomStep::In, .next = 300},    {.current = 60, .step = ZoomStep::Out, .next = 50},
      {.current = 250, .step = ZoomStep::Reset, .next = 100}, {.current = 125, .step = ZoomStep::In, .next = 130},
      {.current = 125, .step = ZoomStep::Out, .next = 120},   {.current = 900, .step = ZoomStep::Out, .next = 290},
      {.current = 10, .step = ZoomStep::In, .next = 60},
  };
  for (const auto& c : kCases) EXPECT_EQ(next_zoom_percent(c.current, c.step), c.next) << c.current;
}

TEST(ZoomTest, ReadsOnlyTheStepsItWrites) {
  for (int p = kZoomMinPercent; p <= kZoomMaxPercent; p += kZoomStepPercent) {
    EXPECT_EQ(parse_zoom_setting(zoom_setting_text(p)), p);
  }
  // 105 lies within the range but between two steps.
  for (const char* bad : {"", "40", "310", "105", "1.2", " 120", "120%", "abc", "-100"}) {
    EXPECT_EQ(parse_zoom_setting(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quorvane
