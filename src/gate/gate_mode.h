#pragma once
// The self-test mode: what the process does when started with "--gate". No
// window, no single-instance lock, no display; the user's database,
// settings and documents folder are never opened. Main thread only.

#include <string>
#include <vector>

namespace quorvane {

// True when some argument is exactly "--exercise".
bool has_exercise_flag(const std::vector<std::string>& args);

// Points standard output and error at the console of the starting process
// where they have no target. On Linux the streams are used as they are, so
// this does nothing.
void attach_gate_console();

// Runs the mode on `args` (without the program path) and answers the exit
// status, 0 or 1: the optional sample ("--render-sample" and the argument
// after it; a failure ends the run with status 1 and no report), the checks
// and their report on standard output in one write, then the optional
// exercise. Every engine helper it started has ended when it returns.
int gate_mode_status(const std::vector<std::string>& args);

// gate_mode_status, then flushes standard output and ends the process with
// the status. Never returns.
[[noreturn]] void run_gate_mode(const std::vector<std::string>& args);

}  // namespace quorvane
