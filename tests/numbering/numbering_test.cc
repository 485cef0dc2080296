/*
 * Tests how a document gets its number: first the year read from an issue date and the text built
 * from prefix, number and width, then allocation against a SQLite file. An allocation starts from
 * the type's counter and last year, steps past number texts in use in the profile, and writes both
 * the document's number and the type's counter. The database tests therefore look at the stored
 * rows as well as at the returned result. Later tests cover documents dated before the counter's
 * year, whose number comes from that year's own documents, and allocations that are refused,
 * rolled back or broken off midway.
 */
#include "numbering/numbering.h"

#include <gtest/gtest.h>

#include <limits>

#include "db/database.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"
#include "db/documents_fixture.h"
#include "db/fault.h"

namespace quorvane {
namespace {

using testing::add_doc;
using testing::add_profile;
using testing::add_type;
using testing::int_of;
using testing::rows_of;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The year is read from the first four characters, so "2026" alone is enough and "202" is too
// short. A sign takes the place of the first digit: "-012" gives -12. A date that does not fit
// gives 0 instead of an error, and an allocation then goes on with year 0, as the case dated "26"
// further down shows.
TEST(IssueYear, ReadsFourDigitsOrASignAndThree) {
  struct Case {
    std::string_view date;
    std::int32_t year;
  };
  constexpr Case kCases[] = {
      {.date = "2026-09-23", .year = 2026},
      {.date = "0999-01-01", .year = 999},
      {.date = "+123-01-01", .year = 123},
      {.date = "-012-01-01", .year = -12},
      {.date = "2026", .year = 2026},
      {.date = "202", .year = 0},
      {.date = "", .year = 0},
      {.date = "20x6-01-01", .year = 0},
      {.date = " 2026-01-01", .year = 0},
      {.date = "++12-01-01", .year = 0},
      {.date = "--12-01-01", .year = 0},
      {.date = "+-12-01-01", .year = 0},
      {.date = "\xd9\xa2\xd9\xa0", .year = 0},  // Arabic-Indic digits are not digits here
  };
  for (const auto& c : kCases) EXPECT_EQ(issue_year(c.date), c.year) << c.date;
}

// The width is a minimum for the number alone; the prefix does not count towards it. A minus sign
// does count and stays in front of the zeros, so -7 at width 4 becomes "-007", and at width 2 it
// is already wide enough. A longer number is kept whole: 123 at width 2 stays "123", since cutting
// digits would make different numbers look alike.
TEST(FormatDocumentNumber, FillsToTheWidthWithoutCutting) {
  struct Case {
    std::int64_t n;
    std::optional<std::uint32_t> pad;
    std::string_view text;
  };
  const Case kCases[] = {
      {.n = 7, .pad = 4, .text = "INV-0007"},
      {.n = 123, .pad = 2, .text = "INV-123"},
      {.n = 7, .pad = std::nullopt, .text = "INV-7"},
      {.n = 7, .pad = 0, .text = "INV-7"},
      {.n = -7, .pad = 4, .text = "INV--007"},
      {.n = -7, .pad = 2, .text = "INV--7"},
      {.n = kMax, .pad = 3, .text = "INV-9223372036854775807"},
  };
  for (const auto& c : kCases) EXPECT_EQ(format_document_number("INV-", c.n, c.pad), c.text) << c.n;
  // With an empty prefix the text is the padded number and nothing else, so its length must equal
  // the width exactly.
  EXPECT_EQ(format_document_number("", 5, kMaxNumberPad).size(), kMaxNumberPad);
}

class Numbering : public ::testing::Test {
 protected:
  // p2 is needed where a number text is in use in another profile and must not block the same text
  // in the profile under test.
  void SetUp() override {
    db_ = std::move(open_database_file(path_)).value();
    add_profile(db_, "p1");
    add_profile(db_, "p2");
  }

  // The document's number and text and the type's counter and year, as one
  // line: "number|number_text ; next_number|last_alloc_year".
  std::string state(const std::string& doc, const std::string& type) {
    // A missing row shows as "-", whereas a row with unset columns shows as "NULL|NULL", so an
    // expected line tells an unnumbered document from one that does not exist.
    const auto d =
        rows_of(db_, "SELECT number, number_text FROM documents WHERE id = '" + doc + "'");
    const auto t = rows_of(
        db_, "SELECT next_number, last_alloc_year FROM doc_types WHERE id = '" + type + "'");
    return (d.empty() ? "-" : d[0]) + " ; " + (t.empty() ? "-" : t[0]);
  }

