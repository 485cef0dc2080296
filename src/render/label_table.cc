/*
 * Looks up a label's translation and returns it as an owned copy, or nothing.
 */
#include "i18n/labels.h"
#include "render/labels.h"

namespace quorvane {

std::optional<std::string> label_table_lookup(std::string_view lang, std::string_view key) {
  if (auto text = lookup_label_translation(lang, key)) return std::string(*text);
  return std::nullopt;
}

}  // namespace quorvane
