#include "json/decoder.h"

#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvane::json::detail {

// The parser's working copy of the input, ending in a '\0' sentinel (a NUL
// byte inside the input stops the parser there as well, and is then
// reported as the character it is). Strings are decoded in place, over
// their own escaped text.
struct InStream {
  using Ch = char;
  Ch* src;
  Ch* dst;
  const Ch* begin;
  Ch Peek() const { return *src; }
  Ch Take() { return *src++; }
  std::size_t Tell() const { return static_cast<std::size_t>(src - begin); }
  Ch* PutBegin() { return dst = src; }
  void Put(Ch c) { *dst++ = c; }
  void Flush() {}
  std::size_t PutEnd(Ch* b) { return static_cast<std::size_t>(dst - b); }
};

}  // namespace quorvane::json::detail

// RapidJSON reads each string and number through a local copy of the
// stream, which keeps the read position in a register; during the handler's
// string, key and number events the shared position therefore still stands
// at the token's first character (see Decoder::tell).
template <>
struct rapidjson::StreamTraits<quorvane::json::detail::InStream> {
  enum { copyOptimization = 1 };
};

// The plain run of a string (up to a quote, a backslash or a control
// character) is found sixteen bytes at a time instead of RapidJSON's byte
// at a time, and moved down over the escapes already decoded when there
// were any. The working copy ends in sixteen NUL bytes, which stop every
// scan, so no load reads past it. RapidJSON calls this only when it does
// not validate the encoding (the input passed the UTF-8 check up front).
template <>
template <>
inline void rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>::
    ScanCopyUnescapedString<quorvane::json::detail::InStream, quorvane::json::detail::InStream>(
        quorvane::json::detail::InStream& is, quorvane::json::detail::InStream& os) {
  (void)os;  // the same stream: strings are decoded in place
  char* p = is.src;
  char* q = is.dst;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1F);
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                      _mm_cmpeq_epi8(_mm_max_epu8(v, below_space), below_space));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (m != 0) {
      const auto n = static_cast<std::size_t>(__builtin_ctz(m));
      if (q != p) std::memmove(q, p, n);
      is.src = p + n;
      is.dst = q + n;
      return;
    }
    if (q != p) _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
    p += 16;
    q += 16;
  }
#else
  for (;;) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) break;
    *q++ = *p++;
  }
  is.src = p;
  is.dst = q;
#endif
}

