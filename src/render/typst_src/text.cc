#include "render/typst_src/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "money/currency.h"
#include "money/decimal.h"
#include "render/labels.h"
#include "render/typst_src/script.h"
#include "util/utf8.h"

namespace quorvane {

// ---- Lengths ----------------------------------------------------------------

void append_length(std::string& out, double v) {
  if (!std::isfinite(v) || v == 0) {
    out += '0';
    return;
  }
  // Fixed notation with no precision is the shortest text that reads back
  // exactly; the longest (the smallest subnormal) needs 326 characters.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, res.ptr);
}

std::string format_length(double v) {
  std::string out;
  append_length(out, v);
  return out;
}

// ---- String literals --------------------------------------------------------

void append_escaped_typst_string(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\\') {
      out.append(text, start, i - start);
      out += '\\';
      out += c;
      start = i + 1;
    }
  }
  out.append(text, start, text.size() - start);
}

std::string escape_typst_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_typst_string(out, text);
  return out;
}

// ---- Runs wider than their box ----------------------------------------------

namespace {

RunRoomScope*& current_room() {
  thread_local RunRoomScope* room = nullptr;
  return room;
}

LongRunRules*& current_rules() {
  thread_local LongRunRules* rules = nullptr;
  return rules;
}

// A run measured wider than this share of its box may be wider than the box
// as set: the measure leaves out kerning, measures every run bold, and the
// Arabic font list sets digits in a face of its own.
constexpr double kMayPassEdge = 0.8;

}  // namespace

struct RunRoomAccess {
  static RunRoomScope* room() { return current_room(); }

  // Whether a run of `chars` characters may be wider than the room's box.
  static bool may_pass(const RunRoomScope& room, std::string_view run, std::size_t chars) {
    if (!(room.width_pt_ > 0)) return chars >= room.min_chars_;
    return RunMeasure::builtin().width_pt(run, room.size_pt_, RunWeight::bold) > kMayPassEdge * room.width_pt_;
  }

  // Whether some run of `text` may pass the box's edge, from its widest run
  // (which no-break spaces hold together, so that it is never narrower).
  static bool may_hold_wide_run(const RunRoomScope& room, std::string_view text) {
    if (!(room.width_pt_ > 0)) return text.size() >= room.min_chars_;
    return RunMeasure::builtin().widest_run_em(text, RunWeight::bold) * room.size_pt_ >
           kMayPassEdge * room.width_pt_;
  }

  // Whether a number run kept on one line may be wider than the box: in a
  // box whose width only the engine knows, any may.
  static bool may_pass_kept(const RunRoomScope& room, std::string_view run) {
    return !(room.width_pt_ > 0) || may_pass(room, run, 0);
  }

  static const std::string& width(const RunRoomScope& room) { return room.width_; }

  static void note_rule(RunRoomScope& room) {
    room.wrote_ = true;
    if (LongRunRules* rules = current_rules()) rules->used_ = true;
  }
};

RunRoomScope::RunRoomScope(double width_pt, double size_pt)
    : width_pt_(width_pt), size_pt_(size_pt > 0 ? size_pt : 11), outer_(current_room()) {
  append_length(width_, width_pt);
  width_ += "pt";
  current_room() = this;
}

RunRoomScope::RunRoomScope(std::string_view width, std::size_t min_chars)
    : width_(width), min_chars_(min_chars), outer_(current_room()) {
  current_room() = this;
}

RunRoomScope::~RunRoomScope() { current_room() = outer_; }

LongRunRules::LongRunRules() : outer_(current_rules()) { current_rules() = this; }

LongRunRules::~LongRunRules() {
  current_rules() = outer_;
  if (outer_ != nullptr && used_) outer_->used_ = true;
}

