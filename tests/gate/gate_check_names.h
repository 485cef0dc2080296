#pragma once
// The names of the gate's checks, in the order its report gives them.

#include <cstddef>

namespace quorvane::testing {

inline constexpr const char* kGateCheckNames[] = {
    "DB migrates",
    "eight fonts loaded with matching hashes",
    "each preset compiles to a PDF over 1 KB",
    "the B6.2 table",
    "numbering 1, 2",
    "tokens verbatim",
    "frame text of the sample",
    "export and import round-trip in temp",
    "recurring arithmetic",
    "PIN hash",
    "version agreement (package.json, CMakeLists.txt, quorvane.conf.json)",
    "PDF check verdicts"};
inline constexpr std::size_t kGateCheckCount = sizeof kGateCheckNames / sizeof kGateCheckNames[0];

}  // namespace quorvane::testing
