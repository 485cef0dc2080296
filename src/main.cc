/*
 * Copies the process arguments into strings inside the try block, runs the program and turns an
 * escaping exception into status 1.
 */
#include <exception>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/lib.h"

int main(int argc, char** argv) {
  // The outer wall: nothing unwinds out of main.
  try {
    std::vector<std::string> args(argv, argv + argc);
    return quorvane::run_main(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvane: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "quorvane: unexpected failure\n");
  }
  return 1;
}
