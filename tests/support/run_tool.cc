/*
 * Runs a command through popen and gathers its standard output until a read brings nothing.
 */
#include "support/run_tool.h"

#include <array>
#include <cstdio>
#include <memory>

namespace quorvane::testing {

std::string tool_output(const std::string& command) {
  // The deleter runs pclose on return, which waits for the command to end.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "cannot run: " + command;
  std::string out;
  std::array<char, 4096> buf{};
  while (const std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
  return out;
}

}  // namespace quorvane::testing
