#include "render/typst_src/document.h"

#include "money/decimal.h"
#include "render/typst_src/text.h"

namespace quorvane {

std::string document_metadata_markup(const PdfDocumentInfo& info) {
  std::string args;
  if (info.title && !info.title->empty()) {
    args += "title: \"";
    append_escaped_typst_string(args, *info.title);
    args += '"';
  }
  if (!info.keywords.empty()) {
    if (!args.empty()) args += ", ";
    args += "keywords: (";
    for (std::size_t i = 0; i < info.keywords.size(); ++i) {
      if (i > 0) args += ", ";
      args += '"';
      append_escaped_typst_string(args, info.keywords[i]);
      args += '"';
    }
    args += ",)";
  }
  if (args.empty()) return {};
  return "#set document(" + args + ")\n";
}

DocumentMarkup generate_document_markup(const Layout& layout, const DocumentView& view,
                                        const MarkImages& marks, const PdfDocumentInfo& info,
                                        EmptyFieldCheck empty_fields) {
  MarkupLanguages languages = markup_languages_for_layout(layout, view.issuer.display_name);
  const std::string label_language = languages.label_language;
  const MarkupLanguageScope scope(std::move(languages));

  PageMarkup page = generate_page_markup(layout, view, marks, info, empty_fields);
  DocumentMarkup result;
  result.issues = std::move(page.issues);
  // A plain PDF, made when the archival one could not be, says what it is
  // as its archival twin would: the same title and the same language, so
  // that the two differ only in the standard they claim.
  PdfDocumentInfo titled = info;
  const std::string_view title = trim_unicode_space(view.title);
  const std::string_view number =
      view.values.number ? trim_unicode_space(*view.values.number) : std::string_view();
  if (!title.empty() && !number.empty()) {
    titled.title = std::string(title) + " " + std::string(number);
  } else if (!title.empty() || !number.empty()) {
    titled.title = std::string(title.empty() ? number : title);
  } else {
    titled.title = "Document";
  }
  const std::string metadata = document_metadata_markup(titled);
  // The language tags the PDF; the direction stays left to right as in the
  // preview, since the engine would otherwise take it from the language and
  // turn an Arabic page around. Every direction on the page is set by the
  // page's own rules.
  std::string head = "#set text(lang: \"";
  append_escaped_typst_string(head, label_language);
  head += "\", dir: ltr)\n";
  // The page's markup keeps its room: the few lines before it are put in
  // front of it in place, not the whole page copied after them. The
  // document line, which alone differs between a preview and its issue,
  // stands last: the engine reuses its work on everything before it.
  page.markup.insert(0, head);
  if (view.number_provisional) page.markup += kProvisionalNumberMark;
  page.markup += metadata;
  result.markup = std::move(page.markup);
  return result;
}

}  // namespace quorvane
