#pragma once
// Process entry and start-up.

#include <string>
#include <vector>

namespace quorvane {

// "Quorvane 1.0.0": the product name, one blank and the version.
std::string version_line();

// The program's entry. `process_args` are the process arguments, the
// program's own path first. "--version" anywhere prints the version line;
// else "--gate" anywhere runs the self-test (run_gate_mode), which ends the
// process; else the application runs (run_app). Returns the process exit
// status.
int run_main(const std::vector<std::string>& process_args);

}  // namespace quorvane
