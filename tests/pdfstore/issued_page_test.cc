// The issued page as its reader gets it: every built-in kind issued with a
// long customer and a long issuer, in English and Arabic, on A4 and Letter,
// read back with pdftotext and pdftoppm. Each word of the text layer must be
// on the page, printed (there is ink under it) and clear of every other
// word, so that no text is cut away or hidden under a block while it stays
// searchable.
#include "pdfstore/issued_pages.h"


#include "model/labels.h"
#include "render/fonts.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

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

// The figures printed on the row of `description`, in reading order
// (right to left on a right-to-left page): the plain ones and the
// percentages apart, each in hundredths.
struct RowFigures {
  std::vector<std::int64_t> plain;
  std::vector<std::int64_t> percent;
};

RowFigures row_figures(const PdfPage& page, std::string_view description, bool rtl) {
  const auto at = std::find_if(page.words.begin(), page.words.end(), [&](const Word& w) { return w.text == description; });
  EXPECT_NE(at, page.words.end()) << description;
  if (at == page.words.end()) return {};
  const double middle = (at->y0 + at->y1) / 2;
  std::vector<Word> row;
  for (const Word& w : page.words) {
    if (std::abs((w.y0 + w.y1) / 2 - middle) < 3 && w.text != description) row.push_back(w);
  }
  std::sort(row.begin(), row.end(), [&](const Word& a, const Word& b) { return rtl ? a.x0 > b.x0 : a.x0 < b.x0; });
  RowFigures out;
  for (const Word& w : row) {
    std::string digits;
    bool decimals = false;
    int after = 0;
    for (char ch : w.text) {
      if (ch >= '0' && ch <= '9') {
        digits += ch;
        if (decimals) ++after;
      } else if (ch == '.' || ch == ',') {
        decimals = true;
      }
    }
    // A percent sign set apart by a no-break space is a word of its own.
    if (digits.empty() && w.text.find('%') != std::string::npos && !out.plain.empty()) {
      out.percent.push_back(out.plain.back());
      out.plain.pop_back();
    }
    if (digits.empty()) continue;
    std::int64_t hundredths = std::stoll(digits);
    for (; after < 2; ++after) hundredths *= 10;
    (w.text.find('%') != std::string::npos ? out.percent : out.plain).push_back(hundredths);
  }
  return out;
}

// Half away from zero, as the line amounts round.
std::int64_t rounded_division(std::int64_t value, std::int64_t by) { return (value + by / 2) / by; }

