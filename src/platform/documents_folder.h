#pragma once
// The user's Documents folder as the desktop names it. Any thread.

#include <filesystem>
#include <optional>

namespace quorvane::platform {

// The desktop's Documents folder (the XDG user directory), else
// "Documents" in the home folder; none when not even a home folder is
// known. The folder is not created or tested.
std::optional<std::filesystem::path> user_documents_folder();

}  // namespace quorvane::platform
