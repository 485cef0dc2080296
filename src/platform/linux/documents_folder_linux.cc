#include <glib.h>

#include "platform/documents_folder.h"

namespace quorvane::platform {

std::optional<std::filesystem::path> user_documents_folder() {
  // GLib reads ~/.config/user-dirs.dirs once and caches it; the answer is
  // owned by GLib.
  if (const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir) {
    return std::filesystem::path(dir);
  }
  if (const gchar* home = g_get_home_dir(); home && *home) {
    return std::filesystem::path(home) / "Documents";
  }
  return std::nullopt;
}

}  // namespace quorvane::platform
