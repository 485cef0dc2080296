// The issued page as its reader gets it: every built-in kind issued with a
// long customer and a long issuer, in English and Arabic, on A4 and Letter,
// read back with pdftotext and pdftoppm. Each word of the text layer must be
// on the page, printed (there is ink under it) and clear of every other
// word, so that no text is cut away or hidden under a block while it stays
// searchable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>

#include "db/assets.h"
#include "db/signers.h"
#include "image/test_images.h"
#include "model/builtin_layouts.h"
#include "model/labels.h"
#include "pdfstore/issue_fixture.h"
#include "render/fonts.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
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

double attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return -1;
  return std::stod(tag.substr(at + name.size() + 3));
}

// A word of pdftotext's markup as text: entities decoded, the invisible
// left-to-right and right-to-left marks dropped.
std::string plain_text(std::string word) {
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
std::vector<PdfPage> pdf_words(const fs::path& pdf) {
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

Gray render_page(const fs::path& pdf, int page, const fs::path& scratch) {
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

bool inked(const Gray& g, const Word& word) {
  for (int y = static_cast<int>(word.y0); y <= static_cast<int>(word.y1); ++y) {
    for (int x = static_cast<int>(word.x0); x <= static_cast<int>(word.x1); ++x) {
      if (g.dark(x, y)) return true;
    }
  }
  return false;
}

// A lone punctuation mark (a middle dot) can be too faint at one pixel per
// point to count as ink.
bool is_mark(const std::string& text) {
  return text.size() <= 3 && std::none_of(text.begin(), text.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

double overlap(const Word& a, const Word& b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0;
  const double smaller = std::min((a.x1 - a.x0) * (a.y1 - a.y0), (b.x1 - b.x0) * (b.y1 - b.y0));
  return smaller > 0 ? w * h / smaller : 0;
}

// Every word on its page, inked and clear of the others; an empty text when
// all hold, else what failed.
std::string unreadable_words(const fs::path& pdf, const fs::path& scratch) {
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

std::vector<std::string> all_words(const fs::path& pdf) {
  std::vector<std::string> out;
  for (const PdfPage& page : pdf_words(pdf)) {
    for (const Word& w : page.words) out.push_back(w.text);
  }
  return out;
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

const PartySnap kLongParty{
    .name = "Compagnie Internationale de Services Logistiques et de Transport Maritime du Grand "
            "Ouest Atlantique",
    .address = "Batiment C, troisieme etage\nZone Industrielle des Quatre Vents\n1250 avenue du "
               "General Leclerc\n44800 Saint-Herblain\nFrance",
    .email = "compta@logistique-atlantique.fr",
    .phone = "+33 2 40 00 00 00",
    .tax_id = "FR12345678901"};

Profile long_issuer(Paper paper) {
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

TEST_P(IssuedPageTest, EveryKindPrintsTheLongPartyWholeOnThePage) {
  const PageCase& c = GetParam();
  struct Kind {
    std::string_view prefix;
    std::vector<std::string> shown;  // texts that must be printed whole
  };
  add_signer();
  const std::string address = *kLongParty.address;
  const std::string ids = "TVA FR98765432109 SIRET 81234567800017";
  const std::string signer = "Claire Martin Gérante";
  // A receipt shows how much was received (tax included), how and for what.
  const std::string received = "EUR 18,93 Design work, phase 3 PO 2026/118";
  const std::vector<Kind> kinds{
      {"INV-", {kLongParty.name, address, *kLongParty.tax_id, *kLongParty.email, ids}},
      {"EST-", {kLongParty.name, address, *kLongParty.tax_id, *kLongParty.email, ids}},
      {"CN-", {kLongParty.name, address, *kLongParty.tax_id, *kLongParty.email, ids}},
      {"DN-", {kLongParty.name, address, *kLongParty.tax_id, *kLongParty.email, ids}},
      {"PR-", {kLongParty.name, address, "SIRET 81234567800017", received}},
      {"PO-", {kLongParty.name, address, *kLongParty.tax_id, *kLongParty.email, ids}},
      {"LTR-", {kLongParty.name, address, *kLongParty.email, "SIRET 81234567800017", signer}},
      {"CERT-", {kLongParty.name, signer}},
      {"DOC-", {}},
  };
  const std::vector<std::string> issuer{"Atelier Nord Conception et Fabrication de Mobilier",
                                        "Parc d'activites du Moulin, batiment 4"};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(std::string(kind.prefix) + " " + std::string(c.lang));
    const fs::path pdf = issue_kind(kind.prefix);
    ASSERT_FALSE(pdf.empty());
    const ToolRun info = run_tool("pdfinfo " + shell_quote(pdf.string()) + " 2>&1");
    std::ostringstream size;
    size << c.w << " x " << c.h << " pts";
    EXPECT_NE(info.out.find(size.str()), std::string::npos) << info.out;
    EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
    std::string printed;
    for (const std::string& w : all_words(pdf)) printed += w + " ";
    std::vector<std::string> shown = kind.shown;
    if (kind.prefix != "CERT-" && kind.prefix != "DOC-") shown.insert(shown.end(), issuer.begin(), issuer.end());
    for (const std::string& text : shown) {
      for (const std::string& w : split_words(text)) {
        EXPECT_NE(printed.find(w), std::string::npos) << w << " of " << text;
      }
    }
  }
}

TEST_P(IssuedPageTest, ALongLetterRunsOnAndClosesOnTheNextPage) {
  std::string body;
  for (int i = 0; i < 60; ++i) {
    body += "We write to confirm the arrangements agreed for the coming season of deliveries. ";
    if (i % 6 == 5) body += "\n\n";
  }
  body += "\n\nYours sincerely,\nClaire Martin, Director";  // about 600 words in all
  const fs::path pdf = issue_kind("LTR-", body);
  ASSERT_FALSE(pdf.empty());
  const std::vector<PdfPage> pages = pdf_words(pdf);
  ASSERT_EQ(pages.size(), 2u);
  const auto has = [](const PdfPage& page, std::string_view w) {
    return std::any_of(page.words.begin(), page.words.end(), [&](const Word& x) { return x.text == w; });
  };
  EXPECT_FALSE(has(pages[0], "sincerely,"));
  EXPECT_TRUE(has(pages[1], "sincerely,"));
  EXPECT_TRUE(has(pages[1], "Director"));
  EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
}

// A customer and notes written in Arabic read right to left on every page:
// an Arabic line stands against the right edge of its block, Arabic lines
// lie as far apart as Latin ones, and the copied text holds no invisible
// direction mark.
TEST_P(IssuedPageTest, ArabicTextReadsFromTheRightEdgeAtTheLatinLeading) {
  const PartySnap party{.name = "شركة النور للتجارة",
                        .address = "شارع الملك فهد\nالرياض\n+966 11 000 0000",
                        .email = {},
                        .phone = {},
                        .tax_id = "300000000000003"};
  const fs::path pdf = issue_kind(
      "INV-", "شكرا لتعاملكم معنا.\nيرجى الدفع خلال شهر.\nThank you for your order.\nPlease pay within a month.",
      party);
  ASSERT_FALSE(pdf.empty());
  // (pdftotext itself wraps right-to-left runs in U+202B and U+202C.)
  const ToolRun raw = run_tool("pdftotext -enc UTF-8 " + shell_quote(pdf.string()) + " - 2>&1");
  for (const std::string mark : {"\u200e", "\u200f", "\u2066", "\u2067", "\u2068", "\u2069"}) {
    EXPECT_EQ(raw.out.find(mark), std::string::npos) << "an invisible mark in " << raw.out;
  }
  EXPECT_NE(raw.out.find("+966 11 000 0000"), std::string::npos) << raw.out;
  EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");

  const Layout& layout = [&]() -> const Layout& {
    for (const DocType& t : types) {
      if (t.number_prefix == "INV-") return t.layout;
    }
    return types.front().layout;
  }();
  const auto block_of = [&](BlockKind kind) {
    const auto it = std::find_if(layout.blocks.begin(), layout.blocks.end(),
                                 [&](const Block& b) { return b.kind == kind && !b.hidden; });
    EXPECT_NE(it, layout.blocks.end());
    return it == layout.blocks.end() ? Block{} : *it;
  };
  const Block party_box = block_of(BlockKind::party);
  const Block notes_box = block_of(BlockKind::notes);
  const std::vector<PdfPage> pages = pdf_words(pdf);
  ASSERT_FALSE(pages.empty());
  // A word by its text; pdftotext gives an Arabic word's letters in the
  // order they stand on the page, right to left.
  const auto find = [&](std::string_view text) {
    std::string visual;
    for (std::size_t end = text.size(); end > 0;) {
      std::size_t start = end - 1;
      while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
      visual += text.substr(start, end - start);
      end = start;
    }
    for (const Word& w : pages[0].words) {
      if (w.text == text || w.text == visual) return w;
    }
    ADD_FAILURE() << "no word " << text;
    return Word{};
  };
  // The right end of the Arabic name and address and of the Arabic notes
  // meets the right edge of its block; the Latin notes start at the left.
  for (const std::string_view word : {"النور", "فهد", "لتعاملكم"}) {
    const Word w = find(word);
    const Block& box = word == "لتعاملكم" ? notes_box : party_box;
    // Each of these words stands second from the right end of its line: its
    // line's rightmost word ends at the edge.
    double right = 0;
    for (const Word& other : pages[0].words) {
      if (std::abs(other.y0 - w.y0) < 1) right = std::max(right, other.x1);
    }
    EXPECT_NEAR(right, box.x + box.w, 2.5) << word;
  }
  EXPECT_NEAR(find("Thank").x0, notes_box.x, 2.5);
  // Line pitch: two Arabic lines of the notes as far apart as two Latin ones.
  const double arabic_pitch = find("يرجى").y0 - find("شكرا").y0;
  const double latin_pitch = find("Please").y0 - find("Thank").y0;
  EXPECT_GT(latin_pitch, 5);
  EXPECT_NEAR(arabic_pitch, latin_pitch, 0.5);
}

// The tags read as the page does: the title as its heading, issuer, meta,
// party under its caption, table, totals, the tax summary under its caption
// as a table with header cells, notes; the running footer is no part of
// them. The captions are headings under the title.
TEST_P(IssuedPageTest, TheTagsFollowThePagesReadingOrder) {
  const fs::path pdf = issue_kind("INV-", "Thank you for your order.");
  ASSERT_FALSE(pdf.empty());
  const ToolRun tags = run_tool("pdfinfo -struct-text " + shell_quote(pdf.string()) + " 2>/dev/null");
  std::size_t at = 0;
  for (const std::string_view text : {"H1", "Atelier Nord", "INV-1", "H2", "Compagnie", "Design work, phase 1",
                                      "18,93", "H2", "TH", "Thank you for your order."}) {
    const std::size_t found = tags.out.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << " after " << at << " in " << tags.out;
    at = found;
  }
  EXPECT_EQ(tags.out.find("\"1\"", at), std::string::npos) << "the footer's page number is an artifact";
}

// The words of a PDF's text layer run together, so that a run broken over
// two lines reads as it was typed.
std::string joined_text(const fs::path& pdf) {
  std::string out;
  for (const std::string& w : all_words(pdf)) out += w;
  return out;
}

// pdftotext gives an Arabic word's letters in the order they stand on the
// page, right to left: a word is found as typed or in that order.
bool has_word(const std::string& printed, std::string_view word) {
  std::string visual;
  for (std::size_t end = word.size(); end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80) --start;
    visual += word.substr(start, end - start);
    end = start;
  }
  return printed.find(word) != std::string::npos || printed.find(visual) != std::string::npos;
}

bool page_has(const PdfPage& page, std::string_view w) {
  return std::any_of(page.words.begin(), page.words.end(), [&](const Word& x) { return x.text == w; });
}

// A signed and stamped letter to a customer with a long name closes on the
// page its text ends on, whatever the length of the address above it.
TEST_P(IssuedPageTest, ASignedLetterClosesOnThePageItsTextEnds) {
  add_signer();
  const std::string text =
      "We are pleased to confirm the arrangements agreed at our meeting last week. The first delivery "
      "will reach your warehouse early next month, and the remaining ones follow every second week "
      "as planned. Please let us know if anything changes.";
  for (int lines = 2; lines <= 9; ++lines) {
    SCOPED_TRACE(std::to_string(lines) + " address lines");
    PartySnap party = kLongParty;
    party.address.reset();
    for (int i = 1; i <= lines; ++i) {
      party.address = party.address.value_or("") + (i > 1 ? "\n" : "") + "Address line " + std::to_string(i);
    }
    const fs::path pdf = issue_kind("LTR-", text, party);
    ASSERT_FALSE(pdf.empty());
    const std::vector<PdfPage> pages = pdf_words(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(page_has(pages[0], "Claire"));
    EXPECT_TRUE(page_has(pages[0], "changes."));
    EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
  }
}

// No word of a line is lost: a first line of 2,000 characters starts on the
// first page under the table's header, one of 7,000 runs on over the pages
// it needs, and a customer's e-mail of 93 characters breaks at its block's
// edge; every word is printed once, inside its page and clear of the others.
TEST_P(IssuedPageTest, NoWordOfALongLineIsLost) {
  const auto words_of = [](int count, std::string_view stem) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " " : "") + std::string(stem) + std::to_string(1000 + i);
    return out;
  };
  const std::string email =
      "accounts.payable.department.of.the.north.atlantic.logistics.group@" "long-domain-name.example.fr";
  ASSERT_EQ(email.size(), 93u);
  PartySnap party = kLongParty;
  party.email = email;
  const std::string iban = "FR7630006000011234567890189FR7630006000011234567890189";
  struct Case {
    std::string first;
    std::size_t words;
  };
  const Case cases[] = {{words_of(222, "first"), 222}, {words_of(700, "long") + " " + iban, 701}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.size());
    const fs::path pdf = issue_kind("INV-", "Thank you.", party, [&](Document& d) {
      d.lines.front().description = c.first;
    });
    ASSERT_FALSE(pdf.empty());
    const std::vector<PdfPage> pages = pdf_words(pdf);
    ASSERT_FALSE(pages.empty());
    const std::string stem = c.first.substr(0, c.first.find('1'));
    EXPECT_TRUE(page_has(pages[0], stem + "1000")) << "the first line starts on the first page";
    std::size_t printed = 0;
    for (const std::string& w : all_words(pdf)) printed += w.starts_with(stem) ? 1 : 0;
    EXPECT_EQ(printed, c.words - (c.first.find(iban) != std::string::npos ? 1 : 0));
    const std::string joined = joined_text(pdf);
    EXPECT_NE(joined.find(email), std::string::npos);
    if (c.first.find(iban) != std::string::npos) {
      EXPECT_NE(joined.find(iban), std::string::npos);
    }
    EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
  }
}

// A number run kept on one line in Arabic text (an IBAN in groups) that is
// wider than its block breaks at its spaces, and a run of sixty digits
// breaks where it meets the edge: every digit is printed, none cut.
TEST_P(IssuedPageTest, NoNumberRunIsCutAtItsBlocksEdge) {
  const std::string iban = "SA03 8000 0000 6080 1016 7519 0000 1111 2222 3333 4444 5555 6666 7777";
  const std::string digits(60, '9');
  PartySnap party = kLongParty;
  party.address = "\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u0643 " + iban;
  const fs::path pdf = issue_kind("INV-", "\u0627\u0644\u062d\u0633\u0627\u0628 " + iban + " " + digits,
                                  party, [&](Document& d) { d.lines.front().description = digits; });
  ASSERT_FALSE(pdf.empty());
  // Every group of the IBAN is printed in the address and in the notes.
  const std::vector<std::string> printed = all_words(pdf);
  for (const std::string& group : split_words(iban)) {
    const std::vector<std::string> groups = split_words(iban);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), group), 2 * std::count(groups.begin(), groups.end(), group))
        << group;
  }
  // The pieces of the digit run give it whole in the line and in the notes.
  std::string pieces;
  for (const std::string& w : printed) {
    if (std::all_of(w.begin(), w.end(), [](char c) { return c == '9'; })) pieces += w;
  }
  EXPECT_EQ(pieces, digits + digits);
  EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
}

// A signature and stamp under an invoice's line table close the page the
// table and totals end on; when the page has no room for them, they start
// the next page with the totals above them, never alone.
TEST_P(IssuedPageTest, ASignatureUnderTheTableNeverStandsAlone) {
  add_signer();
  DocType& type = *std::find_if(types.begin(), types.end(), [](const DocType& t) { return t.number_prefix == "INV-"; });
  // Beside the payment note, as a signature under an invoice's table stands.
  const auto payment = std::find_if(type.layout.blocks.begin(), type.layout.blocks.end(),
                                    [](const Block& b) { return b.kind == BlockKind::payment_note; });
  ASSERT_NE(payment, type.layout.blocks.end());
  type.layout.blocks.push_back(make_block("b20", BlockKind::signature, 380, payment->y, 180, 70, 10, Repeat::last));
  ASSERT_TRUE(save_doc_type(file.db(), type));
  std::size_t most_pages = 0;
  for (int count = 4; count <= 26; count += 2) {
    SCOPED_TRACE(std::to_string(count) + " lines");
    const fs::path pdf = issue_kind("INV-", "Thank you.", kLongParty, [&](Document& d) {
      d.lines.resize(static_cast<std::size_t>(count), d.lines.front());
      for (int i = 0; i < count; ++i) {
        d.lines[static_cast<std::size_t>(i)].id = "l" + std::to_string(i);
        d.lines[static_cast<std::size_t>(i)].description = "Item" + std::to_string(i + 1);
      }
    });
    ASSERT_FALSE(pdf.empty());
    const std::vector<PdfPage> pages = pdf_words(pdf);
    most_pages = std::max(most_pages, pages.size());
    const PdfPage* signed_page = nullptr;
    Word name;
    for (const PdfPage& page : pages) {
      for (const Word& w : page.words) {
        if (w.text == "Claire") {
          signed_page = &page;
          name = w;
        }
      }
    }
    ASSERT_NE(signed_page, nullptr);
    // The lines of text above the signature's box, under the line that
    // names the document on a later page.
    std::vector<double> lines_above;
    for (const Word& w : signed_page->words) {
      if (w.y0 < 52 || w.y1 > name.y0 - 48) continue;
      if (std::none_of(lines_above.begin(), lines_above.end(), [&](double y) { return std::abs(y - w.y0) < 2; })) {
        lines_above.push_back(w.y0);
      }
    }
    EXPECT_GE(lines_above.size(), 2u);
    // No page holds only its running header and footer.
    for (const PdfPage& page : pages) {
      EXPECT_TRUE(std::any_of(page.words.begin(), page.words.end(), [&](const Word& w) {
        return w.y0 >= 52 && w.y1 <= page.h - 40;
      })) << "an empty page";
    }
    EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
  }
  EXPECT_GE(most_pages, 2u) << "the longest table runs onto a second page";
}

// The kinds whose signature (and stamp) may follow the line table with
// nothing between: the layouts as a user stores them.
class CloseUnderTheLinesTest : public IssuedPageTest {
 protected:
  DocType& type_of(std::string_view prefix) {
    return *std::find_if(types.begin(), types.end(), [&](const DocType& t) { return t.number_prefix == prefix; });
  }
  static Block& block_of(Layout& layout, BlockKind kind) {
    return *std::find_if(layout.blocks.begin(), layout.blocks.end(), [&](const Block& b) { return b.kind == kind; });
  }
  void add_stamp() {
    ASSERT_TRUE(insert_asset_row(file.db(),
                                 AssetRow{.id = "stamp", .profile_id = std::string(kProfileId),
                                          .kind = "stamp", .bytes = make_image(200, 200, "png"),
                                          .mime = "image/png", .w = 200, .h = 200},
                                 1));
    ASSERT_TRUE(upsert_profile_mark(file.db(), kProfileId, "stamp", "stamp"));
  }
};

// A signature (with a stamp) set right under the line table, with no totals
// between them, starts a page only with the table's last lines above it,
// under the repeated header, whatever the number of lines and wherever the
// table ends; no word is lost or overprinted on the way.
TEST_P(CloseUnderTheLinesTest, ASignatureRightUnderTheLinesNeverStandsAlone) {
  add_signer();
  add_stamp();
  // A delivery note (prices hidden, no totals) signed and stamped under its
  // lines, above its notes.
  {
    Layout& layout = type_of("DN-").layout;
    const Block& table = block_of(layout, BlockKind::line_table);
    const double under = table.y + table.h + 10;
    layout.blocks.push_back(make_block("b30", BlockKind::signature, 36, under, 180, 70, 10, Repeat::last));
    layout.blocks.push_back(make_block("b31", BlockKind::stamp, 479, under, 80, 70, 10, Repeat::last));
  }
  // A purchase order whose layout hides its totals.
  {
    Layout& layout = type_of("PO-").layout;
    layout.hide.totals = true;
    const Block& table = block_of(layout, BlockKind::line_table);
    layout.blocks.push_back(
        make_block("b30", BlockKind::signature, 379, table.y + table.h + 4, 180, 70, 10, Repeat::last));
  }
  // An invoice layout without totals whose signature stands beside the
  // payment note, in the row right under the lines.
  {
    Layout& layout = type_of("INV-").layout;
    std::erase_if(layout.blocks, [](const Block& b) { return b.anchor == Anchor::after_table; });
    const Block& payment = block_of(layout, BlockKind::payment_note);
    layout.blocks.push_back(make_block("b30", BlockKind::signature, 380, payment.y, 180, 70, 10, Repeat::last));
  }
  for (const std::string_view prefix : {"DN-", "PO-", "INV-"}) ASSERT_TRUE(save_doc_type(file.db(), type_of(prefix)));

  std::vector<int> counts{1, 2, 3};
  for (int count = 12; count <= 60; count += 2) counts.push_back(count);
  for (const std::string_view prefix : {"DN-", "PO-", "INV-"}) {
    std::size_t most_pages = 0;
    for (const int count : counts) {
      SCOPED_TRACE(std::string(prefix) + " " + std::to_string(count) + " lines");
      const fs::path pdf = issue_kind(prefix, "Thank you.", kLongParty, [&](Document& d) {
        d.lines.resize(static_cast<std::size_t>(count), d.lines.front());
        for (int i = 0; i < count; ++i) {
          d.lines[static_cast<std::size_t>(i)].id = "l" + std::to_string(i);
          d.lines[static_cast<std::size_t>(i)].description = "Item" + std::to_string(i + 1);
        }
      });
      ASSERT_FALSE(pdf.empty());
      const std::vector<PdfPage> pages = pdf_words(pdf);
      ASSERT_FALSE(pages.empty());
      most_pages = std::max(most_pages, pages.size());
      // The signer's name under the last line, on its page.
      const auto signed_page = std::find_if(pages.begin(), pages.end(), [](const PdfPage& page) {
        return page_has(page, "Claire");
      });
      ASSERT_NE(signed_page, pages.end());
      const Word name = *std::find_if(signed_page->words.begin(), signed_page->words.end(),
                                      [](const Word& w) { return w.text == "Claire"; });
      const std::string last_line = "Item" + std::to_string(count);
      const auto line = std::find_if(signed_page->words.begin(), signed_page->words.end(),
                                     [&](const Word& w) { return w.text == last_line; });
      ASSERT_NE(line, signed_page->words.end()) << "the last line stands on the signature's page";
      EXPECT_LT(line->y1, name.y0);
      if (count <= 3) {
        EXPECT_EQ(pages.size(), 1u);
      }
      // No page holds only its running header and footer.
      for (const PdfPage& page : pages) {
        EXPECT_TRUE(std::any_of(page.words.begin(), page.words.end(), [&](const Word& w) {
          return w.y0 >= 52 && w.y1 <= page.h - 40;
        })) << "an empty page";
      }
      EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
    }
    EXPECT_GE(most_pages, 3u) << prefix << ": sixty lines run onto a third page";
  }

  // A last line too long to stand unbroken with the signature breaks across
  // pages as any line does: every word of it is printed, the signature after.
  for (const int count : {14, 18}) {
    SCOPED_TRACE(std::to_string(count) + " lines, the last one long");
    std::string long_line;
    for (int i = 0; i < 300; ++i) long_line += (i ? " " : "") + std::string("word") + std::to_string(1000 + i);
    const fs::path pdf = issue_kind("DN-", "Thank you.", kLongParty, [&](Document& d) {
      d.lines.resize(static_cast<std::size_t>(count), d.lines.front());
      for (int i = 0; i < count; ++i) d.lines[static_cast<std::size_t>(i)].id = "l" + std::to_string(i);
      d.lines.back().description = long_line;
    });
    ASSERT_FALSE(pdf.empty());
    const std::vector<std::string> words = all_words(pdf);
    EXPECT_EQ(std::count_if(words.begin(), words.end(), [](const std::string& w) { return w.starts_with("word"); }), 300);
    const auto last = std::find(words.begin(), words.end(), "word1299");
    EXPECT_NE(std::find(last, words.end(), "Claire"), words.end()) << "the signature follows the line";
    EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
  }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndPapers, CloseUnderTheLinesTest,
                         ::testing::Values(PageCase{"en", Paper::A4, 595.28, 841.89},
                                           PageCase{"en", Paper::Letter, 612, 792},
                                           PageCase{"ar", Paper::A4, 595.28, 841.89},
                                           PageCase{"ar", Paper::Letter, 612, 792}),
                         [](const auto& info) {
                           return std::string(info.param.lang) +
                                  (info.param.paper == Paper::A4 ? "_A4" : "_Letter");
                         });

// A credit note names the document it corrects from its stored link, heads
// its customer as the one credited and falls due on no date; one linked to
// nothing is issued with a warning.
TEST_P(IssuedPageTest, ACreditNoteNamesTheDocumentItCorrects) {
  const std::string lang(GetParam().lang);
  ASSERT_FALSE(issue_kind("INV-").empty());
  const std::string invoice = last_id;
  const fs::path pdf = issue_kind("CN-", "Thank you.", kLongParty,
                                  [&](Document& d) { d.original_doc_id = invoice; });
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
  std::string printed;
  for (const std::string& w : all_words(pdf)) printed += w + " ";
  for (const std::string& w : split_words(credit_note_for_text(lang, "INV-1", "01/03/2026"))) {
    EXPECT_TRUE(has_word(printed, w)) << w << " in " << printed;
  }
  EXPECT_EQ(printed.find("31/03/2026"), std::string::npos) << "no due date";
  EXPECT_EQ(printed.find("FR76"), std::string::npos) << "no bank details";
  EXPECT_TRUE(std::none_of(last_warnings.begin(), last_warnings.end(), [](const LayoutIssue& w) {
    return w.code == LayoutIssueCode::unlinked_credit_note;
  }));

  ASSERT_FALSE(issue_kind("CN-").empty());
  EXPECT_TRUE(std::any_of(last_warnings.begin(), last_warnings.end(), [](const LayoutIssue& w) {
    return w.code == LayoutIssueCode::unlinked_credit_note;
  }));
}

// An estimate says how long it holds and asks for no payment; an invoice
// prints the issuer's website and payment note.
TEST_P(IssuedPageTest, AnEstimateSaysHowLongItHolds) {
  for (const bool valid : {true, false}) {
    SCOPED_TRACE(valid);
    const fs::path pdf = issue_kind("EST-", "Thank you.", kLongParty, [&](Document& d) {
      if (valid) d.valid_until = "2026-04-15";
    });
    ASSERT_FALSE(pdf.empty());
    const std::string printed = joined_text(pdf);
    EXPECT_EQ(printed.find("15/04/2026") != std::string::npos, valid) << printed;
    EXPECT_EQ(printed.find("31/03/2026"), std::string::npos) << "no due date";
    EXPECT_EQ(printed.find("FR76"), std::string::npos) << "no bank details";
  }
  const fs::path invoice = issue_kind("INV-");
  const std::string printed = joined_text(invoice);
  EXPECT_NE(printed.find("https://example.test"), std::string::npos) << printed;
  EXPECT_NE(printed.find("FR76"), std::string::npos) << printed;
}

// On a page whose labels read right to left every row of the issuer and
// party blocks stands at the block's right edge, a Latin one too (at the
// left edge where they read left to right), and a phone number in Arabic
// text reads in its order, on one line.
TEST_P(IssuedPageTest, BlocksStartAtTheEdgeTheirLabelsReadFrom) {
  const bool rtl = GetParam().lang == "ar";
  const std::string phone = "+966 11 234 5678";
  const fs::path pdf = issue_kind("INV-", "\u0627\u062a\u0635\u0644\u0648\u0627 \u0628\u0646\u0627 \u0639\u0644\u0649 " + phone +
                                              " \u0634\u0643\u0631\u0627");
  ASSERT_FALSE(pdf.empty());
  const ToolRun raw = run_tool("pdftotext -enc UTF-8 " + shell_quote(pdf.string()) + " - 2>&1");
  EXPECT_NE(raw.out.find(phone), std::string::npos) << raw.out;
  const Layout& layout = [&]() -> const Layout& {
    for (const DocType& t : types) {
      if (t.number_prefix == "INV-") return t.layout;
    }
    return types.front().layout;
  }();
  const std::vector<PdfPage> pages = pdf_words(pdf);
  ASSERT_FALSE(pages.empty());
  // The line's first word where it reads from the left, its last from the
  // right: "44800 Saint-Herblain".
  for (const auto& [word, kind] :
       {std::pair<std::string_view, BlockKind>{"Lyon", BlockKind::issuer},
        {rtl ? "Saint-Herblain" : "44800", BlockKind::party}}) {
    const auto block = std::find_if(layout.blocks.begin(), layout.blocks.end(),
                                    [&](const Block& b) { return b.kind == kind; });
    ASSERT_NE(block, layout.blocks.end());
    const auto w = std::find_if(pages[0].words.begin(), pages[0].words.end(),
                                [&](const Word& x) { return x.text == word; });
    ASSERT_NE(w, pages[0].words.end()) << word;
    if (rtl) {
      EXPECT_NEAR(w->x1, block->x + block->w, 2.5) << word;
    } else {
      EXPECT_NEAR(w->x0, block->x, 2.5) << word;
    }
  }
  EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndPapers, IssuedPageTest,
                         ::testing::Values(PageCase{"en", Paper::A4, 595.28, 841.89},
                                           PageCase{"en", Paper::Letter, 612, 792},
                                           PageCase{"ar", Paper::A4, 595.28, 841.89},
                                           PageCase{"ar", Paper::Letter, 612, 792},
                                           PageCase{"fr", Paper::A4, 595.28, 841.89},
                                           PageCase{"es", Paper::Letter, 612, 792}),
                         [](const auto& info) {
                           return std::string(info.param.lang) +
                                  (info.param.paper == Paper::A4 ? "_A4" : "_Letter");
                         });

}  // namespace
}  // namespace quorvane
