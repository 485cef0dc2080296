// The report rows, orderings, sums and CSV text, without storage or engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "render/reports/orderings.h"
#include "render/reports/range_summary.h"
#include "render/reports/register.h"
#include "render/reports/report_markup.h"
#include "render/reports/statement.h"

namespace quorvane {
namespace {

// Checks the report helpers on values built in memory, from splitting a document number through
// register rows, notes, orderings and sums to CSV text and markup. Small builders fill the larger
// records with fixed defaults, so a case spells out just the fields it is about. Register rows are
// cut down to a comparable view before they are matched in bulk. The sums are also driven past
// their integer limits, where an overflow error must come back instead of a figure.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(SplitNumberText, ReadsPrefixValueAndPad) {
  // An empty want means the text has no usable number. The pad in a result is the digit count when
  // the digits have leading zeros and 0 otherwise: 0007 gives 4 and 00 gives 2, but 10 and a lone
  // 0 give 0.
  struct Case {
    std::string_view text, prefix;
    std::optional<ParsedNumber> want;
  };
  // What follows the given prefix is used if it is all digits. Otherwise the trailing digits are
  // the number and everything before them is the prefix: INV-2024-0007 leaves 2024-0007 after
  // INV-, so the result is INV-2024- and 7.
  const Case cases[] = {
      {"INV-0007", "INV-", ParsedNumber{"INV-", 7, 4}},
      {"INV-7", "INV-", ParsedNumber{"INV-", 7, 0}},
      {"INV-2024-0007", "INV-", ParsedNumber{"INV-2024-", 7, 4}},
      {"123", "", ParsedNumber{"", 123, 0}},
      {"0", "", ParsedNumber{"", 0, 0}},
      {"10", "", ParsedNumber{"", 10, 0}},
      {"00", "X", ParsedNumber{"", 0, 2}},
      {"INV-", "INV-", std::nullopt},
      {"", "INV-", std::nullopt},
      {"INV-7a", "INV-", std::nullopt},
      {"INV-18446744073709551615", "INV-", ParsedNumber{"INV-", kMax, 0}},
      {"INV-18446744073709551616", "INV-", std::nullopt},
      // Beyond 64 bits after the prefix, the trailing run is tried and
      // overflows too.
      {"INV-99999999999999999999", "INV-", std::nullopt},
      // Leading zeros never overflow.
      {"INV-000000000000000000000000000001", "INV-", ParsedNumber{"INV-", 1, 30}},
      // Arabic before the digits is a prefix like any other.
      {"فاتورة-12", "INV-", ParsedNumber{"فاتورة-", 12, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_number_text(c.text, c.prefix), c.want) << c.text;
}

// Gives every type the prefix INV-, so A and B share one number series unless a test sets
// resolved_prefix, and A sorts before any other type. The type is copied and not moved, because
// type_order still reads it after the id and name are filled.
RegisterEntry entry(std::string type, std::string number, std::string date, Status status = Status::issued) {
  return RegisterEntry{.type_id = type,
                       .type_name = type,
                       .resolved_prefix = "INV-",
                       .number_text = std::move(number),
                       .issue_date = std::move(date),
                       .recipient = "R",
                       .type_order = type == "A" ? 0u : 1u,
                       .status = status};
}

struct RowView {
  std::string section, number, run_end;
  RowKind kind;
  std::uint64_t count;
  bool operator==(const RowView&) const = default;
};

std::vector<RowView> view(const RegisterData& d) {
  std::vector<RowView> out;
  // An absent run_end becomes empty text, so a single number and a run still differ in that field.
  for (const RegisterRow& r : d.rows) out.push_back({r.section, r.number, r.run_end.value_or(""), r.kind, r.count});
  return out;
}

void PrintTo(const RowView& r, std::ostream* os) {
  *os << r.section << " " << r.number << ".." << r.run_end << " kind " << int(r.kind) << " count " << r.count;
}

TEST(BuildRegisterRows, WalksTheSeriesWithGapsSharedNumbersAndOutsiders) {
  // By number the series is 1, 3, 5, 7, 9. A's 1, 5 and 9 are dated in January, A's 7 is from
  // February, and 3 belongs to B, whose prefix is the same.
  const std::vector<RegisterEntry> entries = {
      entry("A", "INV-0001", "2024-01-02"), entry("A", "INV-0005", "2024-01-05"),
      entry("A", "INV-0007", "2024-02-10"), entry("A", "INV-0009", "2024-01-09"),
      entry("B", "INV-0003", "2023-05-01"),
  };
  const RegisterData all = build_register_rows(entries, "2024-01-01", "2024-01-31", std::nullopt).value();
  using K = RowKind;
  const std::vector<RowView> want = {
      {"A", "INV-0001", "", K::InRange, 1},      {"A", "INV-0002", "", K::NeverIssued, 1},
      {"A", "INV-0003", "", K::SharedPrefix, 1}, {"A", "INV-0004", "", K::NeverIssued, 1},
      {"A", "INV-0005", "", K::InRange, 1},      {"A", "INV-0006", "", K::NeverIssued, 1},
      {"A", "INV-0007", "", K::DatedOutside, 1}, {"A", "INV-0008", "", K::NeverIssued, 1},
      {"A", "INV-0009", "", K::InRange, 1},
  };
  // B's only number lies outside the range, so B has no section.
  EXPECT_EQ(view(all), want);
  // Issued counts 1, 5 and 9. The rows for 7 and 3 add neither to this count nor to the gaps,
  // which are 2, 4, 6 and 8.
  EXPECT_EQ(all.issued, 3u);
  EXPECT_EQ(all.gaps, 4u);
  EXPECT_EQ(all.rows[2].used_by, "B");
  EXPECT_EQ(register_row_note(all.rows[2], DateStyle::ymd), "Used by B, which shares this prefix.");
  EXPECT_EQ(register_row_note(all.rows[1], DateStyle::ymd), "Never issued: no document carries this number.");
  EXPECT_EQ(register_row_note(all.rows[6], DateStyle::ymd), "Dated outside this range.");

  // Narrowed to A, B's number still fills A's gap.
  EXPECT_EQ(view(build_register_rows(entries, "2024-01-01", "2024-01-31", "A").value()), want);
}

TEST(BuildRegisterRows, EdgesOfTheSeries) {
  using K = RowKind;
  struct Case {
    std::string name;
    std::vector<RegisterEntry> entries;
    std::vector<RowView> want;
    std::uint64_t issued, gaps;
  };
  // In the first case INV-1 gets no row, yet the gap starts right after it, so 2 to 4 is a run of
  // 3; 6 and 7 are not counted, as no number in range follows them. In the third, 2 up to 2^63
  // makes 2^63 - 1 numbers in one row, so the walk cannot go number by number. In the fourth,
  // adding 1 to the last number would wrap to 0.
  const std::vector<Case> cases = {
      {"a number before the range opens a run; one after the last adds nothing",
       {entry("A", "INV-1", "2023-12-01"), entry("A", "INV-5", "2024-01-05"), entry("A", "INV-8", "2024-03-01")},
       {{"A", "INV-2", "INV-4", K::NeverIssued, 3}, {"A", "INV-5", "", K::InRange, 1}},
       1, 3},
      {"INV-7 and INV-0007 are the same number, in creation order",
       {entry("A", "INV-7", "2024-01-05"), entry("A", "INV-0007", "2024-01-06")},
       {{"A", "INV-7", "", K::InRange, 1}, {"A", "INV-0007", "", K::InRange, 1}},
       2, 0},
      {"a gap of 2^63 numbers is one row",
       {entry("A", "INV-1", "2024-01-05"), entry("A", "INV-9223372036854775809", "2024-01-06")},
       {{"A", "INV-1", "", K::InRange, 1},
        {"A", "INV-2", "INV-9223372036854775808", K::NeverIssued, 9223372036854775807u},
        {"A", "INV-9223372036854775809", "", K::InRange, 1}},
       2, 9223372036854775807u},
      {"the largest number closes a run",
       {entry("A", "INV-18446744073709551613", "2024-01-05"), entry("A", "INV-18446744073709551615", "2024-01-06")},
       {{"A", "INV-18446744073709551613", "", K::InRange, 1},
        {"A", "INV-18446744073709551614", "", K::NeverIssued, 1},
        {"A", "INV-18446744073709551615", "", K::InRange, 1}},
       2, 1},
      {"numbers that do not parse follow the series, in range only, sorted by text",
       {entry("A", "INV-b", "2024-01-05"), entry("A", "INV-2", "2024-01-05"), entry("A", "INV-a", "2024-01-06"),
        entry("A", "INV-c", "2025-01-01")},
       {{"A", "INV-2", "", K::InRange, 1}, {"A", "INV-a", "", K::InRange, 1}, {"A", "INV-b", "", K::InRange, 1}},
       3, 0},
      {"a range that ends before it starts lists nothing",
       {entry("A", "INV-1", "2024-01-05")}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    // The case is picked by the start of its name, so a new wording there must be matched here.
    // Otherwise the range would be January and INV-1, dated the 5th, would be listed.
    const bool reversed = c.name.starts_with("a range that ends");
    const RegisterData d = build_register_rows(c.entries, reversed ? "2024-02-01" : "2024-01-01",
                                               reversed ? "2024-01-01" : "2024-01-31", std::nullopt)
                               .value();
    EXPECT_EQ(view(d), c.want) << c.name;
    EXPECT_EQ(d.issued, c.issued) << c.name;
    EXPECT_EQ(d.gaps, c.gaps) << c.name;
  }
}

TEST(BuildRegisterRows, SeriesOfDifferentYearsStaySeparate) {
  // All three entries are of type A, but each year's resolved prefix makes its own series. Nothing
  // is missing between 2023-0009 and 2024-0001; the one gap is 2024-0002.
  RegisterEntry a = entry("A", "INV-2023-0009", "2023-12-30");
  a.resolved_prefix = "INV-2023-";
  RegisterEntry b = entry("A", "INV-2024-0001", "2024-01-02");
  b.resolved_prefix = "INV-2024-";
  RegisterEntry c = entry("A", "INV-2024-0003", "2024-01-03");
  c.resolved_prefix = "INV-2024-";
  const RegisterData d = build_register_rows(std::vector{a, b, c}, "2023-01-01", "2024-12-31", std::nullopt).value();
  std::vector<std::string> numbers;
  for (const RegisterRow& r : d.rows) numbers.push_back(r.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"INV-2023-0009", "INV-2024-0001", "INV-2024-0002", "INV-2024-0003"}));
  EXPECT_EQ(d.gaps, 1u);
}

// The gap count is a sum over every series; it is checked rather than
// allowed to wrap into a small, wrong figure.
TEST(BuildRegisterRows, AGapCountBeyond64BitsIsOverflow) {
  RegisterEntry b1 = entry("B", "X-0", "2024-01-05");
  b1.resolved_prefix = "X-";
  RegisterEntry b2 = entry("B", "X-3", "2024-01-05");
  b2.resolved_prefix = "X-";
  // A lacks 1 to 2^64 - 2, which is 2^64 - 2 numbers and still fits. B lacks X-1 and X-2, and
  // those 2 bring the sum to exactly 2^64, which would wrap to 0. Neither series overflows alone.
  const std::vector<RegisterEntry> entries = {entry("A", "INV-0", "2024-01-05"),
                                              entry("A", "INV-18446744073709551615", "2024-01-06"), b1, b2};
  const auto d = build_register_rows(entries, "2024-01-01", "2024-01-31", std::nullopt);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), MoneyError::overflow());
}

