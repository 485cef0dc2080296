/*
 * Keeps plain data structs apart from the compile-time descriptions that tell the JSON code how to
 * read and write them. Enum spellings come from EnumTraits tables and member lists from Record
 * tuples, while a type whose JSON shape differs from its members gets a Codec instead. A codec
 * either converts through a plain integer with to_via and from_via, or writes by hand and decodes
 * a whole captured value in from_value. Decoding failures travel back as returned errors, and
 * defaulted equality lets a value be compared with what comes back from JSON.
 */
#pragma once
// Records declared for the JSON toolkit's tests and fuzz target only: two
// money records shaped like the document totals and payments, a probe with
// one field of every kind, and a discount tagged by "kind" with a
// hand-written codec.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"

namespace quorvane::testrec {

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
enum class DateStyle { Ymd, Dmy, Mdy, DMonthYyyy };

struct Inner {
  std::int32_t n = 0;
  std::optional<std::string> s;
  friend bool operator==(const Inner&, const Inner&) = default;
};

// One field of each kind; only `id` is required.
struct Probe {
  std::int64_t id = 0;
  std::int32_t count = 0;
  std::uint32_t u = 0;
  double f = 0;
  bool flag = false;
  std::string text;
  std::optional<std::string> note;
  // A default-constructed Probe has Ymd, while the Record entry passes Dmy as its own fallback, so
  // the two sources of a default can be told apart.
  DateStyle style = DateStyle::Ymd;
  std::optional<Paper> paper;
  std::vector<Inner> inners;
  std::map<std::string, std::string> tags;
  std::optional<Inner> inner;
  std::optional<std::int64_t> total;
  friend bool operator==(const Probe&, const Probe&) = default;
};

// Required fields around an optional one.
struct Gap {
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;
  // Sits between required members on purpose of position: read from the array [1,2,3], a, b and c
  // are filled, d may stay empty, and e is the first member that fails, which gives the reported
  // length 4.
  std::optional<std::int64_t> d;
  std::int64_t e = 0;
  friend bool operator==(const Gap&, const Gap&) = default;
};

// A discount tagged by "kind"; the tag may follow the other members.
enum class DiscountKind { Rate, Fixed };
struct Discount {
  DiscountKind kind = DiscountKind::Rate;
  // One slot serves both variants, and kind decides which JSON key it is stored under: 250 with
  // Fixed becomes "amount":250, 5000 with Rate becomes "rate":5000.
  std::int64_t value = 0;
  friend bool operator==(const Discount&, const Discount&) = default;
};
// Exists only while Discount's codec runs: it gives the shared value the key "rate" and lets the
// ordinary record code read and write that member. FixedBody does the same for "amount".
struct RateBody {
  std::int64_t rate = 0;
};
struct FixedBody {
  std::int64_t amount = 0;
};

// A money amount carried as a bare integer, and a rate that refuses
// anything above 100 %.
struct Money {
  std::int64_t minor = 0;
  friend bool operator==(const Money&, const Money&) = default;
};
struct Rate {
  // 100000 stands for 100 %, so 5000 is 5 %. The range is checked when reading JSON, in from_via;
  // building the struct directly or writing it checks nothing.
  std::int64_t milli_percent = 0;
  friend bool operator==(const Rate&, const Rate&) = default;
};
struct Priced {
  Money price;
  std::optional<Rate> rate;
  std::vector<Money> parts;
  // Holds whatever JSON stands under the key, as a tree, so its content is not checked against a
  // record.
  json::Value extra;
  friend bool operator==(const Priced&, const Priced&) = default;
};

// Totals carried as a JSON string inside JSON: its codec runs a text read
// while the outer one is still under way.
struct EmbeddedTotals {
  Totals totals;
  friend bool operator==(const EmbeddedTotals&, const EmbeddedTotals&) = default;
};

struct Line {
  std::string text;
  std::optional<Discount> discount;
  std::vector<Discount> extra;
  friend bool operator==(const Line&, const Line&) = default;
};

}  // namespace quorvane::testrec

