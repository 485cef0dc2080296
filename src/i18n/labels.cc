/*
 * Finds the label text for a language and key by scanning the language registry for the code and
 * then searching that language's table. The parsed tables sit in one process-wide vector of slots
 * that runs parallel to the registry, each filled once under its own flag from the compiled-in
 * bytes. Lookups hand out pointers and views into those slots, so a filled table must stay in
 * place unchanged.
 */
#include "i18n/labels.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "i18n/embedded.h"
#include "locale/language_registry.h"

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

// One slot per registered language, each parsed on its first use.
struct LabelSlot {
  std::once_flag once;
  std::unique_ptr<const FlatTextTable> table;
};

}  // namespace

const FlatTextTable* builtin_label_table(std::string_view lang) {
  // Sized once, with slot i for registry entry i; a once_flag can be neither copied nor moved, so
  // the vector cannot grow later.
  static std::vector<LabelSlot> slots(interface_languages().size());
  const auto languages = interface_languages();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (languages[i].code != lang) continue;
    if (languages[i].label_table.empty()) return nullptr;
    LabelSlot& slot = slots[i];
    std::call_once(slot.once, [&] {
      slot.table = std::make_unique<const FlatTextTable>(load_labels(languages[i].label_table));
    });
    return slot.table.get();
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
