/*
 * Builds label maps by scanning all of BLOCK_LABELS and copying the matching rows; a later row
 * with the same key wins.
 */
#include "model/layout_labels.h"

#include "tokens/block_fields.h"
#include "util/enum_names.h"

namespace quorvane {

void add_party_field_labels(TextMap& labels) {
  for (const BlockLabelDef& label : BLOCK_LABELS) {
    // A party heading already in the map stays untouched.
    if (label.kind == "party" && label.key != "heading") {
      labels[std::string(label.key)] = std::string(label.english);
    }
  }
}

TextMap build_kind_label_overrides(BlockKind kind) {
  TextMap labels;
  for (const BlockLabelDef& label : BLOCK_LABELS) {
    if (label.kind == enum_name(kind)) labels[std::string(label.key)] = std::string(label.english);
  }
  return labels;
}

}  // namespace quorvane
