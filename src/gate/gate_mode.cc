/*
 * Takes a self-test run from the argument list to the process exit status. gate_mode_status sets
 * up the world and the file system and hands them to run_with_world, which does the optional
 * sample, the checks and the optional exercise in that order. A fault that escapes from there is
 * printed on standard error and becomes status 1.
 */
#include "gate/gate_mode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "gate/checks.h"
#include "gate/exercise.h"
#include "gate/report.h"
#include "gate/sample.h"
#include "platform/files.h"
#include "render/world.h"

namespace quorvane {
namespace {

void write_out(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int run_with_world(GateEnv& env, const std::vector<std::string>& args) {
  // The argument after the flag is taken as the folder, whatever it looks like. With the flag in
  // last place no sample is made and the checks run as usual.
  const auto flag = std::find(args.begin(), args.end(), "--render-sample");
  if (flag != args.end() && std::next(flag) != args.end()) {
    auto made = render_sample(env, *std::next(flag));
    if (!made) {
      write_out(stderr, "--render-sample failed: " + made.error().text() + "\n");
      return 1;
    }
  }
  const std::vector<GateCheck> checks = run_gate_checks(env);
  write_out(stdout, format_gate_report(checks));
  // From here on the status can only go from 0 to 1: a good exercise does not clear a failed
  // check, and failed checks do not keep the exercise from running.
  int status = gate_has_failure(checks) ? 1 : 0;
  if (has_exercise_flag(args)) {
    // The exercise's own walls catch a step's fault; this one catches one
    // outside the steps, so that the status stays 0 or 1.
    GateResult<ExerciseReport> report = unexpected(GateError("not run"));
    try {
      report = run_exercise(env);
    } catch (const std::exception& e) {
      report = unexpected(GateError(e.what()));
    } catch (...) {
      report = unexpected(GateError("unexpected failure"));
    }
    if (!report) {
      write_out(stderr, "--exercise failed: " + report.error().text() + "\n");
      status = 1;
    } else {
      write_out(stdout, format_exercise_report(*report));
      if (gate_has_failure(report->steps)) status = 1;
    }
  }
  return status;
}

}  // namespace

bool has_exercise_flag(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--exercise") != args.end();
}

void attach_gate_console() {}

int gate_mode_status(const std::vector<std::string>& args) {
  attach_gate_console();
  // Starts as a failure, so that a throw before the assignment below leaves 1 standing.
  int status = 1;
  try {
    // The world, and with it the engine helper and its private folder, ends
    // when this scope does, before the process exits.
    auto world = new_typst_world();
    GateEnv env{*world, platform::real_files()};
    status = run_with_world(env, args);
  } catch (const std::exception& e) {
    write_out(stderr, std::string("quorvane: self-test failed: ") + e.what() + "\n");
  } catch (...) {
    write_out(stderr, "quorvane: self-test failed\n");
  }
  return status;
}

void run_gate_mode(const std::vector<std::string>& args) {
  const int status = gate_mode_status(args);
  std::fflush(stdout);
  std::fflush(stderr);
  // std::exit does not unwind the stack, so an object whose destructor matters must not live in
  // this function.
  std::exit(status);
}

}  // namespace quorvane
