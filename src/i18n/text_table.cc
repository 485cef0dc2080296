#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "i18n/text_table.h"

namespace quorvane {

namespace {

using Document = rapidjson::Document;

Result<Document, std::string> parse_object(std::string_view json) {
  Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
  if (doc.HasParseError()) {
    return unexpected(std::string(rapidjson::GetParseError_En(doc.GetParseError())) +
                      " at offset " + std::to_string(doc.GetErrorOffset()));
  }
  if (!doc.IsObject()) return unexpected(std::string("the table is not a JSON object"));
  return doc;
}

std::string text_of(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// Calls f(member) for each member in order. Walks by index because
// RapidJSON's member iterators compare ambiguously under C++20's rewritten
// operators, which clang reports.
template <class F>
void for_each_member(const rapidjson::Value& object, F&& f) {
  for (rapidjson::SizeType i = 0; i < object.MemberCount(); ++i) f(*(object.MemberBegin() + i));
}

}  // namespace

Result<FlatTextTable, std::string> FlatTextTable::parse(std::string_view json) {
  QV_ASSIGN_OR_RETURN(Document doc, parse_object(json));
  FlatTextTable table;
  std::string error;
  for_each_member(doc, [&](const rapidjson::Value::Member& member) {
    if (!error.empty()) return;
    std::string key = text_of(member.name);
    if (!member.value.IsString()) {
      error = "the value of " + key + " is not a text";
    } else if (!table.texts_.emplace(key, text_of(member.value)).second) {
      error = "the key " + key + " is given twice";
    } else {
      table.keys_.push_back(std::move(key));
    }
  });
  if (!error.empty()) return unexpected(std::move(error));
  return table;
}

std::optional<std::string_view> FlatTextTable::find(std::string_view key) const {
  const auto it = texts_.find(key);
  if (it == texts_.end()) return std::nullopt;
  return std::string_view(it->second);
}

Result<EnglishUiTable, std::string> EnglishUiTable::parse(std::string_view json) {
  QV_ASSIGN_OR_RETURN(Document doc, parse_object(json));
  EnglishUiTable table;
  std::string error;
  for_each_member(doc, [&](const rapidjson::Value::Member& member) {
    if (!error.empty()) return;
    std::string key = text_of(member.name);
    Entry entry;
    if (member.value.IsString()) {
      entry.kind = Entry::Kind::text;
      entry.text = text_of(member.value);
    } else if (member.value.IsObject()) {
      entry.kind = Entry::Kind::plural;
      for_each_member(member.value, [&](const rapidjson::Value::Member& form) {
        std::optional<std::string> text;
        if (form.value.IsString()) text = text_of(form.value);
        // A repeated form name keeps its last value, as JSON readers commonly do.
        entry.forms.insert_or_assign(text_of(form.name), std::move(text));
      });
    }
    if (!table.entries_.emplace(key, std::move(entry)).second) {
      error = "the key " + key + " is given twice";
    } else {
      table.keys_.push_back(std::move(key));
    }
  });
  if (!error.empty()) return unexpected(std::move(error));
  return table;
}

const EnglishUiTable::Entry* EnglishUiTable::find(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace quorvane
