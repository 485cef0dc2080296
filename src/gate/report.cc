/*
 * Makes the result records and turns a list of them into the report text. format_gate_report sets
 * one format_gate_line per check between the banner and the summary, while gate_has_failure
 * decides from the records themselves, never from the text.
 */
#include "gate/report.h"

#include <cstddef>

#include "util/version.h"

namespace quorvane {

GateCheck gate_pass(std::string name) { return GateCheck{std::move(name), gate_outcome::Pass{}}; }

GateCheck gate_fail(std::string name, std::string detail) {
  return GateCheck{std::move(name), gate_outcome::Fail{std::move(detail)}};
}

std::string format_gate_line(const GateCheck& check) {
  if (const auto* f = std::get_if<gate_outcome::Fail>(&check.outcome)) {
    return "FAIL  " + check.name + ": " + f->detail;
  }
  if (const auto* s = std::get_if<gate_outcome::Skip>(&check.outcome)) {
    return "SKIP  " + check.name + ": " + s->reason;
  }
  return "PASS  " + check.name;
}

std::string format_gate_report(const std::vector<GateCheck>& checks) {
  std::string out = "Quorvane " + std::string(kAppVersion) + "\n";
  std::size_t passed = 0;
  std::size_t skipped = 0;
  for (const auto& c : checks) {
    out += format_gate_line(c);
    out += '\n';
    if (std::holds_alternative<gate_outcome::Pass>(c.outcome)) ++passed;
    if (std::holds_alternative<gate_outcome::Skip>(c.outcome)) ++skipped;
  }
  // Skipped checks leave the second number: of 11 checks with 9 passed, 1 failed and 1 skipped,
  // the line reads "9/10 checks passed, 1 skipped".
  out += std::to_string(passed) + "/" + std::to_string(checks.size() - skipped) +
         " checks passed, " + std::to_string(skipped) + " skipped\n";
  return out;
}

// An empty list, or one of skips only, has no failure.
bool gate_has_failure(const std::vector<GateCheck>& checks) {
  for (const auto& c : checks) {
    if (std::holds_alternative<gate_outcome::Fail>(c.outcome)) return true;
  }
  return false;
}

}  // namespace quorvane
