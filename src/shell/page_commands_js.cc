// Writes the page's command functions (web/src/core/commands.generated.js) from
// the program's command table, so the page calls every command with the keys
// the frame decodes and no hand-written copy of the interface can drift:
//
//   page_commands_js               print it
//   page_commands_js --check FILE  exit 1, saying how to mend it, unless FILE holds it
//   page_commands_js --write FILE  write it to FILE
//
// One function per command, named in camelCase, taking one object of the
// arguments by key; an argument left out travels as the page's default the
// table gives it, or as null where the frame takes null. Ahead of them the
// events' names, after them the answers' types (JSDoc typedefs made from
// the records' JSON declarations). Beside them, as the file's default export, the
// table the fake bridge of the page's tests answers by: each command's keys
// and nullable keys, and the frame's refusals of an unknown command, a
// missing key and a key it cannot decode, worded by the frame's own
// functions. The real decoders are asked, without running a body, whether
// every command refuses as those words say, so nothing here needs a
// database or a window. Exit status 2 on a bad command line or a table the
// page cannot be given.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "shell/program_commands.h"
#include "util/ascii.h"
#include "util/result.h"

namespace quorvane {
namespace {

constexpr std::string_view kRewrite =
    "build/release/src/shell/page_commands_js --write web/src/core/commands.generated.js";

// The frame's words, with "{command}" and "{key}" where the names go.
struct Refusals {
  std::string not_found;
  std::string missing_key;
  // What every refusal of one argument starts with.
  std::string bad_key;
};

std::string fill(std::string_view form, std::string_view command, std::string_view key = {}) {
  std::string out;
  for (std::size_t i = 0; i < form.size();) {
    if (form.substr(i).starts_with("{command}")) {
      out.append(command);
      i += 9;
    } else if (form.substr(i).starts_with("{key}")) {
      out.append(key);
      i += 5;
    } else {
      out += form[i++];
    }
  }
  return out;
}

Refusals frame_refusals() {
  const json::Value empty(json::Value::Object{});
  json::Value::Object with_null;
  with_null.emplace_back("{key}", json::Value());
  const json::Value null_key(std::move(with_null));
  std::string missing =
      json::Args("{command}", empty).required<std::string>("{key}").error().message;
  const std::string null_text =
      json::Args("{command}", null_key).required<std::string>("{key}").error().message;
  // Both name the key and the command the same way before their reasons part.
  std::size_t common = 0;
  while (common < missing.size() && common < null_text.size() &&
         missing[common] == null_text[common])
    ++common;
  return {command_not_found_text("{command}"), std::move(missing), null_text.substr(0, common)};
}

// The frame's refusal of `args`, or none when it would run the body.
std::optional<std::string> refusal(const CommandSpec& spec, json::Value args) {
  const Payload payload(std::move(args));
  auto bound = spec.bind(spec.name, payload);
  if (bound) return std::nullopt;
  return bound.error().text();
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Command names are snake_case and keys camelCase, so both are JavaScript
// names (once the command's is in camelCase) and string literals without
// escapes.
bool snake_case(std::string_view name) {
  if (name.empty() || !is_lower(name.front()) || name.back() == '_') return false;
  for (char c : name) {
    if (!is_lower(c) && !is_digit(c) && c != '_') return false;
  }
  return name.find("__") == std::string_view::npos;
}

bool camel_case(std::string_view key) {
  if (key.empty() || !is_lower(key.front())) return false;
  for (char c : key) {
    if (!is_lower(c) && !is_digit(c) && !(c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

std::string camel_name(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '_') {
      out += ascii_upper(name[++i]);
    } else {
      out += name[i];
    }
  }
  return out;
}

// Why the page cannot be given `spec` as it stands, or none.
std::optional<std::string> unfit(const CommandSpec& spec, const Refusals& words) {
  const std::string name(spec.name);
  if (!snake_case(spec.name)) return name + ": a command name must be snake_case";
  for (const auto& arg : spec.args) {
    if (!camel_case(arg.key))
      return name + ": the key `" + std::string(arg.key) + "` must be camelCase";
  }
  if (spec.args.empty()) return std::nullopt;
  // The fake refuses a missing key as the frame does; where the frame takes
  // an empty object (every argument may be left out), the page still never
  // leaves one out.
  const std::string_view first = spec.args.front().key;
  const auto empty = refusal(spec, json::Value(json::Value::Object{}));
  if (empty && *empty != fill(words.missing_key, spec.name, first)) {
    return name + ": the frame refuses {} with \"" + *empty +
           "\", which the fake bridge would not word so";
  }
  if (!spec.args.front().nullable) {
    json::Value::Object args;
    args.emplace_back(std::string(first), json::Value());
    const auto null_first = refusal(spec, json::Value(std::move(args)));
    if (!null_first || !null_first->starts_with(fill(words.bad_key, spec.name, first))) {
      return name + ": the frame's answer to a null `" + std::string(first) +
             "` is not the refusal the fake bridge gives";
    }
  }
  return std::nullopt;
}

std::string key_list(const CommandSpec& spec, bool only_nullable) {
  std::string out = "[";
  bool any = false;
  for (const auto& arg : spec.args) {
    if (only_nullable && !arg.nullable) continue;
    out.append(any ? ", \"" : "\"").append(arg.key).append("\"");
    any = true;
  }
  return out + "]";
}

// What the page sends for `arg` when its caller leaves it out: its page
// default, null where the program takes null, else nothing.
std::string_view sent_when_left_out(const ArgKey& arg) {
  if (!arg.page_default.empty()) return arg.page_default;
  return arg.nullable ? "null" : "";
}

// The caller names every argument (`getProfile({ id })`), so a reordered
// table line changes nothing a caller sends. A key that may be left out
// takes what the page sends for it; when every key may, so may the object.
// The type check reads the same: such a key is marked optional in the
// argument's type, which is written only where one is (the others'
// destructuring already says every key is needed).
std::string function_line(const CommandSpec& spec, json::JsDocBook& book) {
  std::string params;
  std::string fields;
  std::string arg_type;
  bool all_may_be_left_out = true;
  bool any_may_be_left_out = false;
  for (std::size_t k = 0; k < spec.args.size(); ++k) {
    const std::string key(spec.args[k].key);
    const std::string_view fill = sent_when_left_out(spec.args[k]);
    params.append(k ? ", " : "{ ").append(key);
    fields.append(k ? ", " : " ").append(fill.empty() ? key : key + ": " + key + " ?? " + std::string(fill));
    arg_type.append(k ? ", " : "{ ").append(key).append(fill.empty() ? ": *" : "?: *");
    all_may_be_left_out = all_may_be_left_out && !fill.empty();
    any_may_be_left_out = any_may_be_left_out || !fill.empty();
  }
  if (!spec.args.empty()) params.append(all_may_be_left_out ? " } = {}" : " }");
  std::string answer = spec.answer_type ? spec.answer_type(book) : "*";
  if (spec.null_is_absent) answer = "(" + answer + "|undefined)";
  std::string line;
  if (any_may_be_left_out) {
    line = "/**\n * @param {" + arg_type + " }} " + (all_may_be_left_out ? "[args]" : "args") + "\n";
    line += " * @returns {Promise<" + answer + ">}\n */\n";
  } else {
    line = "/** @returns {Promise<" + answer + ">} */\n";
  }
  line.append("export const ").append(camel_name(spec.name)).append(" = (").append(params);
  line.append(") => invokeCommand(\"").append(spec.name).append("\", {").append(fields);
  line.append(spec.args.empty() ? "})" : " })");
  line.append(spec.null_is_absent ? ".then(absentIfNull);\n" : ";\n");
  return line;
}

std::string events_block() {
  std::string out =
      "// The events the back end sends, under the names the page listens by.\n"
      "export const events = Object.freeze({\n";
  for (const PageEvent& e : kPageEvents) {
    out.append("  ").append(e.page_name).append(": ").append(json::to_json(e.name)).append(",\n");
  }
  return out + "});\n";
}

// The file's text, or why the table cannot be written as one.
Result<std::string, std::string> client_js() {
  HeadlessApp app;
  PendingOpens pending;
  const std::vector<CommandSpec> specs = program_command_specs(app, pending);
  const Refusals words = frame_refusals();
  std::string out =
      "// The program's commands as the page calls them: written from the program's\n"
      "// command table by page_commands_js, which the build runs to check this file.\n"
      "// Do not edit; after a change to the table, write it again with\n"
      "//   ";
  out.append(kRewrite).append(
      "\n"
      "//\n"
      "// Each function takes one object of its command's arguments by their keys\n"
      "// (`getProfile({ id })`); a key the caller leaves out (or gives null)\n"
      "// travels as the page's default for it, as null where the program takes\n"
      "// null, and is missing otherwise. Three answers of null reach the caller as\n"
      "// absent (undefined). Each function names its answer's type, described at\n"
      "// the end of the file from the records' JSON declarations. Screens import\n"
      "// them through client.js.\n"
      "\n"
      "import { invokeCommand } from \"./bridge.js\";\n"
      "\n"
      "const absentIfNull = (value) => (value === null ? undefined : value);\n"
      "\n");
  out += events_block();
  out += "\n";
  json::JsDocBook book;
  for (const auto& spec : specs) {
    if (auto why = unfit(spec, words)) return unexpected(std::move(*why));
    out += function_line(spec, book);
  }
  out.append(
      "\n"
      "// What the fake bridge of the page's tests answers by: each command's keys\n"
      "// in decoding order and those the program takes as null, and the frame's\n"
      "// refusals of an unknown command, of a missing key and (the start) of a\n"
      "// key it cannot decode, \"{command}\" and \"{key}\" standing for the names.\n"
      "// A function, so that it can be read while the modules that import it\n"
      "// are still loading; the page never reads it (`export *` leaves a default\n"
      "// export out).\n"
      "export default function commandTable() {\n"
      "  return {\n"
      "    commands: {\n");
  for (const auto& spec : specs) {
    out.append("      ").append(spec.name).append(": { keys: ").append(key_list(spec, false));
    out.append(", nullable: ").append(key_list(spec, true)).append(" },\n");
  }
  out.append("    },\n    refusals: {\n");
  out.append("      notFound: ").append(json::to_json(words.not_found)).append(",\n");
  out.append("      missingKey: ").append(json::to_json(words.missing_key)).append(",\n");
  out.append("      badKey: ").append(json::to_json(words.bad_key)).append(",\n");
  out.append("    },\n  };\n}\n");
  out.append("\n// The answers' types, from the records' JSON declarations.\n");
  for (const auto& [name, text] : book.typedefs) out.append("\n").append(text);
  return out;
}

int write_file(const std::string& path, const std::string& text) {
  // Written whole, then put in place, so a failed run leaves no half file.
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "page_commands_js: cannot write " << partial << "\n";
      return 1;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::cerr << "page_commands_js: cannot move " << partial << " to " << path << "\n";
    return 1;
  }
  return 0;
}

int run(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc != 1 && (argc != 3 || (mode != "--check" && mode != "--write"))) {
    std::cerr << "usage: page_commands_js [--check FILE | --write FILE]\n";
    return 2;
  }
  const auto js = client_js();
  if (!js) {
    std::cerr << "page_commands_js: " << js.error() << "\n";
    return 2;
  }
  if (argc == 1) {
    std::cout << *js;
    return std::cout.good() ? 0 : 1;
  }
  const std::string path = argv[2];
  if (mode == "--write") return write_file(path, *js);
  std::ifstream file(path, std::ios::binary);
  std::ostringstream held;
  held << file.rdbuf();
  if (!file || held.str() != *js) {
    std::cerr << path << " is not what the program's command table says; write it again with\n  "
              << kRewrite << "\n";
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) { return quorvane::run(argc, argv); }
