/*
 * Checks the life of a document: the names of its states, the moves allowed between them, and the
 * status derived from its balance and due date. Stored states and derived ones are separate
 * enumerations; derive_status takes the first and adds paid, part_paid and overdue. The later
 * tests cover the JSON forms of these enumerations and of the numbering and profile choices, on
 * the value road and in part on the text road. Today's date is passed in as an argument, so the
 * results do not depend on the clock.
 */
#include "model/status.h"

#include <gtest/gtest.h>

#include <map>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

TEST(StatusNames, RoundTripAndRefuseOtherCase) {
  // The trailing underscore in void_ is there because void is a C++ keyword; it must not leak into
  // the names, which are void for data and Void for debug text.
  for (Status s : {Status::draft, Status::issued, Status::sent, Status::void_}) {
    EXPECT_EQ(enum_from_name<Status>(enum_name(s)), s);
  }
  EXPECT_EQ(enum_name(Status::void_), "void");
  EXPECT_EQ(status_debug_name(Status::void_), "Void");
  // Names must match exactly: neither case nor a trailing space is forgiven, and a hyphen does not
  // pass for the underscore in part_paid.
  EXPECT_FALSE(enum_from_name<Status>("Draft"));
  EXPECT_FALSE(enum_from_name<Status>("draft "));
  EXPECT_EQ(enum_from_name<DerivedStatus>("part_paid"), DerivedStatus::part_paid);
  EXPECT_EQ(enum_name(DerivedStatus::void_), "void");
  EXPECT_FALSE(enum_from_name<DerivedStatus>("part-paid"));
}

// Every pair of states, with and without payments: "ok" where the move is
// allowed, "paid" where only the payments refuse it, "-" where it is no
// move of a document's life.
TEST(StatusTransition, FollowsTheTable) {
  using S = Status;
  // The order here must match the rows and columns of kTable, since both are indexed by the same f
  // and t.
  constexpr S kStates[] = {S::draft, S::issued, S::sent, S::void_};
  constexpr std::string_view kTable[4][4] = {
      // to: draft  issued  sent   void
      {"-", "ok", "-", "-"},      // from draft
      {"-", "-", "ok", "paid"},   // from issued
      {"-", "ok", "-", "paid"},   // from sent
      {"-", "-", "-", "-"},       // from void
  };
  for (int f = 0; f < 4; ++f) {
    for (int t = 0; t < 4; ++t) {
      for (const bool has_payments : {false, true}) {
        const S from = kStates[f];
        const S to = kStates[t];
        const std::string label = std::string(enum_name(from)) + "->" + std::string(enum_name(to)) +
                                  (has_payments ? " with payments" : "");
        const auto r = check_status_transition(from, to, has_payments);
        const std::string_view cell = kTable[f][t];
        // A paid cell has two outcomes. Moving from issued to void succeeds without payments and
        // is refused with VoidRefusedPaymentsExist once there are some. The cells marked with a
        // dash give InvalidTransition either way, so payments do not change the reason given for a
        // move that is not allowed at all.
        if (cell == "ok" || (cell == "paid" && !has_payments)) {
          EXPECT_TRUE(r.has_value()) << label;
        } else if (cell == "paid") {
          ASSERT_FALSE(r.has_value()) << label;
          EXPECT_EQ(r.error().debug_text(), "VoidRefusedPaymentsExist") << label;
        } else {
          ASSERT_FALSE(r.has_value()) << label;
          EXPECT_EQ(r.error().debug_text(), "InvalidTransition { from: " + std::string(status_debug_name(from)) +
                                                ", to: " + std::string(status_debug_name(to)) + " }")
              << label;
        }
      }
    }
  }
}

