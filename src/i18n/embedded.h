#pragma once
// The translation tables compiled into the program, looked up by their path
// in the source tree ("src/i18n/fr.json", "src/i18n/labels/ar.json").

#include <optional>
#include <string_view>

namespace quorvane {

// The bytes of the table at `path` (static storage, never freed), or nothing
// when no table of that path was compiled in.
std::optional<std::string_view> embedded_table(std::string_view path);

}  // namespace quorvane
