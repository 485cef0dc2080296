// Text primitives, the per-thread context and the shared building blocks of
// document markup.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/typst_src/building_blocks.h"
#include "render/typst_src/script.h"
#include "render/typst_src/text.h"

namespace quorvane {
namespace {

using testing::block_caption;
using testing::caption;
using testing::literal;
using testing::small_view;

// Builds a context where one language is both the label language and the first of the pair, so the
// two cannot disagree. With the default empty texts the pair exists but carries no second text,
// which is how the tests reach the paths that fall back to a single language.
MarkupLanguages pair_context(std::string label, std::string second, TextMap texts = {}) {
  MarkupLanguages v;
  v.label_language = label;
  // The label goes into the context twice, so it is copied both times; only the arguments used
  // once are moved.
  v.pair = LanguagePair{label, std::move(second), std::move(texts)};
  return v;
}

// ---- Literals and lengths ---------------------------------------------------

TEST(MarkupText, LiteralsEscapeQuotesAndBackslashesOnly) {
  // A newline, "#", "]", "$" and comment marks pass through unchanged because they have no special
  // meaning inside a Typst string. Escaping them as for markup would alter the printed text.
  EXPECT_EQ(escape_typst_string("a\"b\\c\nd #x ] $ // /* */"), "a\\\"b\\\\c\nd #x ] $ // /* */");
  // Starting from "[" shows that the literal is appended and what is already in the buffer
  // survives. The closing semicolon ends the code expression, so markup written after it is not
  // read as part of it.
  std::string out = "[";
  push_typst_text_literal(out, "say \"hi\" \\o/");
  EXPECT_EQ(out, "[#\"say \\\"hi\\\" \\\\o/\";");
}

// An address in a box's text is written as the call of its rule with its
// parts: each part after the first starts with a "-", "." or "/" or follows
// an "@", so that no line of it ends with a hyphen or a dot; marks in a row
// ("://") and the full stop after an address stay whole. A zero-width space still
// marks a break and leaves no character in the copied text.
TEST(MarkupText, AddressesAreWrittenInTheirParts) {
  const std::string zw = "\u200b";
  struct Case {
    std::string text;
    std::string expected;
  };
  // An "@" alone does not make an address: "@handle x@" lacks text on one side of each sign and
  // "dotted.name" has neither "@" nor "://", so both stay plain literals. Text around an address
  // keeps its spaces in literals of its own, as in "Write to " and " Thanks", while the full stop
  // stays in the last part, ".test.".
  const Case cases[] = {
      {"ap@globex.example", "#qv-addr((\"ap@\", \"globex\", \".example\", ), 100pt);"},
      {"accounts.payable@whitcombe-ravensworth.example",
       "#qv-addr((\"accounts\", \".payable@\", \"whitcombe\", \"-ravensworth\", \".example\", ), 100pt);"},
      {"https://www.example.test/a",
       "#qv-addr((\"https://www\", \".example\", \".test\", \"/a\", ), 100pt);"},
      {"Write to ap@example.test. Thanks",
       "#\"Write to \";#qv-addr((\"ap@\", \"example\", \".test.\", ), 100pt);#\" Thanks\";"},
      {"dotted.name", "#\"dotted.name\";"},
      {"@handle x@", "#\"@handle x@\";"},
  };
  for (const Case& c : cases) {
    // Address splitting depends on this scope, and its 100 comes back as the 100pt argument of the
    // rule call. It is created anew in each pass and ends with it, so the checks after the loop
    // run with no room set.
    const RunRoomScope room(100, 9);
    std::string out;
    push_typst_text_literal(out, c.text);
    EXPECT_EQ(out, c.expected) << c.text;
  }
  std::string plain;
  push_typst_text_literal(plain, "ap@globex.example");
  EXPECT_EQ(plain, "#\"ap@globex.example\";") << "outside a box, as typed";

  std::string out;
  push_typst_text_literal(out, "a" + zw + "b\"" + zw);
  // Each zero-width space closes the current literal, writes an empty box and opens the next
  // literal. Two marks therefore give three literals, the last one empty because the text ends on
  // a mark. This happens outside a box as well.
  EXPECT_EQ(out, "#\"a\";#box();#\"b\\\"\";#box();#\"\";");
}

TEST(MarkupText, LengthsAreTheShortestExactDecimal) {
  struct Case {
    double v;
    std::string_view text;
  };
  // The text must read back as the same double, so 841.89 - 30 gives "811.89" while 0.1 + 0.2
  // keeps all its digits. Exponents are written out in full, negative zero loses its sign, and NaN
  // and infinity become "0", so the result is a plain decimal number in each of these cases.
  const Case cases[] = {
      {.v = 36, .text = "36"},
      {.v = 595.28, .text = "595.28"},
      {.v = 0.5, .text = "0.5"},
      {.v = 841.89 - 30, .text = "811.89"},
      {.v = 0.1 + 0.2, .text = "0.30000000000000004"},
      {.v = -12.25, .text = "-12.25"},
      {.v = -0.0, .text = "0"},
      {.v = 1e21, .text = "1000000000000000000000"},
      {.v = 1e-7, .text = "0.0000001"},
      {.v = std::numeric_limits<double>::quiet_NaN(), .text = "0"},
      {.v = std::numeric_limits<double>::infinity(), .text = "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_length(c.v), c.text) << c.v;
  // The smallest positive double has its single digit 5 in the 324th decimal place: "0." plus 323
  // zeros plus "5" makes 326 characters. A shorter fixed buffer would cut off or lose such a
  // value.
  EXPECT_EQ(format_length(5e-324).size(), 326u);
}

// ---- Languages and the context ----------------------------------------------

// ---- Free text ----------------------------------------------------------------

TEST(MarkupText, FirstStrongCharacterSetsTheDirection) {
  struct Case {
    std::string_view text;
    std::optional<Dir> dir;
  };
  // No strong character gives nullopt rather than a default, which lets the caller keep the
  // surrounding direction. In the first isolate case everything from U+2067 to U+2069 is passed
  // over, so the "A" of "Acme" decides; in the unclosed one nothing is left to decide. Bytes that
  // are not valid UTF-8 do not count as letters.
  const Case cases[] = {
      {"Thank you.", Dir::ltr},
      {"شكرا لتعاملكم معنا.", Dir::rtl},
      {"12.50 € شكرا", Dir::rtl},           // digits, symbols and spaces are not strong
      {"(Acme) شركة", Dir::ltr},            // the first letter decides, not the most
      {"שלום", Dir::rtl},                   // Hebrew
      {"Ωmega", Dir::ltr},                  // Greek
      {"漢字", Dir::ltr},                   // CJK
      {"\u200Eشكرا", Dir::ltr},             // a left-to-right mark counts as a letter
      {"\u200FAcme", Dir::rtl},             // and so does the right-to-left mark
      {"\u2067شركة\u2069 Acme", Dir::ltr},  // an isolate is skipped
      {"\u2068abc", std::nullopt},          // up to its end when unclosed
      {"١٢٣ - 42 ...", std::nullopt},       // Arabic-Indic and ASCII digits
      {"\u064Eُ", std::nullopt},             // vowel signs alone
      {"", std::nullopt},
      {"\xFF\xFE", std::nullopt},  // broken UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(first_strong_direction(c.text), c.dir) << c.text;
}

TEST(MarkupText, FreeTextIsWrappedOnlyAgainstItsContext) {
  // Starts from an empty buffer on each call, so the result is exactly what append_free_text adds
  // for that text and context.
  const auto free = [](std::string_view text, Dir context) {
    std::string out;
    append_free_text(out, text, context);
    return out;
  };
  EXPECT_EQ(free("Thanks.", Dir::ltr), literal("Thanks."));
  // Language and direction are marked separately: Arabic in a right-to-left context needs no
  // direction wrapper but still carries its language.
  EXPECT_EQ(free("شكرا.", Dir::rtl), testing::in_language("ar", literal("شكرا.")));
  // Digits have no direction of their own, so there is nothing to set against the context and the
  // literal stays bare.
  EXPECT_EQ(free("12.50", Dir::rtl), literal("12.50"));
  // When the direction does differ, the direction wrapper goes outside and the language marking
  // inside it.
  EXPECT_EQ(free("شكرا.", Dir::ltr),
            "#text(dir: rtl, overhang: false)[" + testing::in_language("ar", literal("شكرا.")) + "]");
  EXPECT_EQ(free("Acme \"Ltd\".", Dir::rtl),
            "#text(dir: ltr, overhang: false)[" + literal("Acme \"Ltd\".") + "]");
}

TEST(MarkupText, LanguageArgumentsTreatOnlyExactArAsArabic) {
  EXPECT_EQ(language_arguments("ar"),
            "lang: \"ar\", dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\")");
  // The comparison is case-sensitive: "AR" is passed on as written, but gets left-to-right text
  // and no Arabic font list.
  EXPECT_EQ(language_arguments("AR"), "lang: \"AR\", dir: ltr");
  // The result has no leading "#", so it fits where Typst already expects code; in markup the
  // caller has to add the sign, as the bilingual label does.
  EXPECT_EQ(text_in_language_markup("Net", "fr"), "text(lang: \"fr\", dir: ltr)[#\"Net\";]");
  // Without an explicit alignment the side follows the direction, right for Arabic and left for
  // English. An explicit one replaces that side and leaves the direction alone, as the centred
  // case below shows.
  EXPECT_EQ(language_text_args("ar", std::nullopt),
            "#set text(lang: \"ar\", dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"))\n"
            "#set align(right)\n");
  EXPECT_EQ(language_text_args("en", std::nullopt),
            "#set text(lang: \"en\", dir: ltr)\n#set align(left)\n");
  EXPECT_EQ(language_text_args("ar", Align::center),
            "#set text(lang: \"ar\", dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"))\n"
            "#set align(center)\n");
}

TEST(MarkupText, BilingualLabelsNeedAPairAndASecondLabel) {
  // No context is set yet, so there is no second language to mark the label with and the second
  // label is dropped.
  EXPECT_EQ(bilingual_label_markup("Qty", std::string("Qté")), "[#\"Qty\";]");
  // Holds until the end of the test, so both checks below see the pair. With a pair but no second
  // label the output is the same as without a pair; only both together give two stacked lines.
  const MarkupLanguageScope scope(pair_context("en", "fr"));
  EXPECT_EQ(bilingual_label_markup("Qty", std::nullopt), "[#\"Qty\";]");
  EXPECT_EQ(bilingual_label_markup("Qty", std::string("Qté")),
            "[#text(lang: \"en\", dir: ltr)[#\"Qty\";]#linebreak()#text(lang: \"fr\", dir: "
            "ltr)[#\"Qté\";]]");
}

TEST(MarkupText, ImageAltTextOnlyInArchivalOutput) {
  // The default context yields an empty string. Otherwise the result begins with a comma, so it
  // can be appended directly after an image's other arguments.
  EXPECT_EQ(image_alt_argument("logo", std::nullopt), "");
  MarkupLanguages archival{.label_language = "fr"};
  archival.image_alt_issuer = "Acme \"Q\"";
  const MarkupLanguageScope scope(std::move(archival));
  // The issuer's name is escaped for the Typst string. The French wording also depends on the
  // name: "d'" before "Acme", "de" before "Jane".
  EXPECT_EQ(image_alt_argument("logo", std::nullopt), ", alt: \"Logo d'Acme \\\"Q\\\"\"");
  // A given name is trimmed and takes the issuer's place. One that is blank after trimming counts
  // as absent, so the stamp below falls back to the issuer.
  EXPECT_EQ(image_alt_argument("signature", std::string("  Jane Roe ")),
            ", alt: \"Signature de Jane Roe\"");
  EXPECT_EQ(image_alt_argument("stamp", std::string("   ")), ", alt: \"Cachet d'Acme \\\"Q\\\"\"");
}

// ---- Building blocks --------------------------------------------------------

TEST(MarkupBlocks, BlockTextRules) {
  struct Case {
    Props props;
    std::string_view rules;
  };
  // Only properties that change something produce output: empty props give no rule, and bold set
  // to false or an automatic direction adds nothing. Right-to-left text without an alignment is
  // set to the right, but an explicit left is kept.
  const Case cases[] = {
      {.props = {}, .rules = ""},
      {.props = {.size_pt = 9, .bold = true, .dir = TextDir::rtl},
       .rules = "#set text(dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), size: 9pt, "
                "weight: \"bold\")\n#set align(right)\n"},
      {.props = {.bold = false, .dir = TextDir::ltr, .align = Align::center},
       .rules = "#set text(dir: ltr)\n#set align(center)\n"},
      {.props = {.size_pt = 9.5, .dir = TextDir::auto_}, .rules = "#set text(size: 9.5pt)\n"},
      {.props = {.dir = TextDir::rtl, .align = Align::left},
       .rules =
           "#set text(dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"))\n#set align(left)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(block_text_rules(c.props), c.rules) << c.rules;
}

TEST(MarkupBlocks, BandPieces) {
  const std::vector<BandPiece> pieces{band::Literal{"Page \""}, band::Page{},      band::Value{"x"},
                                      band::LineBreak{},        band::PageCount{}, band::Logo{}};
  // Everything up to the logo is the same in all three checks, so they differ only in how the logo
  // is handled. The page numbers need "context" because a Typst counter only has a value at a
  // place in the document.
  const std::string head =
      "#\"Page \\\"\";#context counter(page).display();#\"x\";#linebreak();"
      "#context counter(page).final().first();";
  // With no logo image the flag decides: set, the piece vanishes without leaving a gap; unset, a
  // grey square holds its place. A real image is fitted into a square of the same 1em size, so
  // swapping it in does not change the line.
  EXPECT_EQ(band_pieces_markup(pieces, MarkImages{.no_placeholders = true}), head);
  EXPECT_EQ(band_pieces_markup(pieces, MarkImages{.no_placeholders = false}),
            head + "#box(width: 1em, height: 1em, fill: rgb(\"eeeeee\"));");
  EXPECT_EQ(band_pieces_markup(pieces, MarkImages{.logo = "/assets/l-issue.png"}),
            head +
                "#box(width: 1em, height: 1em)[#image(\"/assets/l-issue.png\", width: 100%, "
                "height: 100%, fit: \"contain\")];");
}

TEST(MarkupBlocks, RatePercent) {
  struct Case {
    // Thousandths of a percent. 7050 splits into 7 and 050: the leading zero of the fraction must
    // stay and the trailing one goes, giving "7.05%". For -500 the integer division yields 0,
    // which has no sign, so the minus has to come from the rate itself.
    std::int64_t rate;
    std::string_view text;
  };
  const Case cases[] = {{0, "0%"},
                        {5000, "5%"},
                        {7500, "7.5%"},
                        {7050, "7.05%"},
                        {19625, "19.625%"},
                        {12345, "12.345%"},
                        {12300, "12.3%"},
                        {100000, "100%"},
                        {-12500, "-12.5%"},
                        // Between -1 % and 0 the whole part is 0 and the sign must
                        // not be lost.
                        {-500, "-0.5%"},
                        {-5, "-0.005%"}};
  for (const Case& c : cases) EXPECT_EQ(format_rate_percent(c.rate), c.text) << c.rate;
}

// Numeric lines keep their order inside right-to-left text through the
// engine's runs, never through an invisible mark left in the text.
TEST(MarkupBlocks, NumericLinesOfRightToLeftTextAreLeftToRightRuns) {
  struct Case {
    std::string_view text;
    Dir context;
    std::string markup;
  };
  // Neighbouring lines of one direction share a run. In the first case "12345 الرياض" starts with
  // digits, but its first letter is Arabic, so it joins the line above; the phone number has no
  // letters and gets a left-to-right run. The newlines between runs are literals of their own,
  // outside both. In a left-to-right context the whole text is first wrapped as right-to-left, and
  // the numeric line is then set inside that wrapper.
  const Case cases[] = {
      {.text = "شارع الملك\n12345 الرياض\n+49 30 1234\nالرياض",
       .context = Dir::rtl,
       .markup = testing::in_language("ar", "#\"شارع الملك\n12345 الرياض\";") + "#\"\n\";#text(dir: ltr, overhang: false)[" +
                 testing::kept("+49 30 1234") + "]#\"\n\";" + testing::in_language("ar", "#\"الرياض\";")},
      {.text = "شارع الملك\n12345",
       .context = Dir::ltr,
       .markup = "#text(dir: rtl, overhang: false)[" + testing::in_language("ar", "#\"شارع الملك\";") +
                 "#\"\n\";#text(dir: ltr, overhang: false)[#\"12345\";]]"},
      {.text = "+49 30 1234", .context = Dir::rtl,
       .markup = "#text(dir: ltr, overhang: false)[" + testing::kept("+49 30 1234") + "]"},
      {.text = "12 rue des Lilas\n69001 Lyon", .context = Dir::rtl,
       .markup = "#text(dir: ltr, overhang: false)[#\"12 rue des Lilas\n69001 Lyon\";]"},
      {.text = "12 rue des Lilas\n69001 Lyon", .context = Dir::ltr,
       .markup = "#\"12 rue des Lilas\n69001 Lyon\";"},
      {.text = "", .context = Dir::rtl, .markup = "#\"\";"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_free_text_lines(out, c.text, c.context);
    EXPECT_EQ(out, c.markup) << c.text;
    // Equality alone would accept a mark that had also slipped into the expected string, so its
    // absence is checked separately.
    EXPECT_EQ(out.find("\u200E"), std::string::npos);
  }
}

TEST(MarkupBlocks, FieldValuesAndLabels) {
  DocumentView v = small_view();
  v.issuer.display_name = "";
  v.issuer.legal_name = "";
  // An empty display name counts as missing, while an empty legal name is returned as an empty
  // string. Callers have to tell nullopt and "" apart.
  EXPECT_EQ(field_value(v, BlockKind::issuer, "display_name"), std::nullopt);
  EXPECT_EQ(field_value(v, BlockKind::issuer, "legal_name"), "");  // present but empty
  EXPECT_EQ(field_value(v, BlockKind::party, "website"), std::nullopt);
  EXPECT_EQ(field_value(v, BlockKind::meta, "number"), "INV-0042");
  // Fields belong to a block kind: the same name that gives the invoice number in the meta block
  // gives nothing in the title block.
  EXPECT_EQ(field_value(v, BlockKind::title, "number"), std::nullopt);

  EXPECT_EQ(field_label(v, BlockKind::issuer, "tax_id", {}), "Tax ID");
  // The issuer's own label replaces the built-in one for issuer blocks only; the party keeps "Tax
  // ID". A label passed in by the caller beats both, and a blank issuer label is treated as not
  // set.
  v.issuer.tax_id_label = "VAT No.";
  EXPECT_EQ(field_label(v, BlockKind::issuer, "tax_id", {}), "VAT No.");
  EXPECT_EQ(field_label(v, BlockKind::party, "tax_id", {}), "Tax ID");
  EXPECT_EQ(field_label(v, BlockKind::issuer, "tax_id", {{"tax_id", "USt-IdNr."}}), "USt-IdNr.");
  v.issuer.tax_id_label = "  ";
  EXPECT_EQ(field_label(v, BlockKind::issuer, "tax_id", {}), "Tax ID");
}

TEST(MarkupBlocks, TotalsRows) {
  using Rows = std::vector<std::string>;
  struct Case {
    Rows rows;
    std::int64_t discount;
    Rows shown;
  };
  // A discount row appears only if it is listed and the amount is not zero, and it then brings a
  // subtotal row directly before it. With a net row present the two go right before net, wherever
  // discount was listed: gross, net, tax, discount becomes gross, subtotal, discount, net, tax.
  // The last case shows that an unlisted discount is not added.
  const Case cases[] = {
      {{"gross", "net", "tax", "discount"}, 1200, {"gross", "subtotal", "discount", "net", "tax"}},
      {{"gross", "net", "tax", "discount"}, 0, {"gross", "net", "tax"}},
      {{"discount", "gross"}, 1200, {"subtotal", "discount", "gross"}},
      {{"net", "discount", "tax", "gross"}, 1200, {"subtotal", "discount", "net", "tax", "gross"}},
      {{"net", "tax"}, 1200, {"net", "tax"}},
  };
  for (const Case& c : cases) EXPECT_EQ(totals_rows(c.rows, c.discount), c.shown);
}

TEST(MarkupBlocks, TotalsRowValues) {
  DocumentView v = small_view();
  // Amounts are in minor units. The subtotal is net plus discount, 100000 + 1250 = 101250, shown
  // as 1,012.50. Gross is deliberately not net plus tax here, which shows that it is printed as
  // stored and not added up again.
  v.totals = Totals{.net = 100000, .discount = 1250, .tax = 19000, .gross = 123456};
  EXPECT_EQ(totals_row_value(v, "gross"), "EUR 1,234.56");
  EXPECT_EQ(totals_row_value(v, "discount"), "-12.50");
  EXPECT_EQ(totals_row_value(v, "subtotal"), "1,012.50");
  EXPECT_EQ(totals_row_value(v, "net"), "1,000.00");
  // An unknown row name gives nullopt, not an empty or zero amount.
  EXPECT_EQ(totals_row_value(v, "total"), std::nullopt);
  // Only the gross row carries the currency code, and a blank code drops the prefix together with
  // its space.
  v.values.currency = " ";
  v.number_style_sample = "1.234,56";
  EXPECT_EQ(totals_row_value(v, "gross"), "1.234,56");
  v.values.currency = "jpy";
  // The yen has no minor unit, so 19000 is a whole amount and the dot is the thousands separator
  // taken from the sample. The lower-case code is recognised too.
  EXPECT_EQ(totals_row_value(v, "tax"), "19.000");
}

TEST(MarkupBlocks, ArabicAlwaysStandsInTheRightColumnOfALanguageGrid) {
  const LanguagePair ar_en{"ar", "en", {}};
  const LanguagePair en_ar{"en", "ar", {}};
  // Both orders of the pair must give the same layout, so the column follows the language and not
  // its position in the pair.
  for (const LanguagePair& pair : {ar_en, en_ar}) {
    const std::string grid =
        language_grid("FIRST\n", "SECOND\n", pair, std::nullopt, GridForm::Plain);
    const std::size_t english = grid.find("lang: \"en\"");
    const std::size_t arabic = grid.find("lang: \"ar\"");
    EXPECT_LT(english, arabic) << pair.label_language;
  }
  // The outer left-to-right rule fixes the column order; Typst would otherwise mirror the grid
  // inside right-to-left text. The explicit alignment is repeated in each cell, after the language
  // rule, and replaces the side that rule would choose.
  EXPECT_EQ(language_grid("A", "B", en_ar, Align::center, GridForm::BottomAligned),
            "#block[\n#set text(dir: ltr)\n#grid(\n  columns: (1fr, 1fr),\n  column-gutter: 10pt,\n"
            "  align: bottom,\n  [\n#set text(lang: \"en\", dir: ltr)\n#set align(center)\nA],\n"
            "  [\n#set text(lang: \"ar\", dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"))\n"
            "#set align(center)\nB],\n)\n]\n");
}