namespace {

void append_plain_literal(std::string& target, std::string_view value) {
  target += "#\"";
  append_escaped_typst_string(target, value);
  target += "\";";
}

// A run ends at white space (which the engine breaks at) and at an Arabic
// letter.
bool ends_long_run(char32_t c) { return is_unicode_white_space(c) || is_arabic_letter(c); }

bool is_address_mark(char c) { return c == '@' || c == '.' || c == '/' || c == '-'; }

bool is_address(std::string_view run) {
  const std::size_t at = run.find('@');
  if (at != std::string_view::npos && at > 0 && at + 1 < run.size()) return true;
  return run.starts_with("http://") || run.starts_with("https://") || run.starts_with("www.");
}

bool may_hold_address(std::string_view text) {
  return text.find('@') != std::string_view::npos || text.find("://") != std::string_view::npos ||
         text.find("www.") != std::string_view::npos;
}

// The parts of an address between the places where it may break: before a
// "-", "." or "/" and after an "@", so that a reader retyping it sees that
// the mark belongs to it and never takes a hyphen at a line's end for one
// the line's end made. Marks in a row ("//") stay together, and a mark that
// ends the address (a sentence's full stop) stays with it.
std::vector<std::string_view> address_parts(std::string_view run) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t k = 1; k < run.size(); ++k) {
    const bool before = run[k] != '@' && is_address_mark(run[k]) && !is_address_mark(run[k - 1]) &&
                        k + 1 < run.size() && !is_address_mark(run[k + 1]);
    const bool after = run[k - 1] == '@' && !is_address_mark(run[k]);
    if (before || after) {
      parts.push_back(run.substr(start, k - start));
      start = k;
    }
  }
  parts.push_back(run.substr(start));
  return parts;
}

// The literal of `piece` (no zero-width space in it), each of its runs that
// may pass the edge of the room's box written as a call of its rule, and
// each address as a call of its own: the engine would break an address
// after any of its marks, wherever a line ends.
void append_piece_in_room(std::string& target, std::string_view piece, RunRoomScope& room) {
  const bool wide = RunRoomAccess::may_hold_wide_run(room, piece);
  if (!wide && !may_hold_address(piece)) {
    append_plain_literal(target, piece);
    return;
  }
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < piece.size();) {
    const Utf8Char first = decode_utf8_char(piece, pos);
    if (ends_long_run(first.code_point)) {
      pos += first.size;
      continue;
    }
    const std::size_t start = pos;
    std::size_t chars = 0;
    while (pos < piece.size()) {
      const Utf8Char c = decode_utf8_char(piece, pos);
      if (ends_long_run(c.code_point)) break;
      pos += c.size;
      ++chars;
    }
    const std::string_view run = piece.substr(start, pos - start);
    const bool address = is_address(run);
    if (!address && !(wide && RunRoomAccess::may_pass(room, run, chars))) continue;
    if (start > written) append_plain_literal(target, piece.substr(written, start - written));
    if (address) {
      append_address_call(target, run, RunRoomAccess::width(room));
    } else {
      target += "#qv-brk(\"";
      append_escaped_typst_string(target, run);
      target += "\", ";
      target += RunRoomAccess::width(room);
      target += ");";
    }
    RunRoomAccess::note_rule(room);
    written = pos;
  }
  if (written == 0) {
    append_plain_literal(target, piece);
  } else if (written < piece.size()) {
    append_plain_literal(target, piece.substr(written));
  }
}

void append_literal_piece(std::string& target, std::string_view piece) {
  if (RunRoomScope* room = RunRoomAccess::room()) {
    append_piece_in_room(target, piece, *room);
  } else {
    append_plain_literal(target, piece);
  }
}

}  // namespace

void append_address_call(std::string& out, std::string_view address, std::string_view width) {
  out += "#qv-addr((";
  for (const std::string_view part : address_parts(address)) {
    out += '"';
    append_escaped_typst_string(out, part);
    out += "\", ";
  }
  out += "), ";
  out += width;
  out += ");";
}

bool holds_address(std::string_view text) {
  if (!may_hold_address(text)) return false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    if (is_address(text.substr(i, end - i))) return true;
    i = end + 1;
  }
  return false;
}

void append_text_with_addresses(std::string& out, std::string_view text, std::string_view width) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view run = text.substr(i, end - i);
    if (is_address(run)) {
      if (i > written) append_plain_literal(out, text.substr(written, i - written));
      append_address_call(out, run, width);
      written = end;
    }
    i = end + 1;
  }
  if (written == 0 || written < text.size()) append_plain_literal(out, text.substr(written));
}

void push_typst_text_literal(std::string& target, std::string_view value) {
  // A zero-width space is where a line may break; the engine would keep it
  // in the copied text, where it parts a word for a search. An empty box
  // marks the same break and adds no character.
  constexpr std::string_view kZeroWidthSpace = "\u200b";
  for (std::size_t at = value.find(kZeroWidthSpace); at != std::string_view::npos;
       at = value.find(kZeroWidthSpace)) {
    append_literal_piece(target, value.substr(0, at));
    target += "#box();";
    value.remove_prefix(at + kZeroWidthSpace.size());
  }
  append_literal_piece(target, value);
}

