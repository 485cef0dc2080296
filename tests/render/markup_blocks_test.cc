// The line table and the content of each block kind.
#include <gtest/gtest.h>

#include "render/labels.h"
#include "render/markup_fixtures.h"
#include "render/typst_src/building_blocks.h"
#include "render/typst_src/block_content.h"
#include "render/typst_src/line_table.h"

namespace quorvane {
namespace {

using testing::block;
using testing::block_caption;
using testing::caption;
using testing::contains;
using testing::in_language;
using testing::literal;
using testing::small_view;

MarkupLanguages languages(std::string label, std::optional<std::string> second = std::nullopt,
                          TextMap texts = {}) {
  MarkupLanguages v;
  v.label_language = label;
  if (second) v.pair = LanguagePair{label, *second, std::move(texts)};
  return v;
}

// ---- Line table -------------------------------------------------------------

TEST(LineTable, OnlyWidthsTheEngineReadsAreKept) {
  struct Case {
    std::string_view text;
    std::string_view width;
  };
  const Case cases[] = {
      {"1fr", "1fr"},
      {"40%", "40%"},
      {"72.5pt", "72.5pt"},
      {"2em", "2em"},
      {".5pt", ".5pt"},
      {"0fr", "0fr"},
      {"3", "auto"},
      {"1.2.3fr", "auto"},
      {"10FR", "auto"},
      {"fr", "auto"},
      {"", "auto"},
      {"auto", "auto"},
      {"-5pt", "auto"},
      {"5 pt", "auto"},
      {"1e3pt", "auto"},
      {"5cm", "auto"},
      // These read like lengths but the engine refuses them.
      {"5.pt", "auto"},
      {".pt", "auto"},
      {"1.fr", "auto"},
      {"10.%", "auto"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_table_column_width(c.text), c.width) << c.text;
}

TEST(LineTable, ColumnsWidthsAndAlignment) {
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"description", "unit", "qty"};
  table.props.widths = std::vector<std::string>{"1fr", "40%", "3pt"};
  const DocumentView view = small_view();
  std::string ltr = line_table_markup(table, Dir::ltr, view);
  EXPECT_TRUE(contains(ltr, "  columns: (1fr, 40%, auto),\n")) << ltr;
  EXPECT_TRUE(contains(ltr, "  align: (left, left, right),\n")) << ltr;

  table.props.columns.reset();
  table.props.widths.reset();
  const std::string rtl = line_table_markup(table, Dir::rtl, view);
  // A right-to-left table: the engine puts the first column at the right.
  EXPECT_TRUE(rtl.starts_with("#set text(dir: rtl)\n#set align(right)\n")) << rtl;
  // No line has a discount: the default columns but the discount.
  EXPECT_TRUE(contains(rtl, "  columns: (auto, auto, auto, auto, auto, auto),\n"));
  // Figures flush right in either direction, so that their decimals line up.
  EXPECT_TRUE(contains(rtl, "  align: (right, right, right, right, right, right),\n")) << rtl;
  EXPECT_FALSE(contains(rtl, literal("Discount"))) << rtl;
  // Written in reading order, so that the tags read the description first.
  EXPECT_LT(rtl.find(literal("Description")), rtl.find(literal("Amount")));

  table.props.columns = std::vector<std::string>{"description"};
  table.props.header_repeat = false;
  const std::string one = line_table_markup(table, Dir::ltr, view);
  EXPECT_TRUE(
      contains(one, "  columns: (auto,),\n  inset: 0pt,\n  row-gutter: 0em,\n  align: (left,),\n"))
      << one;
  EXPECT_TRUE(
      contains(one, "  table.header(\n    repeat: false,\n    [#\"Description\";],\n  ),\n"));
}

TEST(LineTable, WholeMarkupOfOneLine) {
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"description", "amount"};
  table.props.size_pt = 9;
  table.props.row_inset_pt = 5;
  table.props.leading_em = 0.25;
  DocumentView view = small_view();
  view.lines.resize(1);
  EXPECT_EQ(line_table_markup(table, Dir::ltr, view),
            "#set text(size: 9pt)\n"
            "#show table.cell.where(y: 0): set text(weight: \"bold\")\n"
            "#table(\n"
            "  columns: (auto, auto),\n"
            "  inset: 5pt,\n"
            "  row-gutter: 0.25em,\n"
            "  align: (left, right),\n"
            "  fill: (x, y) => if y == 0 { luma(240) },\n"
            "  stroke: (x, y) => if y == 0 { (top: 0.8pt + luma(60), bottom: 0.8pt + luma(60)) } "
            "else { (bottom: 0.4pt + luma(200)) },\n"
            "  table.header(\n"
            "    repeat: true,\n"
            "    [#\"Description\";],\n"
            "    [#\"Amount\";],\n"
            "  ),\n"
            "  table.cell[#\"Consulting hours\";],\n"
            "  table.cell[#\"150.00\";],\n"
            ")\n");
}

// What closes the table stands in its last row, kept on one page with the
// last lines: they are the table's footer, which never breaks, or, when
// they are all its lines, the table never breaks. No column or cell is
// added for it.
TEST(LineTable, TheCloseStandsWithTheLastLines) {
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"description", "amount"};
  DocumentView view = small_view();
  view.lines.push_back(testing::view_line("Delivery", 100, 50000, 5000));
  const TableClose close{.markup = "CLOSE\n", .rows = 2};
  std::string out;
  EXPECT_TRUE(append_line_table_markup(out, table, Dir::ltr, view, PriceColumns::Shown, &close));
  EXPECT_TRUE(contains(out, "  columns: (auto, auto),\n")) << out;
  EXPECT_TRUE(contains(out, "  align: (left, right),\n")) << out;
  EXPECT_FALSE(contains(out, "rowspan")) << out;
  EXPECT_FALSE(contains(out, "#block(breakable: false)")) << out;
  EXPECT_TRUE(contains(out,
                       "  table.cell[#\"Consulting hours\";],\n  table.cell[#\"150.00\";],\n"
                       "  table.footer(repeat: false,\n  table.cell[#\"Printed binder\";],\n"))
      << out;
  EXPECT_TRUE(out.ends_with("  table.cell[#\"50.00\";],\n"
                            "  table.cell(colspan: 2, inset: (top: 1.2em, rest: 0pt), stroke: none)[\n"
                            "CLOSE\n],\n  ),\n)\n"))
      << out;

