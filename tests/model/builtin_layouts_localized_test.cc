/*
 * Checks the translated built-in layouts against the English ones from build_builtin_layout. A
 * language with a table changes the label texts, the label language and the footer; Arabic also
 * turns the page right to left and resizes part of the certificate. Most checks find a block by
 * its id and compare its whole label map, so an extra label fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/builtin_layouts.h"

namespace quorvane {
namespace {

// The result points into the layout passed in, so that layout must outlive it; keep it in a named
// variable, not a temporary.
const Block& block(const Layout& layout, std::string_view id) {
  for (const Block& b : layout.blocks) {
    if (b.id == id) return b;
  }
  ADD_FAILURE() << "no block " << id;
  // A missing id marks the test as failed but lets it run on, so the reference returned must stay
  // valid after the call; hence the static.
  static const Block none;
  return none;
}

TEST(LocalizedPresets, LanguagesWithoutATableGiveTheEnglishLayout) {
  // Language codes match exactly: another case, a region suffix, a longer code or a leading space
  // all fall back to English, as does a language without a table.
  for (std::string_view lang : {"en", "", "de", "AR", "ara", "fr-FR", "Fr", " es"}) {
    for (BuiltinType kind : enum_values<BuiltinType>()) {
      for (std::optional<Paper> paper : {std::optional<Paper>(), std::optional(Paper::Letter)}) {
        EXPECT_EQ(build_localized_builtin_layout(kind, paper, lang), build_builtin_layout(kind, paper))
            << lang << " " << enum_name(kind);
      }
    }
  }
}

TEST(LocalizedPresets, FrenchInvoiceGainsTranslatedDefaultLabels) {
  const Layout fr = build_localized_builtin_layout(BuiltinType::invoice, Paper::A4, "fr");
  EXPECT_EQ(fr.label_lang, "fr");
  EXPECT_EQ(fr.paper, Paper::A4);
  EXPECT_EQ(fr.dir, Dir::ltr);
  EXPECT_EQ(fr.footer.text, "Page {{page}} sur {{page_count}}");

  // Both party and issuer blocks get these, whether or not the block prints the field: the
  // invoice's party shows no phone but still receives its label.
  const TextMap fields{{"tax_id", "N° d'identification fiscale"}, {"phone", "Téléphone"}};
  TextMap party = fields;
  party["heading"] = "Facturé à";
  TextMap issuer = fields;
  issuer["heading"] = "";  // the layout's own empty heading wins over "De"
  EXPECT_EQ(block(fr, "b4").props.labels, party);
  EXPECT_EQ(block(fr, "b3").props.labels, issuer);
  // The map covers every label this kind of block can use. valid_until is here although an invoice
  // doesn't list that field, and so is subtotal in the totals below.
  EXPECT_EQ(block(fr, "b5").props.labels,
            (TextMap{{"number", "N°"}, {"issue_date", "Date"}, {"supply_date", "Date de fourniture"},
                     {"due_date", "Échéance"}, {"valid_until", "Valable jusqu'au"},
                     {"reference", "Référence"}}));
  EXPECT_EQ(block(fr, "b6").props.labels,
            (TextMap{{"description", "Description"}, {"qty", "Qté"}, {"unit", "Unité"},
                     {"unit_price", "Prix unitaire"}, {"discount", "Remise"}, {"tax_rate", "Taxe"},
                     {"amount", "Montant"}}));
  EXPECT_EQ(block(fr, "b7").props.labels,
            (TextMap{{"subtotal", "Sous-total"}, {"net", "Net"}, {"discount", "Remise"},
                     {"tax", "Taxe"}, {"gross", "Total"}}));
  EXPECT_EQ(block(fr, "b8").props.labels,
            (TextMap{{"heading", "Récapitulatif des taxes"}, {"rate", "Taux"}, {"net", "Net"},
                     {"tax", "Taxe"}}));
  EXPECT_EQ(block(fr, "b9").props.labels, (TextMap{{"heading", "Paiement"}}));
  EXPECT_EQ(block(fr, "b10").props.labels, (TextMap{{"heading", "Notes"}}));
  for (std::string_view id : {"b1", "b2", "b13"}) EXPECT_TRUE(block(fr, id).props.labels.empty()) << id;

  // Nothing but the labels, the label language and the footer text changes.
  Layout stripped = fr;
  Layout english = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  // Puts the English values back in the three places that may differ; any other change, such as a
  // moved block, then breaks the final comparison.
  stripped.label_lang.reset();
  stripped.footer.text = english.footer.text;
  for (std::size_t i = 0; i < stripped.blocks.size(); ++i) {
    stripped.blocks[i].props.labels = english.blocks[i].props.labels;
  }
  EXPECT_EQ(stripped, english);
}

TEST(LocalizedPresets, PartyHeadingsSetByTheLayoutAreTranslated) {
  struct Case {
    BuiltinType kind;
    std::string_view lang;
    std::string heading;
  };
  // These headings are set by the English layout and replace the default: a purchase order says
  // "Supplier", so French gives "Fournisseur", not the "Facturé à" of an invoice.
  const Case cases[] = {
      {BuiltinType::purchase_order, "es", "Proveedor"},
      {BuiltinType::purchase_order, "fr", "Fournisseur"},
      {BuiltinType::letter, "fr", "Destinataire"},
      {BuiltinType::certificate, "ar", "تُمنح إلى"},
      {BuiltinType::estimate, "es", "Preparado para"},
      {BuiltinType::estimate, "ar", "مقدَّم إلى"},
  };
  for (const Case& c : cases) {
    const Layout layout = build_localized_builtin_layout(c.kind, std::nullopt, c.lang);
    EXPECT_EQ(block(layout, "b4").props.labels.at("heading"), c.heading)
        << enum_name(c.kind) << " " << c.lang;
  }
}

// The awarded name grows in Arabic and the text under it moves with it,
// keeping the gap between them; nothing else moves.
TEST(LocalizedPresets, ArabicCertificatePartyGrowsAndItsTextFollows) {
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    const Layout english = build_builtin_layout(kind, std::nullopt);
    const Layout arabic = build_localized_builtin_layout(kind, std::nullopt, "ar");
    // Arabic pages run right to left; the blocks stay where they are.
    EXPECT_EQ(arabic.dir, Dir::rtl);
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(arabic.blocks.size(), english.blocks.size());
    for (std::size_t i = 0; i < english.blocks.size(); ++i) {
      const Block& a = arabic.blocks[i];
      const Block& e = english.blocks[i];
      const bool certificate = kind == BuiltinType::certificate;
      // The certificate's party block starts at 268 and grows from 64 to 84, so it ends at 352,
      // just where the English notes begin. The notes drop by 16 to 368 to clear it. For other
      // kinds both values are 0, which demands unchanged positions and sizes.
      const double grow = certificate && e.kind == BlockKind::party ? 20 : 0;
      const double fall = certificate && e.kind == BlockKind::notes ? 16 : 0;
      EXPECT_EQ(a.id, e.id);
      EXPECT_EQ(a.h, e.h + grow) << enum_name(kind) << " " << e.id;
      EXPECT_EQ(a.x, e.x);
      EXPECT_EQ(a.y, e.y + fall) << enum_name(kind) << " " << e.id;
      EXPECT_EQ(a.w, e.w);
    }
  }
  const Layout cert = build_localized_builtin_layout(BuiltinType::certificate, std::nullopt, "ar");
  // The loop above compares only with the English layout; this fixes the height itself, 64 + 20.
  EXPECT_EQ(block(cert, "b4").h, 84);
  EXPECT_EQ(block(cert, "b10").props.labels.at("heading"), "");  // set empty by the layout
  EXPECT_EQ(cert.footer.text, "");  // one page: no page count
}

}  // namespace
}  // namespace quorvane
