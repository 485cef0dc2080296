// Writes the vocabulary the page reads of the token and block field tables
// (tokens.h, block_fields.h) as the JSON that src/tokens/block_fields.json
// holds, so that the layout editor lists the same tokens, fields and label
// keys as the typesetter knows, and the draft form draws a box for each
// document value typed in one.
//
//   block_fields_json               print it
//   block_fields_json --check FILE  exit 1, saying how to mend it, unless FILE holds it
//   block_fields_json --write FILE  write it to FILE

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/block_fields.h"
#include "tokens/tokens.h"

namespace {

using quorvane::BLOCK_FIELDS;
using quorvane::BLOCK_LABELS;
using quorvane::DOCUMENT_VALUES;
using quorvane::TOKENS;
using quorvane::ValueBox;

// The names are plain ASCII words (the tables' own checks and tests say so),
// so quoting them needs no escapes.
void append_list(std::string& out, const std::vector<std::string_view>& names) {
  out += '[';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += names[i];
    out += '"';
  }
  out += ']';
}

// Each kind's names in table order, kinds in the order they first appear.
template <class Table, class Name>
void append_by_kind(std::string& out, const Table& table, Name name) {
  std::vector<std::string_view> kinds;
  for (const auto& row : table) {
    bool seen = false;
    for (auto kind : kinds) seen = seen || kind == row.kind;
    if (!seen) kinds.push_back(row.kind);
  }
  out += "{\n";
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    std::vector<std::string_view> names;
    for (const auto& row : table) {
      if (row.kind == kinds[k]) names.push_back(name(row));
    }
    out += "    \"";
    out += kinds[k];
    out += "\": ";
    append_list(out, names);
    out += k + 1 < kinds.size() ? ",\n" : "\n";
  }
  out += "  }";
}

// The document values typed in a box, in row order, each with its box's
// format: {"name": ..., "format": "date" | "text"}.
void append_boxes(std::string& out) {
  out += '[';
  bool first = true;
  for (const auto& value : DOCUMENT_VALUES) {
    if (value.box == ValueBox::none) continue;
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += "{\"name\": \"";
    out += value.name;
    out += "\", \"format\": \"";
    out += value.box == ValueBox::date ? "date" : "text";
    out += "\"}";
  }
  out += first ? "]" : "\n  ]";
}

std::string vocabulary_json() {
  std::vector<std::string_view> tokens;
  for (const auto& token : TOKENS) {
    if (!token.prefix_only) tokens.push_back(token.name);
  }
  std::string out = "{\n  \"tokens\": ";
  append_list(out, tokens);
  out += ",\n  \"fields\": ";
  append_by_kind(out, BLOCK_FIELDS, [](const auto& row) { return row.name; });
  out += ",\n  \"labels\": ";
  append_by_kind(out, BLOCK_LABELS, [](const auto& row) { return row.key; });
  out += ",\n  \"boxes\": ";
  append_boxes(out);
  out += "\n}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string json = vocabulary_json();
  if (argc == 1) {
    std::cout << json;
    return 0;
  }
  const std::string_view mode = argv[1];
  if (argc != 3 || (mode != "--check" && mode != "--write")) {
    std::cerr << "usage: block_fields_json [--check FILE | --write FILE]\n";
    return 2;
  }
  const std::string path = argv[2];
  if (mode == "--write") {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << json;
    file.close();
    if (!file) {
      std::cerr << "block_fields_json: cannot write " << path << "\n";
      return 1;
    }
    return 0;
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream held;
  held << file.rdbuf();
  if (!file || held.str() != json) {
    std::cerr << path << " is not what the token and block field tables say; write it again with\n"
              << "  build/release/src/tokens/block_fields_json --write " << path << "\n";
    return 1;
  }
  return 0;
}
