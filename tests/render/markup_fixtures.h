#pragma once
// Small documents for the markup tests: a view with an issuer, a party, two
// lines and their totals, and blocks made in one line.

#include <string>
#include <string_view>
#include <utility>

#include "model/view.h"
#include "model/layout.h"

namespace quorvane::testing {

inline ViewLine view_line(std::string description, std::int64_t qty, std::int64_t unit_price,
                          std::int64_t net, std::int64_t tax_rate = 20000) {
  ViewLine l;
  l.line.id = "l-" + description;
  l.line.description = std::move(description);
  l.line.qty = qty;
  l.line.unit = "pc";
  l.line.unit_price = unit_price;
  l.line.tax_rate = tax_rate;
  l.gross = net;
  l.net = net;
  l.tax = net * tax_rate / 100000;
  return l;
}

// Acme issuing an invoice to Globex: two lines at 20 %, EUR, first style.
inline DocumentView small_view() {
  DocumentView v;
  v.issuer.display_name = "Acme Trading";
  v.issuer.legal_name = "Acme Trading GmbH";
  v.issuer.address = "1 Main Street\n10115 Berlin";
  v.issuer.email = "billing@acme.example";
  v.issuer.phone = "+49 30 1234";
  v.issuer.tax_id = "DE123456789";
  v.issuer.payment_note = "IBAN DE00 1234";
  v.party.name = "Globex Corporation";
  v.party.address = "5 Side Road\nSpringfield";
  v.party.email = "ap@globex.example";
  v.title = "Invoice";
  v.values.issue_date = "2026-01-15";
  v.values.due_date = "2026-02-14";
  v.values.currency = "EUR";
  v.values.number = "INV-0042";
  v.values.reference = "PO-77";
  v.values.notes = "Thank you.";
  v.lines = {view_line("Consulting hours", 200, 750000, 15000),
             view_line("Printed binder", 300, 90000, 2700)};
  v.totals = Totals{.net = 17700,
                    .discount = 0,
                    .tax = 3540,
                    .gross = 21240,
                    .breakdown = {{.rate = 20000, .net = 17700, .tax = 3540}}};
  v.number_style_sample = "1,234.56";
  v.date_pattern = "YYYY-MM-DD";
  return v;
}

inline Block block(std::string id, BlockKind kind, double x = 36, double y = 36, double w = 200,
                   double h = 40, std::int32_t z = 10, Repeat repeat = Repeat::first) {
  Block b;
  b.id = std::move(id);
  b.kind = kind;
  b.x = x;
  b.y = y;
  b.w = w;
  b.h = h;
  b.z = z;
  b.repeat = repeat;
  return b;
}

inline std::string literal(std::string_view text) {
  std::string out = "#\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\";";
  return out;
}

// A run kept on one line, as the text writers keep a phone number or an
// IBAN's groups: a box on the line's baseline.
inline std::string kept(std::string_view text) {
  return "#box(baseline: 0.293em, text(dir: ltr, bottom-edge: -0.293em)[" + literal(text) + "]);";
}

// Text of another script than the page's, in its own language, as the text
// writers mark it.
inline std::string in_language(std::string_view code, std::string_view markup) {
  return "#text(lang: \"" + std::string(code) + "\")[" + std::string(markup) + "]";
}

// A block caption as the markup writes it: bold, and a heading for a reader
// that keeps the size and weight of the text around it.
inline std::string caption(std::string_view text) {
  return "#context { show heading: it => it.body; heading(level: 2, outlined: false, bookmarked: false, "
         "text(size: text.size, weight: text.weight)[#strong[" +
         literal(text) + "]]) }\n";
}

// The same caption set apart as a block, as far above what follows as the
// par rule `gap` ("leading" or "spacing") says.
inline std::string block_caption(std::string_view text, std::string_view gap = "leading") {
  return "#context { let gap = par." + std::string(gap) +
         ".to-absolute(); show heading: it => block(above: 0pt, below: gap, it.body); heading(level: "
         "2, outlined: false, bookmarked: false, text(size: text.size, weight: text.weight)[#strong[" +
         literal(text) + "]]) }\n";
}

inline bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace quorvane::testing
