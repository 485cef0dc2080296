#include "batch/batch_list.h"

#include <utility>
#include <vector>

#include "util/utf8.h"

namespace quorvane {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_bom(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

bool is_blank(std::string_view cell) { return trim_unicode_space(cell).empty(); }

bool all_blank(const std::vector<std::string>& record) {
  for (const std::string& cell : record) {
    if (!is_blank(cell)) return false;
  }
  return true;
}

// The records of `text` (after the byte order mark), cells as read.
Result<std::vector<std::vector<std::string>>, BatchListError> split_records(std::string_view text, char delimiter) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string cell;
  bool started = false;
  bool quoted = false;
  std::uint64_t line = 1;
  std::uint64_t quote_line = 1;
  std::uint64_t record_line = 1;  // the line the current record began on
  bool too_wide = false;

  // A record is cut off at one cell past the cap: the list is refused then,
  // before a line of nothing but delimiters has made millions of cells.
  const auto end_cell = [&] {
    if (record.size() >= kMaxBatchListCells) {
      too_wide = true;
      return;
    }
    record.push_back(std::move(cell));
    cell.clear();
    started = false;
  };
  const auto end_record = [&] {
    end_cell();
    if (too_wide) return;
    records.push_back(std::move(record));
    record.clear();
    ++line;
    record_line = line;
  };
  const auto wide_error = [&] {
    return unexpected(BatchListError{.kind = BatchListError::Kind::TooManyCells, .line = record_line});
  };

  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < n && text[i + 1] == '"') {
          cell.push_back('"');
          i += 2;
          continue;
        }
        // The section closes; the next character follows the outside rules.
        quoted = false;
        ++i;
        continue;
      }
      if (c == '\n') ++line;
      cell.push_back(c);
      ++i;
      continue;
    }
    if (c == '"') {
      if (!started) {
        quoted = true;
        started = true;
        quote_line = line;
      } else {
        cell.push_back(c);
      }
    } else if (c == delimiter) {
      end_cell();
      if (too_wide) return wide_error();
    } else if (c == '\n') {
      end_record();
      if (too_wide) return wide_error();
    } else if (c == '\r') {
      end_record();
      if (too_wide) return wide_error();
      if (i + 1 < n && text[i + 1] == '\n') ++i;
    } else {
      cell.push_back(c);
      started = true;
    }
    ++i;
  }
  if (quoted) {
    return unexpected(BatchListError{.kind = BatchListError::Kind::UnclosedQuote, .line = quote_line});
  }
  if (started || !record.empty()) {
    end_cell();
    if (too_wide) return wide_error();
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

std::string BatchListError::text() const {
  switch (kind) {
    case Kind::Empty: return "list:empty";
    case Kind::UnclosedQuote: return "list:unclosed-quote:" + std::to_string(line);
    case Kind::TooLarge: return "list:too-large";
    case Kind::NotText: return "list:not-text";
    case Kind::Unreadable: return "list:unreadable:" + reason;
    case Kind::TooManyCells: return "list:too-many-cells:" + std::to_string(line);
  }
  return "list:empty";
}

char choose_batch_delimiter(std::string_view text) {
  text = without_bom(text);
  bool quoted = false;
  std::uint64_t commas = 0;
  std::uint64_t semicolons = 0;
  // A line of nothing but white space and delimiters says nothing about the
  // list (a pasted list often starts with one), so the first line with
  // something else in it decides.
  bool telling = false;
  // The counts of every line, for a list that has no telling line at all:
  // it is blank throughout, and the delimiter it mostly holds makes every
  // record blank, so that it reads as empty.
  std::uint64_t all_commas = 0;
  std::uint64_t all_semicolons = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Char ch = decode_utf8_char(text, i);
    i += ch.size;
    const char32_t c = ch.code_point;
    if (c == U'"') {
      quoted = !quoted;
      telling = true;
      continue;
    }
    if (quoted) continue;
    if (c == U'\n' || c == U'\r') {
      if (telling) break;
      all_commas += commas;
      all_semicolons += semicolons;
      commas = semicolons = 0;
      continue;
    }
    if (c == U',') {
      ++commas;
    } else if (c == U';') {
      ++semicolons;
    } else if (!ch.valid || !is_unicode_white_space(c)) {
      telling = true;
    }
  }
  if (!telling) {
    commas += all_commas;
    semicolons += all_semicolons;
  }
  return semicolons > commas ? ';' : ',';
}

BatchListResult parse_batch_text(std::string_view text) {
  text = without_bom(text);
  const char delimiter = choose_batch_delimiter(text);
  QV_ASSIGN_OR_RETURN(std::vector<std::vector<std::string>> records, split_records(text, delimiter));
  std::size_t first = 0;
  while (first < records.size() && all_blank(records[first])) ++first;
  if (first == records.size()) return unexpected(BatchListError{.kind = BatchListError::Kind::Empty});

  BatchList list;
  list.delimiter = std::string(1, delimiter);
  list.headers.reserve(records[first].size());
  for (const std::string& cell : records[first]) list.headers.emplace_back(trim_unicode_space(cell));
  for (std::size_t r = first + 1; r < records.size(); ++r) {
    if (!all_blank(records[r])) list.rows.push_back(std::move(records[r]));
  }
  return list;
}

BatchListResult read_batch_file(platform::Files& files, const std::filesystem::path& path) {
  auto read = files.read_bounded(path, kMaxBatchListFileBytes);
  if (!read) return unexpected(BatchListError{.kind = BatchListError::Kind::Unreadable, .reason = read.error().text()});
  switch (read->kind) {
    case platform::BoundedRead::Kind::NotRegular:
      return unexpected(BatchListError{.kind = BatchListError::Kind::Unreadable, .reason = "not a regular file"});
    case platform::BoundedRead::Kind::TooLarge:
      return unexpected(BatchListError{.kind = BatchListError::Kind::TooLarge});
    case platform::BoundedRead::Kind::Read: break;
  }
  const std::string_view text(reinterpret_cast<const char*>(read->bytes.data()), read->bytes.size());
  if (!is_valid_utf8(text)) return unexpected(BatchListError{.kind = BatchListError::Kind::NotText});
  return parse_batch_text(text);
}

}  // namespace quorvane