TEST(BuildRegisterRows, PadsGapsToTheWidestWidthUpTo65535) {
  RegisterEntry a = entry("A", "INV-1", "2024-01-05");
  a.type_pad = 3;
  // This is the value 4 written with 70001 digits. The missing 2 and 3 form one row, whose width
  // would follow this text but stops at the cap; the 4 added below is the length of INV-.
  RegisterEntry b = entry("A", "INV-" + std::string(70000, '0') + "4", "2024-01-06");
  b.type_pad = 3;
  RegisterEntry c = entry("A", "INV-1", "2024-01-05");
  c.type_pad = 3;
  RegisterEntry d3 = entry("A", "INV-3", "2024-01-05");
  d3.type_pad = 3;
  const RegisterData wide = build_register_rows(std::vector{a, b}, "2024-01-01", "2024-01-31", std::nullopt).value();
  ASSERT_EQ(wide.rows.size(), 3u);
  EXPECT_EQ(wide.rows[1].number.size(), 4 + kMaxRegisterPad);
  EXPECT_TRUE(wide.rows[1].number.ends_with("02"));
  // Neither number has leading zeros, so the width comes from type_pad: 2 in three digits is 002.
  const RegisterData typed = build_register_rows(std::vector{c, d3}, "2024-01-01", "2024-01-31", std::nullopt).value();
  EXPECT_EQ(typed.rows[1].number, "INV-002");
}

