#pragma once
// The preview: a document type's layout filled with a stored document or
// with the sample document, typeset as SVG pages with the layout warnings
// and the measured rectangle of every block. It uses the markup, world and
// fit measurements of issuing but stores nothing and makes no PDF: no
// number is allocated, no file written, no secret created. Images enter the
// world as preview copies, at most 400 px on the longer side.
//
// A preview is read and then typeset. The reading (prepare_*) needs the
// connection and the database lock; the typesetting (typeset_preview)
// touches no storage, so a command lets the lock go before the engine
// works and other commands are answered meanwhile. The render_* functions
// do both for a caller that holds a connection anyway. Compiling takes the
// compile lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "json/json.h"
#include "model/layout.h"
#include "model/layout_issue.h"
#include "model/mark_images.h"
#include "model/view.h"
#include "render/typst_src/page.h"
#include "render/typst_src/records.h"
#include "pdfstore/error.h"
#include "render/world.h"

namespace quorvane {

// The answer of render_preview and preview_batch_row.
struct PreviewResult {
  std::vector<std::string> svg_pages{};  // one SVG per rendered page
  std::uint32_t page_count = 0;          // pages of the whole document
  std::vector<LayoutIssue> warnings{};
  double page_w_pt = 0;  // the first page's size; 0 without a page
  double page_h_pt = 0;
  std::vector<BlockRect> block_rects{};

  bool operator==(const PreviewResult&) const = default;
};

template <>
struct json::Record<PreviewResult> {
  static constexpr std::string_view name = "PreviewResult";
  static constexpr auto fields =
      std::make_tuple(json::field("svg_pages", &PreviewResult::svg_pages),
                      json::field("page_count", &PreviewResult::page_count),
                      json::field("warnings", &PreviewResult::warnings),
                      json::field("page_w_pt", &PreviewResult::page_w_pt),
                      json::field("page_h_pt", &PreviewResult::page_h_pt),
                      json::field("block_rects", &PreviewResult::block_rects));
};

enum class PreviewPages { First, All };

// What a preview typesets, as read from storage: the layout, the document
// (or sample) view, the images already registered in the world, the PDF
// information holding only the check code, and the pages asked for.
struct PreviewJob {
  Layout layout;
  DocumentView view;
  MarkImages images;
  PdfDocumentInfo info;
  PreviewPages pages = PreviewPages::First;
  // A document's preview reports what its issue will; a layout's sample
  // every empty field it lists.
  EmptyFieldCheck empty_fields = EmptyFieldCheck::every_field;
  // Findings about the document itself, reported before the page's.
  std::vector<LayoutIssue> findings{};
};

// Reads what render_preview_for_type typesets (same arguments and failures).
PdfStoreResult<PreviewJob> prepare_preview_for_type(Connection& db, TypesettingWorld& world,
                                                    std::string_view type_id,
                                                    const std::optional<std::string>& document_id,
                                                    const std::optional<Layout>& layout_override,
                                                    PreviewPages pages);

// Reads what render_document_preview typesets: registers the images.
PdfStoreResult<PreviewJob> prepare_document_preview(Connection& db, TypesettingWorld& world,
                                                    std::string_view profile_id, const DocumentView& view,
                                                    const Layout& layout, const std::optional<IssueMarks>& mark_ids,
                                                    const std::optional<std::string>& check_code,
                                                    PreviewPages pages);

// The markup of `job`, compiled once (its probes read by that compile), its
// pages drawn once: the SVG of the pages asked for, the warnings (the
// markup's findings, the size warnings, then "missing_glyphs" when a
// character of any page has no glyph in the built-in fonts), the block
// rectangles, the page count and the first page's size. Compile errors
// answer the engine's messages. Reads no storage.
PdfStoreResult<PreviewResult> typeset_preview(TypesettingWorld& world, const PreviewJob& job);

// A receipt (a type made as one) lists what was received, not goods priced
// tax included: its rows keep their net amounts under the plain labels
// whatever the profile's prices. Clears the view's rows_include_tax for a
// document of such a type; a storage failure is reported.
PdfStoreResult<void> keep_receipt_rows_net(Connection& db, std::string_view type_id, DocumentView& view);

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