  // The order of these members matters. path_ is initialised from dir_, so dir_ has to come first,
  // and db_ comes last so that it is destroyed before the directory object that its file lives in.
  testing::TempDir dir_;
  const std::string path_ = dir_.file("n.sqlite3");
  Connection db_;
};

TEST_F(Numbering, ANewTypeNumbersOneThenTwo) {
  add_type(db_, {.id = "t", .profile_id = "p1"});
  add_doc(db_, {.id = "d1", .profile_id = "p1", .type_id = "t"});
  add_doc(db_, {.id = "d2", .profile_id = "p1", .type_id = "t"});
  // Read before the first allocation, so that a row stamped by it cannot carry an earlier time.
  // The checks below use "at least" because the clock counts whole seconds and the allocations may
  // fall within the same one.
  const std::int64_t before = platform::real_clock().now_unix_secs();

  auto a = allocate_document_number(db_, "d1", "2026-09-23");
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(*a, (NumberAllocation{.number = 1, .number_text = "INV-1", .warnings = {}}));
  auto b = allocate_document_number(db_, "d2", "2026-09-23");
  ASSERT_TRUE(b) << b.error().text();
  EXPECT_EQ(b->number_text, "INV-2");

  // Both lines show counter 3 because the rows are read after the second allocation: 1 and 2 are
  // given out and 3 is next. The counter holds the next number, not the last one used.
  EXPECT_EQ(state("d1", "t"), "1|INV-1 ; 3|2026");
  EXPECT_EQ(state("d2", "t"), "2|INV-2 ; 3|2026");
  EXPECT_GE(int_of(db_, "SELECT MIN(updated_at) FROM documents"), before);
  EXPECT_GE(int_of(db_, "SELECT updated_at FROM doc_types WHERE id = 't'"), before);
}

// Each case: a type, number texts already in use, one allocation.
TEST_F(Numbering, RestartsPadsAndWalksPastNumbersInUse) {
  // A text that is already in use when the case allocates. Each one becomes an issued document
  // under a type of its own, so a clash shows that texts are compared across the whole profile and
  // not just within one type.
  struct Taken {
    bool other_profile = false;
    std::string_view text{};
    std::int64_t imported_duplicate = 0;
  };
  // An empty number_text skips the direct comparison. The largest-width case uses this, since its
  // text is too long to spell out; the length check after the loop covers it.
  struct Case {
    std::string_view name{};
    testing::TypeRow type{};
    std::vector<Taken> taken{};
    std::string_view issue_date{};
    std::string_view number_text{};
    std::string_view warning{};        // empty: none
    std::string_view counter_after{};  // "next_number|last_alloc_year"
  };
  // A restart needs a type that resets yearly, an earlier allocation, and an issue year later than
  // that allocation's; without any one of these the counter is not set back to 1. The walk starts
  // after that decision: counter 7 with 0007 and 0008 in use gives 0009, stores 10 and warns "from
  // 7 to 9". After a restart the warning counts from 1, not from the stored counter, so stored 4
  // with INV-1 and INV-2 in use warns "from 1 to 3".
  const Case kCases[] = {
      {.name = "restart in a new year with a year token",
       .type = {.prefix = "INV-{{yyyy}}-",
                .next_number = 57,
                .reset_yearly = 1,
                .last_alloc_year = 2025,
                .pad = 4},
       .issue_date = "2026-01-05",
       .number_text = "INV-2026-0001",
       .counter_after = "2|2026"},
      {.name = "no restart later in the year of the last allocation",
       .type = {.prefix = "INV-{{yyyy}}-", .next_number = 2, .reset_yearly = 1, .last_alloc_year = 2026},
       .issue_date = "2026-12-31",
       .number_text = "INV-2026-2",
       .counter_after = "3|2026"},
      {.name = "no restart in the year of the last allocation, a year token or not",
       .type = {.next_number = 57, .reset_yearly = 1, .last_alloc_year = 2026},
       .issue_date = "2026-01-01",
       .number_text = "INV-57",
       .counter_after = "58|2026"},
      {.name = "no restart before a first allocation",
       .type = {.next_number = 57, .reset_yearly = 1},
       .issue_date = "2026-01-05",
       .number_text = "INV-57",
       .counter_after = "58|2026"},
      {.name = "no restart when the type does not reset, the year is still written",
       .type = {.next_number = 57, .last_alloc_year = 2025},
       .issue_date = "2026-01-05",
       .number_text = "INV-57",
       .counter_after = "58|2026"},
      {.name = "a back-dated issue of a yearly type starts that year's series and leaves the counter",
       .type = {.next_number = 9, .reset_yearly = 1, .last_alloc_year = 2027},
       .issue_date = "2026-03-01",
       .number_text = "INV-1",
       .counter_after = "9|2027"},
      {.name = "a back-dated issue of a running type keeps counting, the later year kept",
       .type = {.next_number = 9, .last_alloc_year = 2027},
       .issue_date = "2026-03-01",
       .number_text = "INV-9",
       .counter_after = "10|2027"},
      {.name = "the walk skips texts in use with a warning",
       .type = {.next_number = 7, .pad = 4},
       .taken = {{.text = "INV-0007"}, {.text = "INV-0008"}},
       .issue_date = "2026-01-05",
       .number_text = "INV-0009",
       .warning = "next number moved from 7 to 9",
       .counter_after = "10|2026"},
      {.name = "texts of other profiles, imported duplicates and other letter case are free",
       .type = {.next_number = 7},
       .taken = {{.other_profile = true, .text = "INV-7"},
                 {.text = "INV-7", .imported_duplicate = 1},
                 {.text = "inv-7"}},
       .issue_date = "2026-01-05",
       .number_text = "INV-7",
       .counter_after = "8|2026"},
      {.name = "a restart without a year token walks past last year's numbers",
       .type = {.next_number = 4, .reset_yearly = 1, .last_alloc_year = 2025},
       .taken = {{.text = "INV-1"}, {.text = "INV-2"}},
       .issue_date = "2026-01-05",
       .number_text = "INV-3",
       .warning = "next number moved from 1 to 3",
       .counter_after = "4|2026"},
      {.name = "a width of 0 fills nothing",
       .type = {.next_number = 5, .pad = 0},
       .issue_date = "2026-01-05",
       .number_text = "INV-5",
       .counter_after = "6|2026"},
      {.name = "a date without a year gives year 0",
       .type = {.prefix = "{{yyyy}}/{{yy}}/", .next_number = 3},
       .issue_date = "26",
       .number_text = "0000/00/3",
       .counter_after = "4|0"},
      {.name = "a negative counter keeps its sign in front",
       .type = {.next_number = -7, .pad = 4},
       .issue_date = "2026-01-05",
       .number_text = "INV--007",
       .counter_after = "-6|2026"},
      {.name = "the largest width is honoured",
       .type = {.prefix = "", .next_number = 1, .pad = kMaxNumberPad},
       .issue_date = "2026-01-05",
       .number_text = "",
       .counter_after = "2|2026"},
  };
  int k = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case numbers in a profile of its own.
    const std::string own = "own" + std::to_string(++k);
    const std::string type = "t" + std::to_string(k);
    const std::string doc = "d" + std::to_string(k);
    add_profile(db_, own);
    // The table is const and its rows carry no ids, so the type is copied and given the ids of
    // this case before it is stored.
    testing::TypeRow t = c.type;
    t.id = type;
    t.profile_id = own;
    add_type(db_, t);
    add_doc(db_, {.id = doc, .profile_id = own, .type_id = type});
    int j = 0;
    for (const auto& taken : c.taken) {
      const std::string other = doc + "-taken" + std::to_string(++j);
      // A text of another profile goes to p2, which the cases share; the ids are built from the
      // case's document id and so stay distinct there.
      const std::string profile = taken.other_profile ? "p2" : own;
      add_type(db_, {.id = other + "-type", .profile_id = profile});
      add_doc(db_, {.id = other,
                    .profile_id = profile,
                    .type_id = other + "-type",
                    .status = "issued",
                    .number_text = std::string(taken.text),
                    .imported_duplicate = taken.imported_duplicate});
    }

    auto a = allocate_document_number(db_, doc, c.issue_date);
    ASSERT_TRUE(a) << a.error().text();
    if (!c.number_text.empty()) {
      EXPECT_EQ(a->number_text, c.number_text);
    }
    if (c.warning.empty()) {
      EXPECT_TRUE(a->warnings.empty());
    } else {
      EXPECT_EQ(a->warnings, std::vector<std::string>{std::string(c.warning)});
    }
    // The expected line is built from the returned number and text, so this checks that the stored
    // row agrees with what the caller was told, besides checking the counter.
    EXPECT_EQ(state(doc, type), std::to_string(a->number) + "|" + a->number_text + " ; " +
                                    std::string(c.counter_after));
  }
  // The largest width gives a number text of exactly that many characters.
  EXPECT_EQ(int_of(db_, "SELECT MAX(length(number_text)) FROM documents"), kMaxNumberPad);
}

// A refused allocation writes nothing: the document keeps no number and the
// type's counter stays.
TEST_F(Numbering, RefusalsWriteNothing) {
  struct Case {
    std::string_view name{};
    testing::TypeRow type{};
    bool taken_at_start = false;  // the first candidate text is in use
    std::string_view error{};
  };
  // kMax itself is not given out, because the counter stored after it would have to be kMax + 1.
  // That is why a counter at kMax - 1 fails as well once its text is in use: the walk's next step
  // lands on kMax. The last two rows fail earlier, while the type's columns are read into narrower
  // integers: -1 is no unsigned width, and 3000000000 is above the 32-bit maximum 2147483647.
  const Case kCases[] = {
      {.name = "a width above the largest",
       .type = {.next_number = 1, .pad = 65536},
       .error = "refused: document number width 65536 (column pad) is above the largest width "
                "65535"},
      {.name = "a counter at its maximum",
       .type = {.next_number = kMax},
       .error = "refused: document number counter (column next_number) is at its maximum "
                "9223372036854775807; no further number can be allocated"},
      {.name = "a walk that reaches the maximum",
       .type = {.next_number = kMax - 1},
       .taken_at_start = true,
       .error = "refused: document number counter (column next_number) is at its maximum "
                "9223372036854775807; no further number can be allocated"},
      {.name = "a negative width",
       .type = {.next_number = 1, .pad = -1},
       .error = "sqlite error: Integer -1 out of range at index 4, name: pad"},
      {.name = "a year outside 32 bits",
       .type = {.next_number = 1, .last_alloc_year = 3'000'000'000},
       .error = "sqlite error: Integer 3000000000 out of range at index 3, name: last_alloc_year"},
  };
  int k = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string type = "t" + std::to_string(++k);
    const std::string doc = "d" + std::to_string(k);
    testing::TypeRow t = c.type;
    t.id = type;
    t.profile_id = "p1";
    add_type(db_, t);
    add_doc(db_, {.id = doc, .profile_id = "p1", .type_id = type});
    // The text is put together by hand from the default prefix and the unpadded counter, and must
    // equal the first candidate exactly; otherwise nothing would clash and the walk would not
    // begin.
    if (c.taken_at_start) {
      add_doc(db_, {.id = doc + "-taken",
                    .profile_id = "p1",
                    .type_id = type,
                    .status = "issued",
                    .number_text = "INV-" + std::to_string(c.type.next_number)});
    }
    // Taken after the rows are set up and before the allocation, so the comparison below covers
    // the document's number and text as well as the counter and its year.
    const std::string before = state(doc, type);
    auto a = allocate_document_number(db_, doc, "2026-01-05");
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().text(), c.error);
    EXPECT_EQ(state(doc, type), before);
  }