TEST(RegisterNotes, SentencesJoinAsWritten) {
  RegisterRow outside{.valid_until = " 2024-03-05 ", .signer = "Ann Lee, CEO", .kind = RowKind::DatedOutside};
  EXPECT_EQ(register_row_note(outside, DateStyle::dmy),
            "Dated outside this range. Valid until 05/03/2024. Signed by Ann Lee, CEO");
  RegisterRow void_row{.void_reason = "Typo", .kind = RowKind::InRange, .status = RowStatus::void_};
  EXPECT_EQ(describe_register_row(void_row).label, "Void");
  EXPECT_EQ(register_row_note(void_row, DateStyle::ymd), "Reason: Typo");
  void_row.void_reason.reset();
  EXPECT_EQ(register_row_note(void_row, DateStyle::ymd), "");
  RegisterRow run{.count = 3, .kind = RowKind::NeverIssued, .status = RowStatus::not_issued};
  EXPECT_EQ(describe_register_row(run).label, "Not issued");
  EXPECT_EQ(register_row_note(run, DateStyle::ymd), "Never issued: no document carries these 3 numbers.");
  // Text of white space alone counts as absent, so neither sentence is started.
  RegisterRow blank{.valid_until = " ", .signer = "\t", .kind = RowKind::InRange};
  EXPECT_EQ(register_row_note(blank, DateStyle::ymd), "");

  // The joint depends on the note so far: nothing if it is empty, a space after a full stop, and
  // otherwise a full stop with a space.
  EXPECT_EQ(append_note_sentence("", "S"), "S");
  EXPECT_EQ(append_note_sentence("N.", "S"), "N. S");
  EXPECT_EQ(append_note_sentence("N", "S"), "N. S");
}

