// Where the pages of a long document break, as its reader sees them:
// invoices of 8 to 32 lines with a payment note and notes of 50 to 400
// words, and letters of 50 to 400 words, issued in English and Arabic on A4
// and Letter and read back with pdftotext. No page starts with the notes or
// the payment note when they would have stood with the last lines and the
// totals, no page holds the totals without a line above them, and no page
// holds a letter's closing under a single line of a paragraph begun on the
// page before; the
// signature stands as far under the closing in every letter.
#include "pdfstore/issued_pages.h"

#include "model/labels.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;

// A line of a page: its words, top to bottom.
struct TextLine {
  double y0 = 0;
  double y1 = 0;
  std::vector<Word> words;
  // A word exactly, as typed or, for an Arabic one, in the order pdftotext
  // gives its letters (as they stand, right to left).
  bool has(std::string_view text) const {
    return std::any_of(words.begin(), words.end(), [&](const Word& w) {
      return w.text == text || (w.text.size() == text.size() && has_word(w.text, text));
    });
  }
  bool has_item() const {
    return std::any_of(words.begin(), words.end(), [](const Word& w) { return w.text.starts_with("Item"); });
  }
};

// The lines of a page between the running header (the line that names the
// document on later pages, above 52 pt) and the footer band.
std::vector<TextLine> body_lines(const PdfPage& page) {
  std::vector<Word> words;
  for (const Word& w : page.words) {
    if (w.y0 >= 52 && w.y1 <= page.h - 40) words.push_back(w);
  }
  // By the middle of their boxes: an Arabic word's box, drawn from its
  // font's taller edges, reaches into the lines above and below.
  const auto middle = [](const Word& w) { return (w.y0 + w.y1) / 2; };
  std::sort(words.begin(), words.end(), [&](const Word& a, const Word& b) { return middle(a) < middle(b); });
  std::vector<TextLine> lines;
  double line_middle = 0;
  for (const Word& w : words) {
    if (lines.empty() || middle(w) > line_middle + 3) {
      lines.push_back({.y0 = w.y0, .y1 = w.y1, .words = {w}});
      line_middle = middle(w);
    } else {
      lines.back().words.push_back(w);
      lines.back().y0 = std::min(lines.back().y0, w.y0);
      lines.back().y1 = std::max(lines.back().y1, w.y1);
    }
  }
  return lines;
}

// The word that opens each paragraph of a letter, and no other line.
std::string_view opening(std::string_view lang) { return lang == "ar" ? "كذلك" : "Further,"; }

std::string words_of(int count, std::string_view lang) {
  static constexpr std::string_view kEnglish[] = {"delivery", "schedule", "payment", "terms", "apply",
                                                  "to", "every", "order", "placed", "this", "season"};
  static constexpr std::string_view kArabic[] = {"تطبق", "شروط", "الدفع", "على", "كل", "طلب",
                                                 "خلال", "هذا", "الموسم", "والتسليم", "المتفق"};
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += i % 12 == 0 ? ". " : " ";
    out += lang == "ar" ? kArabic[i % 11] : kEnglish[i % 11];
  }
  return out + ".";
}

class PageBreaksTest : public IssuedPageTest {};