  auto missing = allocate_document_number(db_, "nope", "2026-01-05");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "not found");
  // All refusals above ran on this one connection. A transaction left open by any of them would
  // still show here, and would take in whatever the caller wrote next.
  EXPECT_FALSE(db_.in_transaction());
}

// A yearly type over several issues: it starts at 1 once a year, on the
// first issue of the new year, and counts on from there.
TEST_F(Numbering, AYearlyTypeRestartsOncePerYear) {
  add_type(db_, {.id = "t",
                 .profile_id = "p1",
                 .prefix = "INV-{{yyyy}}-",
                 .next_number = 40,
                 .reset_yearly = 1,
                 .last_alloc_year = 2025});
  struct Step {
    std::string_view issue_date;
    std::string_view number_text;
  };
  // The first step is still in the counter's year, so it takes 40 and leaves 41. The next is dated
  // 2026, later than 2025, so it takes 1 and stores 2 with the year 2026; the following steps find
  // the year equal and count on. The same happens again with the first date of 2027.
  constexpr Step kSteps[] = {
      {.issue_date = "2025-12-31", .number_text = "INV-2025-40"},
      {.issue_date = "2026-01-01", .number_text = "INV-2026-1"},
      {.issue_date = "2026-01-01", .number_text = "INV-2026-2"},
      {.issue_date = "2026-07-14", .number_text = "INV-2026-3"},
      {.issue_date = "2026-12-31", .number_text = "INV-2026-4"},
      {.issue_date = "2027-01-02", .number_text = "INV-2027-1"},
      {.issue_date = "2027-01-02", .number_text = "INV-2027-2"},
  };
  int k = 0;
  for (const auto& step : kSteps) {
    const std::string doc = std::string("d").append(std::to_string(++k));
    add_doc(db_, {.id = doc, .profile_id = "p1", .type_id = "t"});
    auto a = allocate_document_number(db_, doc, step.issue_date);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->number_text, step.number_text) << step.issue_date;
    // Going from 41 back to 1 is not reported. A warning stands for texts that were in use, and
    // here the year in the prefix keeps each year's texts apart.
    EXPECT_TRUE(a->warnings.empty()) << step.issue_date;
  }
}

