#pragma once
// The eleven checks of the self-test. Each builds what it needs from
// scratch (a private in-memory database, its own copy of the fixture, at
// most one temporary folder that it removes again) and none reads or
// changes the user's database, settings or documents folder. Runs on the
// calling thread.

#include <functional>
#include <string>
#include <vector>

#include "gate/report.h"
#include "gate/sample.h"

namespace quorvane {

// Runs `body` behind a wall: whatever it throws (a dead helper's fatal
// error, exhausted memory) becomes a Fail of `name` with the exception's
// text, so that one check's fault never stops the ones after it.
GateCheck run_walled(const std::string& name, const std::function<GateCheck()>& body);

// The name of the version check, built from the three manifests' file names.
std::string version_check_name();

// Check 11 on the given manifest texts (the embedded ones in the self-test).
GateCheck check_version_agreement(std::string_view config_json, std::string_view package_json);

// Told of each check as it ends, with its time in milliseconds.
using GateCheckObserver = std::function<void(const GateCheck&, double ms)>;

// The eleven checks, always all of them, in their fixed order.
std::vector<GateCheck> run_gate_checks(GateEnv& env, const GateCheckObserver& observe = {});

}  // namespace quorvane
