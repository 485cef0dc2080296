#pragma once
// The parsed forms of our translation tables (the format is described in
// docs/formats/translation-tables.md). A table is parsed once and then only
// read, so a parsed table may be shared between threads without a lock.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"
#include "util/text_error.h"

namespace quorvane {

// Why a translation table did not parse. The tables are compiled in, so no
// caller decides by a kind: the text names the fault for the one who edits
// the table.
using TextTableError = TextError<struct TextTableErrorTag>;

template <class T>
using TextTableResult = Result<T, TextTableError>;

// A flat JSON object whose every value is a text: the French, Spanish and
// Arabic interface tables and the document label tables.
class FlatTextTable {
 public:
  // Parses one table. Fails, with the reason, when the text is not valid
  // UTF-8 JSON, is not an object, holds a value that is not a string, or
  // names a key twice.
  static TextTableResult<FlatTextTable> parse(std::string_view json);

  // The text of `key`, borrowed from the table, or nothing.
  std::optional<std::string_view> find(std::string_view key) const;

  // The keys in the order the table lists them.
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  std::vector<std::string> keys_;
  std::map<std::string, std::string, std::less<>> texts_;
};

// The English interface table: a JSON object whose values are texts, or
// plural texts given as objects of forms named by plural category ("one",
// "other").
class EnglishUiTable {
 public:
  struct Entry {
    enum class Kind { text, plural, other };
    Kind kind = Kind::other;
    std::string text;  // Kind::text
    // Kind::plural: each member by name; nothing for a member that is not a text.
    std::map<std::string, std::optional<std::string>, std::less<>> forms;
  };

  // Parses the table. Fails, with the reason, when the text is not valid UTF-8
  // JSON, is not an object, or names a key twice. Values of other kinds are
  // kept as Kind::other; lookups give nothing for them.
  static TextTableResult<EnglishUiTable> parse(std::string_view json);

  const Entry* find(std::string_view key) const;

  // The keys in the order the table lists them.
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  std::vector<std::string> keys_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace quorvane