TEST(MarkupBlocks, HeadingsAndNotes) {
  // The caption stands apart from the text; each run of lines between empty
  // lines is a paragraph, the empty lines kept as space.
  const std::string paragraphs = "#set par(spacing: 0.15em)\n";
  // "a" and "b" are joined by a line break in one paragraph, and the empty line ends it. The space
  // of 1.512em equals the 1.362em empty line used for mixed directions plus the 0.15em spacing.
  EXPECT_EQ(heading_with_lines("Notes", std::string("a\nb\n\nc")),
            paragraphs + block_caption("Notes") + "#par[#\"a\";#linebreak()#\"b\";]\n#v(1.512em)\n#par[#\"c\";]\n");
  // An empty heading drops the caption but keeps the paragraph rule; without text it is the other
  // way round, and only the caption remains.
  EXPECT_EQ(heading_with_lines("", std::string("a")), paragraphs + "#par[#\"a\";]\n");
  EXPECT_EQ(heading_with_lines("H", std::nullopt), block_caption("H"));

  Block notes = testing::block("n", BlockKind::notes);
  // A blank text produces nothing at all, not even the caption, so no heading is left standing
  // over an empty note.
  EXPECT_EQ(two_language_note(BlockKind::notes, notes, std::string("  ")), "");
  EXPECT_EQ(two_language_note(BlockKind::notes, notes, std::string("Thanks")),
            paragraphs + block_caption("Notes") + "#par[#\"Thanks\";]\n");
  {
    // A second text alone makes the note two-language, headed in each language.
    const MarkupLanguageScope scope(pair_context("en", "fr", {{"notes", "Merci"}}));
    const std::string note = two_language_note(BlockKind::notes, notes, std::nullopt);
    EXPECT_TRUE(testing::contains(note, "#grid(")) << note;
    EXPECT_TRUE(testing::contains(note, literal("Merci"))) << note;
  }
  {
    // A pair without a second text for this note falls back to one column.
    const MarkupLanguageScope scope(pair_context("en", "fr"));
    // An empty label differs from an absent one: absent gives the built-in "Notes", empty removes
    // the caption.
    notes.props.labels["heading"] = "";
    EXPECT_EQ(two_language_note(BlockKind::notes, notes, std::string("Thanks")),
              paragraphs + "#par[#\"Thanks\";]\n");
  }
}

