// Prints the program's command table as JSON, for the page's checks (the
// build writes it to command-table.json; web/test/check-commands.mjs reads
// it). One object per command, in the table's order:
//
//   name        the command's name
//   args        its argument keys in decoding order, each with `nullable`:
//               whether the frame takes null for it
//   lock        who takes the database mutex: "none", "frame" or "body"
//   runs        where it runs: "sync", "task" or "blocking"
//   whileLocked whether it answers while the application is locked
//   missing     the frame's refusal of an empty argument object, or null
//               when the frame takes one
//   nullFirst   the frame's refusal of the first key sent as null alone,
//               or null (no arguments, or the first one may be null)
//
// and, beside the commands, `notFound`: the frame's answer to a name it
// does not know. The refusals come from the real argument decoders without
// running a body, so nothing here needs a database or a window.
//
//   print_command_table [--out FILE]     (standard output without --out)

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "json/json.h"
#include "shell/program_commands.h"

namespace quorvane {
namespace {

std::string_view lock_name(DbLock lock) {
  switch (lock) {
    case DbLock::None:
      return "none";
    case DbLock::Frame:
      return "frame";
    case DbLock::Body:
      return "body";
  }
  return "?";
}

std::string_view runs_name(Runs runs) {
  switch (runs) {
    case Runs::Sync:
      return "sync";
    case Runs::Task:
      return "task";
    case Runs::Blocking:
      return "blocking";
  }
  return "?";
}

std::string json_text(std::string_view text) { return json::to_json(std::string(text)); }

// The frame's refusal of `args`, or "null" when it would run the body.
std::string refusal(const CommandSpec& spec, json::Value args) {
  const Payload payload(std::move(args));
  auto bound = spec.bind(spec.name, payload);
  return bound ? std::string("null") : json_text(bound.error().text());
}

void print_table(std::ostream& out) {
  HeadlessApp app;
  PendingOpens pending;
  const std::vector<CommandSpec> specs = program_command_specs(app, pending);
  out << "{\n  \"commands\": [\n";
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const CommandSpec& spec = specs[i];
    out << "    {\"name\": " << json_text(spec.name) << ", \"args\": [";
    for (std::size_t k = 0; k < spec.args.size(); ++k) {
      out << (k ? ", " : "") << "{\"key\": " << json_text(spec.args[k].key)
          << ", \"nullable\": " << (spec.args[k].nullable ? "true" : "false") << "}";
    }
    out << "], \"lock\": " << json_text(lock_name(spec.db_lock)) << ", \"runs\": " << json_text(runs_name(spec.runs))
        << ", \"whileLocked\": " << (spec.refuses_while_locked ? "false" : "true");
    out << ", \"missing\": " << refusal(spec, json::Value(json::Value::Object{}));
    std::string null_first = "null";
    if (!spec.args.empty()) {
      json::Value::Object first;
      first.emplace_back(std::string(spec.args.front().key), json::Value());
      null_first = refusal(spec, json::Value(std::move(first)));
    }
    out << ", \"nullFirst\": " << null_first << "}" << (i + 1 < specs.size() ? "," : "") << "\n";
  }
  out << "  ],\n  \"notFound\": " << json_text(command_not_found_text("no_such_command")) << "\n}\n";
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  const std::string_view usage = "usage: print_command_table [--out FILE]\n";
  if (argc == 1) {
    quorvane::print_table(std::cout);
    return std::cout.good() ? 0 : 1;
  }
  if (argc != 3 || std::string_view(argv[1]) != "--out") {
    std::cerr << usage;
    return 2;
  }
  // Written whole, then put in place, so a failed run leaves no half table
  // for the check to read.
  std::ostringstream text;
  quorvane::print_table(text);
  const std::string path = argv[2];
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
      std::cerr << "print_command_table: cannot write " << partial << "\n";
      return 1;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::cerr << "print_command_table: cannot move " << partial << " to " << path << "\n";
    return 1;
  }
  return 0;
}