  // More rows kept than there are lines: the whole table is one block that
  // never breaks, with no footer, its text rules before it.
  const TableClose all{.markup = "CLOSE\n", .rows = 5};
  out.clear();
  EXPECT_TRUE(append_line_table_markup(out, table, Dir::ltr, view, PriceColumns::Shown, &all));
  EXPECT_FALSE(contains(out, "table.footer")) << out;
  EXPECT_TRUE(contains(out, "set text(weight: \"bold\")\n#block(breakable: false)[\n#table(\n")) << out;
  EXPECT_TRUE(out.ends_with("CLOSE\n],\n)\n]\n")) << out;

  // Without a column to print (the only one holds prices, which are hidden)
  // the close is not written and the caller sets it after the table.
  table.props.columns = std::vector<std::string>{"amount"};
  out.clear();
  EXPECT_FALSE(append_line_table_markup(out, table, Dir::ltr, view, PriceColumns::Hidden, &close));
  EXPECT_TRUE(contains(out, "  columns: (),\n")) << out;
  EXPECT_FALSE(contains(out, "CLOSE")) << out;
}

TEST(LineTable, CellTexts) {
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"qty",    "unit_price", "discount", "tax_rate",
                                                 "amount", "other",      "unit"};
  DocumentView view = small_view();
  auto line = [](std::int64_t qty, std::int64_t price, std::optional<Discount> d, std::int64_t rate,
                 std::int64_t net) {
    ViewLine l;
    l.line.description = "x \"quoted\"";
    l.line.qty = qty;
    l.line.unit_price = price;
    l.line.discount = d;
    l.line.tax_rate = rate;
    l.net = net;
    return l;
  };
  view.lines = {line(123456, 1234500, Discount::rate(7500), 19625, 152360),
                line(100, 1235000, Discount::fixed(1250), 0, -5),
                line(-250, -1235000, std::nullopt, 5000, 0),
                // 3 x 315.5066 comes to 946.52, 3 x 315.51 would not: the view
                // keeps two of the price's extra decimals.
                line(300, 315506600, std::nullopt, 0, 94652)};
  view.lines[2].line.unit = "h";
  view.lines[3].unit_price_extra_digits = 2;
  const std::string out = line_table_markup(table, Dir::ltr, view);
  const auto cells = [&](std::size_t row) {
    std::string text;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < row * 7 + 7; ++i) {
      pos = out.find("table.cell[", pos);
      const std::size_t end = out.find("],\n", pos);
      if (i >= row * 7) text += out.substr(pos + 11, end - pos - 11) + "|";
      pos = end;
    }
    return text;
  };
  EXPECT_EQ(cells(0),
            "#\"1,234.56\";|#\"1.23\";|#\"7.5%\";|#\"19.625%\";|#\"1,523.60\";|#\"\";|#\"\";|");
  // Quantities carry only the decimals they need.
  EXPECT_EQ(cells(1), "#\"1\";|#\"1.24\";|#\"12.50\";|#\"0%\";|#\"-0.05\";|#\"\";|#\"\";|");
  EXPECT_EQ(cells(2), "#\"-2.5\";|#\"-1.24\";|#\"\";|#\"5%\";|#\"0.00\";|#\"\";|#\"h\";|");
  EXPECT_EQ(cells(3), "#\"3\";|#\"315.5066\";|#\"\";|#\"0%\";|#\"946.52\";|#\"\";|#\"\";|");

  // Columns no line fills are left out: no discount, no unit.
  for (ViewLine& l : view.lines) {
    l.line.discount.reset();
    l.line.unit = " ";
  }
  view.lines[0].line.discount = Discount::rate(0);
  const std::string bare = line_table_markup(table, Dir::ltr, view);
  EXPECT_TRUE(contains(bare, "  columns: (auto, auto, auto, auto, auto),\n")) << bare;
  for (std::string_view gone : {"Discount", "Unit\""}) EXPECT_FALSE(contains(bare, gone)) << gone;

  view.values.currency = "kwd";  // three digits, found whatever the case
  EXPECT_TRUE(contains(line_table_markup(table, Dir::ltr, view), "#\"152.360\";"));
  view.values.currency = "XYZ";  // not listed: two digits
  view.number_style_sample = "1 234,56";
  EXPECT_TRUE(contains(line_table_markup(table, Dir::ltr, view), "#\"1 523,60\";"));
  // Rates take the decimal mark of the numbers, and French its spacing.
  EXPECT_TRUE(contains(line_table_markup(table, Dir::ltr, view), "#\"19,625%\";"));
  EXPECT_EQ(format_rate_percent(5500, NumberStyle::space_thousands_comma_decimal, "fr"), "5,5\u00a0%");
  EXPECT_EQ(format_rate_percent(5500, NumberStyle::comma_thousands_period_decimal, "en"), "5.5%");
  EXPECT_EQ(label_separator("fr"), "\u00a0: ");
  EXPECT_EQ(label_separator("es"), ": ");
}

// Arabic text is taller than Latin text in the built-in fonts; in a row of
// top-aligned cells its baseline fell below the numbers beside it.
TEST(LineTable, ArabicCellsShareTheBaselineOfTheirRow) {
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"description", "qty"};
  DocumentView view = small_view();
  view.lines.resize(2);
  view.lines[0].line.description = "استشارات";
  const std::string out = line_table_markup(table, Dir::rtl, view);
  // The table is set right to left: Arabic text reads in the table's
  // direction, a Latin description as a run of its own.
  EXPECT_TRUE(contains(out,
                       "  table.cell[#text(top-edge: 1.069em)[" + in_language("ar", literal("استشارات")) + "]],\n"
                       "  table.cell[#\"2\";],\n"))
      << out;
  EXPECT_TRUE(contains(out, "  table.cell[#text(dir: ltr, overhang: false)[#\"Printed binder\";]],\n")) << out;
}

TEST(LineTable, DescriptionsReadInTheirOwnDirection) {
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"description", "unit"};
  DocumentView view = small_view();
  view.lines.resize(2);
  view.lines[0].line.description = "استشارات.";
  view.lines[0].line.unit = "ساعة";
  const std::string out = line_table_markup(table, Dir::ltr, view);
  EXPECT_TRUE(contains(out, "[#text(top-edge: 1.069em)[#text(dir: rtl, overhang: false)[" +
                                in_language("ar", literal("استشارات.")) + "]]],\n"))
      << out;
  // A unit in the other script is marked as such too.
  EXPECT_TRUE(contains(out, "[#text(top-edge: 1.069em)[" + in_language("ar", literal("ساعة")) + "]],\n")) << out;
  // In a right-to-left table a Latin description is the one set apart.
  table.props.dir = TextDir::rtl;
  EXPECT_TRUE(contains(line_table_markup(table, Dir::ltr, view),
                       "[#text(dir: ltr, overhang: false)[" + literal("Printed binder") + "]]"));
}

TEST(LineTable, HiddenPricesLeaveThePricedColumnsOut) {
  Block table = block("t", BlockKind::line_table);
  table.props.widths = std::vector<std::string>{"1fr", "auto", "30%"};
  const std::string out = line_table_markup(table, Dir::ltr, small_view(), PriceColumns::Hidden);
  EXPECT_TRUE(contains(out, "  columns: (1fr, auto, 30%, auto),\n")) << out;
  EXPECT_TRUE(contains(out, "  align: (left, right, left, right),\n")) << out;
  for (std::string_view gone : {"Unit price", "Discount", "Amount", "7.50", "150.00"}) {
    EXPECT_FALSE(contains(out, gone)) << gone;
  }
  EXPECT_TRUE(contains(out, literal("Tax")));
}

TEST(LineTable, HeaderLabelsInBothLanguages) {
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"qty", "description"};
  table.props.labels = {{"qty", "Menge"}};
  const MarkupLanguageScope scope(languages("en", "fr"));
  const std::string out = line_table_markup(table, Dir::ltr, small_view());
  EXPECT_TRUE(contains(out,
                       "    [#text(lang: \"en\", dir: ltr)[#\"Menge\";]#linebreak()#text(lang: "
                       "\"fr\", dir: ltr)[#\"Qté\";]],\n"))
      << out;
  EXPECT_TRUE(contains(out, "    [#\"Description\";],\n")) << out;  // same in French
}

// With the rows tax included, the amount is quantity times the price less
// the discount, and the unit price and amount headers say tax is included,
// over a stored default in any language but not over a label the user typed.
TEST(LineTable, TaxIncludedRowsSayItAndAddUp) {
  DocumentView view = small_view();
  view.lines = {testing::view_line("Chairs", 300, 1200000, 30000)};
  view.lines[0].gross = 36000;
  view.lines[0].discount_amount = 1000;
  view.lines[0].tax = 5000;
  view.rows_include_tax = true;
  Block table = block("t", BlockKind::line_table);
  table.props.columns = std::vector<std::string>{"unit_price", "amount"};
  struct Case {
    std::string lang;
    std::optional<std::string> second;
    TextMap labels;
    std::vector<std::string> headers;
  };
  const std::vector<Case> cases = {
      {"en", std::nullopt, {}, {"    [#\"Unit price incl. tax\";],\n", "    [#\"Amount incl. tax\";],\n"}},
      {"fr", std::nullopt, {{"amount", "Montant"}, {"unit_price", "Prix unitaire"}},
       {"    [#\"Prix unitaire TTC\";],\n", "    [#\"Montant TTC\";],\n"}},
      {"en", std::nullopt, {{"amount", "Total due"}}, {"    [#\"Total due\";],\n"}},
      {"en", "ar", {}, {"#\"Amount incl. tax\";]#linebreak()", "[#\"المبلغ شامل الضريبة\";]]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang + " " + c.second.value_or(""));
    table.props.labels = c.labels;
    const MarkupLanguageScope scope(languages(c.lang, c.second));
    const std::string out = line_table_markup(table, Dir::ltr, view);
    for (const std::string& header : c.headers) EXPECT_TRUE(contains(out, header)) << out;
    EXPECT_TRUE(contains(out, "[#\"350.00\";]")) << out;  // 360.00 less 10.00
  }
  view.rows_include_tax = false;
  table.props.labels = {};
  const MarkupLanguageScope scope(languages("en"));
  const std::string plain = line_table_markup(table, Dir::ltr, view);
  EXPECT_TRUE(contains(plain, "    [#\"Amount\";],\n")) << plain;
  EXPECT_TRUE(contains(plain, "[#\"300.00\";]")) << plain;
}

// ---- Block content ----------------------------------------------------------

TEST(BlockContent, ImagesRulesSpacersAndPlaceholders) {
  const DocumentView view = small_view();
  const MarkImages none{.no_placeholders = true};
  const MarkImages grey{.no_placeholders = false};
  const MarkImages images{
      .logo = "/assets/a-issue.png", .stamp = "/assets/s-issue.jpg", .no_placeholders = true};
  Block logo = block("l", BlockKind::logo);
  EXPECT_EQ(generate_block_content(view, logo, none), "");
  EXPECT_EQ(generate_block_content(view, logo, grey),
            "#rect(width: 100%, height: 100%, fill: rgb(\"eeeeee\"))\n");
  logo.props.align = Align::center;
  EXPECT_EQ(generate_block_content(view, logo, images),
            "#set align(center)\n#image(\"/assets/a-issue.png\", width: 100%, height: 100%, fit: "
            "\"contain\")\n");
  EXPECT_EQ(generate_block_content(view, block("s", BlockKind::stamp), grey),
            "#rect(width: 100%, height: 100%, fill: rgb(\"333333\"))\n");
  EXPECT_EQ(generate_block_content(view, block("t", BlockKind::line_table), none),
            "#rect(width: 100%, height: 100%, fill: rgb(\"cccccc\"))\n");

  Block spacer = block("sp", BlockKind::spacer);
  spacer.props.size_pt = 8;
  EXPECT_EQ(generate_block_content(view, spacer, grey), "#set text(size: 8pt)\n");
  Block rule = block("r", BlockKind::rule);
  EXPECT_EQ(generate_block_content(view, rule, none), "#line(length: 100%, stroke: 1pt)\n");
  rule.props.stroke_pt = 0.5;
  EXPECT_EQ(generate_block_content(view, rule, none), "#line(length: 100%, stroke: 0.5pt)\n");
}

TEST(BlockContent, SignatureWithNameAndTitle) {
  DocumentView view = small_view();
  const Block sig = block("g", BlockKind::signature);
  const MarkImages image{.signature = "/assets/g-issue.png", .no_placeholders = true};
  // The image keeps its proportions and stands where the block aligns it.
  EXPECT_EQ(generate_block_content(view, sig, image),
            "#set align(left)\n#layout(size => {\n"
            "  let natural = measure(image(\"/assets/g-issue.png\"))\n"
            "  let f = calc.min(size.width / natural.width, size.height / natural.height)\n"
            "  image(\"/assets/g-issue.png\", width: natural.width * f)\n})\n");
  view.issuer.signer = SignerSnap{.id = "s", .name = "   ", .title = "CEO"};
  EXPECT_EQ(generate_block_content(view, sig, MarkImages{.no_placeholders = true}), "");

  view.issuer.signer = SignerSnap{.id = "s", .name = " Jane Roe ", .title = " "};
  std::string out = generate_block_content(view, sig, MarkImages{.no_placeholders = false});
  EXPECT_TRUE(
      out.starts_with("#set align(left)\n#grid(\n  columns: (100%,),\n  rows: (1fr, auto),\n  row-gutter: "
                      "2pt,\n  align: left,\n  [\n#rect(width: 100%, height: 100%, fill: rgb(\"999999\"))\n"))
      << out;
  EXPECT_TRUE(contains(out, literal("Jane Roe"))) << out;
  EXPECT_FALSE(contains(out, "luma(90)")) << out;  // no title line

  view.issuer.signer->title = "Director";
  const MarkupLanguageScope archival(
      MarkupLanguages{.label_language = "en", .image_alt_issuer = "Acme"});
  out = generate_block_content(view, sig, image);
  EXPECT_TRUE(contains(out, ", alt: \"Signature of Jane Roe\")")) << out;
  EXPECT_TRUE(contains(out, "fill: luma(90))\n" + literal("Director"))) << out;

  // Image and caption share the block's alignment; an Arabic name under it
  // does not move the caption to the other side.
  Block centred = sig;
  centred.props.align = Align::center;
  view.issuer.signer->name = "سارة";
  out = generate_block_content(view, centred, image);
  EXPECT_TRUE(contains(out, "#set align(center)\n#grid(")) << out;
  EXPECT_TRUE(contains(out, "  align: center,\n")) << out;
}

TEST(BlockContent, TextBlocksResolveTokens) {
  const DocumentView view = small_view();
  Block custom = block("c", BlockKind::custom);
  custom.props.text = "{{display_name}} \"{{doc_number}}\"\n{{page}}/{{page_count}} {{unknown}}";
  EXPECT_EQ(generate_block_content(view, custom, {}),
            "#\"Acme Trading\";#\" \\\"\";#\"INV-0042\";#\"\\\"\";#linebreak();"
            "#context counter(page).display();#\"/\";#context counter(page).final().first();"
            "#\" {{unknown}}\";");
  Block title = block("t", BlockKind::title);
  title.props.text = "{{doc_title}}";
  DocumentView arabic = view;
  arabic.title = "فاتورة";
  // A right-to-left text reads right to left, against the right edge unless
  // the block is aligned otherwise.
  EXPECT_EQ(generate_block_content(arabic, title, {}),
            "#set text(dir: rtl)\n#set align(right)\n"
            "#set text(top-edge: \"bounds\", bottom-edge: \"bounds\")\n" +
                in_language("ar", literal("فاتورة")));
  title.props.align = Align::center;
  EXPECT_TRUE(contains(generate_block_content(arabic, title, {}),
                       "#set align(center)\n#set text(dir: rtl)\n#set text(top-edge"));
  // A value of the other direction inside the text is a run of its own.
  custom.props.text = "Ref. {{reference}}";
  arabic.values.reference = "طلب 118/2026";
  EXPECT_EQ(generate_block_content(arabic, custom, {}),
            literal("Ref. ") + "#text(dir: rtl, overhang: false)[" + in_language("ar", literal("طلب 118/2026")) +
                "]");
}

TEST(BlockContent, TitlesAndCustomTextsInTwoLanguages) {
  DocumentView view = small_view();
  view.title = "فاتورة";
  Block title = block("t", BlockKind::title);
  title.props.text = "{{doc_title}}";
  Block page_number = block("p", BlockKind::page_number);
  page_number.props.text = "{{page}}";
  Block custom = block("c1", BlockKind::custom);
  custom.props.text = "Thanks";
  {
    const MarkupLanguageScope scope(languages("ar", "en", {{"c1", "Merci\nbien"}}));
    const std::string out = generate_block_content(view, title, {});
    // Two bottom-aligned columns, the English title on the left, each shrunk
    // to fit; the Arabic column keeps its bounds edge turned into a baseline.
    EXPECT_TRUE(
        out.starts_with("#block[\n#set text(dir: ltr)\n#grid(\n  columns: (1fr, 1fr),\n"
                        "  column-gutter: 10pt,\n  align: bottom,\n  [\n#set text(lang: \"en\""))
        << out;
    EXPECT_LT(out.find(literal("Invoice")), out.find(literal("فاتورة")));
    EXPECT_TRUE(contains(
        out, "#set text(top-edge: \"bounds\", bottom-edge: \"baseline\")\n" + literal("فاتورة")))
        << out;
    // The Arabic page's Latin texts are marked as such, in its English column too.
    EXPECT_TRUE(contains(out, "#set text(bottom-edge: \"baseline\")\n" + in_language("en", literal("Invoice"))));
    EXPECT_TRUE(contains(out, "#layout(size => {")) << out;

    EXPECT_EQ(generate_block_content(view, page_number, {}), "#context counter(page).display();");

    const std::string c = generate_block_content(view, custom, {});
    EXPECT_TRUE(contains(c, in_language("en", literal("Merci")) + "#linebreak();" + in_language("en", literal("bien"))))
        << c;
    EXPECT_FALSE(contains(c, "#layout(")) << c;  // a line feed: no shrinking
    EXPECT_FALSE(contains(c, "align: bottom")) << c;
  }
  {
    // A fixed title and a custom block without a second text stay single.
    const MarkupLanguageScope scope(languages("ar", "en", {{"c1", "  "}}));
    title.props.text = "Pro forma";
    EXPECT_EQ(generate_block_content(view, title, {}), in_language("en", literal("Pro forma")));
    EXPECT_EQ(generate_block_content(view, custom, {}), in_language("en", literal("Thanks")));
  }
}

TEST(BlockContent, IssuerAndPartyLinesInOneLanguage) {
  DocumentView view = small_view();
  view.issuer.tax_id_label = "VAT No.";
  Block issuer = block("i", BlockKind::issuer);
  EXPECT_EQ(generate_block_content(view, issuer, {}), caption("From"));
  issuer.props.labels = {{"heading", ""}};
  issuer.props.fields = std::vector<std::string>{"legal_name", "tax_id", "fax", "phone"};
  EXPECT_EQ(generate_block_content(view, issuer, {}),
            literal("Acme Trading GmbH") + "#linebreak()\n" + literal("VAT No.: DE123456789") +
                "#linebreak()\n" + literal("Phone: ") + testing::kept("+49 30 1234"));

  Block party = block("p", BlockKind::party);
  party.props.fields = std::vector<std::string>{"name", "website", "phone", "address"};
  view.party.phone = "";
  EXPECT_EQ(generate_block_content(view, party, {}),
            caption("Bill to") + "#linebreak()\n" + literal("Globex Corporation") +
                "#linebreak()\n" + literal("5 Side Road\nSpringfield"));

  // Rows of both directions: each row a paragraph of its own direction, a
  // right-to-left one against the right edge; a value in the other
  // direction than its label is set apart from it, and its numeric lines
  // are left-to-right runs of their own.
  party.props.fields = std::vector<std::string>{"name", "address"};
  party.props.labels = {{"heading", ""}, {"address", "Address"}};
  view.party.name = "شركة الأمل.";
  view.party.address = "شارع الملك فهد\n12345";
  const std::string address_run = "#text(dir: rtl, overhang: false)[" +
                                  in_language("ar", literal("شارع الملك فهد")) + literal("\n") +
                                  "#text(dir: ltr, overhang: false)[" + literal("12345") + "]]";
  EXPECT_EQ(generate_block_content(view, party, {}),
            "#block(width: 100%, spacing: 0.15em)[\n#set text(dir: rtl)\n#set align(right)\n" +
                in_language("ar", literal("شركة الأمل.")) + "\n]\n#block(width: 100%, spacing: 0.15em)[\n" +
                literal("Address: ") + address_run + "\n]\n");
  party.props.dir = TextDir::rtl;
  EXPECT_EQ(generate_block_content(view, party, {}),
            "#set text(dir: rtl, font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans "
            "Symbols2\", \"Noto Sans Math\"))\n#set align(right)\n"
            "#block(width: 100%, spacing: 0.15em)[\n" +
                in_language("ar", literal("شركة الأمل.")) +
                "\n]\n#block(width: 100%, spacing: 0.15em)[\n#set text(dir: ltr)\n#set "
                "align(left)\n" +
                literal("Address: ") + address_run + "\n]\n");
  // Centred, the rows keep the centre.
  party.props.dir = TextDir::auto_;
  party.props.align = Align::center;
  EXPECT_FALSE(contains(generate_block_content(view, party, {}), "#set align(right)"));
}

TEST(BlockContent, MetaGridsAndArabicMarks) {
  const DocumentView view = small_view();
  Block meta = block("m", BlockKind::meta);
  meta.props.fields = std::vector<std::string>{"number", "supply_date", "issue_date"};
  meta.props.labels = {{"issue_date", ""}};
  EXPECT_EQ(generate_block_content(view, meta, {}),
            "#grid(\n  columns: (1fr, auto),\n  column-gutter: 10pt,\n  row-gutter: 0.45em,\n"
            "  align: (right, left),\n  text(fill: luma(90))[#\"No.\";],\n  [#context { let v = [#\"INV-0042\";]; if state(\"qv-provisional\", false).final() { text(fill: luma(140), v) } else { v } }],\n"
            "  grid.cell(colspan: 2)[#\"2026-01-15\";],\n)\n");

  const MarkupLanguageScope scope(languages("ar"));
  meta.props.labels.clear();
  const std::string out = generate_block_content(view, meta, {});
  EXPECT_TRUE(out.starts_with("#[\n#set text(bottom-edge: \"baseline\", dir: rtl)\n#grid(\n"))
      << out;
  // Labels against the right edge of the box, values just left of them.
  EXPECT_TRUE(contains(out, "  columns: (auto, 1fr),\n")) << out;
  EXPECT_TRUE(contains(out, "  align: (right + bottom, right + bottom),\n")) << out;
  EXPECT_TRUE(contains(out, ", top-edge: \"bounds\", bottom-edge: \"baseline\")[")) << out;
  EXPECT_TRUE(contains(out, "#text(dir: ltr, overhang: false)[" + literal("2026-01-15") + "]"))
      << out;
  EXPECT_FALSE(contains(out, "\u200E")) << out;
  Block empty = block("m2", BlockKind::meta);
  EXPECT_EQ(generate_block_content(view, empty, {}), "");
}

TEST(BlockContent, BilingualFieldGrids) {
  DocumentView view = small_view();
  view.issuer.tax_id_label = "USt-IdNr.";
  Block issuer = block("i", BlockKind::issuer);
  issuer.props.fields = std::vector<std::string>{"tax_id", "phone", "legal_name"};
  issuer.props.labels = {{"legal_name", ""}};
  {
    const MarkupLanguageScope scope(languages("ar", "en"));
    const std::string out = generate_block_content(view, issuer, {});
    EXPECT_TRUE(out.starts_with("#set block(spacing: 0.3em)\n")) << out;
    EXPECT_TRUE(contains(out, "  align: (left, right, right),\n")) << out;
    // The English label stands first (left), the Arabic one last (right).
    EXPECT_TRUE(
        contains(out,
                 "  text(lang: \"en\", dir: ltr)[#\"Phone\";],\n  [#box(baseline: 0.293em, text(dir: ltr, bottom-edge: -0.293em)[#\"+49 30 1234\";]);],\n"
                 "  text(lang: \"ar\", dir: rtl, font: (\"Noto Sans Arabic\", \"Noto "
                 "Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\"), top-edge: 1.069em)["))
        << out;
    // The issuer's own tax-id label has no second form: an empty cell on the
    // English side.
    // On the Arabic page the Latin values are marked as such.
    EXPECT_TRUE(contains(out, "  [],\n  [" + in_language("en", literal("DE123456789")) + "],\n  text(lang: \"ar\""))
        << out;
    EXPECT_TRUE(contains(out, "  grid.cell(colspan: 3)[" + in_language("en", literal("Acme Trading GmbH")) + "],\n"))
        << out;
  }
  {
    const MarkupLanguageScope scope(languages("en", "fr"));
    Block meta = block("m", BlockKind::meta);
    meta.props.fields = std::vector<std::string>{"number"};
    meta.props.labels = {{"number", "Invoice no."}};
    const std::string out = generate_block_content(view, meta, {});
    EXPECT_EQ(out,
              "#block[\n#set text(dir: ltr)\n#grid(\n  columns: (1fr, auto, 1fr),\n"
              "  column-gutter: 8pt,\n  row-gutter: 0.45em,\n  align: (right, center, left),\n"
              "  text(fill: luma(90))[#text(lang: \"en\", dir: ltr)[#\"Invoice no.\";]],\n"
              "  [#context { let v = [#\"INV-0042\";]; if state(\"qv-provisional\", false).final() { text(fill: luma(140), v) } else { v } }],\n"
              "  text(fill: luma(90))[#text(lang: \"fr\", dir: ltr)[#\"N°\";]],\n)\n]\n");
  }
}

TEST(BlockContent, BilingualHeadingsGoSideBySide) {
  const DocumentView view = small_view();
  Block party = block("p", BlockKind::party);
  party.props.labels = {{"heading", "Supplier"}};
  party.props.align = Align::right;
  const MarkupLanguageScope scope(languages("en", "ar"));
  const std::string out = generate_block_content(view, party, {});
  EXPECT_TRUE(contains(out, "  align: bottom,\n")) << out;
  EXPECT_TRUE(contains(out, "#set text(bottom-edge: \"baseline\")\n" + caption("Supplier")))
      << out;
  EXPECT_TRUE(contains(out, literal(*party_heading_override_label("Supplier", "en", "ar")))) << out;
}

TEST(BlockContent, TotalsRowsWithTheGrossRuledOffAndBold) {
  DocumentView view = small_view();
  view.totals = Totals{.net = 10800, .discount = 1200, .tax = 0, .gross = 10800};
  Block totals = block("t", BlockKind::totals);
  EXPECT_EQ(generate_block_content(view, totals, {}), "");
  totals.props.rows = std::vector<std::string>{"net", "discount", "tax", "gross"};
  EXPECT_EQ(generate_block_content(view, totals, {}),
            "#grid(\n  columns: (1fr, auto),\n  column-gutter: 12pt,\n  inset: (y: 3pt),\n"
            "  align: (left, right),\n"
            "  [#\"Subtotal\";],\n  [#\"120.00\";],\n"
            "  [#\"Discount\";],\n  [#\"-12.00\";],\n"
            "  [#\"Net\";],\n  [#\"108.00\";],\n"
            "  [#\"Tax\";],\n  [#\"0.00\";],\n"
            "  grid.hline(stroke: 0.8pt + luma(60)),\n"
            "  strong[#\"Total\";],\n  strong[#\"EUR 108.00\";],\n)\n");

  {
    const MarkupLanguageScope arabic(languages("ar"));
    totals.props.rows = std::vector<std::string>{"tax"};
    EXPECT_EQ(generate_block_content(view, totals, {}),
              "#grid(\n  columns: (1fr, auto),\n  column-gutter: 12pt,\n  inset: (y: 3pt),\n"
              "  align: (left, right),\n  [#text(top-edge: 1.069em)[" +
                  literal(lookup_document_label(BlockKind::totals, "ar").at("tax")) +
                  "]],\n  [#\"0.00\";],\n)\n");
  }
  const MarkupLanguageScope scope(languages("ar", "en"));
  totals.props.rows = std::vector<std::string>{"gross"};
  const std::string out = generate_block_content(view, totals, {});
  EXPECT_TRUE(
      out.starts_with("#block[\n#set text(dir: ltr)\n#grid(\n  columns: (auto, 1fr, auto),\n"))
      << out;
  // The English label in the first column, the Arabic one in the wide middle.
  EXPECT_TRUE(
      contains(out,
               "  strong[#text(lang: \"en\", dir: ltr)[#\"Total\";]],\n  strong[#text(lang: "
               "\"ar\""))
      << out;
}

// A receipt without tax prints the amount received alone; with a line that
// carries tax, its net and tax as an invoice does.
TEST(BlockContent, AReceiptShowsItsNetAndTaxOnlyWithTax) {
  DocumentView view = small_view();
  view.purpose = Purpose::other;
  view.lines = {testing::view_line("Payment for INV-1", 1000, 50000, 50000, 0)};
  view.totals = Totals{.net = 50000, .discount = 0, .tax = 0, .gross = 50000};
  Block totals = block("t", BlockKind::totals);
  totals.props.rows = std::vector<std::string>{"net", "tax", "gross"};
  totals.props.labels = {{"gross", "Amount received"}};
  const std::string untaxed = generate_block_content(view, totals, {});
  EXPECT_FALSE(contains(untaxed, literal("Net"))) << untaxed;
  EXPECT_FALSE(contains(untaxed, literal("Tax"))) << untaxed;
  EXPECT_TRUE(contains(untaxed, "strong[#\"Amount received\";],\n  strong[#\"EUR 500.00\";]")) << untaxed;

  view.lines = {testing::view_line("Payment for INV-1", 1000, 50000, 50000, 20000)};
  view.totals = Totals{.net = 50000, .discount = 0, .tax = 10000, .gross = 60000};
  const std::string taxed = generate_block_content(view, totals, {});
  EXPECT_TRUE(contains(taxed, literal("Net"))) << taxed;
  EXPECT_TRUE(contains(taxed, literal("Tax"))) << taxed;
}

TEST(BlockContent, TaxBreakdown) {
  DocumentView view = small_view();
  const Block breakdown = block("b", BlockKind::tax_breakdown);
  view.totals.breakdown.clear();
  // The caption is a block of its own, a paragraph's distance above the rates.
  EXPECT_EQ(generate_block_content(view, breakdown, {}), block_caption("Tax summary", "spacing"));
  view.totals.breakdown = {{.rate = 0, .net = 500, .tax = 0},
                           {.rate = 20000, .net = 1000, .tax = 200}};
  EXPECT_EQ(generate_block_content(view, breakdown, {}),
            block_caption("Tax summary", "spacing") + "#v(0.3em)\n#table(\n  columns: (auto, 1fr, 1fr),\n"
            "  column-gutter: 12pt,\n  inset: (x: 0pt, y: 2pt),\n  stroke: none,\n"
            "  align: (left, right, right),\n  table.header(\n  repeat: false,\n"
            "  text(fill: luma(90))[#\"Rate\";],\n  text(fill: luma(90))[#\"Net\";],\n"
            "  text(fill: luma(90))[#\"Tax\";],\n  ),\n  table.hline(stroke: 0.4pt + luma(200)),\n"
            "  [#\"0%\";],\n  [#\"5.00\";],\n  [#\"0.00\";],\n"
            "  [#\"20%\";],\n  [#\"10.00\";],\n  [#\"2.00\";],\n)\n");
}

TEST(BlockContent, NotesAndPaymentNotes) {
  DocumentView view = small_view();
  const Block payment = block("pn", BlockKind::payment_note);
  EXPECT_EQ(generate_block_content(view, payment, {}),
            "#set par(spacing: 0.15em)\n" + block_caption("Payment") + "#par[" + literal("IBAN ") +
                testing::kept("DE00 1234") + "]\n");
  view.values.notes.reset();
  EXPECT_EQ(generate_block_content(view, block("n", BlockKind::notes), {}), "");
}

}  // namespace
}  // namespace quorvane
