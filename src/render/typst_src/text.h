#pragma once
// The text primitives every markup writer uses, and the per-thread markup
// context of one document generation.
//
// Whatever comes from the user, the database or a label table enters Typst
// markup only as a string literal written by push_typst_text_literal (or,
// inside an argument list, as a quoted string escaped by
// escape_typst_string), so that no such text is ever read as markup. Lengths
// are written by append_length. None of these functions fails; all are pure
// apart from reading the calling thread's markup languages (render/labels.h:
// MarkupLanguageScope, markup_label_language, markup_language_pair).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "locale/language_registry.h"
#include "model/layout.h"
#include "model/layout_enums.h"
#include "render/labels.h"
#include "render/run_measure.h"

namespace quorvane {

// ---- Lengths ----------------------------------------------------------------

// The shortest decimal text that reads back as the same double, without
// exponent or trailing ".0" (36, 595.28, 0.5), locale-free. Negative zero is
// written "0". A value that is not finite is written "0": the engine has no
// text for it and a page must still compile.
std::string format_length(double v);
void append_length(std::string& out, double v);

// The page's lines, in em of their text: as tall as a line of Noto Sans
// (its ascender 1.069 em and descender 0.293 em, the text edges the page
// sets for every script), one leading (0.15 em) apart.
inline constexpr double kLineHeightEm = 1.362;
inline constexpr double kLeadingEm = 0.15;
inline constexpr double kLinePitchEm = 1.512;  // kLineHeightEm + kLeadingEm
inline constexpr std::string_view kLeadingText = "0.15em";
inline constexpr std::string_view kDescenderText = "0.293em";

// max(v, 0): a computed length that must not be below zero. NaN gives 0.
inline double not_below_zero(double v) { return v > 0 ? v : 0; }

// ---- String literals --------------------------------------------------------

// The body of a Typst string literal: a backslash before every double quote
// and every backslash; everything else, line breaks included, unchanged.
std::string escape_typst_string(std::string_view text);
void append_escaped_typst_string(std::string& out, std::string_view text);

// Appends `#"<escaped value>";`. The semicolon ends the embedded expression,
// so the markup that follows is never read as part of it. A zero-width space
// in the value becomes `#box();` between two literals: the same break
// opportunity, with no character left in the copied text. Inside a
// RunRoomScope a run that may be wider than its box is written as a call of
// its rule (`#qv-brk("<run>", <width>);`) between the literals.
void push_typst_text_literal(std::string& target, std::string_view value);

// ---- Free text --------------------------------------------------------------

// Text the user wrote (notes, payment notes, names, addresses, line
// descriptions, signer names, the check-code sentence) reads in its own base
// direction, that of its first strong character (first_strong_direction), not
// in the direction of the label language or the page: an Arabic sentence
// ends with its full stop at its left end and keeps an IBAN inside it in
// place, a Latin name inside a right-to-left block keeps its order. Labels
// keep their language's direction and do not come here.
//
// `context` is the direction the surrounding markup gives the paragraph. The
// text is written as its plain literal when its own direction is the
// context's or it has no strong character, otherwise as
// `#text(dir: rtl, overhang: false)[<literal>]` (or ltr): a run of its own
// direction inside the paragraph, whose punctuation never hangs out of the
// block.
//
// Here and in the two literal writers below, each run of another script
// than the label language's (Arabic words on a page in a Latin language,
// Latin words on an Arabic one) is set in its own language,
// `#text(lang: "ar")[...]` or "en", which the engine writes on its marked
// text in a tagged PDF; it changes nothing the page draws. Text in the page
// bands is not marked by the engine, which writes the bands as artifacts.
void append_free_text(std::string& out, std::string_view text, Dir context);

// The literal of right-to-left text, in which every number run (a phone
// number such as "+966 11 234 5678", an IBAN, a date written with dashes or
// slashes) is a left-to-right run kept on one line: set right to left, its
// digit groups would be read, and laid out, in reverse order, and the
// groups could part at a line's end. The text itself is unchanged. Inside a
// RunRoomScope a run that may be wider than its box is kept by its rule
// (`qv-num`), which lets it go where it would not fit on any line.
void append_rtl_text_literal(std::string& out, std::string_view text);

// The literal of left-to-right text, in which every run whose parts belong
// on one line is kept there as right-to-left text keeps its number runs: a
// phone number starting "+" in digit groups, an IBAN's groups, an amount
// with its currency's code or sign, a number with the "%" after it, and a
// French quote's marks with the words inside them. The text itself is
// unchanged. Inside a RunRoomScope a run that may be wider than its box is
// kept by its rule, which lets it go where it would not fit on any line.
void append_ltr_text_literal(std::string& out, std::string_view text);

// The literal of a short text that keeps no run on one line (a unit, a
// label cell), with only its runs of another script than the page's set in
// their own language, as the free text writers set them.
void append_script_marked_literal(std::string& out, std::string_view text);

// The direction of a block's own text rules: the block's `dir` when it sets
// one, else the page's (markup_page_direction), which the block's text rules
// then give its text (append_block_text_rules).
inline Dir block_context_direction(const Props& props) {
  if (props.dir == TextDir::rtl) return Dir::rtl;
  if (props.dir == TextDir::ltr) return Dir::ltr;
  return markup_page_direction();
}

// ---- Signed numbers ----------------------------------------------------------

// A number as it is printed in a paragraph of direction `context`: in
// right-to-left text the bidirectional rules take a minus sign before digits
// for a neutral and set it after them, so that a discount of "-12.00" would
// read "12.00-"; a left-to-right mark before the sign keeps the number as
// written. A number whose digit groups stand apart by a space is set as one
// left-to-right isolate ("3 000,00", never "000,00 3"). Any other number,
// and any number in left-to-right text, comes back as it is.
std::string signed_number_text(std::string_view number, Dir context);

// ---- Addresses --------------------------------------------------------------

// An e-mail or web address (a run holding "@" inside it, or starting
// "http://", "https://" or "www.") as the call of its rule
// (kLongRunFunctions), `width` being the Typst length of its box: it stands
// whole on one line when it fits the box, and otherwise breaks only before a
// "-", "." or "/" and after an "@", each part whole unless it is wider than
// the box by itself. The engine would break it after any of its marks, a
// hyphen included, wherever a line ends. The copied text is the address as
// typed; a broken one has a left-to-right mark at each end, since its parts
// are boxes, which right-to-left text around them would set in reverse.
// Inside a RunRoomScope the text writers write every address so.
void append_address_call(std::string& out, std::string_view address, std::string_view width);

// Whether `text` holds an address, as words parted by spaces.
bool holds_address(std::string_view text);

// `text` as literals, each address in it written as the call of its rule
// for a box `width` wide (a Typst length): for a text outside any
// RunRoomScope, such as a report's lines.
void append_text_with_addresses(std::string& out, std::string_view text, std::string_view width);

// ---- Runs wider than their box ----------------------------------------------

// The engine breaks a line only between words. A run that cannot wrap at a
// space (an e-mail, a URL, an IBAN, a long word) and is wider than its box
// would pass the box's edge and be cut there, the cut part still in the text
// layer. While a RunRoomScope is in force on the thread, the text writers
// (push_typst_text_literal, append_rtl_text_literal) measure each such run
// with the run measure against the box, and only a run that may be wider is
// written with a rule of its own (kLongRunFunctions): the engine measures it
// where it is laid out and, when it is wider, sets it as one box per
// character, so that it breaks where it meets the edge. Each box is lowered
// onto the line's baseline, as a kept number run is: the page's text edges
// would otherwise stand its bottom, a descender under its letters, on the
// baseline, and lift the broken word above the line. A left-to-right mark
// at each end keeps the boxes in order inside right-to-left text, which
// would set them, having no direction of their own, in reverse. Boxes add no
// character: copied text gives the run as typed. A number run that
// right-to-left text keeps on one line is let go the same way, to break at
// its spaces. Every other run, and all text outside a scope, is written as
// it is: no block pays for a run it does not hold.
//
// A run is what the engine cannot break: characters that are neither white
// space nor Arabic letters, up to a zero-width space. Arabic runs are left
// to the engine, since boxes would part their joined letters. An e-mail or
// web address is written as the call of its own rule (append_address_call).
class RunRoomScope {
 public:
  // A box `width_pt` wide whose text is set at `size_pt` at most: a run the
  // measure finds wider than most of the width (the measure leaves out
  // kerning, and its text may be set in another face) gets its rule.
  RunRoomScope(double width_pt, double size_pt);
  // A box whose width only the engine knows, `width` being a Typst length
  // expression valid where the text stands ("size.width" inside a layout):
  // a run of `min_chars` characters or more gets its rule, and so does every
  // number run kept on one line.
  RunRoomScope(std::string_view width, std::size_t min_chars);
  ~RunRoomScope();
  RunRoomScope(const RunRoomScope&) = delete;
  RunRoomScope& operator=(const RunRoomScope&) = delete;

