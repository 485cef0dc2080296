#pragma once
// Semantic versions ("1.4.0", "2.0.0-rc.1+build.5") and their precedence, as
// semver.org defines them: major, minor and patch compare as numbers; a
// version with pre-release identifiers comes before the same version
// without; build metadata is kept but never compared.
//
// Plain values; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "updater/error.h"
#include "util/result.h"

namespace quorvane::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::string build;
};

// Reads `text` whole. The error names the text and what is wrong with it.
UpdaterResult<SemVer> parse_semver(std::string_view text);

// Negative when `a` comes before `b`, zero when they have the same
// precedence, positive when `a` comes after.
int compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace quorvane::updater
