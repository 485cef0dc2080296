/*
 * Maps small structs to JSON and back and compares the exact output and error texts. The structs
 * stand in an unnamed namespace, which is closed before the json::Enum and json::Record
 * specialisations, because a specialisation has to be declared in a namespace that encloses its
 * template. Those descriptions must come before the tests that use them: the writers and readers
 * find a struct's keys, their order and their defaults there. The last test takes its values from
 * an already parsed object through json::Args.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"

namespace quorvane {
namespace {

struct TaxBreakdownRow {
  std::int64_t rate = 0;
  std::int64_t net = 0;
  std::int64_t tax = 0;
  friend bool operator==(const TaxBreakdownRow&, const TaxBreakdownRow&) = default;
};

struct Totals {
  std::int64_t net = 0;
  std::int64_t discount = 0;
  std::int64_t tax = 0;
  std::int64_t gross = 0;
  std::vector<TaxBreakdownRow> breakdown;
  friend bool operator==(const Totals&, const Totals&) = default;
};

struct Payment {
  std::string id;
  std::string document_id;
  std::string date;
  std::int64_t amount = 0;
  std::string method;
  std::optional<std::string> reference;
  friend bool operator==(const Payment&, const Payment&) = default;
};

enum class Paper { A4, Letter };

struct Band {
  // An absent key does not leave A4 here: json::defaulted in Record<Band> names Letter, and that
  // explicit default wins over this initial value, as EnumsDefaultsAndWriteIf shows.
  Paper paper = Paper::A4;
  std::optional<Paper> alt;
  bool hidden = false;
  friend bool operator==(const Band&, const Band&) = default;
};

}  // namespace

template <>
struct json::Enum<Paper> {
  static constexpr std::array<std::pair<Paper, std::string_view>, 2> names{
      {{Paper::A4, "A4"}, {Paper::Letter, "Letter"}}};
};

template <>
struct json::Record<Band> {
  static constexpr std::string_view name = "Band";
  // write_if drops hidden from the output while it is false, and reading an absent key gives false
  // again, so the round trip loses nothing.
  static constexpr auto fields = std::make_tuple(
      json::defaulted("paper", &Band::paper, Paper::Letter), json::optional("alt", &Band::alt),
      json::defaulted("hidden", &Band::hidden).write_if([](bool h) { return h; }));
};

template <>
struct json::Record<TaxBreakdownRow> {
  static constexpr std::string_view name = "TaxBreakdownRow";
  static constexpr auto fields = std::make_tuple(json::field("rate", &TaxBreakdownRow::rate),
                                                 json::field("net", &TaxBreakdownRow::net),
                                                 json::field("tax", &TaxBreakdownRow::tax));
};

template <>
struct json::Record<Totals> {
  static constexpr std::string_view name = "Totals";
  static constexpr auto fields =
      std::make_tuple(json::field("net", &Totals::net), json::field("discount", &Totals::discount),
                      json::field("tax", &Totals::tax), json::field("gross", &Totals::gross),
                      json::field("breakdown", &Totals::breakdown));
};

template <>
struct json::Record<Payment> {
  static constexpr std::string_view name = "Payment";
  // Declaration order matters twice: keys are written in it, and when several required ones are
  // absent the first in it is named in the error.
  static constexpr auto fields =
      std::make_tuple(json::field("id", &Payment::id), json::field("document_id", &Payment::document_id),
                      json::field("date", &Payment::date), json::field("amount", &Payment::amount),
                      json::field("method", &Payment::method), json::optional("reference", &Payment::reference));
};

namespace {

const Totals kTotals{.net = 10000,
                     .discount = 0,
                     .tax = 500,
                     .gross = 10500,
                     .breakdown = {{.rate = 5000, .net = 10000, .tax = 500}}};

TEST(JsonRecord, WritesAndReadsTotalsOnEveryRoad) {
  const std::string compact = json::to_json(kTotals);
  EXPECT_EQ(compact,
            R"({"net":10000,"discount":0,"tax":500,"gross":10500,"breakdown":[{"rate":5000,"net":10000,"tax":500}]})");
  EXPECT_EQ(json::to_pretty_json(kTotals),
            "{\n  \"net\": 10000,\n  \"discount\": 0,\n  \"tax\": 500,\n  \"gross\": 10500,\n"
            "  \"breakdown\": [\n    {\n      \"rate\": 5000,\n      \"net\": 10000,\n      \"tax\": 500\n"
            "    }\n  ]\n}");

  auto text = json::from_json_text<Totals>(compact);
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, kTotals);
  // The pretty text goes to the bytes reader, so that road also crosses line breaks and
  // indentation; the span only borrows this string, which therefore needs a name.
  const std::string pretty = json::to_pretty_json(kTotals);
  auto bytes = json::from_json_bytes<Totals>(
      std::span(reinterpret_cast<const std::uint8_t*>(pretty.data()), pretty.size()));
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(*bytes, kTotals);
  auto value = json::parse_value(compact);
  ASSERT_TRUE(value);
  auto from_value = json::from_value<Totals>(*value);
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_EQ(*from_value, kTotals);
}

TEST(JsonRecord, PaymentOptionalReference) {
  auto p = json::from_json_text<Payment>(
      R"({"id":"p1","document_id":"d1","date":"2026-01-31","amount":-250,"method":"","reference":null})");
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_FALSE(p->reference);
  EXPECT_EQ(json::to_json(*p), R"({"id":"p1","document_id":"d1","date":"2026-01-31","amount":-250,"method":""})");
  auto missing = json::from_json_text<Payment>(R"({"id":"p1","document_id":"d1","method":"x"})");
  ASSERT_FALSE(missing);
  // Both date and amount are absent and the first declared is named. The object has to be complete
  // before that is known, so the column is that of the closing brace, byte 43.
  EXPECT_EQ(missing.error().message, "missing field `date` at line 1 column 43");
}

TEST(JsonRecord, PositionsOfTheExamples) {
  struct Id {
    std::string id;
  };
  auto e = json::from_json_text<Payment>("{}");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message, "missing field `id` at line 1 column 2");
  auto d = json::from_json_text<Payment>(R"({"id":"a","id":"b"})");
  ASSERT_FALSE(d);
  // Byte 14 is the closing quote of the second key: the repeat is refused there, before its value
  // is read.
  EXPECT_EQ(d.error().message, "duplicate field `id` at line 1 column 14");
}

TEST(JsonRecord, EnumsDefaultsAndWriteIf) {
  // The object form {"A4":null} reads as the plain name would, and writing gives the plain name
  // back.
  auto b = json::from_json_text<Band>(R"({"alt":{"A4":null}})");
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(*b, (Band{.paper = Paper::Letter, .alt = Paper::A4, .hidden = false}));
  EXPECT_EQ(json::to_json(*b), R"({"paper":"Letter","alt":"A4"})");
  auto bad = json::from_json_text<Band>(R"({"paper":"a4"})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "unknown variant `a4`, expected `A4` or `Letter` at line 1 column 13");
}

TEST(JsonArgs, Texts) {
  auto v = json::parse_value(R"({"id":5})");
  ASSERT_TRUE(v);
  json::Args args("issue_document", *v);
  auto id = args.required<std::string>("id");
  ASSERT_FALSE(id);
  // The value was parsed earlier, apart from its text, so these messages name the argument and the
  // command in place of a line and column.
  EXPECT_EQ(id.error().message, "invalid args `id` for command `issue_document`: invalid type: integer `5`, expected a string");
  auto other = args.required<std::string>("documentId");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message,
            "invalid args `documentId` for command `issue_document`: command issue_document missing required key documentId");
  auto opt = args.optional<Paper>("paper");
  // Two results are nested here: the outer one says the read succeeded, the inner optional is
  // empty because the key is absent.
  ASSERT_TRUE(opt);
  EXPECT_FALSE(*opt);
}

}  // namespace
}  // namespace quorvane
