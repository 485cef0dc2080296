#pragma once
// What a page layout prints of a document's own fields, read from its
// blocks through the block-field vocabulary (tokens/block_fields.h): a copy
// into another kind keeps only what the new kind prints, a signer is frozen
// only where a signature is printed, and a list tells a date the page never
// showed from one it did. Pure; any thread.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "model/layout.h"
#include "model/purpose.h"

namespace quorvane {

// Whether `layout` prints the meta field `name` (a key of BLOCK_FIELDS'
// meta rows: "supply_date", "due_date", "valid_until", "reference", ...)
// of a document of `purpose`: a drawn meta block lists it, or prints it for
// that purpose whatever it lists (STANDING_FIELDS), or the text of a drawn
// text block (TEXT_BLOCK_KINDS, and its second-language text when the
// layout prints a second language) or of a drawn band names the field's
// token. A block is drawn when it is not hidden and, if it follows the line
// table, when the layout has a visible one. A name that is no meta field
// prints nowhere.
bool layout_prints_field(const Layout& layout, Purpose purpose, std::string_view name);

// Whether `layout` prints a line table: it has one that is not hidden.
bool layout_prints_line_table(const Layout& layout);

// Whether `layout` prints a signature: it draws a block of kind signature.
bool layout_prints_signature(const Layout& layout);

// The answer of printed_fields: for each document value the draft form
// types in a box (DOCUMENT_VALUES rows with a `box`, by name), whether the
// layout prints it (layout_prints_field), and whether it prints a
// signature (layout_prints_signature). A copy or a list asks by name.
struct PrintedFields {
  std::map<std::string, bool, std::less<>> fields{};
  bool signature = false;

  // Whether the value `name` is printed; a value with no box is not
  // answered and reads as not printed.
  bool prints(std::string_view name) const {
    const auto found = fields.find(name);
    return found != fields.end() && found->second;
  }

  bool operator==(const PrintedFields&) const = default;
};

PrintedFields printed_fields_of(const Layout& layout, Purpose purpose);

template <>
struct json::Record<PrintedFields> {
  static constexpr std::string_view name = "PrintedFields";
  static constexpr auto fields = std::make_tuple(json::field("fields", &PrintedFields::fields),
                                                 json::field("signature", &PrintedFields::signature));
};

}  // namespace quorvane
