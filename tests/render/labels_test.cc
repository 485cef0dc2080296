/*
 * Pins the exact wording of document labels in English, French, Spanish and Arabic, mostly through
 * tables of literal cases. Language codes match exactly, so "de" and "FR" get English text and no
 * error. The first half tests single lookups, lookups that carry a label from a first language
 * into a second, and build_label_set, which gathers labels for one language. The second half
 * follows the languages of a generation: markup_languages_for_layout derives them from a Layout, a
 * MarkupLanguageScope holds them for the current thread, and second_language_label finds its
 * second language there, so it needs a live scope.
 */
#include "render/labels.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "model/labels.h"
#include "model/layout_labels.h"

namespace quorvane {
namespace {

TEST(BuiltinKindLabel, EnglishNamesAndTranslations) {
  // Indexed by the integer value of BuiltinType in the loop below, so the order here must follow
  // the enum. A new enumerator needs its name at the matching position.
  const std::string_view english[] = {"Invoice",         "Estimate",       "Credit Note",
                                      "Delivery Note",   "Payment Receipt", "Purchase Order",
                                      "Blank",           "Letter",         "Certificate"};
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    // An empty code counts as unknown, like "de". "FR" shows that case is not folded: "fr" would
    // turn Invoice into Facture.
    for (std::string_view lang : {"en", "", "de", "FR"}) {
      EXPECT_EQ(builtin_kind_label(kind, lang), english[static_cast<int>(kind)]) << lang;
    }
  }
  EXPECT_EQ(builtin_kind_label(BuiltinType::credit_note, "fr"), "Avoir");
  EXPECT_EQ(builtin_kind_label(BuiltinType::invoice, "fr"), "Facture");
}

TEST(PartyHeadingLabel, OnlyTheThreeLayoutHeadings) {
  struct Case {
    std::string_view heading, lang;
    std::optional<std::string> expected;
  };
  // An unknown language still gives the English heading, but an unknown heading gives nullopt,
  // which lets a caller tell the two apart. Headings are compared as they stand: "supplier" fails
  // on case and "To " on its trailing space.
  const Case cases[] = {
      {"Supplier", "es", "Proveedor"},
      {"To", "fr", "Destinataire"},
      {"Awarded to", "fr", "Décerné à"},
      {"Supplier", "en", "Supplier"},
      {"Awarded to", "de", "Awarded to"},
      {"supplier", "es", std::nullopt},
      {"Bill to", "fr", std::nullopt},
      {"To ", "fr", std::nullopt},
      {"", "fr", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(party_heading_label(c.heading, c.lang), c.expected) << c.heading << "/" << c.lang;
  }
}

TEST(LookupDocumentLabel, TranslatesNonEmptyDefaults) {
  for (BlockKind kind : enum_values<BlockKind>()) {
    // Ties the English lookup to the model's own defaults, so a default changed there must show up
    // here without a second copy of the texts.
    EXPECT_EQ(lookup_document_label(kind, "en"), build_kind_label_overrides(kind)) << enum_name(kind);
  }
  // Issuer and party share the phone and tax-id labels; the empty field labels stay empty.
  const TextMap issuer = lookup_document_label(BlockKind::issuer, "fr");
  EXPECT_EQ(issuer.at("heading"), "De");
  EXPECT_EQ(issuer.at("phone"), "Téléphone");
  EXPECT_EQ(issuer.at("tax_id"), "N° d'identification fiscale");
  // at() throws on a missing key, so this also requires an empty default to stay in the map as an
  // entry.
  EXPECT_EQ(issuer.at("address"), "");
  EXPECT_EQ(lookup_document_label(BlockKind::party, "es").at("heading"), "Facturar a");
  EXPECT_EQ(lookup_document_label(BlockKind::totals, "fr").at("gross"), "Total");
  // A kind without labels gives an empty map, not a map of empty texts.
  EXPECT_TRUE(lookup_document_label(BlockKind::signature, "fr").empty());
}

TEST(FieldLabelKey, PartyAndIssuerShareTheirPhoneAndTaxIdKeys) {
  struct Case {
    std::string_view section, field, key;
  };
  // The shared key needs both a party or issuer section and one of the two shared fields.
  // party.heading fails on the field, and meta.phone and totals.tax_id fail on the section, so
  // each keeps its own section in the key.
  const Case cases[] = {
      {"issuer", "tax_id", "label.party_fields.tax_id"},
      {"party", "phone", "label.party_fields.phone"},
      {"party", "heading", "label.party.heading"},
      {"meta", "due_date", "label.meta.due_date"},
      {"meta", "phone", "label.meta.phone"},
      {"totals", "tax_id", "label.totals.tax_id"},
  };
  for (const Case& c : cases) EXPECT_EQ(field_label_key(c.section, c.field), c.key);
}

TEST(ImageAltText, TemplateOnlyWithANamedIssuer) {
  struct Case {
    std::string_view lang, kind;
    std::optional<std::string_view> issuer;
    std::string_view expected;
  };
  // The name is trimmed before it is filled in, including the tab and the no-break space of the
  // second row, and the French elision then looks at its first letter. An "H" does not elide,
  // hence "de Hôtel". The kind must match exactly: "photo" and "Logo" both give the plain word
  // "Image", without the issuer.
  const Case cases[] = {
      {"en", "logo", "Acme", "Logo of Acme"},
      {"fr", "stamp", " \tAcme SA\u00a0", "Cachet d'Acme SA"},
      {"es", "signature", "Acme", "Firma de Acme"},
      // French elides "de" before a vowel, an accented or capital one too;
      // other languages keep their one form.
      {"fr", "logo", "Atelier Lumière", "Logo d'Atelier Lumière"},
      {"fr", "signature", "Élodie Martin", "Signature d'Élodie Martin"},
      {"fr", "stamp", "Hôtel du Parc", "Cachet de Hôtel du Parc"},
      {"es", "logo", "Atelier Lumière", "Logotipo de Atelier Lumière"},
      {"en", "logo", "Atelier Lumière", "Logo of Atelier Lumière"},
      {"de", "signature", "Acme", "Signature of Acme"},
      // A blank or missing name gives the English word whatever the language.
      {"fr", "stamp", "   ", "Stamp"},
      {"ar", "logo", std::nullopt, "Logo"},
      {"fr", "photo", "Acme", "Image"},
      {"en", "Logo", "Acme", "Image"},
      // Only the first placeholder is filled; the name is not read as one.
      {"en", "logo", "{issuer}", "Logo of {issuer}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(image_alt_text(c.lang, c.kind, c.issuer), c.expected) << c.lang << "/" << c.kind;
  }
}

TEST(CheckConfirmText, ContactOrTheIssuer) {
  struct Case {
    std::string_view lang;
    std::optional<std::string_view> contact;
    std::string_view expected;
  };
  // The contact is trimmed, and a blank or missing one is replaced by words for the issuer. Unlike
  // the alt text above, this keeps the requested language: Spanish without a contact still gives a
  // Spanish sentence, with "el emisor".
  const Case cases[] = {
      {"en", " billing@acme.example ",
       "To confirm this document, contact billing@acme.example and quote this code."},
      {"fr", "Acme", "Pour confirmer ce document, contactez Acme et indiquez ce code."},
      {"en", "  ", "To confirm this document, contact the issuer and quote this code."},
      {"es", std::nullopt,
       "Para confirmar este documento, comuníquese con el emisor y proporcione este código."},
      {"de", "x", "To confirm this document, contact x and quote this code."},
  };
  for (const Case& c : cases) EXPECT_EQ(check_confirm_text(c.lang, c.contact), c.expected) << c.lang;
}

TEST(PartyHeadingOverrideLabel, CarriesBuiltinHeadingsIntoTheSecondLanguage) {
  struct Case {
    std::string_view heading, first, second;
    std::optional<std::string> expected;
  };
  // The heading is first matched to a built-in one, then given in the second language: "Proveedor"
  // in Spanish stands for "Supplier", which is "Fournisseur" in French. The English form is also
  // accepted when the first language is another, as in "Supplier" with "fr". An unknown second
  // language gives English, so "To" stays "To" for "de".
  const Case cases[] = {
      {"Proveedor", "es", "fr", "Fournisseur"},
      {"Supplier", "fr", "es", "Proveedor"},
      {"Destinataire", "fr", "ar", "إلى"},
      {"To", "es", "de", "To"},
      {"Décerné à", "fr", "en", "Awarded to"},
      {"Awarded to", "en", "es", "Otorgado a"},
      // A translation counts only in the first language; free text never.
      {"Fournisseur", "es", "fr", std::nullopt},
      {"Bill to", "en", "fr", std::nullopt},
      {"proveedor", "es", "fr", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(party_heading_override_label(c.heading, c.first, c.second), c.expected) << c.heading;
  }
}

// A receipt's own reference and total labels travel into the second
// language like the party headings; the same words under another key or
// kind do not.
TEST(BuiltinBlockOverrideLabel, CarriesTheReceiptsLabelsIntoTheSecondLanguage) {
  struct Case {
    BlockKind kind;
    std::string_view key, text, first, second;
    std::optional<std::string> expected;
  };
  // Kind, key and text must match together. "Total" is the ordinary label of totals.gross, not the
  // receipt's, so it gives nullopt here although its kind and key are right.
  const Case cases[] = {
      {BlockKind::totals, "gross", "Montant reçu", "fr", "es", "Importe recibido"},
      {BlockKind::totals, "gross", "Amount received", "en", "ar", "المبلغ المستلم"},
      {BlockKind::meta, "reference", "Pago de", "es", "en", "Payment for"},
      {BlockKind::party, "heading", "Reçu de", "fr", "es", "Recibido de"},
      {BlockKind::meta, "reference", "Montant reçu", "fr", "es", std::nullopt},
      {BlockKind::totals, "net", "Amount received", "en", "fr", std::nullopt},
      {BlockKind::totals, "gross", "Total", "en", "fr", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(builtin_block_override_label(c.kind, c.key, c.text, c.first, c.second), c.expected)
        << c.text;
  }
  // This form has no first language and starts from the English text. The French "Montant reçu" is
  // therefore not recognised, while the override form above accepts it when the first language is
  // "fr".
  EXPECT_EQ(builtin_block_label(BlockKind::totals, "gross", "Amount received", "fr"), "Montant reçu");
  EXPECT_EQ(builtin_block_label(BlockKind::totals, "gross", "Montant reçu", "es"), std::nullopt);
}

TEST(BuildLabelSet, EveryLanguageWithEnglishFallbacks) {
  struct Case {
    std::string_view lang, invoice, purchase_order_heading, letter_heading, footer;
  };
  // The page tokens stay unresolved in the footer; only the words around them change with the
  // language.
  const Case cases[] = {
      {"en", "Invoice", "Supplier", "To", "Page {{page}} of {{page_count}}"},
      {"fr", "Facture", "Fournisseur", "Destinataire", "Page {{page}} sur {{page_count}}"},
      {"es", "Factura", "Proveedor", "Para", "Página {{page}} de {{page_count}}"},
      {"ar", "فاتورة", "المورّد", "إلى", "صفحة {{page}} من {{page_count}}"},
      {"de", "Invoice", "Supplier", "To", "Page {{page}} of {{page_count}}"},
      {"FR", "Invoice", "Supplier", "To", "Page {{page}} of {{page_count}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const LabelSet set = build_label_set(c.lang);
    // The set keeps the code it was asked for even when its texts fall back to English, so "de"
    // stays "de".
    EXPECT_EQ(set.lang, c.lang);
    ASSERT_EQ(set.types.size(), 9u);
    // The types are keyed by enum name in alphabetical order, so the first and last keys together
    // with the count bound the whole list.
    EXPECT_EQ(set.types.begin()->first, "blank");
    EXPECT_EQ(set.types.rbegin()->first, "purchase_order");
    EXPECT_EQ(set.types.at("invoice"), c.invoice);
    EXPECT_EQ(set.party_heading_purchase_order, c.purchase_order_heading);
    // The dereference relies on a known heading having a text for any language code, with English
    // as the fallback for "de" and "FR".
    const std::map<std::string, std::string> overrides{
        {"certificate", *party_heading_label("Awarded to", c.lang)},
        {"letter", std::string(c.letter_heading)},
        {"purchase_order", std::string(c.purchase_order_heading)}};
    EXPECT_EQ(set.party_heading_overrides, overrides);
    EXPECT_EQ(set.footer, c.footer);
    std::vector<std::string> sections;
    for (const auto& [section, labels] : set.labels) {
      sections.push_back(section);
      // Section keys are BlockKind names and must convert back to the enum; the dereference
      // depends on it.
      EXPECT_EQ(labels, lookup_document_label(*enum_from_name<BlockKind>(section), c.lang)) << section;
    }
    // Kinds without labels, such as signature, get no section. The comparison also fixes the
    // alphabetical order of the sections.
    EXPECT_EQ(sections, (std::vector<std::string>{"issuer", "line_table", "meta", "notes", "party",
                                                  "payment_note", "tax_breakdown", "totals"}));
  }
  // A language without a table prints English throughout.
  LabelSet de = build_label_set("de");
  LabelSet en = build_label_set("en");
  // The stored code is the one expected difference, so it is levelled before the sets are compared
  // as a whole.
  de.lang = en.lang;
  EXPECT_EQ(de, en);
  EXPECT_EQ(en.labels.at("meta").at("due_date"), "Due date");
  EXPECT_EQ(build_label_set("fr").labels.at("meta").at("due_date"), "Échéance");
}

// ---- Label languages of a generation ----------------------------------------

TEST(MarkupLanguagesForLayout, OnlyExactLabelLanguages) {
  struct Case {
    std::optional<std::string> label_lang, second_lang;
    std::string_view label;
    std::optional<std::string_view> second;
  };
  // An unrecognised label language becomes "en" and does not cancel the pair: "EN" with "fr" gives
  // en and fr. The second language is dropped when it equals the resulting label language, as when
  // an unset label language meets "en", or when it is not an exact code, as with "ES" and "pt".
  const Case cases[] = {
      {std::nullopt, std::nullopt, "en", std::nullopt},
      {"EN", "fr", "en", "fr"},
      {"de", "ar", "en", "ar"},
      {"ar", "es", "ar", "es"},
      {"fr", "fr", "fr", std::nullopt},
      {std::nullopt, "en", "en", std::nullopt},
      {"es", "ES", "es", std::nullopt},
      {"es", "pt", "es", std::nullopt},
  };
  for (const Case& c : cases) {
    Layout layout;
    layout.label_lang = c.label_lang;
    layout.second_lang = c.second_lang;
    layout.second_texts = {{"title", "Factura"}};
    const MarkupLanguages languages = markup_languages_for_layout(layout, "Acme");
    EXPECT_EQ(languages.label_language, c.label);
    if (c.second) {
      ASSERT_TRUE(languages.pair.has_value());
      EXPECT_EQ(languages.pair->label_language, c.label);
      EXPECT_EQ(languages.pair->second_language, *c.second);
      EXPECT_EQ(languages.pair->second_texts, layout.second_texts);
    } else {
      // The streamed operand is evaluated only when the expectation fails, that is when pair has a
      // value, so the dereference never meets an empty optional.
      EXPECT_FALSE(languages.pair.has_value()) << languages.pair->second_language;
    }
    // The issuer name is passed in but left out unless the layout asks for an archival PDF, as the
    // check after the loop does.
    EXPECT_EQ(languages.image_alt_issuer, "");
  }
  Layout archival;
  archival.archival_pdf = true;
  EXPECT_EQ(markup_languages_for_layout(archival, "Acme").image_alt_issuer, "Acme");
}

TEST(MarkupLanguageScope, NestedScopesRestoreWhatWasThere) {
  // These are the values a thread sees with no scope alive; the same three are expected again once
  // the outer scope has ended.
  EXPECT_EQ(markup_label_language(), "en");
  EXPECT_EQ(markup_language_pair(), nullptr);
  EXPECT_EQ(markup_image_alt_issuer(), "");
  {
    MarkupLanguageScope outer(MarkupLanguages{
        .label_language = "fr",
        .pair = LanguagePair{.label_language = "fr", .second_language = "ar", .second_texts = {}},
        .image_alt_issuer = "Acme"});
    {
      // A scope replaces the whole state and does not merge with the outer one: the pair and
      // issuer left unset here read as absent, not as "ar" and "Acme".
      MarkupLanguageScope inner(MarkupLanguages{.label_language = "es"});
      EXPECT_EQ(markup_label_language(), "es");
      EXPECT_EQ(markup_language_pair(), nullptr);
      EXPECT_EQ(markup_image_alt_issuer(), "");
    }
    EXPECT_EQ(markup_label_language(), "fr");
    ASSERT_NE(markup_language_pair(), nullptr);
    EXPECT_EQ(markup_language_pair()->second_language, "ar");
    EXPECT_EQ(markup_image_alt_issuer(), "Acme");
  }
  EXPECT_EQ(markup_label_language(), "en");
  EXPECT_EQ(markup_language_pair(), nullptr);
  EXPECT_EQ(markup_image_alt_issuer(), "");
}

TEST(MarkupLanguageScope, ThreadsNeverSeeEachOthersLanguages) {
  // Both threads hold their scope at the same time before either reads.
  std::barrier both_set(2);
  std::string seen_a, seen_b;
  std::thread a([&] {
    MarkupLanguageScope scope(MarkupLanguages{.label_language = "ar"});
    // Waits until the other thread has built its scope too. Without this, one thread could finish
    // before the other starts, and a state shared by both would still pass.
    both_set.arrive_and_wait();
    seen_a = markup_label_language();
  });
  std::thread b([&] {
    MarkupLanguageScope scope(MarkupLanguages{.label_language = "fr"});
    both_set.arrive_and_wait();
    seen_b = markup_label_language();
  });
  // Both joins must come before the strings are read, since the threads write them through
  // references to these locals.
  a.join();
  b.join();
  EXPECT_EQ(seen_a, "ar");
  EXPECT_EQ(seen_b, "fr");
  EXPECT_EQ(markup_label_language(), "en");
}

TEST(SecondLanguageLabel, FromTheSecondLanguageWhenItDiffers) {
  const TextMap no_custom;
  EXPECT_EQ(second_language_label(BlockKind::meta, "due_date", "Échéance", no_custom), std::nullopt)
      << "no generation, no second language";

  MarkupLanguageScope scope(MarkupLanguages{
      .label_language = "fr",
      .pair = LanguagePair{.label_language = "fr", .second_language = "es", .second_texts = {}}});
  struct Case {
    BlockKind kind;
    std::string_view key, label;
    TextMap block_labels;
    std::optional<std::string> expected;
  };
  // The label is the text printed in the first language, and the last map holds the block's own
  // labels. An empty label gets no counterpart, and neither does issuer.address, whose built-in
  // label is empty. For a party heading the built-in match comes first: "Fournisseur" gives
  // "Proveedor", while "Client" matches nothing and gets the Spanish default "Facturar a".
  const Case cases[] = {
      {BlockKind::meta, "due_date", "Échéance", {}, "Fecha de vencimiento"},
      {BlockKind::meta, "due_date", "", {}, std::nullopt},
      // The same text in both languages is printed once.
      {BlockKind::totals, "gross", "Total", {}, std::nullopt},
      {BlockKind::meta, "no_such_key", "X", {}, std::nullopt},
      {BlockKind::issuer, "address", "Adresse", {}, std::nullopt},
      // A built-in heading the user kept, in the first language, is carried over.
      {BlockKind::party, "heading", "Fournisseur", {{"heading", "Fournisseur"}}, "Proveedor"},
      // A heading of the user's own falls back to the kind's default heading.
      {BlockKind::party, "heading", "Client", {{"heading", "Client"}}, "Facturar a"},
      {BlockKind::party, "heading", "Facturé à", {}, "Facturar a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(second_language_label(c.kind, c.key, c.label, c.block_labels), c.expected)
        << enum_name(c.kind) << "." << c.key;
  }
}

}  // namespace
}  // namespace quorvane