TEST(Orderings, TextsCompareAsUnsignedBytes) {
  // Capitals precede small letters in ASCII, so USD comes before eur. É starts with byte 0xC3 in
  // UTF-8, which is above Z when unsigned but would be negative, and sort first, as a signed char.
  EXPECT_TRUE(bytes_less("EUR", "USD"));
  EXPECT_TRUE(bytes_less("USD", "eur"));
  EXPECT_TRUE(bytes_less("Zeta", "Équipe"));
  EXPECT_TRUE(bytes_less("INV", "INV-1"));
  EXPECT_FALSE(bytes_less("a", "a"));

  std::vector<RegisterSeries> series = {{"x", 1, "B"}, {"y", 0, "Z"}, {"z", 1, "A"}, {"w", 1, "A"}};
  sort_register_series(series);
  EXPECT_EQ(series[0].type_id, "y");
  EXPECT_EQ(series[1].type_id, "z");  // equal keys keep their order
  EXPECT_EQ(series[2].type_id, "w");

  // The earliest date puts 4 in front. The others share a date, so their second text decides: a
  // for 2 and 3, then b for 1.
  std::vector<PurchaseOrderRow> orders = {{"1", "b", "2024-01-02", "EUR", 0}, {"2", "a", "2024-01-02", "EUR", 0},
                                          {"3", "a", "2024-01-02", "EUR", 0}, {"4", "z", "2024-01-01", "EUR", 0}};
  sort_summary_purchase_orders(orders);
  std::string seen;
  for (const auto& o : orders) seen += *o.number_text;
  EXPECT_EQ(seen, "4231");

  std::vector<RegisterEntry> entries = {entry("A", "b", "2024-01-01"), entry("A", "a", "2023-01-01"),
                                        entry("A", "a", "2024-01-31"), entry("A", "c", "2024-02-01")};
  // Both calls work on indices into entries, so entries must keep its order between them. Entries
  // 0 and 2 lie on the two end dates, which are included; sorting by number text then puts 2 (a)
  // ahead of 0 (b).
  std::vector<std::size_t> kept = filter_register_by_range(std::vector<std::size_t>{0, 1, 2, 3}, entries,
                                                           "2024-01-01", "2024-01-31");
  sort_register_rows(kept, entries);
  EXPECT_EQ(kept, (std::vector<std::size_t>{2, 0}));
}

TEST(Orderings, SignerNameAndTitle) {
  struct Case {
    std::string name;
    std::optional<std::string> title;
    std::optional<std::string> want;
  };
  // Trimming covers the line feed, the no-break space and the ideographic space. A blank title
  // drops its comma too, and a blank name gives no result even with a title.
  const Case cases[] = {
      {" Ann ", " CEO\n", "Ann, CEO"},
      {"Ann", "\u00a0", "Ann"},
      {"Ann", std::nullopt, "Ann"},
      {" \t", "CEO", std::nullopt},
      {"\u3000علي", "مدير", "علي, مدير"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_signer_name_and_title(SignerSnap{.id = "s", .name = c.name, .title = c.title}), c.want)
        << c.name;
  }
}