TEST(DeriveStatus, SalesDocumentsFollowTheirBalance) {
  using S = Status;
  using D = DerivedStatus;
  struct Case {
    std::string_view name;
    S stored;
    Purpose purpose;
    std::optional<std::string> due;
    BalanceFigures figures;
    D want;
  };
  const std::string today = "2026-05-10";
  // The open balance is gross less paid less credited: 100 - 60 - 40 leaves 0 and counts as paid,
  // and so does the overpaid case at -50. While something is open, a due date before today wins
  // over a part payment, so 10 paid of 100 is overdue on the day after the due date but part_paid
  // on the day itself. A credit alone does not make a document part_paid: with 30 credited it
  // stays issued. Drafts, void documents and estimates keep their stored state whatever the
  // figures and dates say.
  const Case cases[] = {
      {.name = "draft stays draft",
       .stored = S::draft,
       .purpose = Purpose::sales,
       .due = "2020-01-01",
       .figures = {.gross = 100},
       .want = D::draft},
      {.name = "void stays void",
       .stored = S::void_,
       .purpose = Purpose::sales,
       .due = std::nullopt,
       .figures = {.gross = 100},
       .want = D::void_},
      {.name = "estimate as stored",
       .stored = S::sent,
       .purpose = Purpose::estimate,
       .due = "2020-01-01",
       .figures = {.gross = 100},
       .want = D::sent},
      {.name = "no totals counts as paid",
       .stored = S::issued,
       .purpose = Purpose::sales,
       .due = std::nullopt,
       .figures = {},
       .want = D::paid},
      {.name = "fully paid",
       .stored = S::sent,
       .purpose = Purpose::sales,
       .due = "2020-01-01",
       .figures = {.gross = 100, .paid = 60, .credited = 40},
       .want = D::paid},
      {.name = "overpaid",
       .stored = S::issued,
       .purpose = Purpose::sales,
       .due = std::nullopt,
       .figures = {.gross = 100, .paid = 150},
       .want = D::paid},
      {.name = "due yesterday",
       .stored = S::issued,
       .purpose = Purpose::sales,
       .due = "2026-05-09",
       .figures = {.gross = 100, .paid = 10},
       .want = D::overdue},
      {.name = "due today is not overdue",
       .stored = S::issued,
       .purpose = Purpose::sales,
       .due = "2026-05-10",
       .figures = {.gross = 100, .paid = 10},
       .want = D::part_paid},
      {.name = "open, nothing paid",
       .stored = S::sent,
       .purpose = Purpose::sales,
       .due = "2026-06-01",
       .figures = {.gross = 100},
       .want = D::sent},
      {.name = "credited but unpaid",
       .stored = S::issued,
       .purpose = Purpose::sales,
       .due = std::nullopt,
       .figures = {.gross = 100, .credited = 30},
       .want = D::issued},
  };
  for (const Case& c : cases) {
    auto r = derive_status(c.stored, c.purpose, c.due, c.figures, today);
    ASSERT_TRUE(r.has_value()) << c.name;
    EXPECT_EQ(*r, c.want) << c.name;
  }
}

TEST(DeriveStatus, BalanceOutsideSixtyFourBitsIsOverflow) {
  // Taking 1 from the smallest 64-bit value goes one below the range, and this must come back as
  // an error, not as a wrapped, large positive balance.
  const BalanceFigures f{.gross = kInt64Min, .paid = 1, .credited = 0};
  auto r = derive_status(Status::issued, Purpose::sales, std::nullopt, f, "2026-01-01");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), MoneyError::overflow());
  // Here the first subtraction fits, 0 - 2 = -2, and only taking off the credit leaves the range.
  // With paid at 1 the result would be exactly the smallest value and would still fit.
  EXPECT_FALSE(open_balance({.gross = 0, .paid = 2, .credited = kInt64Max}).has_value());
}

}  // namespace
}  // namespace quorvane

// ---- JSON forms