TEST(MarkupBlocks, SecondLanguageView) {
  const DocumentView v = small_view();
  const LanguagePair en_fr{"en", "fr", {}};
  // The sample's title equals the built-in name of its kind, so it is translated. A title changed
  // by hand, such as "Invoice (copy)", matches no built-in name and is carried over as it is.
  EXPECT_EQ(second_language_view(v, en_fr).title, builtin_kind_label(BuiltinType::invoice, "fr"));
  DocumentView custom = v;
  custom.title = "Invoice (copy)";
  EXPECT_EQ(second_language_view(custom, en_fr).title, "Invoice (copy)");
  // An explicit second text takes precedence over the built-in translation. The keys do not all
  // land in the same place: "title" sets the view's title, while "payment_note" goes to the
  // issuer.
  const LanguagePair with_texts{
      "en", "fr", {{"title", "Facture pro forma"}, {"notes", " "}, {"payment_note", "RIB"}}};
  const DocumentView second = second_language_view(v, with_texts);
  EXPECT_EQ(second.title, "Facture pro forma");
  EXPECT_EQ(second.values.notes, v.values.notes);  // a blank second text does not count
  EXPECT_EQ(second.issuer.payment_note, "RIB");
  // A title in the label language is recognised as the built-in kind too.
  DocumentView french = v;
  french.title = "Facture";
  EXPECT_EQ(second_language_view(french, LanguagePair{"fr", "en", {}}).title, "Invoice");
}

