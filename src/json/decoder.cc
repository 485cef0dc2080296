#include "json/decoder.h"

#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvane::json::detail {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned hex4(const char* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    v = v * 16 + static_cast<unsigned>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

// The input as RapidJSON reads it: Peek() gives '\0' at the end; no copy
// optimisation, so the decoder always sees the true read position.
struct InStream {
  using Ch = char;
  const char* src;
  const char* begin;
  const char* end;
  Ch Peek() const { return src == end ? '\0' : *src; }
  Ch Take() { return src == end ? '\0' : *src++; }
  std::size_t Tell() const { return static_cast<std::size_t>(src - begin); }
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }
};

struct Found {
  std::string_view message;
  std::size_t consumed;
};

class Input {
 public:
  Input(const char* b, std::size_t n) : b_(b), n_(n) {}
  bool eof(std::size_t i) const { return i >= n_; }
  char at(std::size_t i) const { return b_[i]; }
  std::size_t size() const { return n_; }
  // Index of the last non-blank character before i, or npos.
  std::size_t prev_solid(std::size_t i) const {
    while (i > 0) {
      --i;
      if (!is_blank(b_[i])) return i;
    }
    return std::string_view::npos;
  }
  bool prev_is(std::size_t i, char c) const {
    const std::size_t p = prev_solid(i);
    return p != std::string_view::npos && b_[p] == c;
  }
  // A digit right after a lone leading zero ("01", "-01").
  bool leading_zero(std::size_t i) const { return i > 0 && i < n_ && is_digit(b_[i]) && is_digit(b_[i - 1]); }

 private:
  const char* b_;
  std::size_t n_;
};

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kControl = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingChars = "trailing characters";
constexpr std::string_view kExpectedValue = "expected value";

// The character after a bad \u escape that starts at `o` (RapidJSON names
// the backslash of the escape, or of the first half of a surrogate pair).
Found bad_hex_escape(const Input& in, std::size_t o) {
  std::size_t q = o + 2;
  for (int half = 0; half < 2; ++half) {
    const std::size_t start = q;
    for (; q < start + 4; ++q) {
      if (in.eof(q)) return {kEofString, in.size()};
      if (!is_hex(in.at(q))) return {kInvalidEscape, q + 1};
    }
    // A leading surrogate is followed by the escape of its second half.
    q += 2;
  }
  return {kInvalidEscape, q};
}

Found bad_surrogate(const Input& in, std::size_t o) {
  const std::size_t q = o + 6;  // after "\uD8xx"
  if (in.eof(q)) return {kEofString, in.size()};
  if (in.at(q) != '\\') return {"unexpected end of hex escape", q + 1};
  if (in.eof(q + 1)) return {kEofString, in.size()};
  if (in.at(q + 1) != 'u') return {"unexpected end of hex escape", q + 2};
  return {"lone leading surrogate in hex escape", q + 6};
}