  // Whether a run written while this scope lasted got its rule.
  bool wrote_rule() const { return wrote_; }

 private:
  friend struct RunRoomAccess;
  std::string width_;         // a Typst length
  double width_pt_ = 0;       // 0: known only where the text is laid out
  double size_pt_ = 11;
  std::size_t min_chars_ = 0;
  bool wrote_ = false;
  RunRoomScope* outer_ = nullptr;
};

// The functions the rules of RunRoomScope call, defined once before the
// first text that uses them (LongRunRules tells whether one did).
inline constexpr std::string_view kLongRunFunctions =
    "#let qv-brk(s, w) = context { if measure(s).width > w { [\\u{200e}] + s.clusters().map(c => "
    "box(baseline: 0.293em, text(bottom-edge: -0.293em, c))).join() + [\\u{200e}] } else { s } }\n"
    "#let qv-num(body, w) = context { let kept = box(baseline: 0.293em, body); "
    "if measure(kept).width > w { body } else { kept } }\n"
    "#let qv-addr(parts, w) = context { let kept(p) = box(baseline: 0.293em, text(dir: ltr, bottom-edge: "
    "-0.293em, p)); let whole = parts.join(); if measure(whole).width <= w { kept(whole) } else { "
    "[\\u{200e}] + parts.map(p => if measure(p).width > w { p.clusters().map(kept).join() } else { kept(p) })"
    ".join() + [\\u{200e}] } }\n";

// Notes, for the markup written on this thread while it lasts, whether some
// run got its rule, so that a page defines the functions only when it calls
// them. Nested, the inner one notes for the outer one too.
class LongRunRules {
 public:
  LongRunRules();
  ~LongRunRules();
  LongRunRules(const LongRunRules&) = delete;
  LongRunRules& operator=(const LongRunRules&) = delete;
  bool used() const { return used_; }

