/*
 * Checks how list text turns into headers, rows and a delimiter, and which inputs are refused with
 * which error text. Most tests are tables: each text goes through parse_batch_text, and the result
 * is compared field by field or by its exact error string. One table calls choose_batch_delimiter
 * directly, so a wrong delimiter can be told apart from a wrong split. The ReadBatchFile fixture
 * writes real files into a temporary directory and reads them through read_batch_file, which pins
 * the size cap, the text check and the refusal of pipes, devices and directories.
 */
#include "batch/batch_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch_check.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// One input with the whole result expected from it. A case that leaves delimiter out still asserts
// a comma, because the loops compare that field for each case.
struct ListCase {
  std::string_view name;
  std::string text;
  std::vector<std::string> headers;
  Rows rows;
  std::string delimiter = ",";
};

TEST(ParseBatchText, ReadsListsCellByCell) {
  const ListCase cases[] = {
      {.name = "tie", .text = "a;b,c\n1;2,3", .headers = {"a;b", "c"}, .rows = {{"1;2", "3"}}},
      {.name = "quoted semicolon not counted",
       .text = "\"x;y\";z\nq;r",
       .headers = {"x;y", "z"},
       .rows = {{"q", "r"}},
       .delimiter = ";"},
      {.name = "first line decides",
       .text = "Name,Email\nAnn;B,c",
       .headers = {"Name", "Email"},
       .rows = {{"Ann;B", "c"}}},
      {.name = "doubled quotes in a quoted cell", .text = "H\n\"a\"\"b\"", .headers = {"H"}, .rows = {{"a\"b"}}},
      {.name = "quotes inside an unquoted cell", .text = "H\na\"\"b", .headers = {"H"}, .rows = {{"a\"\"b"}}},
      {.name = "text after the closing quote", .text = "H\n\"abc\"def", .headers = {"H"}, .rows = {{"abcdef"}}},
      {.name = "space before a quote", .text = "H\n \"abc\"", .headers = {"H"}, .rows = {{" \"abc\""}}},
      {.name = "line break kept in a quoted cell",
       .text = "H\n\"a\r\nb\",c\n",
       .headers = {"H"},
       .rows = {{"a\r\nb", "c"}}},
      {.name = "CRLF with no trailing row", .text = "Name\r\nAnn\r\n", .headers = {"Name"}, .rows = {{"Ann"}}},
      {.name = "lone CR", .text = "Name\rAnn", .headers = {"Name"}, .rows = {{"Ann"}}},
      {.name = "blank and delimiter lines dropped",
       .text = "Name\nAnn\n\n  ,  \nBob",
       .headers = {"Name"},
       .rows = {{"Ann"}, {"Bob"}}},
      {.name = "header trimmed, data kept",
       .text = "  Name \u3000\n  Ann ",
       .headers = {"Name"},
       .rows = {{"  Ann "}}},
      {.name = "ragged rows and repeated headers",
       .text = "Name,,Name\na\nb,c,d,e",
       .headers = {"Name", "", "Name"},
       .rows = {{"a"}, {"b", "c", "d", "e"}}},
      {.name = "trailing delimiter", .text = "Name\nAnn,", .headers = {"Name"}, .rows = {{"Ann", ""}}},
      {.name = "trailing delimiter and line feed", .text = "Name\nAnn,\n", .headers = {"Name"}, .rows = {{"Ann", ""}}},
      {.name = "byte order mark skipped", .text = "\xEF\xBB\xBFName;X\nAnn;1", .headers = {"Name", "X"},
       .rows = {{"Ann", "1"}}, .delimiter = ";"},
      {.name = "leading blank records dropped", .text = "\n \n,\nName\nAnn", .headers = {"Name"}, .rows = {{"Ann"}}},
      {.name = "only a header", .text = "Name,Email\n,\n", .headers = {"Name", "Email"}, .rows = {}},
      // A pasted semicolon list often begins with a blank line; the
      // delimiter must still come from the header line, or every row would
      // be read as one cell.
      {.name = "semicolon list after a blank line",
       .text = "\r\nName;Email\nAnn;a@b.c",
       .headers = {"Name", "Email"},
       .rows = {{"Ann", "a@b.c"}},
       .delimiter = ";"},
      {.name = "semicolon list after a line of spaces",
       .text = " \t\nName;Email\nAnn;a@b.c",
       .headers = {"Name", "Email"},
       .rows = {{"Ann", "a@b.c"}},
       .delimiter = ";"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchListResult r = parse_batch_text(c.text);
    // ASSERT ends the whole test at the first text that does not parse, because the lines below
    // dereference r. The EXPECT checks let the remaining cases run.
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->headers, c.headers);
    EXPECT_EQ(r->rows, c.rows);
    EXPECT_EQ(r->delimiter, c.delimiter);
  }
}