namespace quorvane {
namespace {

using testing::error_of;
using testing::from_value_text;

TEST(StatusJson, EnumerationFormsOnEveryRoad) {
  EXPECT_EQ(json::to_json(Status::void_), R"("void")");
  EXPECT_EQ(json::to_json(DerivedStatus::part_paid), R"("part_paid")");
  EXPECT_EQ(from_value_text<Status>(R"({"void":null})").value(), Status::void_);
  EXPECT_EQ(json::from_json_text<Status>(R"({"draft":null})").value(), Status::draft);
  EXPECT_EQ(from_value_text<NumberingResolution>(R"("after_max")").value(),
            NumberingResolution::after_max);

  // The error is held as finished text, because the rows come from different enumerations and from
  // two reading roads and could not share one result type.
  struct Case {
    std::string error;
    std::string_view want;
  };
  // The map form needs exactly one key with null as its value. An object with two keys fails on
  // both roads but in different words: the value road sees the finished map, whereas the text road
  // stops at the comma in column 14, where it expected the object to close.
  const Case cases[] = {
      {.error = error_of(from_value_text<Status>(R"("Void")")),
       .want = "unknown variant `Void`, expected one of `draft`, `issued`, `sent`, `void`"},
      {.error = error_of(from_value_text<Status>(R"({"void":1})")),
       .want = "invalid type: integer `1`, expected unit"},
      {.error = error_of(from_value_text<Status>("{}")),
       .want = "invalid value: map, expected map with a single key"},
      {.error = error_of(from_value_text<Status>(R"({"draft":null,"void":null})")),
       .want = "invalid value: map, expected map with a single key"},
      {.error = error_of(from_value_text<Status>("3")),
       .want = "invalid type: integer `3`, expected string or map"},
      {.error = error_of(from_value_text<NumberingResolution>(R"("after-max")")),
       .want = "unknown variant `after-max`, expected `device` or `after_max`"},
      {.error = error_of(from_value_text<DerivedStatus>(R"("late")")),
       .want = "unknown variant `late`, expected one of `draft`, `issued`, `sent`, `void`, `paid`, "
               "`part_paid`, "
               "`overdue`"},
      {.error = error_of(json::from_json_text<Status>(R"({"draft":null,"void":null})")),
       .want = "expected value at line 1 column 14"},
      {.error = error_of(json::from_json_text<Status>(R"("Draft")")),
       .want = "unknown variant `Draft`, expected one of `draft`, `issued`, `sent`, `void` at line "
               "1 column 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, c.want);
}

TEST(NumberingResolutionJson, ResolutionsArgumentIsAMapOfNames) {
  using Resolutions = std::map<std::string, NumberingResolution>;
  // The two entries use the two accepted spellings of an enumeration, a plain string and a
  // single-key map, to show that map values are read by the same rules as a value on its own.
  const json::Value args =
      testing::parse(R"({"resolutions":{"t1":"device","t2":{"after_max":null}}})");
  EXPECT_EQ(
      json::Args("apply_import", args).required<Resolutions>("resolutions").value(),
      (Resolutions{{"t1", NumberingResolution::device}, {"t2", NumberingResolution::after_max}}));
  // The argument and command names are put in front of the enumeration's own message, which stays
  // unchanged after the colon.
  EXPECT_EQ(
      error_of(json::Args("apply_import", testing::parse(R"({"resolutions":{"t1":"after-max"}})"))
                   .required<Resolutions>("resolutions")),
      "invalid args `resolutions` for command `apply_import`: unknown variant `after-max`, "
      "expected "
      "`device` or `after_max`");
}

TEST(ProfileSelectionJson, ListOfStringsThenWord) {
  // A string is kept as a word just as it came, ALL included, so reading does not check which
  // words have a meaning. Code that acts on the selection has to do so.
  EXPECT_EQ(from_value_text<ProfileSelection>(R"("all")").value(),
            ProfileSelection::of_word("all"));
  EXPECT_EQ(from_value_text<ProfileSelection>(R"("ALL")").value(),
            ProfileSelection::of_word("ALL"));
  // An empty array is a list with no entries and is not turned into the word all. The next case
  // shows that the order of a list is kept.
  EXPECT_EQ(from_value_text<ProfileSelection>("[]").value(), ProfileSelection::list({}));
  EXPECT_EQ(from_value_text<ProfileSelection>(R"(["b","a"])").value(),
            ProfileSelection::list({"b", "a"}));
  // The inputs fail for different reasons, but the message is the same for all five: neither form
  // fits, and the cause is not passed on. One number among the strings is enough to refuse the
  // whole list.
  for (std::string_view bad : {"[1, 2]", R"(["a", 2])", "true", "null", "{}"}) {
    EXPECT_EQ(error_of(from_value_text<ProfileSelection>(bad)),
              "data did not match any variant of untagged enum ProfileSelection")
        << bad;
  }
  EXPECT_EQ(json::to_json(ProfileSelection::list({"a"})), R"(["a"])");
}

}  // namespace
}  // namespace quorvane