// A type's documents issued in turn, the last dated in an earlier year
// than the ones before it: by the counter's year and the document's, whether
// the type restarts yearly and whether its prefix carries the year.
TEST_F(Numbering, ADocumentOfAnEarlierYearTakesThatYearsNextNumber) {
  struct Step {
    std::string_view issue_date;
    std::string_view number_text;
    std::string_view warning{};  // empty: none
  };
  struct Case {
    std::string_view name{};
    std::string_view prefix{};
    // Yearly is the default here; the two running-number cases set it to 0.
    std::int64_t reset_yearly = 1;
    std::vector<Step> steps{};
    std::string_view counter_after{};  // "next_number|last_alloc_year"
  };
  // Two documents of 2026, then two of 2027, then the case's own.
  const auto after_two_years = [](std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                                  std::string_view restart_warning = {}) {
    // Only the first document of 2027 can carry the restart warning. It goes back to 1 and may
    // meet texts of 2026, while the second one continues from the counter that the first has
    // already moved past them.
    return std::vector<Step>{{.issue_date = "2026-11-02", .number_text = a},
                             {.issue_date = "2026-12-01", .number_text = b},
                             {.issue_date = "2027-01-05", .number_text = c, .warning = restart_warning},
                             {.issue_date = "2027-01-20", .number_text = d}};
  };
  // steps is taken by value, so each case extends its own copy and the shared lists stay as they
  // are for the cases after it.
  const auto with = [](std::vector<Step> steps, std::initializer_list<Step> more) {
    steps.insert(steps.end(), more);
    return steps;
  };
  const auto year_prefix = after_two_years("F-2026-1", "F-2026-2", "F-2027-1", "F-2027-2");
  const auto plain_prefix = after_two_years("F-1", "F-2", "F-3", "F-4", "next number moved from 1 to 3");
  // An earlier year's candidate is one past the highest number of that year, and the type's
  // counter stays untouched. Without a year in the prefix the years share their texts: 2026 holds
  // 1 and 2, so its next is 3, but F-3 and F-4 belong to 2027 and the walk ends at F-5. The
  // counter still says 5, so the next document of 2027 finds F-5 in use, takes F-6 and stores 7.
  // Both moves are reported.
  const Case kCases[] = {
      {.name = "counter 2027, document 2026, yearly, year in the prefix: the series of 2026 goes on",
       .prefix = "F-{{yyyy}}-",
       .steps = with(year_prefix, {{.issue_date = "2026-12-31", .number_text = "F-2026-3"}}),
       .counter_after = "3|2027"},
      {.name = "counter 2027, document 2025, yearly, year in the prefix: a year without documents starts at 1",
       .prefix = "F-{{yyyy}}-",
       .steps = with(year_prefix, {{.issue_date = "2025-06-30", .number_text = "F-2025-1"}}),
       .counter_after = "3|2027"},
      {.name = "counter 2027, document 2027, yearly: the counter goes on",
       .prefix = "F-{{yyyy}}-",
       .steps = with(year_prefix, {{.issue_date = "2027-02-01", .number_text = "F-2027-3"}}),
       .counter_after = "4|2027"},
      {.name = "counter 2027, document 2028, yearly: a later year starts at 1",
       .prefix = "F-{{yyyy}}-",
       .steps = with(year_prefix, {{.issue_date = "2028-01-03", .number_text = "F-2028-1"}}),
       .counter_after = "2|2028"},
      {.name = "counter 2027, the earlier year between documents of the later one, yearly",
       .prefix = "F-{{yyyy}}-",
       .steps = with(year_prefix, {{.issue_date = "2026-12-31", .number_text = "F-2026-3"},
                                   {.issue_date = "2027-02-01", .number_text = "F-2027-3"},
                                   {.issue_date = "2026-12-31", .number_text = "F-2026-4"}}),
       .counter_after = "4|2027"},
      {.name = "counter 2027, document 2026, yearly, no year in the prefix: the clash loop moves it past 2027's",
       .prefix = "F-",
       .steps = with(plain_prefix, {{.issue_date = "2026-12-31", .number_text = "F-5",
                                     .warning = "next number moved from 3 to 5"},
                                    {.issue_date = "2027-02-01", .number_text = "F-6",
                                     .warning = "next number moved from 5 to 6"}}),
       .counter_after = "7|2027"},
      {.name = "counter 2027, document 2026, running number, year in the prefix: the running number",
       .prefix = "F-{{yyyy}}-",
       .reset_yearly = 0,
       .steps = with(after_two_years("F-2026-1", "F-2026-2", "F-2027-3", "F-2027-4"),
                     {{.issue_date = "2026-12-31", .number_text = "F-2026-5"}}),
       .counter_after = "6|2027"},
      {.name = "counter 2027, document 2026, running number, no year in the prefix: the running number",
       .prefix = "F-",
       .reset_yearly = 0,
       .steps = with(after_two_years("F-1", "F-2", "F-3", "F-4"), {{.issue_date = "2026-12-31", .number_text = "F-5"}}),
       .counter_after = "6|2027"},
      {.name = "a new monthly type: January's document issued before December's",
       .prefix = "M-{{yyyy}}-",
       .steps = {{.issue_date = "2027-01-31", .number_text = "M-2027-1"},
                 {.issue_date = "2026-12-31", .number_text = "M-2026-1"},
                 {.issue_date = "2027-02-28", .number_text = "M-2027-2"}},
       .counter_after = "3|2027"},
  };
  int k = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string own = "year" + std::to_string(++k);
    const std::string type = own + "-type";
    add_profile(db_, own);
    add_type(db_, {.id = type, .profile_id = own, .prefix = std::string(c.prefix), .reset_yearly = c.reset_yearly});
    int j = 0;
    for (const Step& step : c.steps) {
      const std::string doc = own + "-d" + std::to_string(++j);
      add_doc(db_, {.id = doc, .profile_id = own, .type_id = type});
      // The stored date decides which year's series a document belongs to, so the row gets the
      // same date that is passed to the allocation. F-2026-4 depends on it: the step has to find
      // F-2026-3 among the documents of 2026.
      ASSERT_TRUE(db_.execute("UPDATE documents SET issue_date = ?1 WHERE id = ?2", step.issue_date, doc));
      auto a = allocate_document_number(db_, doc, step.issue_date);
      ASSERT_TRUE(a) << a.error().text();
      EXPECT_EQ(a->number_text, step.number_text) << step.issue_date;
      // Comparing the whole list also catches an unexpected second warning, or one where none is
      // due.
      const std::vector<std::string> warnings =
          step.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(step.warning)};
      EXPECT_EQ(a->warnings, warnings) << step.issue_date;
    }
    EXPECT_EQ(rows_of(db_, "SELECT next_number, last_alloc_year FROM doc_types WHERE id = '" + type + "'"),
              std::vector<std::string>{std::string(c.counter_after)});
  }
}