namespace quorvane::json::detail {

// How RapidJSON reads our input: in place, over the working copy, stopping
// after the top-level value (what follows is checked by us).
constexpr unsigned kParseFlags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseInsituFlag;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_char(char c) { return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }
// The length of the JSON number that starts at text, by the number's own
// grammar. RapidJSON has already accepted that much; what follows it (a
// second point, another exponent) is not the number's and is refused after.
std::size_t number_length(const char* text) {
  const char* p = text;
  if (*p == '-') ++p;
  while (is_digit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (is_digit(*p)) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    while (is_digit(*p)) ++p;
  }
  return static_cast<std::size_t>(p - text);
}
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned hex4(const char* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    v = v * 16 + static_cast<unsigned>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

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
        // "-0" is the integer zero.
        out = v == 0 ? Number::pos(0) : Number::neg(v);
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
  if (!whole) {
    // A plain decimal of at most fifteen digits and no exponent: its digits
    // and the power of ten below them are both exact doubles, so one
    // division gives the correctly rounded value that from_chars would.
    const char* p = s;
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1;
    for (; p != end; ++p) {
      if (*p == '.' && fraction < 0) {
        fraction = 0;
        continue;
      }
      if (*p < '0' || *p > '9' || ++count > 15) break;
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      if (fraction >= 0) ++fraction;
    }
    if (p == end && fraction > 0) {
      static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      const double v = static_cast<double>(digits) / kPow10[fraction];
      out = Number::flt(negative ? -v : v);
      return true;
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
      // Saturates where from_chars would refuse: any exponent this long
      // already puts the value beyond a double's range either way.
      for (; p != end && is_digit(*p); ++p) {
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
  Handler(const char* text, std::size_t size, const InStream& is, Sink& root, bool may_have_u_escape)
      : Decoder(text, size, is.begin, &is.src), root_(&root), may_have_u_escape_(may_have_u_escape) {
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
  bool Int(int v) { return number(v < 0 ? Number::neg(v) : Number::pos(static_cast<std::uint64_t>(v))); }
  bool Uint(unsigned v) { return number(Number::pos(v)); }
  bool Int64(std::int64_t v) { return number(v < 0 ? Number::neg(v) : Number::pos(static_cast<std::uint64_t>(v))); }
  bool Uint64(std::uint64_t v) { return number(Number::pos(v)); }
  // A fraction, an exponent or a whole number beyond 64 bits. RapidJSON's
  // own conversion is not always the nearest double, so the number's text
  // is converted again, exactly.
  bool Double(double) {
    const std::size_t start = cursor();
    // Read from the working copy, whose bytes around the read position are
    // still in cache (strings are decoded in place, numbers are not moved);
    // its NUL sentinel ends the run.
    const char* text = parse_begin_ + start;
    const std::size_t len = number_length(text);
    Number n;
    if (!classify_number(text, len, n)) {
      return fail_at(start + 1, "number out of range");
    }
    return number(n);
  }
  // A plain decimal whose value the caller worked out exactly (see
  // read_plain_number); the same result Double would give.
  bool Decimal(double v) { return number(Number::flt(v)); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not asked for
  bool String(const char* str, rapidjson::SizeType len, bool) {
    token_ = true;
    if (!check_surrogates(str, len)) return false;
    Sink* s = value_sink();
    return s && s->string(*this, std::string_view(str, len)) && mark();
  }
  bool StartObject() {
    if (depth_ == kMaxDepth) return fail_at(cursor(), "recursion limit exceeded");
    Sink* s = value_sink();
    if (!s) return false;
    Sink* f = s->begin_object(*this);
    if (!f) return false;
    frames_.push_back({f, false});
    ++depth_;
    return mark();
  }
  bool Key(const char* str, rapidjson::SizeType len, bool) {
    token_ = true;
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
    if (depth_ == kMaxDepth) return fail_at(cursor(), "recursion limit exceeded");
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
    token_ = false;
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
    const std::size_t q = skip_blank(cursor());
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

  bool number(const Number& n) {
    token_ = true;
    Sink* s = value_sink();
    return s && s->number(*this, n) && mark();
  }

  bool mark() {
    mark_ = cursor();
    mark_token_ = token_;
    token_ = false;
    return true;
  }

  Sink* value_sink() {
    if (frames_.empty()) return root_;
    Frame& f = frames_.back();
    return f.array ? f.sink->element(*this) : pending_;
  }

  // RapidJSON 1.1.0 lets a lone trailing surrogate escape (\uDC00-\uDFFF)
  // through as the bytes ED B0..BF xx. Raw input of that form has failed the
  // UTF-8 check already, so such bytes come from an escape, and only input
  // with a \u escape somewhere needs the look.
  bool check_surrogates(const char* s, std::size_t n) {
    if (!may_have_u_escape_) return true;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      if (static_cast<unsigned char>(s[i]) == 0xED && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0) {
        return lone_surrogate();
      }
    }
    return true;
  }

  bool lone_surrogate() {
    // The string event stands at its opening quote.
    std::size_t i = cursor() + 1;
    const std::size_t end = token_end(cursor());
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
  bool may_have_u_escape_;
  Sink* pending_ = nullptr;
  std::vector<Frame> frames_;
  int depth_ = 0;
};


enum class PlainNumber : std::uint8_t { Read, Refused, Other };

// Most numbers in our texts are short integers and plain decimals (amounts,
// rates, sizes). Those are read here in one pass, straight into the handler:
// an integer of at most eighteen digits, or a decimal of at most fifteen
// digits without an exponent, whose value is then exact (see
// classify_number). Anything else, well-formed or not, is left to
// RapidJSON's own reader, which reports the faults; nothing is consumed then.
// As in RapidJSON, the read position stays at the number's first character
// while the handler runs.
PlainNumber read_plain_number(InStream& is, Handler& handler) {
  const char* p = is.src;
  const bool negative = *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0;
  if (*p == '0') {
    ++p;
  } else if (is_digit(*p)) {
    do {
      digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    } while (is_digit(*p) && ++count < 18);
    if (is_digit(*p)) return PlainNumber::Other;
  } else {
    return PlainNumber::Other;
  }
  bool ok;
  if (*p == '.') {
    ++p;
    if (!is_digit(*p)) return PlainNumber::Other;
    int whole_digits = count + 1;
    int fraction = 0;
    while (is_digit(*p)) {
      if (whole_digits + ++fraction > 15) return PlainNumber::Other;
      digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    }
    if (*p == 'e' || *p == 'E') return PlainNumber::Other;
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(digits) / kPow10[fraction];
    ok = handler.Decimal(negative ? -v : v);
  } else if (*p == 'e' || *p == 'E') {
    return PlainNumber::Other;
  } else if (negative && digits != 0) {
    ok = handler.Int64(-static_cast<std::int64_t>(digits));
  } else {
    ok = handler.Uint64(digits);  // "-0" is the integer zero
  }
  if (!ok) return PlainNumber::Refused;
  is.src = const_cast<char*>(p);
  return PlainNumber::Read;
}

// The same stream under another type, through which RapidJSON's generic
// number reader is reached from the specialisation below.
struct OtherNumberStream : InStream {};

}  // namespace
}  // namespace quorvane::json::detail

template <>
struct rapidjson::StreamTraits<quorvane::json::detail::OtherNumberStream> {
  enum { copyOptimization = 1 };
};

#define QV_PARSE_NUMBER(kFlags)                                                                                \
  template <>                                                                                                  \
  template <>                                                                                                  \
  void rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>::ParseNumber<  \
      kFlags, quorvane::json::detail::InStream, quorvane::json::detail::Handler>(                              \
      quorvane::json::detail::InStream & is, quorvane::json::detail::Handler & handler) {                      \
    using quorvane::json::detail::PlainNumber;                                                                  \
    switch (quorvane::json::detail::read_plain_number(is, handler)) {                                           \
      case PlainNumber::Read:                                                                                   \
        return;                                                                                                 \
      case PlainNumber::Refused:                                                                                \
        RAPIDJSON_PARSE_ERROR(kParseErrorTermination, is.Tell());                                               \
      case PlainNumber::Other:                                                                                  \
        break;                                                                                                  \
    }                                                                                                           \
    quorvane::json::detail::OtherNumberStream other{is};                                                        \
    ParseNumber<kFlags>(other, handler);                                                                        \
    is.src = other.src;                                                                                         \
  }

QV_PARSE_NUMBER(quorvane::json::detail::kParseFlags)
QV_PARSE_NUMBER(quorvane::json::detail::kParseFlags | rapidjson::kParseValidateEncodingFlag)
#undef QV_PARSE_NUMBER

namespace quorvane::json::detail {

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

std::size_t Decoder::token_end(std::size_t start) const {
  std::size_t j = start;
  if (j < size_ && begin_[j] == '"') {
    ++j;
    while (j < size_) {
      if (begin_[j] == '\\') {
        j += 2;
      } else if (begin_[j++] == '"') {
        break;
      }
    }
    return j < size_ ? j : size_;
  }
  while (j < size_ && is_number_char(begin_[j])) ++j;
  return j;
}

std::size_t Decoder::prev_end() const { return mark_token_ ? token_end(mark_) : mark_; }

bool Decoder::fail_value_start(JsonError e) { return fail_at(value_start() + 1, std::move(e.message)); }

std::size_t Decoder::skip_blank(std::size_t i) const {
  while (i < size_ && is_blank(begin_[i])) ++i;
  return i;
}

// Between two events stand only blank space and at most one ':' or ','.
std::size_t Decoder::value_start() const {
  std::size_t q = skip_blank(prev_end());
  if (q < size_ && (begin_[q] == ':' || begin_[q] == ',')) q = skip_blank(q + 1);
  return q;
}

bool Decoder::fail_close(Close c) {
  const std::size_t q = skip_blank(prev_end());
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
  const char* const end = p + consumed;
  // An empty text may have no buffer at all, and memchr must never see a
  // null pointer, not even for zero bytes.
  while (p != end) {
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    ++line;
    ++p;
    line_start = static_cast<std::size_t>(p - input.data());
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(consumed - line_start);
}

// One pass over the input at word speed: where its UTF-8 first fails, and
// whether a \u escape may stand anywhere (a backslash before a 'u'). The
// bytes are copied to `out` on the way, so that making the parser's working
// copy costs no second pass over the input.
InputScan scan_copy_input(const char* data, std::size_t n, char* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  InputScan found{n, false};
  std::size_t i = 0;
  while (i < n) {
    // Skip plain bytes (ASCII, no backslash) a block at a time, up to the
    // first byte that needs a look.
#if defined(__SSE2__)
    if (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
      const __m128i bs = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
      const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, bs)));
      if (m == 0) {
        i += 16;
        continue;
      }
      i += static_cast<std::size_t>(__builtin_ctz(m));
    }
#else
    if (i + 8 <= n) {
      constexpr std::uint64_t kHigh = 0x8080808080808080ull;
      constexpr std::uint64_t kOnes = 0x0101010101010101ull;
      std::uint64_t w;
      std::memcpy(&w, s + i, 8);
      std::memcpy(out + i, s + i, 8);
      const std::uint64_t x = w ^ 0x5C5C5C5C5C5C5C5Cull;
      const std::uint64_t m = (w & kHigh) | ((x - kOnes) & ~x & kHigh);
      if (m == 0) {
        i += 8;
        continue;
      }
      i += static_cast<std::size_t>(__builtin_ctzll(m) / 8);
    }
#endif
    const unsigned char c = s[i];
    if (c < 0x80) {
      out[i] = static_cast<char>(c);
      if (c == '\\' && i + 1 < n && s[i + 1] == 'u') found.u_escape = true;
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    bool ok = len != 0 && i + len <= n && s[i + 1] >= lo && s[i + 1] <= hi;
    for (std::size_t k = 2; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (!ok) {
      std::memcpy(out + i, data + i, n - i);
      return {i, true};  // a \u escape is not looked for beyond this point
    }
    std::memcpy(out + i, data + i, len);
    i += len;
  }
  return found;
}

namespace {

template <unsigned kFlags>
JsonResult<void> run(const char* data, std::size_t size, char* work, Sink& root, bool may_have_u_escape) {
  InStream is{work, work, work};
  Handler h(data, size, is, root, may_have_u_escape);
  rapidjson::Reader reader;
  const rapidjson::ParseResult r = reader.Parse<kFlags>(is, h);
  if (r.IsError() && !h.failed()) h.syntax_error(r.Code(), r.Offset());
  if (!h.failed()) h.check_trailing();
  if (h.failed()) return unexpected(h.take_error());
  return {};
}

// The parser's working copy: the text, then kPadding NUL bytes (the
// sentinel, and the padding that lets keys be compared a word at a time and
// strings scanned sixteen bytes at a time). Left uninitialised when made:
// the scan writes every byte of it.
constexpr std::size_t kPadding = 16;

struct WorkBuffer {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;

  char* make(std::size_t n) {
    if (capacity < n) {
      bytes.reset(new char[n]);
      capacity = n;
    }
    return bytes.get();
  }
};

}  // namespace

JsonResult<void> decode(const char* data, std::size_t size, Sink& root) {
  // The working copy's buffer (up to a few MiB) is kept for the thread's
  // next read, so that reading many texts does not map and fault in fresh
  // pages each time; a read started from inside another one (a codec that
  // reads embedded JSON) takes a buffer of its own.
  constexpr std::size_t kKeep = std::size_t{4} << 20;
  thread_local WorkBuffer spare;
  thread_local bool spare_busy = false;
  WorkBuffer own;
  const bool use_spare = !spare_busy;
  WorkBuffer& work = use_spare ? spare : own;
  spare_busy = spare_busy || use_spare;
  struct Release {
    bool active;
    ~Release() {
      if (!active) return;
      if (spare.capacity > kKeep) spare = WorkBuffer();
      spare_busy = false;
    }
  } release{use_spare};

  char* buf = work.make(size + kPadding);
  // Valid input (the usual case) is checked once up front at word speed,
  // while it is copied; otherwise the parser checks each string itself, so
  // that the first fault in reading order is the one reported, at its place.
  const InputScan scan = scan_copy_input(data, size, buf);
  std::memset(buf + size, 0, kPadding);
  if (scan.first_invalid == size) return run<kParseFlags>(data, size, buf, root, scan.u_escape);
  return run<kParseFlags | rapidjson::kParseValidateEncodingFlag>(data, size, buf, root, true);
}

}  // namespace quorvane::json::detail