// What a spreadsheet copies to the clipboard: cells separated by tabs, a
// cell with a line break, a tab or a quote in it quoted.
TEST(ParseBatchText, ReadsTabSeparatedLists) {
  // The header line alone picks the delimiter, so the comma in "1 High St, Leeds" is plain text
  // once the header has shown a tab. In the last case the header holds two commas and one tab: the
  // comma wins and the tab stays inside the cell "c\td".
  const ListCase cases[] = {
      {.name = "a pasted sheet",
       .text = "Name\tEmail\tReference\r\nAnn\tann@example.com\tR-1\r\nBob\tbob@example.com\tR-2\r\n",
       .headers = {"Name", "Email", "Reference"},
       .rows = {{"Ann", "ann@example.com", "R-1"}, {"Bob", "bob@example.com", "R-2"}},
       .delimiter = "\t"},
      {.name = "a comma inside a cell",
       .text = "Name\tAddress\nAnn\t1 High St, Leeds",
       .headers = {"Name", "Address"},
       .rows = {{"Ann", "1 High St, Leeds"}},
       .delimiter = "\t"},
      {.name = "quoted cells with a tab, a quote and a line break",
       .text = "Name\tNotes\n\"Ann\tLee\"\t\"said \"\"hi\"\"\nthen left\"",
       .headers = {"Name", "Notes"},
       .rows = {{"Ann\tLee", "said \"hi\"\nthen left"}},
       .delimiter = "\t"},
      {.name = "empty cells kept, blank lines of tabs dropped",
       .text = "Name\tEmail\tRef\nAnn\t\tR-1\n\t\t\n",
       .headers = {"Name", "Email", "Ref"},
       .rows = {{"Ann", "", "R-1"}},
       .delimiter = "\t"},
      {.name = "header cells trimmed, a tab is not trimmed from data",
       .text = " Name \t Email\n Ann \tx",
       .headers = {"Name", "Email"},
       .rows = {{" Ann ", "x"}},
       .delimiter = "\t"},
      {.name = "a leading line of tabs does not decide",
       .text = "\t\t\nName,Email\nAnn,a@b.c",
       .headers = {"Name", "Email"},
       .rows = {{"Ann", "a@b.c"}}},
      {.name = "one tab against two commas", .text = "a,b,c\td\n1,2,3\t4", .headers = {"a", "b", "c\td"},
       .rows = {{"1", "2", "3\t4"}}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchListResult r = parse_batch_text(c.text);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->headers, c.headers);
    EXPECT_EQ(r->rows, c.rows);
    EXPECT_EQ(r->delimiter, c.delimiter);
  }
}

TEST(ParseBatchText, RefusesEmptyListsAndUnclosedQuotes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "list:empty"},
      {"\xEF\xBB\xBF", "list:empty"},
      {"\n\n , , \n,\r\n", "list:empty"},
      {"\n;;\n ; \r\n", "list:empty"},
      {"Name\nAnn\n\"never closed\nmore", "list:unclosed-quote:3"},
      // The section opened on line 2 ends its record on line 4.
      {"Name\n\"a\nb\nc\"\nBob\n\"open", "list:unclosed-quote:6"},
      // A lone CR inside quotes does not count as a line.
      {"Name\n\"a\rb\"\n\"open", "list:unclosed-quote:3"},
      // Reported even when there would be no header.
      {"\"", "list:unclosed-quote:1"},
  };
  for (const auto& [text, error] : cases) {
    const BatchListResult r = parse_batch_text(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().text(), error) << text;
  }
}