// Each page's first line under the header and the lines of the notes, the
// payment note and the totals, read from the issued invoice.
TEST_P(PageBreaksTest, NotesAndTotalsStandWithTheLastLines) {
  const PageCase& c = GetParam();
  const std::string lang(c.lang);
  const std::string notes_heading = first_word_of(document_label(BlockKind::notes, "heading", lang));
  const std::string payment_heading = first_word_of(document_label(BlockKind::payment_note, "heading", lang));
  const std::string total = first_word_of(document_label(BlockKind::totals, "gross", lang));
  const std::string description = first_word_of(document_label(BlockKind::line_table, "description", lang));
  const double area = c.h - 60 - 40;  // under the header band, above the footer
  std::size_t most_pages = 0;
  for (const int count : {8, 9, 10, 11, 12, 14, 17, 20, 24, 28, 32}) {
    for (const int words : {50, 100, 200, 300, 400}) {
      SCOPED_TRACE(std::to_string(count) + " lines, " + std::to_string(words) + " words");
      const fs::path pdf = issue_kind("INV-", words_of(words, lang), kLongParty, [&](Document& d) { number_the_lines(d, count); });
      ASSERT_FALSE(pdf.empty());
      const std::vector<PdfPage> pages = pdf_words(pdf);
      most_pages = std::max(most_pages, pages.size());
      const std::string last_item = "Item" + std::to_string(count);
      const std::string before_last = "Item" + std::to_string(count - 1);
      double unit = 0;  // how tall the last two lines and all under them stand
      bool unit_parted = false;
      bool starts_otherwise = false;
      for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::vector<TextLine> lines = body_lines(pages[p]);
        ASSERT_FALSE(lines.empty()) << "page " << p + 1 << " holds nothing";
        const auto at = [&](std::string_view w) {
          return std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) { return l.has(w); });
        };
        // The totals always have a line above them on their page.
        if (const auto gross = at(total); gross != lines.end()) {
          EXPECT_TRUE(std::any_of(lines.begin(), gross, [](const TextLine& l) { return l.has_item(); }))
              << "page " << p + 1 << " starts with the totals";
        }
        // From the line before the last to the end of the text, page by page.
        const auto from = at(before_last);
        if (from != lines.end() || unit > 0) {
          const double top = from != lines.end() ? from->y0 : lines.front().y0;
          unit += lines.back().y1 - top;
          unit_parted = unit_parted || (from == lines.end());
        }
        // A later page starts with the table (its repeated header), unless
        // what follows the last lines runs on over it.
        const TextLine& first = lines.front();
        if (p > 0 && !first.has(description) && !first.has_item()) {
          starts_otherwise = true;
          EXPECT_FALSE(first.has(total)) << "page " << p + 1 << " starts with the totals";
          if (first.has(notes_heading) || first.has(payment_heading)) {
            ADD_FAILURE() << "page " << p + 1 << " starts with a note's heading";
          }
        }
      }
      if (unit_parted || starts_otherwise) {
        // Only what could not stand on a page of its own with the last two
        // lines runs on (the page's area less its header row and spacing).
        EXPECT_GT(unit, area - 40) << "the last lines, totals and notes would have stood on one page";
      }
      EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
    }
  }
  EXPECT_GE(most_pages, 3u) << "the longest invoices run onto a third page";
}

// Letters whose closing falls on every line of a page: the signature stands
// as far under the closing each time, on its page, and the closing never
// starts a page with the last line of a paragraph begun before it.
TEST_P(PageBreaksTest, ALettersClosingTakesTwoLinesOrNone) {
  const std::string lang(GetParam().lang);
  add_signer();
  const std::string closing = lang == "ar" ? "مع خالص التحيات،" : "Yours sincerely,";
  const std::string closing_word = split_words(closing).front();
  std::vector<double> distances;
  std::size_t most_pages = 0;
  for (int words = 50; words <= 400; words += 10) {
    SCOPED_TRACE(std::to_string(words) + " words");
    std::string text;
    for (int done = 0; done < words;) {
      const int paragraph = std::min(100, words - done);
      if (done > 0) text += "\n\n";
      text += std::string(opening(lang)) + " " + words_of(paragraph - 1, lang);
      done += paragraph;
    }
    const fs::path pdf = issue_kind("LTR-", text + "\n\n" + closing, kLongParty);
    ASSERT_FALSE(pdf.empty());
    const std::vector<PdfPage> pages = pdf_words(pdf);
    most_pages = std::max(most_pages, pages.size());
    bool closed = false;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const std::vector<TextLine> lines = body_lines(pages[p]);
      const auto close = std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) {
        return l.has(closing_word);
      });
      if (close == lines.end()) continue;
      closed = true;
      // A single line above the closing is a whole paragraph, never the
      // end of one begun on the page before.
      if (p > 0 && close - lines.begin() == 1) {
        EXPECT_TRUE(lines.front().has(opening(lang))) << "a single line above the closing on page " << p + 1;
      }
      const auto name = std::find_if(close, lines.end(), [](const TextLine& l) { return l.has("Claire"); });
      ASSERT_NE(name, lines.end()) << "the signature stands on the closing's page";
      distances.push_back(name->y0 - close->y1);
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
  }
  ASSERT_FALSE(distances.empty());
  const auto [low, high] = std::minmax_element(distances.begin(), distances.end());
  EXPECT_LT(*high - *low, 1.0) << "the signature stands as far under the closing in every letter";
  EXPECT_GE(most_pages, 2u) << "the longest letters run onto a second page";
}