namespace quorvane {

template <>
struct EnumTraits<testrec::Paper> {
  // Spellings match exactly, case included: "Letter" is read and "LETTER" is refused. The size is
  // given by hand, so an added entry needs it raised; raising it without an entry would leave a
  // pair holding A4 and an empty name.
  static constexpr std::array<std::pair<testrec::Paper, std::string_view>, 2> names{
      {{testrec::Paper::A4, "A4"}, {testrec::Paper::Letter, "Letter"}}};
};

template <>
struct EnumTraits<testrec::DateStyle> {
  using E = testrec::DateStyle;
  // The order here is also the order in which an unknown variant message lists the accepted names.
  static constexpr std::array<std::pair<E, std::string_view>, 4> names{
      {{E::Ymd, "ymd"}, {E::Dmy, "dmy"}, {E::Mdy, "mdy"}, {E::DMonthYyyy, "d_month_yyyy"}}};
};

template <>
struct EnumTraits<testrec::DiscountKind> {
  using E = testrec::DiscountKind;
  static constexpr std::array<std::pair<E, std::string_view>, 2> names{{{E::Rate, "rate"}, {E::Fixed, "fixed"}}};
};

}  // namespace quorvane

namespace quorvane::json {

template <>
struct Record<testrec::TaxBreakdownRow> {
  using R = testrec::TaxBreakdownRow;
  static constexpr std::string_view name = "TaxBreakdownRow";
  // Each entry ties a JSON key to a member pointer. Tuple order matters: members are written in
  // it, and a record given as an array is read by position.
  static constexpr auto fields = std::make_tuple(field("rate", &R::rate), field("net", &R::net), field("tax", &R::tax));
};

template <>
struct Record<testrec::Totals> {
  using R = testrec::Totals;
  static constexpr std::string_view name = "Totals";
  static constexpr auto fields = std::make_tuple(field("net", &R::net), field("discount", &R::discount),
                                                 field("tax", &R::tax), field("gross", &R::gross),
                                                 field("breakdown", &R::breakdown));
};

template <>
struct Record<testrec::Payment> {
  using R = testrec::Payment;
  static constexpr std::string_view name = "Payment";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("document_id", &R::document_id), field("date", &R::date),
                      field("amount", &R::amount), field("method", &R::method), optional("reference", &R::reference));
};

template <>
struct Record<testrec::Inner> {
  using R = testrec::Inner;
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::make_tuple(field("n", &R::n), optional("s", &R::s));
};

template <>
struct Record<testrec::Probe> {
  using R = testrec::Probe;
  static constexpr std::string_view name = "Probe";
  // With field, a missing key is an error; with defaulted or optional it is not. A null is
  // accepted for the optional note, inner and paper but refused for the defaulted flag. There are
  // thirteen entries, so an array of fourteen elements is too long.
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), defaulted("count", &R::count), defaulted("u", &R::u), defaulted("f", &R::f),
      defaulted("flag", &R::flag).write_if([](bool b) { return b; }), defaulted("text", &R::text),
      optional("note", &R::note), defaulted("style", &R::style, testrec::DateStyle::Dmy),
      optional("paper", &R::paper), defaulted("inners", &R::inners), defaulted("tags", &R::tags),
      optional("inner", &R::inner), optional_null("total", &R::total));
};

template <>
struct Record<testrec::Gap> {
  using R = testrec::Gap;
  static constexpr std::string_view name = "Gap";
  static constexpr auto fields = std::make_tuple(field("a", &R::a), field("b", &R::b), field("c", &R::c),
                                                 optional("d", &R::d), field("e", &R::e));
};

template <>
struct Record<testrec::RateBody> {
  static constexpr std::string_view name = "RateBody";
  static constexpr auto fields = std::make_tuple(field("rate", &testrec::RateBody::rate));
};

template <>
struct Record<testrec::FixedBody> {
  static constexpr std::string_view name = "FixedBody";
  static constexpr auto fields = std::make_tuple(field("amount", &testrec::FixedBody::amount));
};