TEST(ParseBatchText, ARecordOfMoreThanTheCellCapIsRefusedAtTheLineItBegan) {
  // Builds one record of n cells: an "x" followed by n - 1 delimiters, so cells(256) is 256 bytes
  // long and all its cells but the first are empty. n must be at least 1, since n - 1 would wrap
  // around for 0.
  const auto cells = [](std::size_t n, char d = ',') {
    std::string row = "x";
    row.append(n - 1, d);
    return row;
  };
  struct Case {
    std::string text;
    std::string outcome;  // "ok" or the error
  };
  const Case cases[] = {
      {cells(256), "ok"},
      {cells(257), "list:too-many-cells:1"},
      {"Name\nAnn\n" + cells(256), "ok"},
      {"Name\nAnn\n" + cells(257) + "\nBob", "list:too-many-cells:3"},
      // A blank record counts too, and a quoted line break moves the line
      // on, so the record's own first line is named.
      {"Name\n\"a\nb\"," + cells(256) + "\n", "list:too-many-cells:2"},
      {"Name\n" + std::string(300, ','), "list:too-many-cells:2"},
      {"Name\r\n" + cells(257, ';'), "ok"},  // the delimiter is ",", so ";" is text
  };
  for (const Case& c : cases) {
    const BatchListResult r = parse_batch_text(c.text);
    // Success and failure share one string, so a single comparison covers both. The failure
    // message shows just the first 40 bytes, as some texts are hundreds of delimiters long.
    EXPECT_EQ(r ? std::string("ok") : r.error().text(), c.outcome) << c.text.substr(0, 40);
  }
}

// Reading stops at the first row a batch could not issue; blank records
// are no rows, so a list padded with empty lines still reads whole, and a
// text of nothing but line feeds is empty without holding a record each.
TEST(ParseBatchText, StopsPastTheRowsABatchCanIssue) {
  // Makes a header and the given number of one-cell rows, "Ann 0", "Ann 1" and so on, with the
  // between text after each row. Passing "\n , \r\n" puts two blank records behind every row,
  // which must not use up the row limit.
  const auto list = [](std::size_t rows, std::string_view between = "") {
    std::string text = "Name\n";
    for (std::size_t i = 0; i < rows; ++i) text.append("Ann ").append(std::to_string(i)).append("\n").append(between);
    return text;
  };
  struct Case {
    std::string_view name;
    std::string text;
    std::string outcome;  // the row count read, or the error
  };
  // These cases pin kMaxBatchRows at 500. With 501 rows and then an open quote, the row limit is
  // what gets reported, because it is reached first. The last text is 5 header bytes plus line
  // feeds, exactly kMaxBatchListTextBytes in all.
  const Case cases[] = {
      {.name = "the most a batch issues", .text = list(kMaxBatchRows), .outcome = "500"},
      {.name = "one row more", .text = list(kMaxBatchRows + 1), .outcome = "list:too-many-rows"},
      {.name = "one row more, no final line feed", .text = list(kMaxBatchRows) + "Bob", .outcome = "list:too-many-rows"},
      {.name = "blank lines between rows", .text = list(kMaxBatchRows, "\n , \r\n"), .outcome = "500"},
      {.name = "an unclosed quote after the last row stops first",
       .text = list(kMaxBatchRows + 1) + "\"open",
       .outcome = "list:too-many-rows"},
      {.name = "only line feeds", .text = std::string(kMaxBatchListTextBytes, '\n'), .outcome = "list:empty"},
      {.name = "a header and line feeds", .text = "Name\n" + std::string(kMaxBatchListTextBytes - 5, '\n'),
       .outcome = "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchListResult r = parse_batch_text(c.text);
    EXPECT_EQ(r ? std::to_string(r->rows.size()) : r.error().text(), c.outcome);
  }
}

TEST(ParseBatchText, DelimiterIsCountedOutsideQuotesOnTheFirstTellingLine) {
  // A line tells when it has something besides whitespace and delimiters, even if it has no
  // delimiter itself: in "x\na;b;c" the line "x" decides, and the result is the default comma. If
  // no line tells, delimiters on the blank ones still count, so ";;" alone gives a semicolon,
  // while an empty text gives a comma.
  const std::pair<std::string_view, char> cases[] = {
      {"", ','},          {"a;b;c,d", ';'},  {"a;b,c,d", ','},       {"\"a;b;c\",d", ','},
      {" ;\na;b", ';'},   {";;\n\na,b", ','}, {"\xEF\xBB\xBF;;", ';'}, {"x\na;b;c", ','},
      // Tabs: the most wins, a tie goes to the tab, quoted tabs do not count.
      {"a\tb", '\t'},     {"a\tb,c", '\t'},  {"a\tb;c", '\t'},        {"a,b,c\td", ','},
      {"a;b;c\td", ';'},  {"\"a\tb\",c", ','}, {"\t\n a\tb", '\t'},     {"\t\t\n\na;b", ';'},
      {"\t\t\n \t", '\t'},
  };
  for (const auto& [text, delimiter] : cases) EXPECT_EQ(choose_batch_delimiter(text), delimiter) << text;
}

class ReadBatchFile : public ::testing::Test {
 protected:
  std::filesystem::path write(std::string_view name, const std::string& bytes) {
    const std::filesystem::path p = dir_.path() / name;
    // Binary mode keeps the bytes as given, with no line-end translation, which the size and
    // encoding tests rely on. The stream is a temporary, so the file is closed before the path is
    // returned.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // Reduces a read to "ok" or its error text, for tests that do not look at the rows.
  std::string error_of(const std::filesystem::path& p) {
    const BatchListResult r = read_batch_file(platform::real_files(), p);
    return r ? std::string("ok") : r.error().text();
  }
  testing::TempDir dir_;
};

TEST_F(ReadBatchFile, ReadsUpToFourMebibytes) {
  std::string text = "Name\n";
  // Fills the file to exactly the cap: 5 bytes of header line, the run of "a", and 1 byte for the
  // final line feed. The one data cell is therefore the cap minus 6 bytes long, and a single
  // further byte must be refused.
  text.append(kMaxBatchListFileBytes - text.size() - 1, 'a');
  text.push_back('\n');
  ASSERT_EQ(text.size(), kMaxBatchListFileBytes);
  const BatchListResult r = read_batch_file(platform::real_files(), write("max.csv", text));
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->rows.size(), 1u);
  EXPECT_EQ(r->rows[0][0].size(), kMaxBatchListFileBytes - 6);

  text.push_back('b');
  EXPECT_EQ(error_of(write("over.csv", text)), "list:too-large");
}

TEST_F(ReadBatchFile, RefusesWhatIsNoTextOrNoRegularFile) {
  // The length 10 has to be given, because a string built from the bare literal would end at its
  // first zero byte and hold just three bytes.
  EXPECT_EQ(error_of(write("utf16.csv", std::string("\xFF\xFEN\0a\0m\0e\0", 10))), "list:not-text");
  EXPECT_EQ(error_of(write("bom.csv", "\xEF\xBB\xBFName\nAnn")), "ok");
  EXPECT_EQ(error_of(dir_.path() / "missing.csv"), "list:unreadable:No such file or directory");
  EXPECT_EQ(error_of(""), "list:unreadable:No such file or directory");
  EXPECT_EQ(error_of(dir_.path()), "list:unreadable:not a regular file");

  // Neither a pipe with no writer nor an endless device may stall the read.
  const std::filesystem::path fifo = dir_.path() / "pipe.csv";
  // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero has no end,
  // so the kind of file has to be settled without waiting for data.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(fifo), "list:unreadable:not a regular file");
  EXPECT_EQ(error_of("/dev/zero"), "list:unreadable:not a regular file");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace quorvane
