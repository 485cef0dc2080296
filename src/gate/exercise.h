#pragma once
// The exercise run behind "--exercise": a data pack of the fixture exported
// from one private database, imported into another, the invoice sample and
// a statement of account typeset, all in a fresh temporary folder that is
// removed before the report is answered. Never touches the user's data.
// Runs on the calling thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gate/error.h"
#include "gate/report.h"
#include "gate/sample.h"
#include "util/result.h"

namespace quorvane {

struct WrittenFile {
  std::filesystem::path path;
  std::uint64_t bytes = 0;
};

struct ExerciseReport {
  std::vector<GateCheck> steps;  // "export", "import", "render", "statement"
  std::filesystem::path temp_dir;
  std::vector<WrittenFile> files;
};

// Runs the steps in order; a failed export ends the run, any other failed
// step is reported and the next one runs. The only error: the temporary
// folder could not be made ("create_dir_all {}: {}"); then nothing ran.
GateResult<ExerciseReport> run_exercise(GateEnv& env);

// "--exercise (temp dir: ...)", one line per step and the "EXERCISE OK" line
// with one line per written file, or the "EXERCISE FAIL" line.
std::string format_exercise_report(const ExerciseReport& report);

}  // namespace quorvane
