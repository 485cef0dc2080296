#pragma once
#include <string>

namespace quorvane {

// A random version-4 UUID as 36 lower-case characters
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"), from libsodium's secure random
// source. Safe to call from any thread.
std::string new_uuid_v4();

// True when `text` has the shape new_uuid_v4() produces (any version digit).
bool looks_like_uuid(std::string_view text);

}  // namespace quorvane