// On a profile whose prices include tax, each row's amount is its quantity
// times its unit price less its discount, both tax included and said so in
// the headers; a receipt keeps its plain amount header.
TEST_P(IssuedPageTest, TaxIncludedRowsAddUpAsPrinted) {
  const PageCase& c = GetParam();
  exec_or_fail(file.db(), "UPDATE profiles SET prices_include_tax = 1");
  const auto lines = [](Document& d) {
    d.lines = {Line{.id = "l1", .description = "Chairs", .qty = 300, .unit_price = 120000000, .tax_rate = 20000},
               Line{.id = "l2",
                    .description = "Desk",
                    .qty = 250,
                    .unit_price = 199990000,
                    .discount = Discount{.kind = Discount::Kind::Rate, .value = 10000},
                    .tax_rate = 20000}};
  };
  const fs::path invoice = issue_kind("INV-", "Thank you.", kLongParty, lines);
  ASSERT_FALSE(invoice.empty());
  EXPECT_EQ(unreadable_words(invoice, scratch.path()), "");
  const PdfPage page = pdf_words(invoice).front();
  const bool rtl = c.lang == "ar";
  struct Row {
    std::string_view description;
    std::int64_t amount;  // in cents, as the line's amounts make it
  };
  for (const Row& expected : {Row{"Chairs", 36000}, Row{"Desk", 44998}}) {
    SCOPED_TRACE(expected.description);
    const RowFigures row = row_figures(page, expected.description, rtl);
    ASSERT_EQ(row.plain.size(), 3u);  // quantity, unit price, amount
    const std::int64_t gross = rounded_division(row.plain[0] * row.plain[1], 100);
    const std::int64_t discount = row.percent.size() == 2 ? rounded_division(gross * row.percent[0], 10000) : 0;
    EXPECT_EQ(gross - discount, row.plain[2]);
    EXPECT_EQ(row.plain[2], expected.amount);
  }
  // The header as the text layer runs it together; in Arabic, its word
  // "including", which no other text of the page holds.
  std::string inclusive;
  for (const std::string& w : split_words(*tax_inclusive_column_label("amount", c.lang))) inclusive += w;
  if (c.lang == "ar") inclusive = "شامل";
  EXPECT_TRUE(has_word(joined_text(invoice), inclusive)) << inclusive;

  const fs::path receipt = issue_kind("PR-");
  ASSERT_FALSE(receipt.empty());
  EXPECT_FALSE(has_word(joined_text(receipt), inclusive)) << inclusive;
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
  // Every header and data cell of the line table holds text: what keeps the
  // last lines with the totals adds no cell a reader would meet empty.
  std::istringstream in(tags.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::size_t cells = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t depth = lines[i].find_first_not_of(' ');
    if (depth == std::string::npos || !(lines[i].compare(depth, 2, "TH") == 0 || lines[i].compare(depth, 2, "TD") == 0)) {
      continue;
    }
    ++cells;
    bool text = false;
    for (std::size_t k = i + 1; k < lines.size() && lines[k].find_first_not_of(' ') > depth && !text; ++k) {
      text = lines[k][lines[k].find_first_not_of(' ')] == '"';
    }
    EXPECT_TRUE(text) << "an empty cell at line " << i << " of " << tags.out;
  }
  EXPECT_GE(cells, 10u);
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
    const fs::path pdf = issue_kind("INV-", "Thank you.", kLongParty, [&](Document& d) { number_the_lines(d, count); });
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
      const fs::path pdf = issue_kind(prefix, "Thank you.", kLongParty, [&](Document& d) { number_the_lines(d, count); });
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

INSTANTIATE_TEST_SUITE_P(LanguagesAndPapers, CloseUnderTheLinesTest, ::testing::ValuesIn(english_and_arabic_pages()),
                         page_case_name);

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
  // right: "69001 Lyon, Auvergne-Rhone-Alpes", "44800 Saint-Herblain".
  for (const auto& [word, kind] :
       {std::pair<std::string_view, BlockKind>{rtl ? "Auvergne-Rhone-Alpes" : "69001", BlockKind::issuer},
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

// The tag tree of a PDF as pdfinfo prints it: one element a line, indented
// by its depth.
struct TagLine {
  std::size_t depth = 0;
  std::string text;
};

std::vector<TagLine> tag_tree(const fs::path& pdf) {
  const ToolRun r = run_tool("pdfinfo -struct " + shell_quote(pdf.string()) + " 2>/dev/null");
  std::vector<TagLine> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t depth = line.find_first_not_of(' ');
    if (depth == std::string::npos || line[depth] == '/') continue;  // attributes
    out.push_back({.depth = depth, .text = line.substr(depth)});
  }
  return out;
}

// The headings that stand inside a paragraph, as "H2 in P".
std::vector<std::string> headings_in_paragraphs(const std::vector<TagLine>& tree) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (!tree[i].text.starts_with("H")) continue;
    // Up the ancestors: each the nearest line above less deep than the last.
    std::size_t depth = tree[i].depth;
    for (std::size_t k = i; k-- > 0 && depth > 0;) {
      if (tree[k].depth >= depth) continue;
      depth = tree[k].depth;
      if (tree[k].text.starts_with("P ")) {
        out.push_back(tree[i].text);
        break;
      }
    }
  }
  return out;
}

