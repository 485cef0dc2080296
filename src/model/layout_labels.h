#pragma once
// The English default labels of each block kind: what a block shows for its
// heading, field lines, table columns and totals rows when its own `labels`
// have no entry for a key. An empty text means the line is shown without a
// label. The keys and texts are those of BLOCK_LABELS (tokens/block_fields.h).

#include "model/layout.h"
#include "model/layout_enums.h"

namespace quorvane {

// A fresh map of the English default labels of `kind`; empty for the kinds
// that print no labels (logo, title, custom, page_number, rule, spacer,
// stamp, signature).
TextMap build_kind_label_overrides(BlockKind kind);

// Adds the eight party-field entries ("tax_id" and "phone" with their texts,
// "name", "legal_name", "trading_name", "address", "email" and "website"
// empty), replacing entries already under those keys.
void add_party_field_labels(TextMap& labels);

}  // namespace quorvane
