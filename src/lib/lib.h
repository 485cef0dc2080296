#pragma once
// Process entry and start-up.

#include <string>
#include <vector>

namespace quorvane {

// "Quorvane 1.0.0": the product name, one blank and the version.
std::string version_line();

// The program's entry. `args` are the process arguments without the
// program's own path. Returns the process exit status.
int run_main(const std::vector<std::string>& args);

}  // namespace quorvane
