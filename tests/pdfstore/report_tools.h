#pragma once
// Reading report files back the way their users' tools do: the PDF checked
// by qpdf and read as text by pdftotext, the CSV read by Python's csv module.
// A missing tool fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pdfstore/issue_fixture.h"

namespace quorvane::testing {

// qpdf --check passes.
inline bool qpdf_check_passes(const std::filesystem::path& pdf) {
  const ToolRun r = run_tool("qpdf --check " + shell_quote(pdf.string()) + " >/dev/null 2>&1");
  return r.status == 0;
}

// The PDF's text with every run of white space made one blank, so that a
// text wrapped across lines still reads as one.
inline std::string pdf_text(const std::filesystem::path& pdf) {
  const ToolRun r = run_tool("pdftotext -enc UTF-8 " + shell_quote(pdf.string()) + " - 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  std::string out;
  for (const char c : r.out) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// Whether `pdf` (pdf_text's form) reads `want`: each line of it whole when
// it is ASCII; else each of its words, since pdftotext reorders right-to-left
// runs and marks them with direction controls, which are dropped first.
inline ::testing::AssertionResult reads(const std::string& pdf, const std::string& want) {
  std::string text;
  for (std::size_t i = 0; i < pdf.size(); ++i) {
    // U+202A..U+202E and U+2066..U+2069 are three bytes from E2 80 AA / E2 81 A6.
    if (i + 2 < pdf.size() && static_cast<unsigned char>(pdf[i]) == 0xe2) {
      const auto b1 = static_cast<unsigned char>(pdf[i + 1]), b2 = static_cast<unsigned char>(pdf[i + 2]);
      if ((b1 == 0x80 && b2 >= 0xaa && b2 <= 0xae) || (b1 == 0x81 && b2 >= 0xa6 && b2 <= 0xa9)) {
        i += 2;
        continue;
      }
    }
    text += pdf[i];
  }
  std::vector<std::string> pieces;
  std::string line;
  const auto flush = [&] {
    const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      if (!line.empty()) pieces.push_back(line);
    } else {
      std::string word;
      for (const char c : line + " ") {
        if (c == ' ') {
          if (!word.empty()) pieces.push_back(word);
          word.clear();
        } else {
          word += c;
        }
      }
    }
    line.clear();
  };
  for (const char c : want) {
    if (c == '\n') {
      flush();
    } else {
      line += c;
    }
  }
  flush();
  for (const std::string& piece : pieces) {
    if (text.find(piece) == std::string::npos) {
      return ::testing::AssertionFailure() << "missing \"" << piece << "\" in: " << text;
    }
  }
  return ::testing::AssertionSuccess();
}

// `text` with its white space runs made one blank, as pdf_text gives it.
inline std::string one_line(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The records of a CSV file as Python's csv module reads them (UTF-8 with
// its byte-order mark).
inline std::vector<std::vector<std::string>> read_csv_with_python(const std::filesystem::path& csv) {
  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
      "    for row in csv.reader(f):\n"
      "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n";
  const ToolRun r = run_tool("python3 -c " + shell_quote(script) + " " + shell_quote(csv.string()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::vector<std::string>> rows;
  std::string field;
  std::vector<std::string> row;
  for (const char c : r.out) {
    if (c == '\x1f') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\x1e') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else {
      field += c;
    }
  }
  return rows;
}

}  // namespace quorvane::testing