// ---- Signed numbers ----------------------------------------------------------

std::string signed_number_text(std::string_view number, Dir context) {
  constexpr std::string_view kLeftToRightMark = "\u200e";
  if (context != Dir::rtl) return std::string(number);
  // Digit groups parted by a space would each be set right to left of the
  // next ("000,00 3"): an isolate sets the figure as one left-to-right run.
  // After a currency code the groups already follow its letters.
  const std::size_t first = number.starts_with('-') ? 1 : 0;
  const bool spaced = number.size() > first && number[first] >= '0' && number[first] <= '9' &&
                      (number.find(' ') != std::string_view::npos ||
                       number.find("\u00a0") != std::string_view::npos ||
                       number.find("\u202f") != std::string_view::npos);
  if (spaced) return "\u2066" + std::string(number) + "\u2069";
  if (!number.starts_with('-')) return std::string(number);
  std::string out(kLeftToRightMark);
  out += number;
  return out;
}

// ---- Free text --------------------------------------------------------------

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_alnum(char c) {
  return is_ascii_digit(c) || is_ascii_upper(c) || (c >= 'a' && c <= 'z');
}

// The end of the number run that starts at `at`, or `at` when none does.
// A run the bidirectional algorithm already keeps in order (digits joined by
// "-", "/", "." or ",": one number to it) needs nothing; one whose digit
// groups are parted by spaces, or that begins with "+", is read group by
// group from the right, and an IBAN's groups could part at a line's end.
std::size_t number_run_end(std::string_view text, std::size_t at, Dir context = Dir::rtl) {
  if (at > 0 && is_ascii_alnum(text[at - 1])) return at;
  // After a Latin word ("IBAN DE89 3704 ...") the digits already read left
  // to right with it; a box there would stand apart from the word.
  for (std::size_t k = at; k > 0 && context == Dir::rtl; --k) {
    const char c = text[k - 1];
    if (c == ' ' || c == ':' || c == '-' || c == '.' || c == ',') continue;
    if (is_ascii_alnum(c)) return at;
    break;
  }
  const auto digit_at = [&](std::size_t i) { return i < text.size() && is_ascii_digit(text[i]); };
  bool iban = false;
  bool plus = false;
  std::size_t i = at;
  if (text[i] == '+' && digit_at(i + 1)) {
    plus = true;
    ++i;
  } else if (i + 3 < text.size() && is_ascii_upper(text[i]) && is_ascii_upper(text[i + 1]) &&
             digit_at(i + 2) && digit_at(i + 3)) {
    iban = true;
    i += 2;
  } else if (!digit_at(i)) {
    return at;
  }
  std::size_t end = at;
  bool spaced = false;
  int digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_ascii_digit(c) || (iban && is_ascii_upper(c))) {
      if (is_ascii_digit(c)) ++digits;
      end = i + 1;
    } else if (c == ' ' || c == '-' || c == '/' || c == '.') {
      if (end != i) break;  // two separators in a row end the run
      const bool next = i + 1 < text.size() && (is_ascii_digit(text[i + 1]) || (iban && is_ascii_upper(text[i + 1])));
      if (!next) break;
      spaced = spaced || c == ' ';
    } else {
      break;
    }
  }
  if (end < text.size() && is_ascii_alnum(text[end])) return at;
  return (spaced || plus) && digits >= 4 ? end : at;
}

// A space that may stand between the parts of a run: a plain, a no-break
// or a narrow no-break space. Its size in bytes, or 0.
std::size_t run_space_at(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == ' ') return 1;
  if (text.substr(i).starts_with("\u00a0")) return 2;
  if (text.substr(i).starts_with("\u202f")) return 3;
  return 0;
}

// The end of the amount that starts at `at` (digits parted by ",", "." or
// "'", and groups of three after a space), or `at` when none does.
std::size_t amount_end(std::string_view text, std::size_t at) {
  std::size_t i = at;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !is_ascii_digit(text[i])) return at;
  std::size_t end = i;
  while (end < text.size()) {
    if (is_ascii_digit(text[end])) {
      ++end;
    } else if ((text[end] == ',' || text[end] == '.' || text[end] == '\'') && end + 1 < text.size() &&
               is_ascii_digit(text[end + 1])) {
      ++end;
    } else if (const std::size_t space = run_space_at(text, end);
               space > 0 && end + space + 3 <= text.size() && is_ascii_digit(text[end + space]) &&
               is_ascii_digit(text[end + space + 1]) && is_ascii_digit(text[end + space + 2]) &&
               (end + space + 3 == text.size() || !is_ascii_digit(text[end + space + 3]))) {
      end += space + 3;
    } else {
      break;
    }
  }
  return end;
}

