#pragma once
// Another program run from a test, such as a zip tool that reads back what
// our writer made.

#include <string>

namespace quorvane::testing {

// The output of a command line (stdout), and whether it ran at all. Named
// apart from the pdfstore fixture's run_tool, which answers the status too.
std::string tool_output(const std::string& command);

}  // namespace quorvane::testing
