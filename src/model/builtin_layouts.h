#pragma once
// The fixed default page layouts of the nine built-in document kinds, in
// English, and their localized presets. All of these are pure: they only
// allocate and never fail, and may be called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/doctype.h"
#include "model/layout.h"

namespace quorvane {

// A block with the given id, kind, box, z and repeat, no anchor, not hidden
// and the default properties.
Block make_block(std::string_view id, BlockKind kind, double x, double y, double w, double h,
                 std::int32_t z, Repeat repeat);

// The six header blocks (logo, title, display-name line, issuer, meta,
// party); each list is copied into the `fields` of its block.
std::vector<Block> add_preset_header_blocks(const std::vector<std::string>& meta_fields,
                                            const std::vector<std::string>& issuer_fields,
                                            const std::vector<std::string>& party_fields);

// The header blocks with the standard field lists followed by the line table,
// totals, tax breakdown, payment note and notes. A given heading becomes the
// "heading" label of the party block.
std::vector<Block> add_preset_body_blocks(std::optional<std::string_view> party_heading);

// The English built-in layout of `kind`. Only `paper` depends on `paper`
// (absent when none is given); the blocks are the same for every paper.
Layout build_builtin_layout(BuiltinType kind, std::optional<Paper> paper);

// The built-in layout made ready for the label language `lang`. Only "ar",
// "es" and "fr" (exact, case-sensitive) change anything: `label_lang` is set,
// the footer text is translated and the translated default labels of each
// block's kind are added to its labels where it has none of its own. Any
// other text, "en" included, gives the English layout unchanged.
Layout build_localized_builtin_layout(BuiltinType kind, std::optional<Paper> paper,
                                      std::string_view lang);

}  // namespace quorvane
