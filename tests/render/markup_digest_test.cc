// The markup of a wide set of documents, pinned by a digest each: every
// built-in kind in every label language as the type screen's sample, as a
// preview and as an issue, and long documents (many lines, long notes,
// images, Letter paper, two languages) that run over pages. A change that
// rewrites the page's markup without meaning to shows here by the documents
// it changed.
//
// After a change that means to change the markup, write the digests anew:
//   QV_WRITE_MARKUP_DIGESTS=1 build/release/tests/render/render_markup_digest_test
// and say in the commit which documents changed and why. QV_MARKUP_OUT=<dir>
// writes each document's markup there, to compare two builds with diff.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "docview/sample_view.h"
#include "model/builtin_kinds.h"
#include "model/builtin_layouts.h"
#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/markup_typeset.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

const std::filesystem::path kDigests =
    std::filesystem::path(QV_SOURCE_DIR) / "tests/render/markup_digests.txt";

enum class Variant { sample, preview, issue, long_issue, two_languages };

constexpr std::string_view variant_name(Variant v) {
  switch (v) {
    case Variant::sample: return "sample";
    case Variant::preview: return "preview";
    case Variant::issue: return "issue";
    case Variant::long_issue: return "long-issue";
    case Variant::two_languages: return "two-languages";
  }
  return "";
}

// Many lines, some with a word wider than any column, long notes and
// payment note, a party name and e-mail without a break, and every image.
void make_long(DocumentView& view, MarkImages& marks, Layout& layout) {
  for (int k = 0; k < 60; ++k) {
    std::string description = "Line " + std::to_string(k) + " with a few words";
    if (k % 9 == 0) description += " " + std::string(120, 'w');
    view.lines.push_back(testing::view_line(description, 100 + k, 12345, 12345 * (k + 1)));
  }
  std::string notes;
  for (int k = 0; k < 200; ++k) notes += "A note that runs on " + std::to_string(k) + (k % 50 == 49 ? "\n\n" : " ");
  view.values.notes = notes;
  view.issuer.payment_note = "Pay to " + std::string(200, 'p');
  view.party.name = "Supercalifragilisticexpialidociousandthensomeltd";
  view.party.email = "accounts.payable.department@a-very-long-domain-name.example";
  marks.logo = "/assets/logo-issue.png";
  marks.signature = "/assets/g-issue.png";
  marks.stamp = "/assets/s-issue.jpg";
  layout.paper = Paper::Letter;
}

struct Document {
  std::string name;
  std::string markup;  // with its findings after it
};

Document document(BuiltinType kind, const std::string& lang, Variant variant) {
  Layout layout = build_localized_builtin_layout(kind, Paper::A4, lang);
  DocType type;
  type.name = builtin_kind_label(kind, lang);
  type.purpose = builtin_kind_info(kind).purpose;
  DocumentView view = build_sample_document_view(testing::sample_profile(), type);
  MarkImages marks{.no_placeholders = variant != Variant::sample};
  PdfDocumentInfo info;
  EmptyFieldCheck check = EmptyFieldCheck::identity_fields;
  switch (variant) {
    case Variant::sample: check = EmptyFieldCheck::every_field; break;
    case Variant::preview: view.number_provisional = true; break;
    case Variant::issue: break;
    case Variant::long_issue: make_long(view, marks, layout); break;
    case Variant::two_languages:
      layout.second_lang = lang == "en" ? "ar" : "en";
      make_long(view, marks, layout);
      break;
  }
  if (variant != Variant::sample && variant != Variant::preview) {
    layout.archival_pdf = true;
    layout.check_code = true;
    info = PdfDocumentInfo{.keywords = {"Quorvane", std::string(enum_name(kind))},
                           .title = type.name + " SAMPLE-001",
                           .check_code = "7KQ2-M9XD-4HJT"};
  }
  const DocumentMarkup markup = generate_document_markup(layout, view, marks, info, check);
  Document out{.name = std::string(enum_name(kind)) + "-" + lang + "-" + std::string(variant_name(variant)),
               .markup = markup.markup};
  for (const LayoutIssue& issue : markup.issues) out.markup += "\n@finding " + write_layout_issue_json(issue);
  return out;
}

std::vector<Document> documents() {
  std::vector<Document> out;
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    for (const std::string lang : {"en", "fr", "es", "ar"}) {
      for (Variant v : {Variant::sample, Variant::preview, Variant::issue, Variant::long_issue}) {
        out.push_back(document(kind, lang, v));
      }
    }
  }
  for (BuiltinType kind : {BuiltinType::invoice, BuiltinType::credit_note, BuiltinType::letter}) {
    for (const std::string lang : {"en", "ar"}) out.push_back(document(kind, lang, Variant::two_languages));
  }
  return out;
}

// FNV-1a, 64 bits: a digest to tell documents apart, not a guard.
std::string digest(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  std::ostringstream hex;
  hex << std::hex << h;
  return hex.str();
}

TEST(MarkupDigests, EveryDocumentWritesTheMarkupItWrote) {
  const std::vector<Document> docs = documents();
  if (const char* dir = std::getenv("QV_MARKUP_OUT")) {
    for (const Document& d : docs) std::ofstream(std::filesystem::path(dir) / (d.name + ".typ")) << d.markup;
  }
  if (std::getenv("QV_WRITE_MARKUP_DIGESTS") != nullptr) {
    std::ofstream out(kDigests);
    out << "# name digest (written by tests/render/markup_digest_test.cc)\n";
    for (const Document& d : docs) out << d.name << ' ' << digest(d.markup) << '\n';
    GTEST_SKIP() << "digests written to " << kDigests;
  }
  std::map<std::string, std::string> kept;
  std::ifstream in(kDigests);
  ASSERT_TRUE(in) << kDigests;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    const std::size_t space = line.find(' ');
    kept[line.substr(0, space)] = line.substr(space + 1);
  }
  EXPECT_EQ(kept.size(), docs.size()) << "documents added or gone: write the digests anew";
  for (const Document& d : docs) {
    const auto at = kept.find(d.name);
    ASSERT_NE(at, kept.end()) << d.name;
    EXPECT_EQ(digest(d.markup), at->second) << d.name << "'s markup changed";
  }
}

}  // namespace
}  // namespace quorvane
