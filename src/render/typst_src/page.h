#pragma once
// The Typst source of a document's pages: page size and margins, header and
// footer bands, the printed check-code line, the blocks placed behind and in
// front of the flowing content (repeated through the page background and
// foreground, guarded by page number), and the flow itself: the line table
// followed by the blocks anchored after it. Every drawn block carries a
// measurement probe (a `metadata` element labelled r0, r1, ...) that
// render/fit.h reads back after compiling; the line table's, first in the
// flow, is not measured and gives the table's own box as its size.
//
// Called by generate_document_markup, which has put the generation's
// languages in force on this thread. Writing a page never fails: data
// problems become findings or simply less content.

#include <string>
#include <vector>

#include "model/view.h"
#include "model/layout.h"
#include "model/layout_issue.h"
#include "render/typst_src/records.h"

namespace quorvane {

struct PageMarkup {
  std::string markup;
  // "empty_field" and "zero_lines" findings, in the order raised.
  std::vector<LayoutIssue> issues;
};

// Which empty issuer fields become "empty_field" findings. The layout's own
// check (the type screen's sample) names every listed field left empty;
// a document being issued or previewed only those its reader needs to know
// who issued it (legal name, address, tax ID), since a profile without a
// website or a second ID is no fault of the document.
enum class EmptyFieldCheck { every_field, identity_fields };

PageMarkup generate_page_markup(const Layout& layout, const DocumentView& view,
                                const MarkImages& marks, const PdfDocumentInfo& info,
                                EmptyFieldCheck empty_fields = EmptyFieldCheck::every_field);

// How a drawn block of the layout takes its height when the page is laid
// out: `box` keeps the block's own box (images, rules, spacers); `grows`
// takes the height its text needs, at least the box, moving what stands
// under it in its column down (the line table among them); `flows` follows
// the flowing content (blocks anchored after the table, the blocks of the
// last page that stand under the table, and without a table the notes and
// what stands under them) and runs on over further pages.
enum class BlockHeight { box, grows, flows };
BlockHeight block_height_rule(const Layout& layout, const Block& block);

// The lowest point, in pt from the top of the page, that a growing block may
// reach: above the footer band (and the check-code line).
double page_text_bottom(const Layout& layout);

// The height of the layout's page, in pt.
double page_height(const Layout& layout);

// One band placed at `y`, between the side margins, clipped to its height,
// its tokens read from `tokens` (the view's token context); empty when its
// height is not above 0 or its text is empty.
std::string place_band_markup(const Band& band, const TokenContext& tokens, double y,
                              double page_width, double left_margin, double right_margin,
                              const MarkImages& marks);

// The placed blocks of one page layer, each with its probe (labels numbered
// from `probe_counter`, which advances by one per block) and guarded by its
// `repeat`.
std::string emit_repeating_blocks(const DocumentView& view, const std::vector<const Block*>& blocks,
                                  int& probe_counter, const MarkImages& marks);

}  // namespace quorvane
