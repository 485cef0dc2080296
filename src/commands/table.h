#pragma once
// The table of the program's commands. A command joins the program by one
// line in table.cc, once its body exists; the line says where it runs
// (sync_command, task_command, blocking_command) and who takes the database
// mutex.

#include <vector>

#include "app/command.h"
#include "app/page_events.h"
#include "app/dispatcher.h"

namespace quorvane {

// The lines of the table, for a caller that builds a table of its own
// around them (the tests add commands of their own).
std::vector<CommandSpec> builtin_command_specs();

// The program's table, built once. Any thread.
const CommandTable& builtin_commands();

}  // namespace quorvane
