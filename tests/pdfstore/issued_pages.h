#pragma once
// The issued page as its reader gets it, for the tests that issue built-in
// kinds and read them back: the words of every page with their boxes
// (pdftotext), each page drawn in grey (pdftoppm), and a fixture that issues
// a built-in kind of a profile with a long issuer and a long customer, in
// one language on one paper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <sstream>

#include "db/assets.h"
#include "db/signers.h"
#include "image/test_images.h"
#include "model/builtin_layouts.h"
#include "pdfstore/issue_fixture.h"

namespace quorvane::testing {

namespace fs = std::filesystem;

struct Word {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct PdfPage {
  double w = 0;
  double h = 0;
  std::vector<Word> words;
};

inline double attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return -1;
  return std::stod(tag.substr(at + name.size() + 3));
}

// A word of pdftotext's markup as text: entities decoded, the invisible
// left-to-right and right-to-left marks dropped.
inline std::string plain_text(std::string word) {
  for (const std::string mark : {"\u200e", "\u200f"}) {
    for (std::size_t at = word.find(mark); at != std::string::npos; at = word.find(mark, at)) {
      word.erase(at, mark.size());
    }
  }
  for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&amp;", "&"}, {"&#39;", "'"},
                                  {"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}}) {
    for (std::size_t at = word.find(entity); at != std::string::npos; at = word.find(entity, at)) {
      word.replace(at, entity.size(), c);
    }
  }
  return word;
}

// The words of every page with their boxes in pt from the top-left corner.
inline std::vector<PdfPage> pdf_words(const fs::path& pdf) {
  const ToolRun r = run_tool("pdftotext -bbox -enc UTF-8 " + shell_quote(pdf.string()) + " - 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<PdfPage> pages;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("<page ") != std::string::npos) {
      pages.push_back({.w = attribute(line, "width"), .h = attribute(line, "height"), .words = {}});
    } else if (line.find("<word ") != std::string::npos && !pages.empty()) {
      const std::size_t open = line.find('>');
      const std::size_t close = line.rfind("</word>");
      pages.back().words.push_back({.text = plain_text(line.substr(open + 1, close - open - 1)),
                                    .x0 = attribute(line, "xMin"),
                                    .y0 = attribute(line, "yMin"),
                                    .x1 = attribute(line, "xMax"),
                                    .y1 = attribute(line, "yMax")});
    }
  }
  return pages;
}

// One page drawn in grey at one pixel per point.
struct Gray {
  int w = 0;
  int h = 0;
  std::string px;
  bool dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h && static_cast<unsigned char>(px[y * w + x]) < 160;
  }
};