Found map_syntax(rapidjson::ParseErrorCode code, std::size_t o, const Input& in) {
  using namespace rapidjson;
  const bool eof = in.eof(o);
  switch (code) {
    case kParseErrorDocumentEmpty:
      if (eof) return {kEofValue, in.size()};
      return {kExpectedValue, o + 1};
    case kParseErrorValueInvalid: {
      if (eof) return {in.prev_is(o, '[') ? kEofList : kEofValue, in.size()};
      const char c = in.at(o);
      // After a comma a value stands where "]" is; "}" there belongs to no
      // array and is just no value.
      if (c == ']' && in.prev_is(o, ',')) return {kTrailingComma, o + 1};
      if (o > 0 && in.at(o - 1) >= 'a' && in.at(o - 1) <= 'z') return {"expected ident", o + 1};
      if (o > 0 && in.at(o - 1) == '-') return {kInvalidNumber, o + 1};
      return {kExpectedValue, o + 1};
    }
    case kParseErrorObjectMissName:
      if (eof) return {in.prev_is(o, ',') ? kEofValue : kEofObject, in.size()};
      if (in.at(o) == '}' && in.prev_is(o, ',')) return {kTrailingComma, o + 1};
      return {"key must be a string", o + 1};
    case kParseErrorObjectMissColon:
      if (eof) return {kEofObject, in.size()};
      return {"expected `:`", o + 1};
    case kParseErrorObjectMissCommaOrCurlyBracket:
      if (eof) return {kEofObject, in.size()};
      if (in.leading_zero(o)) return {kInvalidNumber, o + 1};
      return {"expected `,` or `}`", o + 1};
    case kParseErrorArrayMissCommaOrSquareBracket:
      if (eof) return {kEofList, in.size()};
      if (in.leading_zero(o)) return {kInvalidNumber, o + 1};
      return {"expected `,` or `]`", o + 1};
    case kParseErrorStringMissQuotationMark:
      if (eof) return {kEofString, in.size()};
      return {kControl, o + 1};
    case kParseErrorStringEscapeInvalid:
      if (!eof && in.at(o) == '\\') {
        if (in.eof(o + 1)) return {kEofString, in.size()};
        return {kInvalidEscape, o + 2};
      }
      return {kControl, o + 1};
    case kParseErrorStringUnicodeEscapeInvalidHex:
      return bad_hex_escape(in, o);
    case kParseErrorStringUnicodeSurrogateInvalid:
      return bad_surrogate(in, o);
    case kParseErrorStringInvalidEncoding:
      return {"invalid unicode code point", o + 1};
    case kParseErrorNumberTooBig:
      return {"number out of range", o + 1};
    case kParseErrorNumberMissFraction:
    case kParseErrorNumberMissExponent:
      if (eof) return {kEofValue, in.size()};
      return {kInvalidNumber, o + 1};
    default:
      break;
  }
  if (eof) return {kEofValue, in.size()};
  return {kExpectedValue, o + 1};
}

// A number's text as RapidJSON validated it. Whole numbers that fit 64 bits
// stay integers; everything else is a double (a magnitude too small for a
// double reads as zero, one too large is refused).
bool classify_number(const char* s, std::size_t n, Number& out) {
  const char* end = s + n;
  bool whole = true;
  for (const char* p = s; p != end; ++p) {
    if (*p == '.' || *p == 'e' || *p == 'E') {
      whole = false;
      break;
    }
  }
  if (whole) {
    if (*s == '-') {
      std::int64_t v = 0;
      auto r = std::from_chars(s, end, v);
      if (r.ec == std::errc() && r.ptr == end) {
        out = Number::neg(v);
        return true;
      }
    } else {
      std::uint64_t v = 0;
      auto r = std::from_chars(s, end, v);
      if (r.ec == std::errc() && r.ptr == end) {
        out = Number::pos(v);
        return true;
      }
    }
  }
  double d = 0;
  auto r = std::from_chars(s, end, d);
  if (r.ec == std::errc::result_out_of_range) {
    // Decide between underflow and overflow from the decimal exponent of
    // the first significant digit.
    long long point = 0;
    long long first = -1;
    long long idx = 0;
    const char* p = s;
    if (*p == '-') ++p;
    bool seen_point = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
      if (*p == '.') {
        seen_point = true;
        continue;
      }
      if (first < 0 && *p != '0') first = idx;
      ++idx;
      if (!seen_point) ++point;
    }
    long long exp10 = 0;
    if (p != end) {
      ++p;
      bool neg = false;
      if (*p == '+' || *p == '-') neg = *p++ == '-';
      for (; p != end; ++p) {
        if (exp10 < 100000000) exp10 = exp10 * 10 + (*p - '0');
      }
      if (neg) exp10 = -exp10;
    }
    if (first >= 0 && point - first + exp10 > 0) return false;
    d = *s == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    return false;
  }
  out = Number::flt(d);
  return true;
}

// The RapidJSON handler: routes each event to the sink of the value it
// belongs to and keeps the frame stack of open containers.
class Handler final : public Decoder {
 public:
  Handler(const InStream& is, Sink& root) : Decoder(is.begin, static_cast<std::size_t>(is.end - is.begin), &is.src), root_(&root) {
    frames_.reserve(16);
  }