// Letters whose last paragraph runs to a given number of characters, an
// ordinary one, one that with the closing just stays within the length that
// goes whole with the closing, and one just over it, with as much text
// before them as puts the closing on every line of a page. A last paragraph
// within the length stands whole above the closing; a longer one leaves the
// closing at least two of its lines. Arabic takes twice as many bytes as
// characters, French a few more.
class LetterEndsTest : public IssuedPageTest {};

std::string letter_words_of(std::size_t characters, std::string_view lang) {
  static constexpr std::string_view kFrench[] = {"livraison", "échéance", "règlement", "à", "réception",
                                                 "de", "la", "facture", "prévue", "cette", "saison"};
  static constexpr std::string_view kArabic[] = {"تطبق", "شروط", "الدفع", "على", "كل", "طلب",
                                                 "خلال", "هذا", "الموسم", "والتسليم", "المتفق"};
  static constexpr std::string_view kEnglish[] = {"delivery", "falls", "due",   "on",
                                                  "receipt",  "of",    "the",   "invoice",
                                                  "issued",   "this",  "season"};
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0;; ++i) {
    const std::string_view word = lang == "ar"   ? kArabic[i % 11]
                                  : lang == "en" ? kEnglish[i % 11]
                                                 : kFrench[i % 11];
    std::size_t length = 0;
    for (const unsigned char c : word) length += (c & 0xC0) != 0x80 ? 1 : 0;
    if (count + 1 + length + 1 > characters) break;
    if (i > 0) {
      out += ' ';
      ++count;
    }
    out += word;
    count += length;
  }
  while (count + 1 < characters) {
    out += lang == "ar" ? "ـ" : "e";
    ++count;
  }
  return out + ".";
}

TEST_P(LetterEndsTest, TheClosingStandsUnderTwoLinesOfText) {
  const std::string lang(GetParam().lang);
  add_signer();
  const std::string closing =
      lang == "ar"   ? "وتفضلوا بقبول فائق الاحترام،"
      : lang == "en" ? "Yours sincerely,"
                     : "Veuillez agréer, Madame, Monsieur, mes salutations distinguées.";
  const std::string closing_word = split_words(closing).front();
  std::size_t most_pages = 0;
  std::size_t closing_chars = 0;
  for (const unsigned char c : closing) closing_chars += (c & 0xC0) != 0x80 ? 1 : 0;
  const std::size_t within = 600 - closing_chars - 2;
  for (const std::size_t last : {std::size_t{330}, within, std::size_t{640}}) {
    for (std::size_t before = 600; before <= 3000; before += 80) {
      SCOPED_TRACE(std::to_string(before) + " characters, then a last paragraph of " + std::to_string(last));
      const std::string text = letter_words_of(before, lang) + "\n\n" + letter_words_of(last, lang) + "\n\n" + closing;
      const fs::path pdf = issue_kind("LTR-", text, kLongParty);
      ASSERT_FALSE(pdf.empty());
      const std::vector<PdfPage> pages = pdf_words(pdf);
      most_pages = std::max(most_pages, pages.size());
      bool closed = false;
      for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::vector<TextLine> lines = body_lines(pages[p]);
        const auto close = std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) {
          return l.has(closing_word);
        });
        if (close == lines.end()) continue;
        closed = true;
        EXPECT_GE(close - lines.begin(), 2)
            << "the closing on page " << p + 1 << " under fewer than two lines";
        EXPECT_NE(std::find_if(close, lines.end(), [](const TextLine& l) { return l.has("Claire"); }), lines.end())
            << "the signature stands on the closing's page";
      }
      EXPECT_TRUE(closed);
      // The last paragraph, however parted, reads whole and in order over
      // the pages' bodies (a Latin one: pdftotext gives Arabic lines'
      // words in the order they stand).
      if (lang != "ar") {
        std::string body;
        for (const PdfPage& page : pages) {
          for (TextLine line : body_lines(page)) {
            std::sort(line.words.begin(), line.words.end(),
                      [](const Word& a, const Word& b) { return a.x0 < b.x0; });
            for (const Word& w : line.words) body += w.text;
          }
        }
        std::string paragraph = letter_words_of(last, lang);
        std::erase(paragraph, ' ');
        EXPECT_NE(body.find(paragraph), std::string::npos) << "the last paragraph reads whole";
      }
    }
  }
  EXPECT_GE(most_pages, 2u) << "the longest letters run onto a second page";
}

