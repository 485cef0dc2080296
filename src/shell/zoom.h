#pragma once
// The page's zoom, which the window keeps in the setting `ui_zoom` beside
// `ui_language`: a whole percentage from 50 to 300 in steps of 10, stored as
// its decimal text ("120"). Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The key under which get_ui_setting and set_ui_setting keep it.
inline constexpr std::string_view kZoomSettingKey = "ui_zoom";

inline constexpr int kZoomMinPercent = 50;
inline constexpr int kZoomMaxPercent = 300;
inline constexpr int kZoomStepPercent = 10;
inline constexpr int kZoomDefaultPercent = 100;

enum class ZoomStep { In, Out, Reset };

// The zoom after one step from `current`: in and out move by 10 within 50 to
// 300 (a value off the steps moves to the next step in that direction),
// reset gives 100.
int next_zoom_percent(int current, ZoomStep step);

// The stored text as a zoom, or none when it is not one of the steps.
std::optional<int> parse_zoom_setting(std::string_view text);

std::string zoom_setting_text(int percent);

}  // namespace quorvane