// A letter with a phone number, a date and a Latin reference: on an Arabic
// page the number run sits on the line's baseline like the digits beside
// it, the reference stands at the right edge with the text, and each
// paragraph is tagged P with no heading inside one (the invoice's title and
// captions neither).
TEST_P(IssuedPageTest, ALetterSetsItsNumbersReferenceAndParagraphsAsItsPageReads) {
  const bool rtl = GetParam().lang == "ar";
  add_signer();
  const std::string text =
      rtl ? "نرجو التواصل على الرقم +966 11 234 5678 قبل 15 مارس.\n\nمع خالص التحيات،"
          : "Please call +44 20 7946 5678 before 15 March.\n\nYours sincerely,";
  const fs::path pdf = issue_kind("LTR-", text, kLongParty, [](Document& d) { d.reference = "NK/2026/017"; });
  ASSERT_FALSE(pdf.empty());
  const std::vector<PdfPage> pages = pdf_words(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const Word* run = find_word(pages[0], "5678");
  const Word* digits = find_word(pages[0], "15");
  ASSERT_TRUE(run && digits);
  EXPECT_NEAR(run->y1, digits->y1, 0.3) << "the number run stands on the line's baseline";
  const Word* reference = find_word(pages[0], "NK/2026/017");
  ASSERT_NE(reference, nullptr);
  // A Letter profile's letter stands centred on the wider page: equal side
  // margins, as on A4.
  const double margin = (GetParam().w - 523) / 2;
  if (rtl) {
    EXPECT_NEAR(reference->x1, GetParam().w - margin, 2.5) << "the reference stands at the page's right edge";
  } else {
    EXPECT_NEAR(reference->x0, margin, 2.5);
  }
  const std::vector<TagLine> tree = tag_tree(pdf);
  EXPECT_GE(std::count_if(tree.begin(), tree.end(), [](const TagLine& t) { return t.text.starts_with("P "); }), 2);
  EXPECT_EQ(headings_in_paragraphs(tree), std::vector<std::string>{});
  // Its subject is its title: the one first-level heading.
  const ToolRun tags = run_tool("pdfinfo -struct-text " + shell_quote(pdf.string()) + " 2>/dev/null");
  const std::size_t h1 = tags.out.find("H1 \"NK/2026/017");
  EXPECT_NE(h1, std::string::npos) << tags.out;
  EXPECT_EQ(tags.out.find("H1", h1 + 1), std::string::npos) << tags.out;
  const fs::path invoice = issue_kind("INV-");
  ASSERT_FALSE(invoice.empty());
  EXPECT_EQ(headings_in_paragraphs(tag_tree(invoice)), std::vector<std::string>{});
  EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
}

// A customer's long e-mail breaks only after its "@" and before its ".",
// "/" or "-", never after a hyphen, in the Arabic table's direction too,
// whose amount stands at its left.
TEST_P(IssuedPageTest, ALongEmailBreaksOnlyAtItsParts) {
  const std::string email =
      "accounts.payable.department.of.the.north.atlantic.logistics.group@long-domain-name.example.fr";
  PartySnap party = kLongParty;
  party.email = email;
  const fs::path pdf = issue_kind("INV-", "Thank you.", party);
  ASSERT_FALSE(pdf.empty());
  const std::vector<PdfPage> pages = pdf_words(pdf);
  ASSERT_FALSE(pages.empty());
  std::vector<std::string> pieces;
  for (const Word& w : pages[0].words) {
    if (w.text.size() > 3 && email.find(w.text) != std::string::npos) pieces.push_back(w.text);
  }
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  ASSERT_EQ(joined, email) << "the address is printed whole, in its order";
  ASSERT_GE(pieces.size(), 2u);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const bool at_mark = pieces[i].back() == '@' || std::string("./-").find(pieces[i + 1].front()) != std::string::npos;
    EXPECT_TRUE(at_mark) << pieces[i] << " / " << pieces[i + 1];
    EXPECT_NE(pieces[i].back(), '-') << pieces[i];
  }
  const Word* amount = find_word(pages[0], first_word_of(document_label(BlockKind::line_table, "amount", GetParam().lang)));
  const Word* description =
      find_word(pages[0], first_word_of(document_label(BlockKind::line_table, "description", GetParam().lang)));
  ASSERT_TRUE(amount && description);
  EXPECT_EQ(amount->x0 < description->x0, GetParam().lang == "ar") << "an Arabic table runs from the right";
}

