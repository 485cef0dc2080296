#pragma once
// The entry of document markup: one Typst source text for a document from
// its layout, view, images and PDF information.
//
// The generation decides the label language (the layout's `label_lang` when
// it is an interface language of the registry, else "en") and the optional
// second language, puts them in force on the calling thread for its duration
// (render/typst_src/text.h) and restores the previous values afterwards. It
// must run from start to end on one thread; generations on different
// threads never see each other's languages. It never fails and changes none
// of its inputs.

#include <string>
#include <vector>

#include "model/view.h"
#include "model/layout.h"
#include "model/layout_issue.h"
#include "render/typst_src/page.h"
#include "render/typst_src/records.h"

namespace quorvane {

struct DocumentMarkup {
  std::string markup;
  // The page's "empty_field" and "zero_lines" findings, in the order raised.
  std::vector<LayoutIssue> issues;
};

// With the layout's `archival_pdf` on, the PDF title becomes the view's
// title and number (or "Document") and the text language is declared, as
// archival PDF needs, with the direction kept left to right: the issued page
// is the page of the preview. The language line comes first and the
// document line ("#set document(...)") last, after the page.
DocumentMarkup generate_document_markup(const Layout& layout, const DocumentView& view,
                                        const MarkImages& marks, const PdfDocumentInfo& info,
                                        EmptyFieldCheck empty_fields = EmptyFieldCheck::every_field);

// Written after the page of a view whose number is provisional (the
// preview's): the number row reads it, to set the number in the
// placeholder grey.
inline constexpr std::string_view kProvisionalNumberMark = "#state(\"qv-provisional\", false).update(true)\n";

// "#set document(title: ..., keywords: (...,))\n" with whichever of the two
// the info has; empty when it has neither.
std::string document_metadata_markup(const PdfDocumentInfo& info);

}  // namespace quorvane
