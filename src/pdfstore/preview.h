#pragma once
// The preview: a document type's layout filled with a stored document or
// with the sample document, typeset as SVG pages with the layout warnings
// and the measured rectangle of every block. It uses the markup, world and
// fit measurements of issuing but stores nothing and makes no PDF: no
// number is allocated, no file written, no secret created. Images enter the
// world as preview copies, at most 400 px on the longer side.
//
// The caller holds the database lock for the whole render; compiling takes
// the compile lock inside it.

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "docview/mark_images.h"
#include "docview/view.h"
#include "model/command_results.h"
#include "model/layout.h"
#include "pdfstore/error.h"
#include "render/world.h"

namespace quorvane {

enum class PreviewPages { First, All };

// Previews the type `type_id` of its profile: with `document_id`, that
// document (its own layout unless `layout_override` is given, its check
// code as previews show it, the marks of a draft chosen afresh and those of
// an issued document as frozen); without, the sample document under the
// type's layout or the override, with the placeholder code when the layout
// prints one. "not found" for a missing type, profile or document.
PdfStoreResult<PreviewResult> render_preview_for_type(Connection& db, TypesettingWorld& world,
                                                      std::string_view type_id,
                                                      const std::optional<std::string>& document_id,
                                                      const std::optional<Layout>& layout_override,
                                                      PreviewPages pages);

// Typesets `view` under `layout`: the images of `mark_ids` (or, without
// them, the profile's present logo, stamp and signature), a PDF information
// holding only `check_code`, then the SVG of the first page or of every
// page; `page_count` counts every page either way. Compile errors answer
// the engine's messages.
PdfStoreResult<PreviewResult> render_document_preview(Connection& db, TypesettingWorld& world,
                                                      std::string_view profile_id, const DocumentView& view,
                                                      const Layout& layout, const std::optional<IssueMarks>& mark_ids,
                                                      const std::optional<std::string>& check_code,
                                                      PreviewPages pages);

// The width and height in pt that a page SVG of the engine declares on its
// root element; 0 for what cannot be read.
std::pair<double, double> svg_page_size(std::string_view svg);

}  // namespace quorvane
