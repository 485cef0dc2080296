#pragma once
// The self-test's result records and the report text that scripts read.
// Pure; any thread.

#include <string>
#include <variant>
#include <vector>

namespace quorvane {

namespace gate_outcome {
struct Pass {
  friend bool operator==(const Pass&, const Pass&) = default;
};
struct Fail {
  std::string detail;
  friend bool operator==(const Fail&, const Fail&) = default;
};
struct Skip {
  std::string reason;
  friend bool operator==(const Skip&, const Skip&) = default;
};
}  // namespace gate_outcome

using GateOutcome = std::variant<gate_outcome::Pass, gate_outcome::Fail, gate_outcome::Skip>;

// One result: the check's name as printed and its outcome.
struct GateCheck {
  std::string name;
  GateOutcome outcome;
  friend bool operator==(const GateCheck&, const GateCheck&) = default;
};

GateCheck gate_pass(std::string name);
GateCheck gate_fail(std::string name, std::string detail);

// "PASS  {}", "FAIL  {}: {}" or "SKIP  {}: {}", without a line end.
std::string format_gate_line(const GateCheck& check);

// The banner ("Quorvane 1.0.0"), one line per result in list order and the
// summary "{passed}/{passed + failed} checks passed, {skipped} skipped",
// each line ended by a single line feed.
std::string format_gate_report(const std::vector<GateCheck>& checks);

// True when some outcome is Fail; Skip is no failure.
bool gate_has_failure(const std::vector<GateCheck>& checks);

}  // namespace quorvane