DocumentWithTotals summary_doc(Purpose purpose, std::string currency, std::string date, std::int64_t gross,
                               Status status = Status::issued) {
  DocumentWithTotals d;
  d.document.purpose = purpose;
  d.document.status = status;
  d.document.currency = std::move(currency);
  d.document.issue_date = std::move(date);
  d.document.party.name = "P";
  d.totals = Totals{.net = gross, .tax = 0, .gross = gross};
  return d;
}

TEST(RangeSummary, CountsSalesCreditsAndPurchasesInTheRange) {
  // The amount 1000 marks the documents that must be left out: void, dated 1 February, or an
  // estimate. One slipping in would show in the sum.
  const std::vector<DocumentWithTotals> docs = {
      summary_doc(Purpose::sales, "eur", "2024-01-01", 5),
      summary_doc(Purpose::sales, "EUR", "2024-01-31", 100),
      summary_doc(Purpose::sales, "EUR", "2024-01-15", 1000, Status::void_),
      summary_doc(Purpose::sales, "EUR", "2024-01-15", 7, Status::sent),
      summary_doc(Purpose::sales, "EUR", "2024-02-01", 1000),
      summary_doc(Purpose::credit, "GBP", "2024-01-10", 30),
      summary_doc(Purpose::estimate, "EUR", "2024-01-10", 1000),
      summary_doc(Purpose::purchase, "EUR", "2024-01-10", 9),
  };
  const RangeSummary s = aggregate_range_summary(docs, "2024-01-01", "2024-01-31").value();
  // EUR is 100 + 7 = 107, as sent counts like issued. Codes are not folded, so eur has its own row
  // and sorts last by its bytes. GBP has a row through its credit alone, with a count of 0.
  const std::vector<CurrencySummaryRow> want = {
      {.code = "EUR", .count_issued = 2, .net = 107, .tax = 0, .gross = 107, .credit = 0},
      {.code = "GBP", .count_issued = 0, .net = 0, .tax = 0, .gross = 0, .credit = 30},
      {.code = "eur", .count_issued = 1, .net = 5, .tax = 0, .gross = 5, .credit = 0},
  };
  EXPECT_EQ(s.currencies, want);
  ASSERT_EQ(s.purchase_orders.size(), 1u);
  EXPECT_EQ(s.purchase_orders[0].gross, 9);
  // The 51 is the length of the expected text, so the two must change together.
  EXPECT_EQ(write_range_summary_json(s).substr(0, 51), R"({"from":"2024-01-01","to":"2024-01-31","currencies")");

  const std::vector<DocumentWithTotals> huge = {
      summary_doc(Purpose::sales, "EUR", "2024-01-01", std::numeric_limits<std::int64_t>::max()),
      summary_doc(Purpose::sales, "EUR", "2024-01-02", 1)};
  EXPECT_EQ(aggregate_range_summary(huge, "2024-01-01", "2024-01-31").error(), MoneyError::overflow());
}

TEST(Statement, GroupsByCurrencyAndSortsByDate) {
  // The USD item comes first, yet the EUR group leads the result. Within EUR, E1 moves ahead by
  // its date, while E2 and E3, equal in date, stay as given. The total is 20 + 30 + 40 = 90.
  const std::vector<StatementItem> items = {
      {"2024-02-01", "USD", "U1", std::nullopt, 10}, {"2024-01-05", "EUR", "E2", "2024-02-01", 20},
      {"2024-01-01", "EUR", "E1", std::nullopt, 30}, {"2024-01-05", "EUR", "E3", std::nullopt, 40}};
  const PartyStatement s = group_statement_items("P", items).value();
  ASSERT_EQ(s.groups.size(), 2u);
  EXPECT_EQ(s.groups[0].code, "EUR");
  EXPECT_EQ(s.groups[0].total, 90);
  std::string order;
  for (const StatementItem& i : s.groups[0].items) order += *i.number_text;
  EXPECT_EQ(order, "E1E2E3");
  EXPECT_EQ(s.groups[1].total, 10);

  const std::vector<StatementItem> huge = {{"2024-01-01", "EUR", std::nullopt, std::nullopt, std::numeric_limits<std::int64_t>::max()},
                                           {"2024-01-02", "EUR", std::nullopt, std::nullopt, 1}};
  EXPECT_EQ(group_statement_items("P", huge).error(), MoneyError::overflow());
}

