#include "i18n/labels.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "i18n/embedded.h"

namespace quorvane {

namespace {

FlatTextTable load_labels(std::string_view path) {
  const auto bytes = embedded_table(path);
  if (bytes) {
    auto parsed = FlatTextTable::parse(*bytes);
    if (parsed) return std::move(parsed).value();
  }
  std::fprintf(stderr, "quorvane: %.*s is a flat string table\n", static_cast<int>(path.size()),
               path.data());
  std::abort();
}

}  // namespace

const FlatTextTable* builtin_label_table(std::string_view lang) {
  if (lang == "fr") {
    static const FlatTextTable table = load_labels("src/i18n/labels/fr.json");
    return &table;
  }
  if (lang == "es") {
    static const FlatTextTable table = load_labels("src/i18n/labels/es.json");
    return &table;
  }
  if (lang == "ar") {
    static const FlatTextTable table = load_labels("src/i18n/labels/ar.json");
    return &table;
  }
  return nullptr;
}

std::optional<std::string_view> lookup_label_translation(std::string_view lang,
                                                         std::string_view key) {
  const auto* table = builtin_label_table(lang);
  if (table == nullptr) return std::nullopt;
  return table->find(key);
}

}  // namespace quorvane