// What the earlier year's series is made of: the type's own numbered
// documents of the profile whose date reads as that year, imported
// duplicates left out; a year of another form is read as the date's year.
TEST_F(Numbering, AnEarlierYearsSeriesHoldsOnlyThatYearsDocumentsOfTheType) {
  add_type(db_, {.id = "t", .profile_id = "p1", .prefix = "N-", .next_number = 40, .reset_yearly = 1,
                 .last_alloc_year = 2027});
  add_type(db_, {.id = "other", .profile_id = "p1", .prefix = "O-"});
  struct Held {
    std::string_view type;
    std::string_view issue_date;
    std::int64_t number;
    std::int64_t imported_duplicate = 0;
  };
  // The numbers are chosen so that a wrongly counted row changes a result. For 2026 only the 7
  // counts: the 9 is an imported duplicate, the 20 and the 12 are of other years, and the 30
  // belongs to another type. "0999" and "+999" both read as the year 999, and "no date" reads as
  // year 0.
  constexpr Held kHeld[] = {
      {.type = "t", .issue_date = "2026-05-01", .number = 7},
      {.type = "t", .issue_date = "2026-12-31", .number = 9, .imported_duplicate = 1},
      {.type = "t", .issue_date = "2025-12-31", .number = 20},
      {.type = "t", .issue_date = "2027-01-02", .number = 12},
      {.type = "other", .issue_date = "2026-06-01", .number = 30},
      {.type = "t", .issue_date = "0999-03-01", .number = 2},
      {.type = "t", .issue_date = "+999-04-01", .number = 3},
      {.type = "t", .issue_date = "no date", .number = 4},
  };
  int k = 0;
  for (const Held& h : kHeld) {
    const std::string id = "held" + std::to_string(++k);
    // The rows are written directly because number and issue date must both be set without an
    // allocation. The id also serves as the number text, so no held row can clash with an "N-"
    // candidate and the results depend on the numbers alone.
    ASSERT_TRUE(db_.execute(
        "INSERT INTO documents(id, profile_id, type_id, number, number_text, status, imported_duplicate, party_json, "
        "currency, issue_date, lines_json, layout_snapshot_json, created_at, updated_at) VALUES (?1, 'p1', ?2, ?3, "
        "?1, 'issued', ?4, '{\"name\":\"\"}', 'EUR', ?5, '[]', '{}', 1, 1)",
        id, h.type, h.number, h.imported_duplicate, h.issue_date));
  }
  struct Case {
    std::string_view issue_date;
    std::string_view number_text;
  };
  // 2026 has 7 and gives 8. The year 999 has 2 and 3 and gives 4. "26" is too short for a year, so
  // it joins the undated 4 in year 0 and gives 5. 1999 has no documents and starts at 1.
  constexpr Case kCases[] = {
      {.issue_date = "2026-06-01", .number_text = "N-8"},
      {.issue_date = "0999-12-31", .number_text = "N-4"},
      {.issue_date = "26", .number_text = "N-5"},
      {.issue_date = "1999-01-01", .number_text = "N-1"},
  };
  for (const Case& c : kCases) {
    const std::string doc = "late" + std::to_string(++k);
    add_doc(db_, {.id = doc, .profile_id = "p1", .type_id = "t"});
    auto a = allocate_document_number(db_, doc, c.issue_date);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->number_text, c.number_text) << c.issue_date;
    // Each takes its number, so the year's series moves on for the next.
    ASSERT_TRUE(db_.execute("UPDATE documents SET status = 'issued', issue_date = ?1 WHERE id = ?2", c.issue_date, doc));
  }
  // Four allocations for earlier years have left the counter exactly as it was set up; moving it
  // would put a gap or a jump into the series of 2027.
  EXPECT_EQ(rows_of(db_, "SELECT next_number, last_alloc_year FROM doc_types WHERE id = 't'"),
            std::vector<std::string>{"40|2027"});

  // A year whose series is at the largest number has no next one.
  ASSERT_TRUE(db_.execute("UPDATE documents SET number = ?1 WHERE id = 'held3'", kMax));
  // held3 is the document of 2025, so the next number of that year would be kMax + 1. The refusal
  // names the year because the type's counter, at 40, is not what has run out.
  add_doc(db_, {.id = "past-the-end", .profile_id = "p1", .type_id = "t"});
  auto refused = allocate_document_number(db_, "past-the-end", "2025-01-01");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "refused: document numbers of the year 2025 are at their maximum 9223372036854775807; no further number "
            "of that year can be allocated");
}

