#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "i18n/text_table.h"

namespace quorvane {

namespace {

// One member of a table as read: a text, an object (its members one level
// down, a member that is not a text kept as nothing) or any other value.
struct RawMember {
  enum class Kind { text, object, other };
  std::string name{};
  Kind kind = Kind::other;
  std::string text{};
  std::vector<std::pair<std::string, std::optional<std::string>>> forms{};
};

// Collects the members of the top object and of the objects directly under
// it; deeper values are skipped. The tables are read by events rather than
// into a RapidJSON document: its value stack starts as a null pointer and is
// grown by pointer arithmetic on it, which is undefined behaviour, and
// in-place reading needs no stack at all.
class TableReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TableReader> {
 public:
  bool Default() { return value(std::nullopt); }
  bool String(const char* s, rapidjson::SizeType n, bool) { return value(std::string(s, n)); }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (!root_is_object_) return true;
    if (depth_ == 1) {
      members_.push_back(RawMember{.name = std::string(s, n)});
    } else if (depth_ == 2) {
      members_.back().forms.emplace_back(std::string(s, n), std::nullopt);
    }
    return true;
  }
  bool StartObject() {
    if (depth_ == 0) {
      root_is_object_ = true;
    } else if (depth_ == 1 && root_is_object_) {
      members_.back().kind = RawMember::Kind::object;
    }
    ++depth_;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    return true;
  }
  bool StartArray() {
    ++depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    return true;
  }

  bool root_is_object() const { return root_is_object_; }
  std::vector<RawMember> take_members() { return std::move(members_); }

 private:
  bool value(std::optional<std::string> text) {
    if (!root_is_object_) return true;
    if (depth_ == 1 && text) {
      members_.back().kind = RawMember::Kind::text;
      members_.back().text = std::move(*text);
    } else if (depth_ == 2 && !members_.empty() && members_.back().kind == RawMember::Kind::object) {
      members_.back().forms.back().second = std::move(text);
    }
    return true;
  }

  int depth_ = 0;
  bool root_is_object_ = false;
  std::vector<RawMember> members_;
};

TextTableResult<std::vector<RawMember>> read_members(std::string_view json) {
  const auto refuse = [](rapidjson::ParseErrorCode code, std::size_t offset) {
    return unexpected(
        TextTableError(std::string(rapidjson::GetParseError_En(code)) + " at offset " + std::to_string(offset)));
  };
  // Read in place, so the copy ends at its terminating NUL; a NUL inside the
  // text would end it early and is refused where it stands.
  if (const std::size_t nul = json.find('\0'); nul != std::string_view::npos) {
    return refuse(rapidjson::kParseErrorValueInvalid, nul);
  }
  std::string work(json);
  rapidjson::InsituStringStream stream(work.data());
  TableReader reader;
  rapidjson::Reader parser;
  const rapidjson::ParseResult r =
      parser.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag>(stream, reader);
  if (r.IsError()) return refuse(r.Code(), r.Offset());
  if (!reader.root_is_object()) return unexpected(TextTableError("the table is not a JSON object"));
  return reader.take_members();
}

}  // namespace

TextTableResult<FlatTextTable> FlatTextTable::parse(std::string_view json) {
  QV_ASSIGN_OR_RETURN(std::vector<RawMember> members, read_members(json));
  FlatTextTable table;
  for (RawMember& member : members) {
    if (member.kind != RawMember::Kind::text) {
      return unexpected(TextTableError("the value of " + member.name + " is not a text"));
    }
    if (!table.texts_.emplace(member.name, std::move(member.text)).second) {
      return unexpected(TextTableError("the key " + member.name + " is given twice"));
    }
    table.keys_.push_back(std::move(member.name));
  }
  return table;
}

std::optional<std::string_view> FlatTextTable::find(std::string_view key) const {
  const auto it = texts_.find(key);
  if (it == texts_.end()) return std::nullopt;
  return std::string_view(it->second);
}

TextTableResult<EnglishUiTable> EnglishUiTable::parse(std::string_view json) {
  QV_ASSIGN_OR_RETURN(std::vector<RawMember> members, read_members(json));
  EnglishUiTable table;
  for (RawMember& member : members) {
    Entry entry;
    if (member.kind == RawMember::Kind::text) {
      entry.kind = Entry::Kind::text;
      entry.text = std::move(member.text);
    } else if (member.kind == RawMember::Kind::object) {
      entry.kind = Entry::Kind::plural;
      // A repeated form name keeps its last value, as JSON readers commonly do.
      for (auto& [name, text] : member.forms) entry.forms.insert_or_assign(std::move(name), std::move(text));
    }
    if (!table.entries_.emplace(member.name, std::move(entry)).second) {
      return unexpected(TextTableError("the key " + member.name + " is given twice"));
    }
    table.keys_.push_back(std::move(member.name));
  }
  return table;
}

const EnglishUiTable::Entry* EnglishUiTable::find(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace quorvane
