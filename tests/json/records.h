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
  std::optional<std::int64_t> d;
  std::int64_t e = 0;
  friend bool operator==(const Gap&, const Gap&) = default;
};

// A discount tagged by "kind"; the tag may follow the other members.
enum class DiscountKind { Rate, Fixed };
struct Discount {
  DiscountKind kind = DiscountKind::Rate;
  std::int64_t value = 0;
  friend bool operator==(const Discount&, const Discount&) = default;
};
struct RateBody {
  std::int64_t rate = 0;
};
struct FixedBody {
  std::int64_t amount = 0;
};

struct Line {
  std::string text;
  std::optional<Discount> discount;
  std::vector<Discount> extra;
  friend bool operator==(const Line&, const Line&) = default;
};

}  // namespace quorvane::testrec

namespace quorvane::json {

template <>
struct Record<testrec::TaxBreakdownRow> {
  using R = testrec::TaxBreakdownRow;
  static constexpr std::string_view name = "TaxBreakdownRow";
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
struct Enum<testrec::Paper> {
  static constexpr std::array<std::pair<testrec::Paper, std::string_view>, 2> names{
      {{testrec::Paper::A4, "A4"}, {testrec::Paper::Letter, "Letter"}}};
};

template <>
struct Enum<testrec::DateStyle> {
  using E = testrec::DateStyle;
  static constexpr std::array<std::pair<E, std::string_view>, 4> names{
      {{E::Ymd, "ymd"}, {E::Dmy, "dmy"}, {E::Mdy, "mdy"}, {E::DMonthYyyy, "d_month_yyyy"}}};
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
struct Enum<testrec::DiscountKind> {
  using E = testrec::DiscountKind;
  static constexpr std::array<std::pair<E, std::string_view>, 2> names{{{E::Rate, "rate"}, {E::Fixed, "fixed"}}};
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
    json::write(w, d.kind);
    if (d.kind == testrec::DiscountKind::Rate) {
      write_members(w, testrec::RateBody{d.value});
    } else {
      write_members(w, testrec::FixedBody{d.value});
    }
    w.end_object();
  }
  static JsonResult<D> from_value(const Value& v, Road road) {
    auto tag = find_unique(v, "kind", "internally tagged enum Discount");
    if (!tag) return unexpected(std::move(tag).error());
    if (*tag == nullptr) return unexpected(missing_field("kind"));
    auto kind = decode_value<testrec::DiscountKind>(**tag, road);
    if (!kind) return unexpected(std::move(kind).error());
    if (*kind == testrec::DiscountKind::Rate) {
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
struct Record<testrec::Line> {
  using R = testrec::Line;
  static constexpr std::string_view name = "Line";
  static constexpr auto fields = std::make_tuple(field("text", &R::text), optional_null("discount", &R::discount),
                                                 defaulted("extra", &R::extra));
};

}  // namespace quorvane::json
