#include "tokens/tokens.h"

namespace quorvane {

namespace {

using band::LineBreak;
using band::Literal;
using band::Logo;
using band::Page;
using band::PageCount;
using band::Value;

// A body token prints exactly one text or mark, a prefix token none. The row
// helpers of TOKENS make rows so; this holds a row written otherwise to it.
constexpr bool each_token_prints_one_thing() {
  for (const auto& token : TOKENS) {
    const int set = (token.text != nullptr) + (token.optional_text != nullptr) +
                    (token.value_text != nullptr) + (token.value_optional != nullptr) +
                    (token.mark != TokenMark::none);
    if (set != (token.prefix_only ? 0 : 1)) return false;
  }
  return true;
}
static_assert(each_token_prints_one_thing(),
              "a body token prints one text or one mark, a prefix token none");

const TokenDef* find_body_token(std::string_view name) {
  for (const auto& token : TOKENS) {
    if (token.name == name) return token.prefix_only ? nullptr : &token;
  }
  return nullptr;
}

// The text a body token reads of `context`, and whether it is one every
// document has; no text for a mark, a prefix token or an absent value.
struct TokenValue {
  const std::string* text = nullptr;
  bool always_present = false;
};

TokenValue read_token_value(const TokenDef& token, const TokenContext& context) {
  if (token.text != nullptr) return {&(context.*token.text), true};
  if (token.value_text != nullptr) return {&(context.values.*token.value_text), true};
  const std::optional<std::string>* value = nullptr;
  if (token.optional_text != nullptr) value = &(context.*token.optional_text);
  if (token.value_optional != nullptr) value = &(context.values.*token.value_optional);
  if (value == nullptr || !*value) return {};
  return {&**value, false};
}

bool is_token_name_byte(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// Cuts `text` at "\n": a piece of kind P per non-empty line, LineBreak between
// lines.
template <class P>
void append_lines(std::vector<BandPiece>& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    const auto line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty()) out.emplace_back(std::in_place_type<P>, P{std::string(line)});
    if (end == std::string_view::npos) break;
    out.emplace_back(std::in_place_type<LineBreak>);
    start = end + 1;
  }
}

void append_token(std::vector<BandPiece>& out, std::string_view name, const TokenContext& context) {
  const TokenDef* token = find_body_token(name);
  if (token == nullptr) return;
  switch (token->mark) {
    case TokenMark::logo: out.emplace_back(std::in_place_type<Logo>); return;
    case TokenMark::page: out.emplace_back(std::in_place_type<Page>); return;
    case TokenMark::page_count: out.emplace_back(std::in_place_type<PageCount>); return;
    case TokenMark::none: break;
  }
  if (const TokenValue value = read_token_value(*token, context); value.text != nullptr) {
    append_lines<Value>(out, *value.text);
  }
}

}  // namespace

std::optional<std::string_view> token_text(std::string_view name, const TokenContext& context) {
  const TokenDef* token = find_body_token(name);
  if (token == nullptr) return std::nullopt;
  const TokenValue value = read_token_value(*token, context);
  if (value.text == nullptr || (value.always_present && value.text->empty())) return std::nullopt;
  return std::string_view(*value.text);
}

bool is_known_body_token(std::string_view name) { return find_body_token(name) != nullptr; }

std::vector<BandPiece> split_token_value_lines(std::string_view value) {
  std::vector<BandPiece> out;
  append_lines<Value>(out, value);
  return out;
}

std::vector<BandPiece> resolve_token(std::string_view name, const TokenContext& context) {
  std::vector<BandPiece> out;
  append_token(out, name, context);
  return out;
}

namespace {

// Walks `text` as resolve_tokens cuts it: `literal` gets each run of text
// that is no body token (possibly empty), `token` the name of each body
// token, in order. Works on bytes: the syntax is ASCII, and a UTF-8 lead or
// continuation byte never equals "{", "}" or a name byte, so the pieces are
// the same as for a walk over characters.
template <class OnText, class OnToken>
void scan_tokens(std::string_view text, const OnText& literal, const OnToken& token) {
  std::string pending;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool opens = text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{';
    const auto close = opens ? text.find("}}", i + 2) : std::string_view::npos;
    if (close == std::string_view::npos) {
      pending.push_back(text[i]);
      ++i;
      continue;
    }
    const auto name = text.substr(i + 2, close - i - 2);
    bool valid = !name.empty();
    for (char c : name) valid = valid && is_token_name_byte(c);
    if (valid && is_known_body_token(name)) {
      literal(std::string_view(pending));
      pending.clear();
      token(name);
    } else {
      pending.append(text.substr(i, close + 2 - i));
    }
    i = close + 2;
  }
  literal(std::string_view(pending));
}

}  // namespace

std::vector<BandPiece> resolve_tokens(std::string_view text, const TokenContext& context) {
  std::vector<BandPiece> out;
  const auto text_run = [&](std::string_view run) {
    if (!run.empty()) append_lines<Literal>(out, run);
  };
  scan_tokens(text, text_run, [&](std::string_view name) { append_token(out, name, context); });
  return out;
}

bool text_names_token(std::string_view text, std::string_view name) {
  bool named = false;
  scan_tokens(text, [](std::string_view) {}, [&](std::string_view found) { named = named || found == name; });
  return named;
}

std::string resolve_prefix(std::string_view prefix, std::string_view issue_date) {
  bool has_year = issue_date.size() >= 4;
  for (std::size_t k = 0; has_year && k < 4; ++k) {
    has_year = issue_date[k] >= '0' && issue_date[k] <= '9';
  }
  const std::string_view year4 = has_year ? issue_date.substr(0, 4) : std::string_view("0000");
  const std::string_view year2 = year4.substr(2);

  const auto replace_all = [](std::string_view in, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    while (true) {
      const auto at = in.find(from, start);
      if (at == std::string_view::npos) break;
      out.append(in.substr(start, at - start));
      out.append(to);
      start = at + from.size();
    }
    out.append(in.substr(start));
    return out;
  };
  return replace_all(replace_all(prefix, "{{yyyy}}", year4), "{{yy}}", year2);
}

}  // namespace quorvane
