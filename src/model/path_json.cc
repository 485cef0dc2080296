/*
 * Hands out a path's native text unchanged once it has passed a UTF-8 check; binding it to
 * std::string needs a platform with narrow native paths, such as POSIX.
 */
#include "model/path_json.h"

#include "util/utf8.h"

namespace quorvane {

json::JsonResult<std::string> path_json_text(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (!is_valid_utf8(text)) return unexpected(json::JsonError{"path contains invalid UTF-8 characters"});
  return text;
}

}  // namespace quorvane