// A date in the issuer's long style keeps its day, month and year on one
// line; the image of a signer whose name begins with a vowel is named with
// the French elision.
TEST_P(IssuedPageTest, ADateStaysWholeAndImagesAreNamedInTheLabelLanguage) {
  add_signer();
  exec_or_fail(file.db(), "UPDATE signers SET name = 'Élodie Martin'");
  exec_or_fail(file.db(), "UPDATE profiles SET date_style = 'd_month_yyyy'");
  const fs::path pdf = issue_kind("CERT-", GetParam().lang == "ar" ? "تقديرًا لإتمام الدورة بنجاح." : "For completing the course.");
  ASSERT_FALSE(pdf.empty());
  const std::vector<PdfPage> pages = pdf_words(pdf);
  ASSERT_FALSE(pages.empty());
  const Word* day = find_word(pages[0], "1");
  const Word* month = find_word(pages[0], "March");
  const Word* year = find_word(pages[0], "2026");
  ASSERT_TRUE(day && month && year);
  EXPECT_NEAR(day->y0, month->y0, 0.5);
  EXPECT_NEAR(month->y0, year->y0, 0.5);
  // The alternative texts of the archival PDF, as UTF-16 strings.
  const fs::path plain = scratch.path() / "plain.pdf";
  run_tool("qpdf --qdf --object-streams=disable " + shell_quote(pdf.string()) + " " + shell_quote(plain.string()));
  std::ifstream in(plain, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> alts;
  for (std::size_t at = bytes.find("/Alt <feff"); at != std::string::npos; at = bytes.find("/Alt <feff", at + 1)) {
    const std::size_t end = bytes.find('>', at);
    std::string text;
    for (std::size_t k = at + 10; k + 4 <= end; k += 4) {
      append_utf8_char(text, static_cast<char32_t>(std::stoul(bytes.substr(k, 4), nullptr, 16)));
    }
    alts.push_back(text);
  }
  const std::string expected = image_alt_text(GetParam().lang, "signature", "Élodie Martin");
  EXPECT_NE(std::find(alts.begin(), alts.end(), expected), alts.end()) << expected;
  if (GetParam().lang == "fr") {
    EXPECT_EQ(expected, "Signature d'Élodie Martin");
  }
}

// The marked text of a PDF's pages tagged with language `lang`: the
// content streams' spans that carry a /Lang of their own.
std::size_t spans_in_language(const fs::path& pdf, const fs::path& scratch, std::string_view lang) {
  const fs::path expanded = scratch / "expanded.pdf";
  run_tool("qpdf --qdf --object-streams=disable " + shell_quote(pdf.string()) + " " +
           shell_quote(expanded.string()));
  std::ifstream in(expanded, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "/MCID <digits>", then white space, then "/Lang (<lang>)".
  const std::string tail = "/Lang (" + std::string(lang) + ")";
  std::size_t count = 0;
  for (std::size_t at = bytes.find("/MCID "); at != std::string::npos; at = bytes.find("/MCID ", at + 1)) {
    std::size_t i = at + 6;
    const std::size_t digits = i;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    if (i == digits) continue;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t')) ++i;
    if (bytes.compare(i, tail.size(), tail) == 0) ++count;
  }
  return count;
}

// Arabic words on a page in a Latin language, and Latin words on an Arabic
// page, are tagged with their own language, for a reader that voices the
// page; the text they copy as is what was typed.
TEST_P(IssuedPageTest, RunsOfTheOtherScriptCarryTheirOwnLanguage) {
  const bool rtl = GetParam().lang == "ar";
  const std::string_view other = rtl ? "en" : "ar";
  const fs::path plain = issue_kind("INV-", rtl ? "شكرا لتعاملكم معنا." : "Thank you.", kLongParty,
                                    [&](Document& d) {
                                      for (Line& l : d.lines) l.description = rtl ? "تصميم" : "Design work";
                                    });
  ASSERT_FALSE(plain.empty());
  // The long party is Latin: only the Latin page has no run to mark.
  if (!rtl) {
    EXPECT_EQ(spans_in_language(plain, scratch.path(), other), 0u);
  }
  PartySnap party = kLongParty;
  party.name = "شركة النور للتجارة";
  const std::string description = "Printed binder, A4";
  const fs::path mixed = issue_kind("INV-", rtl ? "شكرا لتعاملكم معنا." : "Thank you.", party, [&](Document& d) {
    d.lines.front().description = rtl ? description : "Design work";
  });
  ASSERT_FALSE(mixed.empty());
  EXPECT_GT(spans_in_language(mixed, scratch.path(), other), 0u);
  const ToolRun text = run_tool("pdftotext -enc UTF-8 -raw " + shell_quote(mixed.string()) + " - 2>&1");
  if (rtl) {
    EXPECT_NE(text.out.find(description), std::string::npos) << text.out;
  }
  // An Arabic letter's Latin reference and a Latin letter's Arabic words.
  const fs::path letter =
      issue_kind("LTR-", rtl ? "نشكركم على طلب Quorvane Desk." : "We thank شركة النور for the order.");
  ASSERT_FALSE(letter.empty());
  EXPECT_GT(spans_in_language(letter, scratch.path(), other), 0u);
  EXPECT_EQ(unreadable_words(mixed, scratch.path()), "");
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndPapers, IssuedPageTest,
                         ::testing::Values(PageCase{"en", Paper::A4, 595.28, 841.89},
                                           PageCase{"en", Paper::Letter, 612, 792},
                                           PageCase{"ar", Paper::A4, 595.28, 841.89},
                                           PageCase{"ar", Paper::Letter, 612, 792},
                                           PageCase{"fr", Paper::A4, 595.28, 841.89},
                                           PageCase{"es", Paper::Letter, 612, 792}),
                         page_case_name);

}  // namespace
}  // namespace quorvane