TEST(Csv, FieldsAreQuotedOnlyWhereNeeded) {
  struct Case {
    std::string_view in, out;
  };
  // A comma, a quote or either line-break character forces quotes, and an inner quote is doubled.
  // Outer spaces do not, and an empty field stays empty.
  const Case cases[] = {
      {"Smith, Jones", "\"Smith, Jones\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},                {"  padded  ", "  padded  "},         {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_csv_field(c.in), c.out) << c.in;

  // Spreadsheets may take a cell that starts like this as a formula. Only the first character
  // matters, so the = inside a=b changes nothing.
  EXPECT_EQ(guard_csv_text("=1+2"), "'=1+2");
  EXPECT_EQ(guard_csv_text("@x"), "'@x");
  EXPECT_EQ(guard_csv_text("\tx"), "'\tx");
  EXPECT_EQ(guard_csv_text("a=b"), "a=b");
}

TEST(Csv, AnEmptySummaryIsFourRecords) {
  const Profile p;
  EXPECT_EQ(build_range_summary_csv(p, RangeSummary{.from = "a", .to = "b"}),
            "\xef\xbb\xbf"
            "Currency,Count,Net,Tax,Gross,Credit\r\n\r\nPurchase orders\r\nNumber,Party,Date,Currency,Gross\r\n");
}

TEST(Csv, AmountsFollowTheNumberStyleAndStayUnguarded) {
  Profile p;
  RangeSummary s{.currencies = {{.code = "EUR", .count_issued = 1, .net = 123456, .tax = 99900, .gross = -5, .credit = 0},
                                {.code = "JPY", .count_issued = 1, .net = 1234, .tax = 0, .gross = 0, .credit = 0}}};
  // The grouping comma makes 1,234.56 need quotes, while 999.00 does not, and the minus in -0.05
  // gets no apostrophe. The byte order mark is a literal of its own because the C of Currency is a
  // hex digit and would be read into the last escape.
  EXPECT_TRUE(build_range_summary_csv(p, s).starts_with(
      "\xef\xbb\xbf" "Currency,Count,Net,Tax,Gross,Credit\r\nEUR,1,\"1,234.56\",999.00,-0.05,0.00\r\nJPY,1,\"1,234\",0,0,0\r\n"));
  // With the comma as decimal mark every EUR amount needs quotes, and the JPY amount 1.234 no
  // longer does.
  p.number_style = NumberStyle::period_thousands_comma_decimal;
  EXPECT_TRUE(build_range_summary_csv(p, s).starts_with(
      "\xef\xbb\xbf" "Currency,Count,Net,Tax,Gross,Credit\r\nEUR,1,\"1.234,56\",\"999,00\",\"-0,05\",\"0,00\"\r\nJPY,1,1.234,0,0,0\r\n"));
}

TEST(ReportMarkup, UserTextStaysInsideItsLiteral) {
  // A quote would end the string literal and a backslash would start an escape, so these two are
  // escaped. Line breaks, # and brackets have no markup meaning inside the literal and pass
  // unchanged.
  EXPECT_EQ(escape_report_string("x\"y\\z"), "x\\\"y\\\\z");
  EXPECT_EQ(escape_report_string("a\nb#[]"), "a\nb#[]");
  const std::vector<std::optional<std::string>> texts = {" a ", std::nullopt, "\u00a0", "b"};
  EXPECT_EQ(collect_nonempty_trimmed_texts(texts), (std::vector<std::string>{"a", "b"}));
}

// An Arabic name reads right to left inside the report's English lines and
// cells; any other text is its plain literal.
TEST(ReportMarkup, ArabicNamesTakeTheirOwnDirection) {
  struct Case {
    std::string_view text;
    std::string markup;
  };
  // Holding some Arabic is not enough for the right-to-left wrapper: the text that begins with
  // Globex stays plain. In the first case the digit 2 stays in one literal with the name.
  const Case cases[] = {
      {.text = "شركة النور 2", .markup = "#text(dir: rtl)[#\"شركة النور 2\"]"},
      {.text = "Globex (فرع دبي)", .markup = "#\"Globex (فرع دبي)\""},
      {.text = "2024 \"x\"", .markup = "#\"2024 \\\"x\\\"\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_report_text(out, c.text);
    EXPECT_EQ(out, c.markup) << c.text;
  }
  const std::string_view header[] = {"Name"};
  const std::vector<std::vector<std::string>> rows = {{"شركة النور"}};
  // Only this cell's line is searched for, so the rest of the table may change without breaking
  // the test.
  EXPECT_NE(report_table_markup(1, "(left,)", header, rows).find("  [#text(dir: rtl)[#\"شركة النور\"]],\n"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvane
