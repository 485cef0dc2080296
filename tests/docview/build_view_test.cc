/*
 * Checks how a document and its settings become a DocumentView: line amounts, totals with a tax
 * breakdown, unit price decimals, date and number styles, and the errors that stop the assembly.
 * All tests but the last start from input_with, vary the lines, fields or settings, and run the
 * one-argument assemble_document_view, which passes both halves on. The last goes through
 * build_document_view with a profile and a type. Amounts are integers in the currency's minor
 * unit, quantities are hundredths and rates are thousandths of a percent: 200 is a quantity of 2,
 * and 5000 is 5 %.
 */
#include "docview/build_view.h"

#include <gtest/gtest.h>

#include "money/error.h"

namespace quorvane {
namespace {

// Unit prices carry four decimals more than the minor unit: this is 0.01.
constexpr std::int64_t kPrice = 10'000;

// The price is given in whole minor units and multiplied by kPrice to reach the finer scale of
// Line::unit_price, so 5000, which is 50.00, is stored as 50,000,000. A price with a fraction of a
// cent cannot be passed this way and needs a Line built by hand.
Line priced_line(std::string id, std::int64_t qty, std::int64_t unit_price_minor,
                 std::int64_t tax_rate, std::optional<Discount> discount = std::nullopt) {
  return Line{.id = std::move(id),
              .description = "item",
              .qty = qty,
              .unit_price = unit_price_minor * kPrice,
              .discount = discount,
              .tax_rate = tax_rate};
}

// A document and the settings of its view, as a test varies them.
struct ViewInput {
  Document document{};
  ViewSettings settings{};
};

// The issue date set here is the one ViewTokenContext later expects as 15/01/2026, so changing it
// breaks that test. Dates and texts not set here keep the defaults of Document until a test
// assigns them.
ViewInput input_with(std::vector<Line> lines) {
  return ViewInput{.document = Document{.issuer = IssuerSnap{.display_name = "Issuer"},
                                        .party = PartySnap{.name = "Party"},
                                        .lines = std::move(lines),
                                        .issue_date = "2026-01-15",
                                        .currency = "EUR"},
                   .settings = ViewSettings{.title = "Invoice"}};
}

// This overload hides the two-argument function from ordinary name lookup inside the unnamed
// namespace. The call below still reaches it because its arguments' types belong to quorvane,
// which argument-dependent lookup searches too.
MoneyResult<DocumentView> assemble_document_view(const ViewInput& input) {
  return assemble_document_view(input.document, input.settings);
}

// An empty document is valid input: it assembles without an error, and its totals equal a default
// Totals, so there is not even a breakdown row for a zero rate.
TEST(AssembleDocumentView, NoLinesGiveZeroTotals) {
  const DocumentView view = assemble_document_view(input_with({})).value();
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(view.totals, Totals{});
}

TEST(AssembleDocumentView, LinesAndTotalsExcludingTax) {
  // 2 x 50.00 at 0 %, 1 x 100.00 less 10 % at 5 %, 3 x 10.00 at 5 %.
  const DocumentView view = assemble_document_view(input_with({
                                                       priced_line("a", 200, 5000, 0),
                                                       priced_line("b", 100, 10000, 5000, Discount::rate(10000)),
                                                       priced_line("c", 300, 1000, 5000),
                                                   }))
                                .value();
  // Stops the test when the count is wrong, since the checks below index into the lines. Line b
  // runs 1 x 10000 = 10000 gross, less 10 % = 1000, leaves 9000 net, and 5 % of that net is 450:
  // tax is taken after the discount.
  ASSERT_EQ(view.lines.size(), 3u);
  EXPECT_EQ(view.lines[1].line.id, "b");
  EXPECT_EQ(view.lines[1].gross, 10000);
  EXPECT_EQ(view.lines[1].discount_amount, 1000);
  EXPECT_EQ(view.lines[1].net, 9000);
  EXPECT_EQ(view.lines[1].tax, 450);
  // Gross means two things here. On a line it is quantity times price before the discount; in the
  // totals it is net plus tax, 22000 + 600 = 22600. Lines b and c share the 5 % rate, so they fall
  // into one breakdown row with 9000 + 3000 net and 450 + 150 tax.
  const Totals expected{.net = 10000 + 9000 + 3000,
                        .discount = 1000,
                        .tax = 450 + 150,
                        .gross = 10000 + 9450 + 3150,
                        .breakdown = {{.rate = 0, .net = 10000, .tax = 0},
                                      {.rate = 5000, .net = 12000, .tax = 600}}};
  EXPECT_EQ(view.totals, expected);
}

// A price's decimals beyond the currency's are printed only where rounding
// them away would make quantity times price disagree with the line.
TEST(AssembleDocumentView, UnitPricesKeepTheDecimalsThatChangeTheLine) {
  struct Case {
    std::string_view name;
    std::int64_t qty;
    std::int64_t unit_price;  // four decimals more than the minor unit
    std::uint8_t extra_digits;
  };
  // In the first case 3 x 315.5066 = 946.5198 rounds to 946.52, while the rounded price gives 3 x
  // 315.51 = 946.53, so the decimals stay. One extra digit, 315.507, would already give 946.52,
  // yet two are expected: a price that needs its decimals keeps all of them up to its last nonzero
  // one. So 1.23456 keeps three and 1.234567 keeps four. With a quantity of 0 both products are 0,
  // and nothing extra is printed.
  const Case cases[] = {
      {.name = "3 x 315.5066 is 946.52, not 946.53", .qty = 300, .unit_price = 315506600, .extra_digits = 2},
      {.name = "1 x 315.5066 is 315.51 as printed", .qty = 100, .unit_price = 315506600, .extra_digits = 0},
      {.name = "a whole cent", .qty = 700, .unit_price = 315510000, .extra_digits = 0},
      {.name = "three extra decimals", .qty = 1000, .unit_price = 1234560, .extra_digits = 3},
      {.name = "four extra decimals", .qty = 300, .unit_price = 1234567, .extra_digits = 4},
      {.name = "no quantity", .qty = 0, .unit_price = 1234567, .extra_digits = 0},
  };
  for (const Case& c : cases) {
    // Built directly because priced_line cannot express a price finer than the minor unit.
    const Line line{.id = "a", .description = "x", .qty = c.qty, .unit_price = c.unit_price, .tax_rate = 0};
    const DocumentView view = assemble_document_view(input_with({line})).value();
    EXPECT_EQ(view.lines[0].unit_price_extra_digits, c.extra_digits) << c.name;
  }
}

// With tax included, the price is split instead of increased: 12100 at 21 % is 12100 / 1.21 =
// 10000 net and 2100 tax. The line's gross stays at the 12100 that was entered, and both lines
// merge into one breakdown row.
TEST(AssembleDocumentView, PricesIncludingTaxSplitThePrice) {
  ViewInput input = input_with({priced_line("a", 100, 12100, 21000), priced_line("b", 100, 12100, 21000)});
  input.settings.prices_include_tax = PricesIncludeTax::Yes;
  const DocumentView view = assemble_document_view(input).value();
  EXPECT_EQ(view.lines[0].gross, 12100);
  EXPECT_EQ(view.lines[0].net, 10000);
  EXPECT_EQ(view.lines[0].tax, 2100);
  // The document comes to the sum of the line totals, not net plus the gross amounts.
  EXPECT_EQ(view.totals.gross, 24200);
  EXPECT_EQ(view.totals.net, 20000);
  ASSERT_EQ(view.totals.breakdown.size(), 1u);
  EXPECT_EQ(view.totals.breakdown[0], (TaxBreakdownRow{.rate = 21000, .net = 20000, .tax = 4200}));
}

// The discount of 1001 is one minor unit above its line's gross of 1000, the smallest excess
// possible. A negative discount follows it, so the expected error also pins down that lines are
// judged in order and the earlier failure is the one reported.
TEST(AssembleDocumentView, FirstFailingLineFailsTheView) {
  const MoneyResult<DocumentView> view = assemble_document_view(input_with({
      priced_line("ok", 100, 1000, 0),
      priced_line("bad", 100, 1000, 0, Discount::fixed(1001)),
      priced_line("neg", 100, 1000, 0, Discount::fixed(-1)),
  }));
  ASSERT_FALSE(view.has_value());
  EXPECT_EQ(view.error(), MoneyError::discount_exceeds_line());
}

TEST(AssembleDocumentView, SumsThatOverflowFailTheView) {
  // 1,000,000 units at 50,000,000,000.00 each: 5e18 minor units per line.
  const Line big{.id = "a", .description = "big", .qty = 100'000'000, .unit_price = 50'000'000'000'000'000, .tax_rate = 0};
  const MoneyResult<DocumentView> view = assemble_document_view(input_with({big, big}));
  // Each line is past the amount bound, and their sum past 64 bits.
  ASSERT_FALSE(view.has_value());
  EXPECT_EQ(view.error(), MoneyError::overflow());
}

TEST(AssembleDocumentView, DatesInTheDateStyle) {
  struct Case {
    DateStyle style;
    std::string_view issue, due, pattern;
  };
  // Day 5 and month 1 differ and both have one digit, so a swapped order or a lost leading zero
  // shows up. The style with the month's name is the one that prints the day without padding.
  const Case cases[] = {
      {DateStyle::ymd, "2026-01-05", "2026-01-15", "YYYY-MM-DD"},
      {DateStyle::dmy, "05/01/2026", "15/01/2026", "DD/MM/YYYY"},
      {DateStyle::mdy, "01/05/2026", "01/15/2026", "MM/DD/YYYY"},
      // A date with spaces keeps its parts on one line.
      {DateStyle::d_month_yyyy, "5\u00a0January\u00a02026", "15\u00a0January\u00a02026", "D Month YYYY"},
  };
  for (const Case& c : cases) {
    ViewInput input = input_with({});
    input.document.issue_date = "2026-01-05";
    input.document.due_date = "2026-01-15";
    // Text that is not a date is carried through unchanged in every style instead of failing the
    // view. The supply date is left unset and has to stay absent, not become an empty text.
    input.document.valid_until = "soon";
    input.settings.date_style = c.style;
    const DocumentView view = assemble_document_view(input).value();
    EXPECT_EQ(view.values.issue_date, c.issue) << c.pattern;
    EXPECT_EQ(view.values.due_date, std::optional<std::string>(c.due)) << c.pattern;
    EXPECT_EQ(view.values.valid_until, std::optional<std::string>("soon")) << c.pattern;
    EXPECT_EQ(view.values.supply_date, std::nullopt) << c.pattern;
    EXPECT_EQ(view.date_pattern, c.pattern);
  }
}

TEST(AssembleDocumentView, NumberStyleSampleAndAmounts) {
  struct Case {
    NumberStyle style;
    std::string_view sample, amount;
  };
  const Case cases[] = {
      {NumberStyle::comma_thousands_period_decimal, "1,234.56", "-1,234,567.89"},
      {NumberStyle::period_thousands_comma_decimal, "1.234,56", "-1.234.567,89"},
      {NumberStyle::space_thousands_comma_decimal, "1 234,56", "-1 234 567,89"},
  };
  for (const Case& c : cases) {
    ViewInput input = input_with({});
    input.settings.number_style = c.style;
    const DocumentView view = assemble_document_view(input).value();
    EXPECT_EQ(view.number_style_sample, c.sample);
    // The style has to be recoverable from the finished view alone, since neither this function
    // nor format_view_amount is given the settings. The amount -123456789 has two thousands groups
    // and a sign, which the sample of 1,234.56 does not exercise.
    EXPECT_EQ(view_number_style(view), c.style);
    EXPECT_EQ(format_view_amount(view, -123456789), c.amount);
  }
}

TEST(ViewTokenContext, CarriesTheViewsTexts) {
  ViewInput input = input_with({});
  input.document.issuer.address = "1 Road\nTown";
  input.document.issuer.tax_id = "T-1";
  input.document.party.address = "2 Lane";
  input.document.party.email = "p@example.org";
  input.document.number_text = "INV-7";
  input.document.due_date = "2026-02-01";
  input.settings.date_style = DateStyle::dmy;
  input.document.notes = "Thanks";
  // The context takes its dates from the view's values, so they arrive already written in the
  // chosen style: the stored 2026-02-01 becomes 01/02/2026. The title comes from the settings, and
  // a phone that was never set stays absent.
  const TokenContext c = view_token_context(assemble_document_view(input).value());
  EXPECT_EQ(c.display_name, "Issuer");
  EXPECT_EQ(c.address, "1 Road\nTown");
  EXPECT_EQ(c.tax_id, "T-1");
  EXPECT_EQ(c.doc_title, "Invoice");
  EXPECT_EQ(c.values.number, "INV-7");
  EXPECT_EQ(c.values.issue_date, "15/01/2026");
  EXPECT_EQ(c.values.due_date, "01/02/2026");
  EXPECT_EQ(c.values.currency, "EUR");
  EXPECT_EQ(c.values.notes, "Thanks");
  EXPECT_EQ(c.party_name, "Party");
  EXPECT_EQ(c.party_address, "2 Lane");
  EXPECT_EQ(c.party_email, "p@example.org");
  EXPECT_EQ(c.party_phone, std::nullopt);
}

// The view takes the document's own texts and the profile's settings, never
// the profile's letterhead or the type's purpose.
TEST(BuildDocumentView, FromTheDocumentTheTypeAndTheProfile) {
  // The profile, the type and the document disagree on purpose wherever two of them hold the same
  // thing: USD against EUR, sales against credit, and two issuer names. A value taken from the
  // wrong source therefore shows in the comparison below.
  const Profile profile{.display_name = "Profile now",
                        .prices_include_tax = true,
                        .currency = "USD",
                        .number_style = NumberStyle::space_thousands_comma_decimal,
                        .date_style = DateStyle::d_month_yyyy};
  const DocType type{.name = "Tax Invoice", .purpose = Purpose::sales};
  const Document document{
      .id = "d1",
      .purpose = Purpose::credit,
      .status = Status::issued,
      .number_text = "CN-1",
      .issuer = IssuerSnap{.display_name = "Issuer then"},
      .party = PartySnap{.name = "Acme", .address = "1 Road"},
      .lines = {priced_line("a", 100, 12100, 21000)},
      .issue_date = "2026-01-15",
      .supply_date = std::nullopt,
      .due_date = "2026-02-01",
      .valid_until = "later",
      .reference = "R-9",
      .notes = "n",
      .currency = "EUR",
  };
  const DocumentView view = build_document_view(profile, type, document).value();
  // The whole view is compared, so a field added to DocumentView that does not keep its default
  // here must be listed as well. The title is the type's name, while the currency and the purpose
  // are the document's.
  const DocumentView expected{
      .issuer = IssuerSnap{.display_name = "Issuer then"},
      .party = PartySnap{.name = "Acme", .address = "1 Road"},
      .title = "Tax Invoice",
      .values = DocumentValues{.number = "CN-1",
                               .issue_date = "15\u00a0January\u00a02026",
                               .supply_date = std::nullopt,
                               .due_date = "1\u00a0February\u00a02026",
                               .valid_until = "later",
                               .currency = "EUR",
                               .reference = "R-9",
                               .notes = "n"},
      .purpose = Purpose::credit,
      .lines = {ViewLine{.line = document.lines[0], .gross = 12100, .discount_amount = 0, .net = 10000, .tax = 2100}},
      .totals = Totals{.net = 10000,
                       .discount = 0,
                       .tax = 2100,
                       .gross = 12100,
                       .breakdown = {{.rate = 21000, .net = 10000, .tax = 2100}}},
      .number_style_sample = "1 234,56",
      .date_pattern = "D Month YYYY",
      // The profile's prices include tax, and so do the rows it prints.
      .rows_include_tax = true,
  };
  EXPECT_EQ(view, expected);

  // A second line with a discount of 5000 on a gross of 1000 shows that build_document_view hands
  // on the money error of the assembly.
  Document failing = document;
  failing.lines.push_back(priced_line("b", 100, 1000, 0, Discount::fixed(5000)));
  EXPECT_EQ(build_document_view(profile, type, failing).error(), MoneyError::discount_exceeds_line());
}

}  // namespace
}  // namespace quorvane