// A currency's code or sign that stands with its amount: its length in
// bytes at `at`, or 0.
std::size_t currency_at(std::string_view text, std::size_t at) {
  static constexpr std::string_view kSigns[] = {"\u20ac", "\u00a3", "$", "\u00a5", "\u20b9", "\u20a9",
                                                "\u20aa", "\u20ba", "\u20bd", "\u20a3", "\u20b1", "\u20a6"};
  for (const std::string_view sign : kSigns) {
    if (text.substr(at).starts_with(sign)) return sign.size();
  }
  if (at + 3 > text.size()) return 0;
  for (std::size_t k = at; k < at + 3; ++k) {
    if (!is_ascii_upper(text[k])) return 0;
  }
  if (at + 3 < text.size() && is_ascii_alnum(text[at + 3])) return 0;
  return lookup_currency_digits(text.substr(at, 3)) ? 3 : 0;
}

bool is_run_space(std::string_view text, std::size_t i) {
  return i < text.size() && (is_unicode_white_space(decode_utf8_char(text, i).code_point));
}

// The end of the word that starts at `at`: up to white space.
std::size_t word_end(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (i < text.size() && !is_run_space(text, i)) i += decode_utf8_char(text, i).size;
  return i;
}

// The spaces at `at` that may part a run, and the run they lead to: the end
// of the spaces, or `at` when there are none.
std::size_t spaces_end(std::string_view text, std::size_t at) {
  std::size_t i = at;
  while (const std::size_t space = run_space_at(text, i)) i += space;
  return i;
}

constexpr std::string_view kOpenQuote = "\u00ab";
constexpr std::string_view kCloseQuote = "\u00bb";

// The end of the run of left-to-right text that starts at `at` and whose
// parts must stand on one line, or `at` when none does: a phone number, an
// IBAN or digit groups (number_run_end), an amount with its currency's code
// or sign on either side, a number with the "%" after it, a French opening
// quote with the word after it and a word with the closing quote after it.
std::size_t kept_run_end(std::string_view text, std::size_t at) {
  if (at > 0 && is_ascii_alnum(text[at - 1])) return at;
  std::size_t end = number_run_end(text, at, Dir::ltr);
  if (text.substr(at).starts_with(kOpenQuote)) {
    const std::size_t word = spaces_end(text, at + kOpenQuote.size());
    if (word > at + kOpenQuote.size() && word < text.size() && !is_run_space(text, word)) {
      return word_end(text, word);
    }
    return at;
  }
  if (const std::size_t sign = currency_at(text, at)) {
    const std::size_t amount = spaces_end(text, at + sign);
    if (amount > at + sign || sign < 3) {
      const std::size_t stop = amount_end(text, amount);
      if (stop > amount) end = std::max(end, stop);
    }
  }
  if (const std::size_t amount = amount_end(text, at); amount > at) {
    const std::size_t after = spaces_end(text, amount);
    if (after > amount && after < text.size()) {
      if (text[after] == '%') {
        end = std::max(end, after + 1);
      } else if (const std::size_t sign = currency_at(text, after)) {
        end = std::max(end, after + sign);
      }
    }
  }
  // A word with the closing quote after it, and what closes the quote.
  const std::size_t word = word_end(text, at);
  if (end == at && word > at) {
    const std::size_t quote = spaces_end(text, word);
    if (quote > word && text.substr(quote).starts_with(kCloseQuote)) {
      return word_end(text, quote + kCloseQuote.size());
    }
  }
  return end;
}

