#pragma once
// The content of one layout block: the markup that fills the block's box on
// the page, by the block's kind. It reads the block, the view, the images
// and the calling thread's markup context, and never fails.

#include <string>

#include "model/view.h"
#include "model/layout.h"
#include "render/typst_src/records.h"

namespace quorvane {

// The block's text rules (block_text_rules) immediately followed by its
// kind's content, possibly empty. A line-table block gives only a grey
// rectangle here: the table itself flows in the page body.
std::string generate_block_content(const DocumentView& view, const Block& block,
                                   const MarkImages& marks);
// The same with the view's token context (view_token_context(view)) made by
// the caller, once for every block of a document rather than once a block.
std::string generate_block_content(const DocumentView& view, const TokenContext& tokens,
                                   const Block& block, const MarkImages& marks);

}  // namespace quorvane
