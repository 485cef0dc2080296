/*
 * Pins the exact text of the gate report and the exercise report, using hand-made outcomes so that
 * no check has to run. A gate report is a version line, one line for each check in the order
 * given, and a summary. An exercise report is a heading with the temporary folder, one line for
 * each step, and a result line that the file list follows on full success.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gate/exercise.h"
#include "gate/report.h"

namespace quorvane {
namespace {

// Names run from "check 0" up to n-1, so a case can swap one entry by index and keep the total.
std::vector<GateCheck> passes(int n) {
  std::vector<GateCheck> out;
  for (int i = 0; i < n; ++i) out.push_back(gate_pass("check " + std::to_string(i)));
  return out;
}

TEST(GateReport, FormatsEveryOutcomeAndTheSummary) {
  struct Case {
    const char* what;
    std::vector<GateCheck> checks;
    std::string summary;
    bool failure;
  };
  auto one_fail = passes(11);
  one_fail[4] = gate_fail("PIN hash", "a wrong PIN was accepted");
  auto one_skip = passes(11);
  one_skip[2] = GateCheck{"skipped one", gate_outcome::Skip{"no engine; a, b"}};
  // A skipped check leaves both sides of the fraction: 11 checks with one skip give 10/10, while
  // 11 with one failure give 10/11. Neither a skip nor an empty list counts as a failure.
  const Case cases[] = {
      {"all pass", passes(11), "11/11 checks passed, 0 skipped\n", false},
      {"one fail", one_fail, "10/11 checks passed, 0 skipped\n", true},
      {"one skip", one_skip, "10/10 checks passed, 1 skipped\n", false},
      {"empty", {}, "0/0 checks passed, 0 skipped\n", false},
  };
  for (const auto& c : cases) {
    const std::string text = format_gate_report(c.checks);
    std::string expected = "Quorvane 1.0.0\n";
    // The expected body is built with format_gate_line, so this loop proves order and assembly;
    // the literals after it pin the line format itself.
    for (const auto& k : c.checks) expected += format_gate_line(k) + "\n";
    expected += c.summary;
    EXPECT_EQ(text, expected) << c.what;
    EXPECT_EQ(gate_has_failure(c.checks), c.failure) << c.what;
    EXPECT_EQ(text.find('\r'), std::string::npos) << c.what;
  }
  EXPECT_EQ(format_gate_line(one_fail[4]), "FAIL  PIN hash: a wrong PIN was accepted");
  EXPECT_EQ(format_gate_line(one_skip[2]), "SKIP  skipped one: no engine; a, b");
  EXPECT_EQ(format_gate_line(gate_pass("DB migrates")), "PASS  DB migrates");
}

TEST(GateReport, ExerciseReportListsFilesOnlyWhenEveryStepPassed) {
  ExerciseReport ok;
  ok.temp_dir = "/tmp/quorvane-exercise-x";
  ok.steps = {gate_pass("export"), gate_pass("import"), gate_pass("render"), gate_pass("statement")};
  ok.files = {{"/tmp/quorvane-exercise-x/exercise.cvpack", 100},
              {"/tmp/quorvane-exercise-x/exercise-sample.pdf", 2000},
              {"/tmp/quorvane-exercise-x/exercise-statement.pdf", 30}};
  // The total is the sum of the listed sizes: 100 + 2000 + 30 = 2130.
  EXPECT_EQ(format_exercise_report(ok),
            "--exercise (temp dir: /tmp/quorvane-exercise-x)\n"
            "PASS  export\nPASS  import\nPASS  render\nPASS  statement\n"
            "EXERCISE OK  4/4 steps, wrote 3 files, 2130 bytes total\n"
            "      /tmp/quorvane-exercise-x/exercise.cvpack  100 bytes\n"
            "      /tmp/quorvane-exercise-x/exercise-sample.pdf  2000 bytes\n"
            "      /tmp/quorvane-exercise-x/exercise-statement.pdf  30 bytes\n");

  // The copy still holds the three files, so their absence from the text shows that one failed
  // step suppresses the list.
  ExerciseReport bad = ok;
  bad.steps[1] = gate_fail("import", "apply_import: boom");
  EXPECT_EQ(format_exercise_report(bad),
            "--exercise (temp dir: /tmp/quorvane-exercise-x)\n"
            "PASS  export\nFAIL  import: apply_import: boom\nPASS  render\nPASS  statement\n"
            "EXERCISE FAIL  3/4 steps passed\n");

  // The fraction counts the steps present in the report: a lone failed export gives 0/1, not 0/4.
  ExerciseReport export_failed;
  export_failed.temp_dir = "/t";
  export_failed.steps = {gate_fail("export", "export counted 2 profiles, expected 1")};
  EXPECT_EQ(format_exercise_report(export_failed),
            "--exercise (temp dir: /t)\nFAIL  export: export counted 2 profiles, expected 1\n"
            "EXERCISE FAIL  0/1 steps passed\n");
}

}  // namespace
}  // namespace quorvane