// A run kept on one line: a box, lowered onto the line's baseline, since
// the page's text edges put a descender below the box's own baseline, its
// text given exactly that edge. A run that may be wider than its box is kept
// by its rule, which unboxes it where it would not fit on any line
// (kLongRunFunctions).
void append_kept_run(std::string& out, std::string_view run) {
  RunRoomScope* room = RunRoomAccess::room();
  const bool ruled = room != nullptr && RunRoomAccess::may_pass_kept(*room, run);
  out += ruled ? "#qv-num(" : "#box(baseline: ";
  if (!ruled) {
    out += kDescenderText;
    out += ", ";
  }
  out += "text(dir: ltr, bottom-edge: -";
  out += kDescenderText;
  out += ")[";
  push_typst_text_literal(out, run);
  out += ']';
  if (ruled) {
    out += ", ";
    out += RunRoomAccess::width(*room);
    RunRoomAccess::note_rule(*room);
  }
  out += ");";
}

// A stretch of a text, as byte offsets [begin, end).
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The runs of `text` that a writer keeps on one line, in order.
std::vector<Stretch> ltr_kept_runs(std::string_view text) {
  std::vector<Stretch> runs;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = kept_run_end(text, i);
    if (end == i) {
      i += decode_utf8_char(text, i).size;
      continue;
    }
    runs.push_back({i, end});
    i = end;
  }
  return runs;
}

std::vector<Stretch> rtl_kept_runs(std::string_view text) {
  std::vector<Stretch> runs;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t end = number_run_end(text, i);
    if (end == i) continue;
    runs.push_back({i, end});
    i = end - 1;
  }
  return runs;
}

bool is_latin_letter(char32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0x00D7 || c == 0x00F7) return false;  // the multiplication and division signs
  return (c >= 0x00C0 && c <= 0x024F) || (c >= 0x1E00 && c <= 0x1EFF);
}

// The language a run of another script than the page's is tagged with, and
// the letters that make such a run: Arabic words on a page in a Latin
// language, Latin words on an Arabic one. A reader that voices the page
// would otherwise read them with the page's language.
struct OtherScript {
  std::string_view lang;
  bool (*is_other)(char32_t);
  bool (*is_own)(char32_t);
};

OtherScript page_other_script() {
  if (is_arabic_script_language(markup_label_language())) {
    return {"en", is_latin_letter, is_arabic_letter};
  }
  return {"ar", is_arabic_letter, is_latin_letter};
}

// The stretches of `text` in the other script: from the start of the word
// holding such a letter up to the last sign before a letter of the page's
// own script, so that the spaces, digits and signs between and after its
// words go with it and its text stays one run in the PDF. A stretch never
// parts a kept run: it takes the whole run in.
std::vector<Stretch> other_script_stretches(std::string_view text, const OtherScript& script,
                                            const std::vector<Stretch>& kept) {
  std::vector<Stretch> found;
  std::size_t own_end = 0;  // the end of the last letter of the page's script
  std::size_t word_start = 0;
  bool open = false;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = decode_utf8_char(text, i);
    const std::size_t next = i + ch.size;
    if (is_unicode_white_space(ch.code_point)) {
      word_start = next;
    } else if (script.is_own(ch.code_point)) {
      open = false;
      own_end = next;
    } else if (script.is_other(ch.code_point)) {
      if (!open) found.push_back({std::max(word_start, own_end), next});
      open = true;
      found.back().end = next;
    } else if (open) {
      found.back().end = next;
    }
    i = next;
  }
  std::vector<Stretch> merged;
  for (Stretch s : found) {
    for (const Stretch& run : kept) {
      if (run.begin < s.begin && s.begin < run.end) s.begin = run.begin;
      if (run.begin < s.end && s.end < run.end) s.end = run.end;
    }
    if (!merged.empty() && s.begin <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, s.end);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

// [begin, end) of `text` as literals and its kept runs, which lie wholly
// inside it or outside it.
void append_with_kept_runs(std::string& out, std::string_view text, Stretch part,
                           const std::vector<Stretch>& kept) {
  std::size_t written = part.begin;
  for (const Stretch& run : kept) {
    if (run.begin < part.begin || run.end > part.end) continue;
    if (run.begin > written) push_typst_text_literal(out, text.substr(written, run.begin - written));
    append_kept_run(out, text.substr(run.begin, run.end - run.begin));
    written = run.end;
  }
  if (written < part.end) push_typst_text_literal(out, text.substr(written, part.end - written));
}

// The text as literals and kept runs, each run of the other script in its
// own language (`#text(lang: ...)`), which the engine writes on its marked
// text in a tagged PDF. The language changes nothing else the page draws:
// the direction stays that of the markup around it.
void append_text_parts(std::string& out, std::string_view text, const std::vector<Stretch>& kept) {
  if (text.empty()) {
    push_typst_text_literal(out, text);
    return;
  }
  const OtherScript script = page_other_script();
  std::size_t written = 0;
  for (const Stretch& other : other_script_stretches(text, script, kept)) {
    if (other.begin > written) append_with_kept_runs(out, text, {written, other.begin}, kept);
    out += "#text(lang: \"";
    out += script.lang;
    out += "\")[";
    append_with_kept_runs(out, text, other, kept);
    out += ']';
    written = other.end;
  }
  if (written < text.size()) append_with_kept_runs(out, text, {written, text.size()}, kept);
}

}  // namespace