// Taking a number advances the counter as allocating does and leaves the
// row for the caller to write; the next document then takes the next number.
TEST_F(Numbering, TakingANumberLeavesTheRowToTheCaller) {
  add_type(db_, {.id = "t", .profile_id = "p1", .next_number = 5});
  add_doc(db_, {.id = "d1", .profile_id = "p1", .type_id = "t"});
  add_doc(db_, {.id = "d2", .profile_id = "p1", .type_id = "t"});
  auto taken = take_document_number(db_, "d1", "2026-01-05");
  ASSERT_TRUE(taken) << taken.error().text();
  EXPECT_EQ(*taken, (NumberAllocation{.number = 5, .number_text = "INV-5", .warnings = {}}));
  // The id of d1 is passed in, yet its row keeps no number; only the counter has moved. Until the
  // caller writes the number, nothing in the documents table shows that 5 is gone.
  EXPECT_EQ(state("d1", "t"), "NULL|NULL ; 6|2026");
  // The second document gets 6 although no row holds 5, because the advanced counter alone keeps a
  // taken number from being given out twice.
  auto next = allocate_document_number(db_, "d2", "2026-01-05");
  ASSERT_TRUE(next) << next.error().text();
  EXPECT_EQ(state("d2", "t"), "6|INV-6 ; 7|2026");
}

