#pragma once
// Reading a batch list: the text a user pastes or saves from a spreadsheet
// as CSV, turned into a header row and data rows of plain text cells. The
// format is our own; docs/formats/batch-list.md describes it. In short:
// UTF-8 with an optional byte order mark, records ended by LF, CRLF or a lone
// CR, cells separated by ",", ";" or a tab (chosen per list; a spreadsheet's
// copy to the clipboard is tab-separated), double-quote quoting,
// the first record with a non-blank cell as the header (its cells trimmed),
// later all-blank records dropped, data cells kept exactly as read.
//
// Pure functions but for read_batch_file, which reads one file through the
// Files it is given. Any thread; nothing here touches the database.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/batch.h"
#include "platform/files.h"
#include "util/result.h"

namespace quorvane {

// The largest list file read, in bytes; one byte more is "list:too-large".
inline constexpr std::size_t kMaxBatchListFileBytes = 4194304;

// The largest pasted list, in bytes: the same as a file, so that pasting
// is no way around the bound. One byte more is "list:too-large".
inline constexpr std::size_t kMaxBatchListTextBytes = kMaxBatchListFileBytes;

// The most cells one record may hold; one more is "list:too-many-cells".
inline constexpr std::size_t kMaxBatchListCells = 256;

struct BatchListError {
  enum class Kind : std::uint8_t { Empty, UnclosedQuote, TooLarge, NotText, Unreadable, TooManyCells, TooManyRows };

  Kind kind = Kind::Empty;
  // UnclosedQuote: the line the quoted section opened on; TooManyCells: the
  // line the record began on; from 1.
  std::uint64_t line = 0;
  std::string reason{};  // Unreadable: the system's text

  // "list:empty", "list:unclosed-quote:{line}", "list:too-large",
  // "list:not-text", "list:unreadable:{reason}",
  // "list:too-many-cells:{line}" or "list:too-many-rows".
  std::string text() const;
  // The same without its "list:" lead and its line or reason: "empty",
  // "unclosed-quote", ...; the page chooses its sentence by it.
  std::string_view code() const;

  bool operator==(const BatchListError&) const = default;
};

using BatchListResult = Result<BatchList, BatchListError>;

// The delimiter of a list: tabs, commas and semicolons counted outside
// double quotes (every double quote flips the count's quoting, wherever it
// stands) on the first line that holds a character other than white space,
// a tab, "," and ";"; the most frequent of the three, a tie going to the tab,
// then ","; "," when the line holds none. A list whose every line is blank
// or delimiters only is counted whole the same way.
char choose_batch_delimiter(std::string_view text);

// Parses a whole list held in memory (a leading byte order mark skipped).
// Fails with UnclosedQuote (the line the never-closed section opened on),
// TooManyCells (a record of more than kMaxBatchListCells cells, at the line
// it began on; header and data rows alike, blank ones too), TooManyRows (a
// data row past kMaxBatchRows, the most one batch issues: reading stops
// there) or, when no record holds a non-blank cell, Empty. The caller bounds
// the text's size; what the result holds beyond it is at most the cells of
// kMaxBatchRows rows, since blank records are dropped as they are read.
// Bytes that are not UTF-8 are taken as they stand (the command passes only
// valid text).
BatchListResult parse_batch_text(std::string_view text);

// Reads and parses the file at `path`: only a regular file (a folder, FIFO
// or device is "not a regular file", and opening it never blocks), at most
// kMaxBatchListFileBytes (never more than one byte beyond is read, whatever
// the file's size said); then NotText for bytes that are not UTF-8.
BatchListResult read_batch_file(platform::Files& files, const std::filesystem::path& path);

}  // namespace quorvane
