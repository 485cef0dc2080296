#pragma once
// A file path written as a JSON string. A path that is not valid UTF-8
// cannot be, and its writer fails with "path contains invalid UTF-8
// characters", which the command answers instead of its result. Pure; any
// thread.

#include <filesystem>
#include <string>

#include "json/json.h"

namespace quorvane {

// The path's text, or the error "path contains invalid UTF-8 characters".
json::JsonResult<std::string> path_json_text(const std::filesystem::path& path);

}  // namespace quorvane
