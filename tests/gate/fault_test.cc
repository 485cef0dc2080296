#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdlib.h>
#include <string>
#include <vector>

#include "gate/checks.h"
#include "platform/fault.h"
#include "platform/faulty_files.h"
#include "render/world.h"

namespace quorvane {
namespace {

// What a failed storage or file call may show in each check's detail: the
// step that met it, never anything else, and never a crash.
const std::map<std::string, std::vector<std::string>> kPrefixes = {
    {"DB migrates",
     {"open_in_memory failed: ", "could not read user_version: ", "cannot make ", "cannot read ", "cannot list ",
      "a database of schema version "}},
    {"numbering 1, 2",
     {"open_in_memory failed: ", "create_profile failed: ", "create_type failed: ",
      "insert_document d1 failed: ", "insert_document d2 failed: ", "first allocate failed: ",
      "second allocate failed: "}},
    {"export and import round-trip in temp",
     {"open_in_memory (source): ", "create_profile: ", "list_types (source): ", "build_pack_zip: ",
      "create_dir_all ", "write_atomic: ", "open_in_memory (target): ", "apply_import: ",
      "get_profile after import: "}},
    {"PIN hash",
     {"open_in_memory failed: ", "set_pin_impl failed: ", "the correct PIN was refused: ",
      "a wrong PIN gave "}},
    {"PDF check verdicts", {"open_in_memory failed: ", "the check failed: "}},
};

// Fails the Nth storage or file call of the checks for a spread of N over
// every call they make: each run still gives twelve results in order, the
// failure lands in a check that uses that seam with its step's text, and no
// folder is left behind.
TEST(GateFaults, EveryFailedCallBecomesThatChecksFailure) {
  char tmpl[] = "/tmp/qv-gate-faults-XXXXXX";
  const std::filesystem::path tmp = mkdtemp(tmpl);
  setenv("TMPDIR", tmp.c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");  // so that the engine's own folder is made there too
  auto no_gate_folder = [&] {
    for (const auto& e : std::filesystem::directory_iterator(tmp)) {
      if (e.path().filename().string().rfind("quorvane-", 0) == 0) return false;
    }
    return true;
  };
  auto world = new_typst_world();
  platform::FaultyFiles files;
  GateEnv env{*world, files};

  arm_fault(FaultPlan{.nth = ~0ull});
  const auto clean = run_gate_checks(env);
  const std::uint64_t total = fault_calls();
  disarm_fault();
  ASSERT_FALSE(gate_has_failure(clean)) << format_gate_report(clean);
  ASSERT_GT(total, 0u);

  std::vector<std::uint64_t> plan;
  for (std::uint64_t n = 1; n <= 40 && n <= total; ++n) plan.push_back(n);
  for (std::uint64_t n = 41; n <= total; n += std::max<std::uint64_t>(1, total / 60)) plan.push_back(n);
  plan.push_back(total);

  for (const std::uint64_t n : plan) {
    arm_fault(FaultPlan{.nth = n});
    const auto checks = run_gate_checks(env);
    const bool fired = fault_fired();
    disarm_fault();
    ASSERT_EQ(checks.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(checks[i].name, clean[i].name);
    for (const auto& c : checks) {
      const auto* fail = std::get_if<gate_outcome::Fail>(&c.outcome);
      if (fail == nullptr) continue;
      EXPECT_TRUE(fired) << n;
      const auto it = kPrefixes.find(c.name);
      ASSERT_NE(it, kPrefixes.end()) << "call " << n << ": " << format_gate_line(c);
      bool known = false;
      for (const auto& p : it->second) known = known || fail->detail.rfind(p, 0) == 0;
      EXPECT_TRUE(known) << "call " << n << ": " << format_gate_line(c);
    }
    EXPECT_TRUE(no_gate_folder()) << "call " << n;
  }
  // The engine helper and its private folder go with the world.
  world.reset();
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  unsetenv("TMPDIR");
  std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace quorvane
