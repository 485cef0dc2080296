#pragma once
// The pieces block content, bands and the line table are assembled from:
// text rules of a block, band pieces, image calls, label lookups, rates,
// left-to-right marks, field values and labels, second-language texts,
// paragraphs, totals rows, language grids, headings and notes.
//
// Every user and label text passes through push_typst_text_literal; the
// fragments written around it are the program's own. Label lookups read the
// calling thread's markup context (render/typst_src/text.h). Nothing here
// fails; absent values give nothing or the empty text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/view.h"
#include "money/decimal.h"
#include "model/layout.h"
#include "render/typst_src/records.h"
#include "render/typst_src/text.h"
#include "tokens/tokens.h"

namespace quorvane {

// The text and alignment rules of a block's props: "#set text(...)\n" with
// its direction (rtl adding the Arabic-first font list), size and weight, and
// "#set align(...)\n" with its alignment (right by default for rtl). Empty
// when the props set none of these.
std::string block_text_rules(const Props& props);
void append_block_text_rules(std::string& out, const Props& props);

// The markup of resolved band pieces, one after another: literals as text
// literals, token values (names, reference, title) as free text in a
// paragraph of direction `context` (append_free_text), line breaks, the page
// counters, and the logo at line height (the image, a grey square, or
// nothing when `no_placeholders` is set and there is no logo).
std::string band_pieces_markup(std::span<const BandPiece> pieces, const MarkImages& marks,
                               Dir context = Dir::ltr);
void append_band_pieces(std::string& out, std::span<const BandPiece> pieces,
                        const MarkImages& marks, Dir context = Dir::ltr);

// The base direction of the text the pieces print, literals and values
// alike: that of its first strong character; nothing without one.
std::optional<Dir> band_pieces_direction(std::span<const BandPiece> pieces);

// "#image(\"<path>\", width: 100%, height: 100%, fit: \"contain\"<alt>)\n",
// the alt argument present only in archival output.
std::string image_markup(std::string_view path, std::string_view image_kind,
                         const std::optional<std::string>& issuer_override);

// The block's own label for `key`; else the label of the kind's table in the
// generation's label language; else "".
std::string lookup_markup_label(BlockKind kind, std::string_view key, const TextMap& labels);

// A rate in thousandths of a percent as "5%", "7.5%", "19.625%", "-0.5%".
std::string format_rate_percent(std::int64_t rate);
// The same as the profile writes numbers: with the decimal mark of `style`,
// and with a no-break space before the sign in a language whose registry row
// asks for one (French: "5,5 %").
std::string format_rate_percent(std::int64_t rate, NumberStyle style, std::string_view lang);
// What stands between a field's label and its value: ": ", with a no-break
// space before the colon in a language whose registry row asks for one
// (French: "Téléphone : ").
std::string_view label_separator(std::string_view lang);

// A line (no "\n") that reads left to right inside right-to-left text: it
// has an ASCII digit and no right-to-left letter ("+49 30 1234", "12345").
// Set in a right-to-left paragraph on its own, such a line would have its
// numbers in reverse order ("1234 30 49+").
bool is_numeric_ltr_line(std::string_view line);

// Free text of one or more lines (split at "\n") for a paragraph of
// direction `context`: as append_free_text, the whole text a run of its own
// base direction (that of its first strong character, else the context's),
// and inside a right-to-left run every numeric line (is_numeric_ltr_line)
// set left to right as a run of its own. The engine isolates the runs; no
// invisible mark is added to the text, so copied text holds what was typed.
// A text that needs neither is its plain literal.
void append_free_text_lines(std::string& out, std::string_view text, Dir context);

// The literal of a cell's text in a top-aligned row it shares with text in
// other scripts. Arabic text gets the top edge of the Latin font (1.069 em,
// the ascender of Noto Sans) in place of its own taller one, so that every
// cell of the row keeps one baseline: `#text(top-edge: 1.069em)[<literal>]`.
// Any other text is its plain literal.
void append_row_aligned_literal(std::string& out, std::string_view text);
// The same for free text, written by append_free_text in `context`.
void append_row_aligned_free_text(std::string& out, std::string_view text, Dir context);

// ---- Field values and labels ------------------------------------------------

// The value of an issuer, party or meta field (block_field_value): read from
// the view's token context, as stored (not trimmed); nothing for an absent
// value, for an empty display name, party name or issue date, and for a name
// the group does not know. The other kinds know no fields. The first form
// points into `context`; the second makes the context of `view` itself.
std::optional<std::string_view> field_value(const TokenContext& context, BlockKind kind,
                                            std::string_view field);
std::optional<std::string> field_value(const DocumentView& view, BlockKind kind,
                                       std::string_view field);

// The label of a field: the block's `labels` entry; for an issuer block's
// "tax_id" or "second_id" the issuer's own non-blank label; else
// lookup_markup_label.
std::string field_label(const DocumentView& view, BlockKind kind, std::string_view field,
                        const TextMap& labels);

// The pair's second-language text for `key` when it is not blank; nothing
// without a pair.
std::optional<std::string> second_text(const LanguagePair* pair, std::string_view key);

// The view as the second-language column shows it: the second title (or a
// built-in kind's name in the second language), notes and payment note.
DocumentView second_language_view(const DocumentView& view, const LanguagePair& pair);

// ---- Assembled pieces -------------------------------------------------------

// A full-width block holding the literal of `text` in its own base direction
// (first_strong_direction): right to left, with the Arabic font first, when
// it begins with a right-to-left letter; left to right when it begins with
// another letter inside a right-to-left `context`. Smaller and grey when
// `muted`.
std::string paragraph_block(std::string_view text, bool muted, Dir context = Dir::ltr);

// The rows a totals block shows: with a discount, the first "net" or
// "discount" becomes "subtotal", "discount" (and "net" when the list has one)
// and later ones go; without, "discount" goes.
std::vector<std::string> totals_rows(std::span<const std::string> rows,
                                     std::int64_t discount_total);

// The printed amount of a totals row ("net", "tax", "discount" negated,
// "subtotal", "gross" with the currency code); nothing for other names.
std::optional<std::string> totals_row_value(const DocumentView& view, std::string_view row);

enum class GridForm { Plain, BottomAligned };

// Two columns, each with its language's text rules: a right-to-left language
// stands in the right-hand column (second_language_first).
std::string language_grid(std::string_view first, std::string_view second, const LanguagePair& pair,
                          std::optional<Align> align, GridForm form);

// The rules of a run reading `dir`: its direction, and with `align` the
// alignment to its own start edge ("#set text(dir: rtl)\n#set align(right)\n");
// a left-to-right run left where the block aligns it hangs no punctuation.
void append_direction_rules(std::string& out, Dir dir, bool align);

// Opens one line of a block whose lines read both ways: a paragraph as far
// from the next as the lines of one paragraph, and when it reads otherwise
// than `context`, its direction rules, aligned unless the block is centred.
// The caller writes the line and closes it with "]".
void open_directed_paragraph(std::string& out, Dir dir, Dir context, bool centred);

// A bold heading (when not empty) over the lines of `text`, each line free
// text in its own direction within `context` (append_free_text_lines), the
// runs of lines between empty lines each a paragraph (tagged as one). When
// the heading or a line reads the other way from `context`, every line is a
// paragraph of its own direction, a right-to-left one set against the right
// edge unless `align` centres them; on a right-to-left page a text with no
// right-to-left letter keeps the page's alignment.
std::string heading_with_lines(std::string_view heading, const std::optional<std::string>& text,
                               Dir context = Dir::ltr, std::optional<Align> align = std::nullopt);

// The content of a notes or payment-note block: its heading and text, with
// the second-language heading and text beside them when there are any.
std::string two_language_note(BlockKind kind, const Block& block,
                              const std::optional<std::string>& text);

// text_in_language_markup, with the top edge raised for a language in the
// Arabic script.
std::string title_in_language(std::string_view text, std::string_view code);

// A block's caption ("Bill to", "Payment", "Tax summary"): bold, and tagged
// for a reader as a heading under the document's title, keeping the size
// and weight of the text around it. With `none` it stays a line of its
// block's text (the caption of an issuer or party block, whose lines are no
// paragraph); otherwise it is a block of its own (so that no paragraph holds
// it) standing above what follows as far as a line of text (`line`) or a
// paragraph (`paragraph`) would.
enum class CaptionGap { none, line, paragraph };
void append_caption(std::string& out, std::string_view caption, CaptionGap gap = CaptionGap::none);
// A text-edge rule for the language and companion, then the bold heading.
std::string heading_line(std::string_view heading, bool ascender, bool has_companion,
                         std::string_view code);

}  // namespace quorvane
