#include "batch/batch_list.h"

#include <utility>
#include <vector>

#include "batch/batch_check.h"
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

// Takes the records of a list as the splitter ends them. A blank record is
// dropped at once, the first other one becomes the header, and the rows stop
// one past what a batch can issue, so what is held never outgrows the text
// and a batch's rows (a file of nothing but line feeds holds nothing).
class ListBuilder {
 public:
  // False when `record` would be a row past kMaxBatchRows.
  bool take(std::vector<std::string>& record) {
    if (all_blank(record)) return true;
    if (!header_) {
      list_.headers.reserve(record.size());
      for (const std::string& cell : record) list_.headers.emplace_back(trim_unicode_space(cell));
      header_ = true;
      return true;
    }
    if (list_.rows.size() == kMaxBatchRows) return false;
    list_.rows.push_back(std::move(record));
    return true;
  }

  bool has_header() const { return header_; }
  BatchList take_list(char delimiter) {
    list_.delimiter = std::string(1, delimiter);
    return std::move(list_);
  }

 private:
  BatchList list_;
  bool header_ = false;
};

// Splits `text` (after the byte order mark) into records, cells as read,
// and hands each to `out`.
Result<void, BatchListError> split_records(std::string_view text, char delimiter, ListBuilder& out) {
  std::vector<std::string> record;
  std::string cell;
  bool started = false;
  bool quoted = false;
  std::uint64_t line = 1;
  std::uint64_t quote_line = 1;
  std::uint64_t record_line = 1;  // the line the current record began on
  bool too_wide = false;
  bool too_long = false;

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
    too_long = !out.take(record);
    record.clear();
    ++line;
    record_line = line;
  };
  const auto stopped = [&]() -> Result<void, BatchListError> {
    if (too_wide) return unexpected(BatchListError{.kind = BatchListError::Kind::TooManyCells, .line = record_line});
    return unexpected(BatchListError{.kind = BatchListError::Kind::TooManyRows});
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
    } else if (c == '\n') {
      end_record();
    } else if (c == '\r') {
      end_record();
      if (i + 1 < n && text[i + 1] == '\n') ++i;
    } else {
      cell.push_back(c);
      started = true;
    }
    if (too_wide || too_long) return stopped();
    ++i;
  }
  if (quoted) {
    return unexpected(BatchListError{.kind = BatchListError::Kind::UnclosedQuote, .line = quote_line});
  }
  if (started || !record.empty()) {
    end_cell();
    if (too_wide) return stopped();
    if (!out.take(record)) return stopped();
  }
  return {};
}

}  // namespace

std::string_view BatchListError::code() const {
  switch (kind) {
    case Kind::Empty: return "empty";
    case Kind::UnclosedQuote: return "unclosed-quote";
    case Kind::TooLarge: return "too-large";
    case Kind::NotText: return "not-text";
    case Kind::Unreadable: return "unreadable";
    case Kind::TooManyCells: return "too-many-cells";
    case Kind::TooManyRows: return "too-many-rows";
  }
  return "empty";
}

std::string BatchListError::text() const {
  switch (kind) {
    case Kind::Empty: return "list:empty";
    case Kind::UnclosedQuote: return "list:unclosed-quote:" + std::to_string(line);
    case Kind::TooLarge: return "list:too-large";
    case Kind::NotText: return "list:not-text";
    case Kind::Unreadable: return "list:unreadable:" + reason;
    case Kind::TooManyCells: return "list:too-many-cells:" + std::to_string(line);
    case Kind::TooManyRows: return "list:too-many-rows";
  }
  return "list:empty";
}

char choose_batch_delimiter(std::string_view text) {
  text = without_bom(text);
  struct Counts {
    std::uint64_t tabs = 0;
    std::uint64_t commas = 0;
    std::uint64_t semicolons = 0;
    void add(const Counts& o) {
      tabs += o.tabs;
      commas += o.commas;
      semicolons += o.semicolons;
    }
  };
  bool quoted = false;
  Counts line;
  // A line of nothing but white space and delimiters says nothing about the
  // list (a pasted list often starts with one), so the first line with
  // something else in it decides. A tab is a delimiter here, not white
  // space, as a spreadsheet's copy separates its cells with tabs.
  bool telling = false;
  // The counts of every line, for a list that has no telling line at all:
  // it is blank throughout, and the delimiter it mostly holds makes every
  // record blank, so that it reads as empty.
  Counts all;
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
      all.add(line);
      line = {};
      continue;
    }
    if (c == U'\t') {
      ++line.tabs;
    } else if (c == U',') {
      ++line.commas;
    } else if (c == U';') {
      ++line.semicolons;
    } else if (!ch.valid || !is_unicode_white_space(c)) {
      telling = true;
    }
  }
  if (!telling) line.add(all);
  // The most frequent wins; a tie goes to the tab, then the comma. A line
  // with none of the three is one column, read with the comma.
  if (line.tabs > 0 && line.tabs >= line.commas && line.tabs >= line.semicolons) return '\t';
  return line.semicolons > line.commas ? ';' : ',';
}

BatchListResult parse_batch_text(std::string_view text) {
  text = without_bom(text);
  const char delimiter = choose_batch_delimiter(text);
  ListBuilder builder;
  QV_TRY(split_records(text, delimiter, builder));
  if (!builder.has_header()) return unexpected(BatchListError{.kind = BatchListError::Kind::Empty});
  return builder.take_list(delimiter);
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