void append_ltr_text_literal(std::string& out, std::string_view text) {
  append_text_parts(out, text, ltr_kept_runs(text));
}

void append_script_marked_literal(std::string& out, std::string_view text) {
  append_text_parts(out, text, {});
}

void append_rtl_text_literal(std::string& out, std::string_view text) {
  append_text_parts(out, text, rtl_kept_runs(text));
}

void append_free_text(std::string& out, std::string_view text, Dir context) {
  const std::optional<Dir> own = first_strong_direction(text);
  if (!own || *own == context) {
    if (own == Dir::rtl) {
      append_rtl_text_literal(out, text);
    } else {
      append_ltr_text_literal(out, text);
    }
    return;
  }
  if (*own == Dir::rtl) {
    out += "#text(dir: rtl, overhang: false)[";
    append_rtl_text_literal(out, text);
    out += ']';
    return;
  }
  // The run's outer end (an Arabic sentence's full stop on its left) stands
  // where the paragraph's lines start, and the engine would hang punctuation
  // there out of the block, whose clip then cuts it off.
  out +=
      *own == Dir::rtl ? "#text(dir: rtl, overhang: false)[" : "#text(dir: ltr, overhang: false)[";
  append_ltr_text_literal(out, text);
  out += ']';
}

// ---- Languages --------------------------------------------------------------

void append_language_arguments(std::string& out, std::string_view code) {
  out += "lang: \"";
  append_escaped_typst_string(out, code);
  out += language_direction(code) == Dir::rtl ? "\", dir: rtl" : "\", dir: ltr";
  if (is_arabic_script_language(code)) {
    out += ", ";
    out += kArabicScriptFonts;
  }
}

std::string language_arguments(std::string_view code) {
  std::string out;
  append_language_arguments(out, code);
  return out;
}

void append_text_in_language(std::string& out, std::string_view value, std::string_view code) {
  out += "text(";
  append_language_arguments(out, code);
  out += ")[";
  push_typst_text_literal(out, value);
  out += ']';
}

std::string text_in_language_markup(std::string_view value, std::string_view code) {
  std::string out;
  append_text_in_language(out, value, code);
  return out;
}

std::string language_text_args(std::string_view code, std::optional<Align> align) {
  std::string_view word = language_direction(code) == Dir::rtl ? "right" : "left";
  if (align) word = enum_name(*align);
  std::string out = "#set text(";
  append_language_arguments(out, code);
  out += ")\n#set align(";
  out += word;
  out += ")\n";
  return out;
}

// ---- Label writers ----------------------------------------------------------

void append_bilingual_label(std::string& out, std::string_view label,
                            const std::optional<std::string>& second_label) {
  const LanguagePair* pair = markup_language_pair();
  if (!second_label || pair == nullptr) {
    out += '[';
    push_typst_text_literal(out, label);
    out += ']';
    return;
  }
  out += "[#";
  append_text_in_language(out, label, pair->label_language);
  out += "#linebreak()#";
  append_text_in_language(out, *second_label, pair->second_language);
  out += ']';
}

std::string bilingual_label_markup(std::string_view label,
                                   const std::optional<std::string>& second_label) {
  std::string out;
  append_bilingual_label(out, label, second_label);
  return out;
}

std::string image_alt_argument(std::string_view image_kind,
                               const std::optional<std::string>& issuer_override) {
  std::string_view issuer = markup_image_alt_issuer();
  if (issuer.empty()) return {};
  if (issuer_override) {
    const std::string_view trimmed = trim_unicode_space(*issuer_override);
    if (!trimmed.empty()) issuer = trimmed;
  }
  const std::string alt = image_alt_text(markup_label_language(), image_kind, issuer);
  std::string out = ", alt: \"";
  append_escaped_typst_string(out, alt);
  out += '"';
  return out;
}

}  // namespace quorvane