  bool Null() {
    Sink* s = value_sink();
    return s && s->null(*this) && mark();
  }
  bool Bool(bool b) {
    Sink* s = value_sink();
    return s && s->boolean(*this, b) && mark();
  }
  // Numbers arrive as text (kParseNumbersAsStringsFlag); these stay unused.
  bool Int(int) { return false; }
  bool Uint(unsigned) { return false; }
  bool Int64(std::int64_t) { return false; }
  bool Uint64(std::uint64_t) { return false; }
  bool Double(double) { return false; }
  bool RawNumber(const char* str, rapidjson::SizeType len, bool) {
    Sink* s = value_sink();
    if (!s) return false;
    Number n;
    if (!classify_number(str, len, n)) return fail_at(tell() - len + 1, "number out of range");
    return s->number(*this, n) && mark();
  }
  bool String(const char* str, rapidjson::SizeType len, bool) {
    if (!check_surrogates(str, len)) return false;
    Sink* s = value_sink();
    return s && s->string(*this, std::string_view(str, len)) && mark();
  }
  bool StartObject() {
    if (depth_ == kMaxDepth) return fail_at(tell(), "recursion limit exceeded");
    Sink* s = value_sink();
    if (!s) return false;
    Sink* f = s->begin_object(*this);
    if (!f) return false;
    frames_.push_back({f, false});
    ++depth_;
    return mark();
  }
  bool Key(const char* str, rapidjson::SizeType len, bool) {
    if (!check_surrogates(str, len)) return false;
    pending_ = frames_.back().sink->key(*this, std::string_view(str, len));
    return pending_ && mark();
  }
  bool EndObject(rapidjson::SizeType) {
    if (!frames_.back().sink->end_object(*this)) return false;
    frames_.pop_back();
    --depth_;
    return mark();
  }
  bool StartArray() {
    if (depth_ == kMaxDepth) return fail_at(tell(), "recursion limit exceeded");
    Sink* s = value_sink();
    if (!s) return false;
    Sink* f = s->begin_array(*this);
    if (!f) return false;
    frames_.push_back({f, true});
    ++depth_;
    return mark();
  }
  bool EndArray(rapidjson::SizeType) {
    if (!frames_.back().sink->end_array(*this)) return false;
    frames_.pop_back();
    --depth_;
    return mark();
  }

  // A syntax error from RapidJSON: our text and place, unless the open
  // container had already taken its last item, which then decides.
  void syntax_error(rapidjson::ParseErrorCode code, std::size_t offset) {
    if (!frames_.empty()) {
      const Close c = frames_.back().sink->closed();
      if (c != Close::None) {
        fail_close(c);
        return;
      }
    }
    const Found f = map_syntax(code, offset, Input(begin_, size_));
    fail_at(f.consumed, std::string(f.message));
  }

  // After the top-level value only blank space may follow.
  void check_trailing() {
    const std::size_t q = skip_blank(tell());
    if (q >= size_) return;
    const Input in(begin_, size_);
    fail_at(q + 1, std::string(in.leading_zero(q) ? kInvalidNumber : kTrailingChars));
  }

  bool failed() const { return failed_; }
  JsonError take_error() const {
    return {error_ + position_suffix(std::string_view(begin_, size_), error_at_)};
  }

 private:
  struct Frame {
    Sink* sink;
    bool array;
  };

  bool mark() {
    mark_ = tell();
    return true;
  }

  Sink* value_sink() {
    if (frames_.empty()) return root_;
    Frame& f = frames_.back();
    return f.array ? f.sink->element(*this) : pending_;
  }

  // RapidJSON 1.1.0 lets a lone trailing surrogate escape (\uDC00-\uDFFF)
  // through as the bytes ED B0..BF xx; raw input of that form has already
  // failed the UTF-8 check, so such bytes come from an escape.
  bool check_surrogates(const char* s, std::size_t n) {
    const char* p = s;
    const char* end = s + n;
    while ((p = static_cast<const char*>(std::memchr(p, '\xED', static_cast<std::size_t>(end - p)))) != nullptr) {
      if (p + 1 < end && (static_cast<unsigned char>(p[1]) & 0xE0) == 0xA0) return lone_surrogate();
      ++p;
    }
    return true;
  }

  bool lone_surrogate() {
    // The string just read runs from its opening quote to the read position.
    std::size_t i = value_start() + 1;
    const std::size_t end = tell();
    while (i < end) {
      if (begin_[i] != '\\') {
        ++i;
        continue;
      }
      if (begin_[i + 1] != 'u') {
        i += 2;
        continue;
      }
      const unsigned cp = hex4(begin_ + i + 2);
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        i += 12;  // a valid pair, as the parser checked
        continue;
      }
      if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at(i + 6, "lone leading surrogate in hex escape");
      i += 6;
    }
    return fail_at(end, "lone leading surrogate in hex escape");
  }

  Sink* root_;
  Sink* pending_ = nullptr;
  std::vector<Frame> frames_;
  int depth_ = 0;
};

}  // namespace

