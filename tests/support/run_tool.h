#pragma once
// Another program run from a test, such as a zip tool that reads back what
// our writer made.

#include <string>

namespace quorvane::testing {

// The output of a command line (stdout), and whether it ran at all.
std::string run_tool(const std::string& command);

}  // namespace quorvane::testing