 private:
  friend struct RunRoomAccess;
  bool used_ = false;
  LongRunRules* outer_ = nullptr;
};

// ---- Languages --------------------------------------------------------------

// What a language's text needs comes from the language registry: its
// direction, and its script, by which the markup chooses fonts and line
// metrics (text in the Arabic script sets its own font list first and its
// own edges). No rule names a language.

// The fonts of text in the Arabic script: the Arabic font first, then the
// Latin and symbol fonts for what it does not cover.
inline constexpr std::string_view kArabicScriptFonts =
    "font: (\"Noto Sans Arabic\", \"Noto Sans\", \"Noto Sans Symbols2\", \"Noto Sans Math\")";

// The way a language's text reads, as the language registry says; ltr for
// codes outside the registry.
inline Dir language_direction(std::string_view code) {
  return is_right_to_left_language(code) ? Dir::rtl : Dir::ltr;
}

// Whether the two columns of a language pair swap, putting the second
// language first: a right-to-left label language stands in the right-hand
// column, unless the second language reads right to left too.
inline bool second_language_first(const LanguagePair& pair) {
  return language_direction(pair.label_language) == Dir::rtl &&
         language_direction(pair.second_language) != Dir::rtl;
}

// The text arguments of a language c: `lang: "c", dir: <its direction>`, and
// for a language in the Arabic script its fonts (kArabicScriptFonts) after
// them: `lang: "ar", dir: rtl, font: ("Noto Sans Arabic", ...)`.
std::string language_arguments(std::string_view code);
void append_language_arguments(std::string& out, std::string_view code);

// `text(<language arguments>)[<literal of value>]`, without a leading "#".
std::string text_in_language_markup(std::string_view value, std::string_view code);
void append_text_in_language(std::string& out, std::string_view value, std::string_view code);

// "#set text(<language arguments>)\n#set align(<word>)\n": the word of
// `align`, or when it is unset the language's start edge ("right" for a
// right-to-left language, else "left").
std::string language_text_args(std::string_view code, std::optional<Align> align);

// ---- Label writers ----------------------------------------------------------

// Content in square brackets: the literal of `label`; or, while a language
// pair is in force and a second label is given, both labels each in its own
// language, one above the other.
std::string bilingual_label_markup(std::string_view label,
                                   const std::optional<std::string>& second_label);
void append_bilingual_label(std::string& out, std::string_view label,
                            const std::optional<std::string>& second_label);

// Empty outside archival output; otherwise `, alt: "<escaped alt text>"` for
// the image kind ("logo", "stamp", "signature"), the issuer being the trimmed
// override when it is not blank, else the generation's issuer name.
std::string image_alt_argument(std::string_view image_kind,
                               const std::optional<std::string>& issuer_override);

}  // namespace quorvane