inline Gray render_page(const fs::path& pdf, int page, const fs::path& scratch) {
  const fs::path base = scratch / ("page" + std::to_string(page));
  const ToolRun r = run_tool("pdftoppm -gray -r 72 -singlefile -f " + std::to_string(page) + " -l " +
                             std::to_string(page) + " " + shell_quote(pdf.string()) + " " +
                             shell_quote(base.string()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.out;
  std::ifstream in(base.string() + ".pgm", std::ios::binary);
  std::string magic;
  Gray g;
  int maxval = 0;
  in >> magic >> g.w >> g.h >> maxval;
  in.get();
  g.px.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(g.px.size(), static_cast<std::size_t>(g.w) * g.h);
  return g;
}

inline bool inked(const Gray& g, const Word& word) {
  for (int y = static_cast<int>(word.y0); y <= static_cast<int>(word.y1); ++y) {
    for (int x = static_cast<int>(word.x0); x <= static_cast<int>(word.x1); ++x) {
      if (g.dark(x, y)) return true;
    }
  }
  return false;
}

// A lone punctuation mark (a middle dot) can be too faint at one pixel per
// point to count as ink.
inline bool is_mark(const std::string& text) {
  return text.size() <= 3 && std::none_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

inline double overlap(const Word& a, const Word& b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0;
  const double smaller = std::min((a.x1 - a.x0) * (a.y1 - a.y0), (b.x1 - b.x0) * (b.y1 - b.y0));
  return smaller > 0 ? w * h / smaller : 0;
}

// Every word on its page, inked and clear of the others; an empty text when
// all hold, else what failed.
inline std::string unreadable_words(const fs::path& pdf, const fs::path& scratch) {
  std::string out;
  const std::vector<PdfPage> pages = pdf_words(pdf);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const PdfPage& page = pages[p];
    const Gray gray = render_page(pdf, static_cast<int>(p + 1), scratch);
    const std::string where = " (page " + std::to_string(p + 1) + ")";
    for (std::size_t i = 0; i < page.words.size(); ++i) {
      const Word& w = page.words[i];
      if (w.x0 < 0 || w.y0 < 0 || w.x1 > page.w + 0.5 || w.y1 > page.h + 0.5) {
        out += "off the page: " + w.text + where + "\n";
      } else if (!inked(gray, w) && !is_mark(w.text)) {
        out += "not printed: " + w.text + where + "\n";
      }
      for (std::size_t j = i + 1; j < page.words.size(); ++j) {
        if (overlap(w, page.words[j]) > 0.3) {
          out += "overprinted: " + w.text + " / " + page.words[j].text + where + "\n";
        }
      }
    }
  }
  return out;
}

inline std::vector<std::string> all_words(const fs::path& pdf) {
  std::vector<std::string> out;
  for (const PdfPage& page : pdf_words(pdf)) {
    for (const Word& w : page.words) out.push_back(w.text);
  }
  return out;
}

inline std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

inline const PartySnap kLongParty{
    .name = "Compagnie Internationale de Services Logistiques et de Transport Maritime du Grand "
            "Ouest Atlantique",
    .address = "Batiment C, troisieme etage\nZone Industrielle des Quatre Vents\n1250 avenue du "
               "General Leclerc\n44800 Saint-Herblain\nFrance",
    .email = "compta@logistique-atlantique.fr",
    .phone = "+33 2 40 00 00 00",
    .tax_id = "FR12345678901"};

inline Profile long_issuer(Paper paper) {
  Profile p = sample_profile(std::string(kProfileId));
  p.display_name = "Atelier Nord";
  p.legal_name = "Atelier Nord Conception et Fabrication de Mobilier Contemporain SARL";
  p.address = Address{.line1 = "Parc d'activites du Moulin, batiment 4",
                      .line2 = "12 rue des Lilas prolongee",
                      .city = "Lyon",
                      .region = "Auvergne-Rhone-Alpes",
                      .postcode = "69001",
                      .country = "FR"};
  p.tax_id = "FR98765432109";
  p.second_id = "81234567800017";
  p.second_id_label = "SIRET";
  p.paper_size = paper;
  return p;
}

struct PageCase {
  std::string_view lang;
  Paper paper;
  double w;
  double h;
};

// The draft's lines made `count` copies of its first, described "Item1",
// "Item2", ...
inline void number_the_lines(Document& d, int count) {
  d.lines.resize(static_cast<std::size_t>(count), d.lines.front());
  for (int i = 0; i < count; ++i) {
    d.lines[static_cast<std::size_t>(i)].id = "l" + std::to_string(i);
    d.lines[static_cast<std::size_t>(i)].description = "Item" + std::to_string(i + 1);
  }
}

// English and Arabic, each on A4 and on Letter.
inline std::vector<PageCase> english_and_arabic_pages() {
  return {PageCase{"en", Paper::A4, 595.28, 841.89}, PageCase{"en", Paper::Letter, 612, 792},
          PageCase{"ar", Paper::A4, 595.28, 841.89}, PageCase{"ar", Paper::Letter, 612, 792}};
}

// "ar_Letter" and the like.
inline std::string page_case_name(const ::testing::TestParamInfo<PageCase>& info) {
  return std::string(info.param.lang) + (info.param.paper == Paper::A4 ? "_A4" : "_Letter");
}

class IssuedPageTest : public ::testing::TestWithParam<PageCase> {
 protected:
  // Issues a draft of the built-in type with `prefix`, its notes `notes`.
  fs::path issue_kind(std::string_view prefix, const std::string& notes = "Thank you.",
                      const PartySnap& party = kLongParty,
                      const std::function<void(Document&)>& edit = {}) {
    DocType type;
    for (const DocType& t : types) {
      if (t.number_prefix == prefix) type = t;
    }
    EXPECT_FALSE(type.id.empty()) << prefix;
    Document d;
    d.id = "d-" + std::string(prefix) + std::to_string(++drafts);
    d.profile_id = std::string(kProfileId);
    d.doc_type_id = type.id;
    d.status = Status::draft;
    d.party = party;
    d.issue_date = "2026-03-01";
    d.due_date = "2026-03-31";
    d.reference = "PO 2026/118";
    d.currency = "EUR";
    d.notes = notes;
    d.layout = type.layout;
    for (int i = 0; i < 3; ++i) {
      Line l;
      l.id = "l" + std::to_string(i);
      l.description = "Design work, phase " + std::to_string(i + 1);
      l.qty = 200;
      l.unit_price = 3155100;
      l.tax_rate = 20000;
      d.lines.push_back(l);
    }
    if (edit) edit(d);
    EXPECT_TRUE(save_draft_row(file.db(), d, std::nullopt));
    last_id = d.id;
    auto r = issue_draft_document(file.db(), env, docs.path() / "docs", d.id);
    EXPECT_TRUE(r) << prefix << ": " << (r ? "" : r.error().text());
    if (!r) return {};
    last_warnings = r->warnings;
    for (const LayoutIssue& w : r->warnings) {
      EXPECT_NE(w.code, LayoutIssueCode::overflow) << prefix << " " << w.block_id.value_or("");
    }
    // QV_KEEP_PDF=<folder> keeps a copy of every issued page to look at.
    if (const char* keep = std::getenv("QV_KEEP_PDF")) {
      fs::copy_file(r->pdf_path, fs::path(keep) / (std::string(GetParam().lang) + "-" +
                                                      (GetParam().paper == Paper::A4 ? "a4-" : "letter-") +
                                                      r->pdf_path.filename().string()),
                    fs::copy_options::overwrite_existing);
    }
    return r->pdf_path;
  }

  // A signer with a wide signature, so that where it stands in its box
  // shows.
  void add_signer() {
    ASSERT_TRUE(insert_asset_row(file.db(),
                                 AssetRow{.id = "sig", .profile_id = std::string(kProfileId),
                                          .kind = "signature", .bytes = make_image(400, 100, "png"),
                                          .mime = "image/png", .w = 400, .h = 100},
                                 1));
    ASSERT_TRUE(insert_signer_for_signature(file.db(), kProfileId, "sig", 1));
    exec_or_fail(file.db(), "UPDATE signers SET name = 'Claire Martin', title = 'Gérante'");
  }

  void SetUp() override {
    const PageCase& c = GetParam();
    ASSERT_TRUE(create_profile_with_defaults(file.db(), long_issuer(c.paper), c.lang));
    auto listed = select_doc_types_by_profile(file.db(), kProfileId, false);
    ASSERT_TRUE(listed);
    types = std::move(listed).value();
  }

  DbFile file;
  TempDir docs;
  TempDir scratch;
  std::vector<DocType> types;
  int drafts = 0;
  std::string last_id;                    // the document issue_kind issued last
  std::vector<LayoutIssue> last_warnings;  // and its warnings
  std::shared_ptr<TypesettingWorld> world = new_typst_world();
  PdfStoreEnv env{.files = platform::real_files(), .world = *world};
};

// The words of a PDF's text layer run together, so that a run broken over
// two lines reads as it was typed.
inline std::string joined_text(const fs::path& pdf) {
  std::string out;
  for (const std::string& w : all_words(pdf)) out += w;
  return out;
}

// pdftotext gives an Arabic word's letters in the order they stand on the
// page, right to left: a word is found as typed or in that order.
inline bool has_word(const std::string& printed, std::string_view word) {
  std::string visual;
  for (std::size_t end = word.size(); end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80) --start;
    visual += word.substr(start, end - start);
    end = start;
  }
  return printed.find(word) != std::string::npos || printed.find(visual) != std::string::npos;
}

inline bool page_has(const PdfPage& page, std::string_view w) {
  return std::any_of(page.words.begin(), page.words.end(), [&](const Word& x) { return x.text == w; });
}

// The first word of a label, as pdftotext splits it ("" for none).
inline std::string first_word_of(const std::optional<std::string>& label) {
  const std::vector<std::string> words = split_words(label.value_or(""));
  return words.empty() ? std::string() : words.front();
}

// A word of the page, exactly as typed or, for an Arabic one, in the order
// pdftotext gives its letters.
inline const Word* find_word(const PdfPage& page, std::string_view text) {
  for (const Word& w : page.words) {
    if (w.text == text || (w.text.size() == text.size() && has_word(w.text, text))) return &w;
  }
  return nullptr;
}

inline void append_utf8_char(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace quorvane::testing
