/*
 * Covers the gate's checks at three depths: the version comparison on literal JSON texts, the wall
 * that turns a thrown exception into a failed check, and the whole sequence against a real engine
 * and real files. The first two touch no shared state. The last one redirects TMPDIR for the
 * process, so it creates the engine after that change and destroys it before the variable is
 * restored and the folder inspected.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>

#include "gate/checks.h"
#include "gate/gate_check_names.h"
#include "render/world.h"

namespace quorvane {
namespace {

TEST(GateChecks, VersionAgreementNamesEveryDisagreement) {
  const std::string name = "version agreement (package.json, CMakeLists.txt, quorvane.conf.json)";
  EXPECT_EQ(version_check_name(), name);
  struct Case {
    const char* config;
    const char* package;
    const char* detail;  // nullptr: passes
  };
  // A missing version is reported as null and a non-string one as its JSON text. When both files
  // disagree, both are named, quorvane.conf.json first, joined by "; ".
  const Case cases[] = {
      {R"({"version":"1.0.0"})", R"({"name":"x","version":"1.0.0"})", nullptr},
      {R"({"version":"1.0.1"})", R"({"version":"1.0.0"})",
       R"(quorvane.conf.json version "1.0.1" != CMakeLists.txt's "1.0.0")"},
      {R"({"version":"1.0.0"})", R"({"name":"x"})",
       R"(package.json version null != CMakeLists.txt's "1.0.0")"},
      {R"({"version":1})", R"({"version":[1,0]})",
       R"(quorvane.conf.json version 1 != CMakeLists.txt's "1.0.0"; package.json version [1,0] != CMakeLists.txt's "1.0.0")"},
  };
  for (const auto& c : cases) {
    const GateCheck got = check_version_agreement(c.config, c.package);
    EXPECT_EQ(got.name, name);
    if (c.detail == nullptr) {
      EXPECT_EQ(got.outcome, GateOutcome{gate_outcome::Pass{}}) << c.config;
    } else {
      EXPECT_EQ(got.outcome, GateOutcome{gate_outcome::Fail{c.detail}}) << c.config;
    }
  }
  // Only the start of the detail is compared, so the text after the file's name may vary.
  for (const auto& [config, package, prefix] :
       {std::tuple{"{", R"({"version":"1.0.0"})", "quorvane.conf.json did not parse: "},
        std::tuple{R"({"version":"1.0.0"})", "[1,", "package.json did not parse: "}}) {
    const GateCheck got = check_version_agreement(config, package);
    const auto* fail = std::get_if<gate_outcome::Fail>(&got.outcome);
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(fail->detail.rfind(prefix, 0), 0u) << fail->detail;
  }
}

TEST(GateChecks, AWallTurnsAFaultIntoTheCheckFailure) {
  EXPECT_EQ(run_walled("x", []() -> GateCheck { throw std::runtime_error("helper died"); }),
            gate_fail("x", "helper died"));
  // An int carries no what() text, so the detail is a fixed phrase.
  EXPECT_EQ(run_walled("x", []() -> GateCheck { throw 7; }), gate_fail("x", "unexpected failure"));
}

// The whole sequence against the real engine, in a private temporary
// folder, which it must leave empty.
TEST(GateChecks, EveryCheckPassesInOrderAndLeavesNoFolder) {
  char tmpl[] = "/tmp/qv-gate-checks-XXXXXX";
  const std::filesystem::path tmp = mkdtemp(tmpl);
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may overwrite the text `old` points to; afterwards `old` only tells
  // whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.c_str(), 1);
  std::vector<GateCheck> checks;
  {
    auto world = new_typst_world();
    GateEnv env{*world, platform::real_files()};
    checks = run_gate_checks(env);
  }
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  const auto& names = testing::kGateCheckNames;
  // Stops here on a wrong count, since the loop below indexes `names` by the length of `checks`.
  ASSERT_EQ(checks.size(), testing::kGateCheckCount);
  for (std::size_t i = 0; i < checks.size(); ++i) {
    EXPECT_EQ(checks[i].name, names[i]);
    EXPECT_EQ(format_gate_line(checks[i]), "PASS  " + std::string(names[i]));
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  std::filesystem::remove_all(tmp);
}

}  // namespace
}  // namespace quorvane