// A last paragraph over the length, parted two lines before its end, with
// a phone number (a run the markup holds on one line) moved word by word
// across where the next-to-last line starts: the cut never falls inside
// the run.
TEST_P(LetterEndsTest, APartedParagraphKeepsARunOnOneLine) {
  const std::string lang(GetParam().lang);
  add_signer();
  for (std::size_t words = 560; words <= 660; words += 6) {
    SCOPED_TRACE("a phone number after " + std::to_string(words) + " characters");
    const std::string text = letter_words_of(600, lang) + "\n\n" + letter_words_of(words, lang) +
                             " +44 117 496 0123 " + letter_words_of(lang == "ar" ? 110 : 95, lang) +
                             "\n\nClaire";
    const fs::path pdf = issue_kind("LTR-", text, kLongParty);
    ASSERT_FALSE(pdf.empty());
    bool found = false;
    for (const PdfPage& page : pdf_words(pdf)) {
      for (const TextLine& line : body_lines(page)) {
        if (!line.has("+44")) continue;
        found = true;
        EXPECT_TRUE(line.has("0123")) << "the phone number parted over two lines";
      }
    }
    EXPECT_TRUE(found);
  }
}

INSTANTIATE_TEST_SUITE_P(ArabicFrenchAndEnglish, LetterEndsTest,
                         ::testing::Values(PageCase{"ar", Paper::A4, 595.28, 841.89},
                                           PageCase{"ar", Paper::Letter, 612, 792},
                                           PageCase{"fr", Paper::A4, 595.28, 841.89},
                                           PageCase{"fr", Paper::Letter, 612, 792},
                                           PageCase{"en", Paper::A4, 595.28, 841.89},
                                           PageCase{"en", Paper::Letter, 612, 792}),
                         page_case_name);

// Invoices of 8 to 24 lines with a payment note and a one-sentence note:
// the pages never grow as lines are taken away, the 8-line Letter and the
// 11-line A4 invoice stand on one page, and the longest invoice of one page
// leaves less white under its close than the row it would take one more
// line, so that none that could have stood on one page is set on two.
TEST_P(PageBreaksTest, AShortInvoiceStaysOnOnePage) {
  const PageCase& c = GetParam();
  const std::string lang(c.lang);
  exec_or_fail(file.db(),
               "UPDATE profiles SET payment_note = 'Bank transfer within 30 days to IBAN FR76 3000 "
               "6000 0112 3456 7890 189, BIC AGRIFRPP, quoting the invoice number.'");
  const std::string note = lang == "ar" ? "شكرا لتعاملكم معنا ونتطلع إلى خدمتكم مرة أخرى."
                                        : "Thank you for your business, we look forward to working with you again.";
  const int one_page = c.paper == Paper::Letter ? 8 : 11;
  std::size_t previous_pages = 0;
  double previous_white = 0;
  double row = 0;
  for (int count = 8; count <= 24; ++count) {
    SCOPED_TRACE(std::to_string(count) + " lines");
    const fs::path pdf = issue_kind("INV-", note, kLongParty, [&](Document& d) { number_the_lines(d, count); });
    ASSERT_FALSE(pdf.empty());
    const std::vector<PdfPage> pages = pdf_words(pdf);
    if (count <= one_page) {
      EXPECT_EQ(pages.size(), 1u);
    }
    EXPECT_GE(pages.size(), previous_pages) << "a longer invoice on fewer pages";
    const std::vector<TextLine> lines = body_lines(pages.front());
    ASSERT_FALSE(lines.empty());
    const auto first = std::find_if(lines.begin(), lines.end(), [](const TextLine& l) { return l.has("Item1"); });
    const auto second = std::find_if(lines.begin(), lines.end(), [](const TextLine& l) { return l.has("Item2"); });
    ASSERT_TRUE(first != lines.end() && second != lines.end());
    row = second->y0 - first->y0;
    if (previous_pages == 1 && pages.size() == 2) {
      EXPECT_LT(previous_white, row + 1) << "one more line would have stood on the page";
    }
    // The flow of the built-in layouts ends where the line table's box does.
    const double flow_bottom = c.paper == Paper::Letter ? 610 : 660;
    previous_white = flow_bottom - lines.back().y1;
    previous_pages = pages.size();
    EXPECT_EQ(unreadable_words(pdf, scratch.path()), "");
  }
  EXPECT_EQ(previous_pages, 2u) << "the longest invoices run onto a second page";
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndPapers, PageBreaksTest, ::testing::ValuesIn(english_and_arabic_pages()),
                         page_case_name);

}  // namespace
}  // namespace quorvane