// The tag and the variant's members share one object; the tag may come
// anywhere in it, so the codec works on the captured value.
template <>
struct Codec<testrec::Discount> {
  using D = testrec::Discount;
  static void write(Writer& w, const D& d) {
    w.begin_object();
    w.key("kind");
    // The json:: qualifier is needed: inside this struct a plain write would find the codec's own
    // member and hide the namespace function.
    json::write(w, d.kind);
    if (d.kind == testrec::DiscountKind::Rate) {
      // Adds the body's members to the object already open, without braces of its own, so the tag
      // and the value end up side by side.
      write_members(w, testrec::RateBody{d.value});
    } else {
      write_members(w, testrec::FixedBody{d.value});
    }
    w.end_object();
  }
  static JsonResult<D> from_value(const Value& v, Road road) {
    // Three outcomes: an error when v is no object or holds the key twice, a null pointer when the
    // key is absent, otherwise a pointer to the tag's value. Hence the two checks before the
    // double dereference.
    auto tag = find_unique(v, "kind", "internally tagged enum Discount");
    if (!tag) return unexpected(std::move(tag).error());
    if (*tag == nullptr) return unexpected(missing_field("kind"));
    // The road is handed on because the messages depend on it: a tag given as a map with two keys
    // fails with different texts when read from text and from a tree.
    auto kind = decode_value<testrec::DiscountKind>(**tag, road);
    if (!kind) return unexpected(std::move(kind).error());
    if (*kind == testrec::DiscountKind::Rate) {
      // Decodes the same whole object again, this time as the body. The "kind" key is still in it
      // and is passed over as a key the body does not know.
      auto body = decode_value<testrec::RateBody>(v, road);
      if (!body) return unexpected(std::move(body).error());
      return D{*kind, body->rate};
    }
    auto body = decode_value<testrec::FixedBody>(v, road);
    if (!body) return unexpected(std::move(body).error());
    return D{*kind, body->amount};
  }
};

template <>
struct Codec<testrec::Money> {
  using via = std::int64_t;
  static std::int64_t to_via(const testrec::Money& m) { return m.minor; }
  // Accepts every 64-bit integer. Fractions, strings and null have already been refused by the
  // integer reader, so they are reported as "expected i64".
  static JsonResult<testrec::Money> from_via(std::int64_t v) { return testrec::Money{v}; }
};

template <>
struct Codec<testrec::Rate> {
  using via = std::int64_t;
  static std::int64_t to_via(const testrec::Rate& r) { return r.milli_percent; }
  static JsonResult<testrec::Rate> from_via(std::int64_t v) {
    // Both ends are allowed. A negative number must go through Number::neg, since the cast to
    // unsigned would turn -1 into 18446744073709551615 in the message.
    if (v < 0 || v > 100000) {
      const Number n = v < 0 ? Number::neg(v) : Number::pos(static_cast<std::uint64_t>(v));
      return unexpected(invalid_value(describe_number(n), "a rate from 0 to 100000"));
    }
    return testrec::Rate{v};
  }
};

template <>
struct Record<testrec::Priced> {
  using R = testrec::Priced;
  static constexpr std::string_view name = "Priced";
  static constexpr auto fields = std::make_tuple(field("price", &R::price), optional("rate", &R::rate),
                                                 defaulted("parts", &R::parts), defaulted("extra", &R::extra));
};

template <>
struct Codec<testrec::EmbeddedTotals> {
  // Serialises the totals to text first, then writes that text as one string, which escapes its
  // quotes.
  static void write(Writer& w, const testrec::EmbeddedTotals& e) { w.string(to_json(e.totals)); }
  // The road is left unnamed because the inner content is always read as text, whichever way the
  // outer value came.
  static JsonResult<testrec::EmbeddedTotals> from_value(const Value& v, Road) {
    if (!v.is_string()) return unexpected(invalid_type(describe(v), "a string holding totals"));
    auto t = from_json_text<testrec::Totals>(v.as_string());
    // The inner message already has its own line and column, counted within the string. The
    // parentheses keep it apart from the position the outer text reader appends.
    if (!t) return unexpected(JsonError{"invalid embedded totals (" + t.error().message + ")"});
    return testrec::EmbeddedTotals{std::move(*t)};
  }
};

template <>
struct Record<testrec::Line> {
  using R = testrec::Line;
  static constexpr std::string_view name = "Line";
  // An empty discount is written as an explicit null and an empty extra as [], so all three keys
  // appear in the output.
  static constexpr auto fields = std::make_tuple(field("text", &R::text), optional_null("discount", &R::discount),
                                                 defaulted("extra", &R::extra));
};

}  // namespace quorvane::json
