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

// The English built-in layout of `kind`, with `paper` set to the paper
// given (absent when none is). A4 and no paper give the same blocks; on
// Letter, 50 pt shorter, the blocks at the foot of the page (payment note and
// notes, the certificate's meta and signature) stand 50 pt higher and the
// line table ends 50 pt higher, so that every block fits the page above the
// footer band. A letter's signature and stamp follow its text, so nothing of
// a letter moves.
// Only layouts built here fit the paper so; stored layouts stay as stored.
Layout build_builtin_layout(BuiltinType kind, std::optional<Paper> paper);

// The built-in layout made ready for the label language `lang`. Only a
// registered language with a label table (exact, case-sensitive) changes
// anything: `label_lang` is set, the footer text is translated and the
// translated default labels of each block's kind are added to its labels
// where it has none of its own; a language that reads right to left gets a
// right-to-left page (`dir`); in a language written in the Arabic script a
// certificate's party block is 20 pt taller. Any other text, "en" included,
// gives the English layout unchanged.
Layout build_localized_builtin_layout(BuiltinType kind, std::optional<Paper> paper,
                                      std::string_view lang);

}  // namespace quorvane