// ---- Sink defaults: a value of a kind the sink does not take.

bool Sink::null(Decoder& d) { return d.fail_last(invalid_type(kDescribeNull, expecting())); }
bool Sink::boolean(Decoder& d, bool b) { return d.fail_last(invalid_type(describe_bool(b), expecting())); }
bool Sink::number(Decoder& d, const Number& n) { return d.fail_last(invalid_type(describe_number(n), expecting())); }
bool Sink::string(Decoder& d, std::string_view s) { return d.fail_last(invalid_type(describe_string(s), expecting())); }
Sink* Sink::begin_object(Decoder& d) {
  d.fail_before(invalid_type(kDescribeMap, expecting()));
  return nullptr;
}
Sink* Sink::begin_array(Decoder& d) {
  d.fail_before(invalid_type(kDescribeSeq, expecting()));
  return nullptr;
}
Sink* Sink::key(Decoder&, std::string_view) { return nullptr; }
Sink* Sink::element(Decoder&) { return nullptr; }
bool Sink::end_object(Decoder&) { return true; }
bool Sink::end_array(Decoder&) { return true; }

SkipSink& SkipSink::instance() {
  static SkipSink s;
  return s;
}

// ---- Decoder

bool Decoder::fail_at(std::size_t consumed, std::string message) {
  if (!failed_) {
    failed_ = true;
    error_ = std::move(message);
    error_at_ = consumed > size_ ? size_ : consumed;
  }
  return false;
}

bool Decoder::fail_last(JsonError e) { return fail_at(tell(), std::move(e.message)); }

bool Decoder::fail_before(JsonError e) {
  const std::size_t t = tell();
  return fail_at(t > 0 ? t - 1 : 0, std::move(e.message));
}

bool Decoder::fail_value_start(JsonError e) { return fail_at(value_start() + 1, std::move(e.message)); }

std::size_t Decoder::skip_blank(std::size_t i) const {
  while (i < size_ && is_blank(begin_[i])) ++i;
  return i;
}

// Between two events stand only blank space and at most one ':' or ','.
std::size_t Decoder::value_start() const {
  std::size_t q = skip_blank(mark_);
  if (q < size_ && (begin_[q] == ':' || begin_[q] == ',')) q = skip_blank(q + 1);
  return q;
}

bool Decoder::fail_close(Close c) {
  const std::size_t q = skip_blank(mark_);
  if (c == Close::EnumObject) {
    if (q >= size_) return fail_at(size_, std::string(kEofObject));
    return fail_at(q + 1, std::string(kExpectedValue));
  }
  if (q >= size_) return fail_at(size_, std::string(kEofList));
  const Input in(begin_, size_);
  if (in.leading_zero(q)) return fail_at(q + 1, std::string(kInvalidNumber));
  if (begin_[q] == ',') {
    const std::size_t r = skip_blank(q + 1);
    if (r < size_ && begin_[r] == ']') return fail_at(r + 1, std::string(kTrailingComma));
    return fail_at(r + 1, std::string(kTrailingChars));
  }
  return fail_at(q + 1, std::string(kTrailingChars));
}

std::string position_suffix(std::string_view input, std::size_t consumed) {
  if (consumed > input.size()) consumed = input.size();
  std::size_t line = 1;
  std::size_t line_start = 0;
  const char* p = input.data();
  const char* end = p + consumed;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
    ++line;
    ++p;
    line_start = static_cast<std::size_t>(p - input.data());
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(consumed - line_start);
}

JsonResult<void> decode(const char* data, std::size_t size, Sink& root) {
  constexpr unsigned kFlags =
      rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
  InStream is{data, data, data + size};
  Handler h(is, root);
  rapidjson::Reader reader;
  const rapidjson::ParseResult r = reader.Parse<kFlags>(is, h);
  if (r.IsError() && !h.failed()) h.syntax_error(r.Code(), r.Offset());
  if (!h.failed()) h.check_trailing();
  if (h.failed()) return unexpected(h.take_error());
  return {};
}

}  // namespace quorvane::json::detail