TEST(MarkupBlocks, HeadingLineEdges) {
  struct Case {
    std::string_view code;
    bool ascender;
    bool companion;
    std::string_view rule;
  };
  // For Arabic the first flag picks the top edge and the second the bottom edge, each falling back
  // to the bounds of the glyphs. Other languages never get a top edge here; they only take the
  // baseline when the second flag is set, and otherwise no rule at all.
  const Case cases[] = {
      {"ar", true, true, "#set text(top-edge: \"ascender\", bottom-edge: \"baseline\")\n"},
      {"ar", false, true, "#set text(top-edge: \"bounds\", bottom-edge: \"baseline\")\n"},
      {"ar", true, false, "#set text(top-edge: \"ascender\", bottom-edge: \"bounds\")\n"},
      {"ar", false, false, "#set text(top-edge: \"bounds\", bottom-edge: \"bounds\")\n"},
      {"en", true, true, "#set text(bottom-edge: \"baseline\")\n"},
      {"fr", false, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(heading_line("H", c.ascender, c.companion, c.code),
              std::string(c.rule) + caption("H"));
  }
  EXPECT_EQ(title_in_language("T", "ar"),
            "text(lang: \"ar\", dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), top-edge: "
            "1.069em)[#\"T\";]");
}

TEST(MarkupBlocks, ParagraphsTakeTheDirectionOfTheirFirstLetter) {
  // The flag adds the smaller grey style. No direction is written because Latin text already
  // agrees with the default context; a rule appears only where the two differ.
  EXPECT_EQ(paragraph_block("Jane", true),
            "#block(width: 100%, spacing: 0pt)[\n#set text(size: 0.9em, fill: "
            "luma(90))\n#\"Jane\";\n]\n");
  EXPECT_TRUE(testing::contains(paragraph_block("سارة", false), "#set text(dir: rtl"));
  // A Latin name with an Arabic part stays left to right, also in a
  // right-to-left block.
  EXPECT_FALSE(testing::contains(paragraph_block("Sara (سارة)", false), "dir: rtl"));
  // The direction is chosen once for the whole paragraph, so the Arabic part stays inside the same
  // literal and gets no run of its own.
  EXPECT_EQ(paragraph_block("Sara (سارة)", false, Dir::rtl),
            "#block(width: 100%, spacing: 0pt)[\n#set text(dir: ltr)\n" + literal("Sara (سارة)") +
                "\n]\n");
}

TEST(MarkupBlocks, NoteLinesEachTakeTheirOwnDirection) {
  // One direction: paragraphs under the caption.
  EXPECT_EQ(heading_with_lines("Notes", std::string("Thanks.\n\n+49 30 1234"), Dir::ltr),
            "#set par(spacing: 0.15em)\n" + block_caption("Notes") + "#par[" + literal("Thanks.") +
                "]\n#v(1.512em)\n#par[" + testing::kept("+49 30 1234") + "]\n");
  // Both: each line a paragraph of its own, a right-to-left one against the
  // right edge, a numeric line in the direction of the text around it, an
  // empty line as tall as a line.
  const std::string rtl_line = "#block(width: 100%, spacing: 0.15em)[\n#set text(dir: rtl)\n#set align(right)\n";
  // The phone number has no letter to decide its direction, so it stands in a right-to-left block
  // like the line before it, with its digits in a left-to-right run that keeps their order. The
  // caption gets a block of its own here instead of the paragraph form used for a single
  // direction.
  EXPECT_EQ(heading_with_lines("Notes", std::string("شكرا.\n\n+49 30 1234\nThanks."), Dir::ltr),
            "#block(width: 100%, spacing: 0.15em)[\n" + caption("Notes") + "]\n" + rtl_line +
                "#par[" + testing::in_language("ar", literal("شكرا.")) + "]\n]\n#block(width: 100%, height: 1.362em, spacing: 0.15em)[]\n" +
                rtl_line + "#par[#text(dir: ltr, overhang: false)[" + testing::kept("+49 30 1234") +
                "]]\n]\n#block(width: 100%, spacing: 0.15em)[\n#par[" + literal("Thanks.") + "]\n]\n");
  // An explicit alignment also overrides the right edge that a right-to-left line takes by
  // default.
  EXPECT_FALSE(testing::contains(
      heading_with_lines("", std::string("شكرا."), Dir::ltr, Align::center), "align(right)"));
  // In a two-language note each column is its language's: a payment note
  // left untranslated in the Arabic column keeps its own direction.
  Block payment = testing::block("pn", BlockKind::payment_note);
  const MarkupLanguageScope scope(pair_context("ar", "en", {{"payment_note", "Thanks."}}));
  // The first text belongs to the label language, so this Latin text fills the Arabic column, yet
  // it is set left to right and against the left edge. "DE00 1234" is kept as one piece, with
  // "IBAN " and the full stop as literals around it.
  const std::string note =
      two_language_note(BlockKind::payment_note, payment, std::string("IBAN DE00 1234."));
  // The Arabic page's Latin text is marked as such.
  EXPECT_TRUE(testing::contains(note, "#set text(dir: ltr)\n#set align(left)\n#par[" +
                                          testing::in_language("en", literal("IBAN ") + testing::kept("DE00 1234") +
                                                                          literal(".")) +
                                          "]\n]"))
      << note;
  EXPECT_TRUE(testing::contains(note, "#par[" + testing::in_language("en", literal("Thanks.")) + "]\n],")) << note;
}

}  // namespace
}  // namespace quorvane