TEST_F(Numbering, TheCallersRollbackTakesTheNumberBack) {
  add_type(db_, {.id = "t", .profile_id = "p1", .next_number = 5});
  add_doc(db_, {.id = "d", .profile_id = "p1", .type_id = "t"});
  {
    // The allocation runs inside a savepoint that the caller has already opened, so its writes
    // must remain part of that outer scope and not become final by themselves.
    auto sp = Savepoint::open(db_).value();
    auto a = allocate_document_number(db_, "d", "2026-01-05");
    ASSERT_TRUE(a);
    // Within the savepoint both writes are visible, which shows that the rollback has something to
    // undo. Afterwards the year is NULL again too, so the type counts as never allocated.
    EXPECT_EQ(state("d", "t"), "5|INV-5 ; 6|2026");
    ASSERT_TRUE(sp.rollback());
  }
  EXPECT_EQ(state("d", "t"), "NULL|NULL ; 5|NULL");
}

// Whichever call fails, the allocation reports it and leaves no number
// behind: the document stays unnumbered and the counter where it was.
TEST_F(Numbering, AFailureAtAnyStepLeavesNoSkippedNumber) {
  // Number 7 at width 3 is "INV-007", which the first document below uses. The allocation must
  // therefore take a step of the walk, and the calls made for that step are exposed to failures as
  // well.
  add_type(db_, {.id = "t", .profile_id = "p1", .next_number = 7, .pad = 3});
  add_doc(db_, {.id = "taken",
                .profile_id = "p1",
                .type_id = "t",
                .status = "issued",
                .number_text = "INV-007"});
  add_doc(db_, {.id = "d", .profile_id = "p1", .type_id = "t"});
  // Drops the fixture's connection before the loop, which is given the path and hands its own
  // connection to the callbacks. From here on the test reads through that connection and not
  // through db_.
  db_ = Connection();
  const auto failures = testing::fault_loop(
      path_,
      [](Connection& db) {
        // An allocation that goes through must give 8, one step past the text in use. Any error is
        // returned to the loop, which needs it to tell a failed run from a finished one.
        auto a = allocate_document_number(db, "d", "2026-01-05");
        if (a) {
          EXPECT_EQ(a->number_text, "INV-008");
        }
        return testing::error_of(a);
      },
      [](Connection& db) {
        // The document's row and the type's row are checked together, since a number without its
        // counter step, or a step without its number, would be a half-finished allocation.
        EXPECT_EQ(rows_of(db, "SELECT number, number_text FROM documents WHERE id = 'd'"),
                  std::vector<std::string>{"8|INV-008"});
        EXPECT_EQ(rows_of(db, "SELECT next_number, last_alloc_year FROM doc_types WHERE id = 't'"),
                  std::vector<std::string>{"9|2026"});
      });
  // Guards against a loop that injects little or nothing and so passes without testing anything:
  // at least ten failures must have been counted.
  EXPECT_GT(failures, 9u) << "the loop should have failed every call of the allocation in turn";
}

}  // namespace
}  // namespace quorvane
