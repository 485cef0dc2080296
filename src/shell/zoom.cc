/*
 * Moves a zoom percentage along its steps and converts it to and from stored text, keeping no
 * state between calls.
 */
#include "shell/zoom.h"

#include <algorithm>
#include <charconv>

namespace quorvane {

int next_zoom_percent(int current, ZoomStep step) {
  if (step == ZoomStep::Reset) return kZoomDefaultPercent;
  const int c = std::clamp(current, kZoomMinPercent, kZoomMaxPercent);
  // Floor and ceiling on the 10 % steps, so a stray value joins them.
  const int below = c / kZoomStepPercent * kZoomStepPercent;
  const int above = below == c ? c : below + kZoomStepPercent;
  // From 125, In gives 130 and Out 120; from 120, already on a step, they give 130 and 110.
  const int next = step == ZoomStep::In ? above + (above == c ? kZoomStepPercent : 0)
                                        : below - (below == c ? kZoomStepPercent : 0);
  // In at 300 reaches 310 and is pulled back here.
  return std::clamp(next, kZoomMinPercent, kZoomMaxPercent);
}

std::optional<int> parse_zoom_setting(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Parsing stops at the first non-digit, so "120%" leaves ptr short of end and is refused.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if (value < kZoomMinPercent || value > kZoomMaxPercent || value % kZoomStepPercent != 0) return std::nullopt;
  return value;
}

std::string zoom_setting_text(int percent) { return std::to_string(percent); }

}  // namespace quorvane
