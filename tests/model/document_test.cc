#include "model/document.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(LowerCaseFull, UsesFullUnicodeMappingWhateverTheLocale) {
  EXPECT_EQ(lower_case_full("INV-0007"), "inv-0007");
  EXPECT_EQ(lower_case_full("ÉCOLE Ça"), "école ça");
  EXPECT_EQ(lower_case_full("İ"), "i\xCC\x87");  // full mapping: i + combining dot
  EXPECT_EQ(lower_case_full("ΟΔΟΣ"), "οδος");    // final sigma
  EXPECT_EQ(lower_case_full("\xFF"
                            "A"),
            "\xEF\xBF\xBD"
            "a");  // ill-formed byte -> U+FFFD
}

TEST(DocumentFilterPrepare, TrimsUnicodeSpaceAndLowerCases) {
  auto p = prepare_document_filter(
      {.query = "\xC2\xA0 Inv\xE3\x80\x80", .status = DerivedStatus::overdue});
  EXPECT_EQ(p.needle, "inv");
  EXPECT_EQ(p.status, DerivedStatus::overdue);
  EXPECT_EQ(prepare_document_filter({.query = " \t\n"}).needle, "");
  EXPECT_EQ(prepare_document_filter({}).needle, "");
}

TEST(DocumentFilterPrepare, TextMatchTriesNumberPartyAndReference) {
  const auto inv = prepare_document_filter({.query = "inv"});
  EXPECT_TRUE(inv.text_matches(std::string("INV-0007"), "Acme", std::nullopt));
  EXPECT_TRUE(inv.text_matches(std::nullopt, "Invicta Ltd", std::nullopt));
  EXPECT_TRUE(inv.text_matches(std::nullopt, "Acme", std::string("PO invoice 12")));
  EXPECT_FALSE(inv.text_matches(std::string("Q-1"), "Acme", std::string("PO 12")));
  const auto blank = prepare_document_filter({.query = "  "});
  EXPECT_TRUE(blank.text_matches(std::nullopt, "", std::nullopt));
  const auto accented = prepare_document_filter({.query = "ÉCOLE"});
  EXPECT_TRUE(accented.text_matches(std::nullopt, "Petite École du Nord", std::nullopt));
}

TEST(DocumentFilterPrepare, StatusFilter) {
  EXPECT_TRUE(prepare_document_filter({}).status_matches(DerivedStatus::paid));
  const auto issued = prepare_document_filter({.status = DerivedStatus::issued});
  EXPECT_TRUE(issued.status_matches(DerivedStatus::issued));
  EXPECT_FALSE(issued.status_matches(DerivedStatus::paid));
}

}  // namespace
}  // namespace quorvane
