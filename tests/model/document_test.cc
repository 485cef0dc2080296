#include "model/document.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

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

namespace quorvane {
namespace {

using testing::error_of;

json::JsonResult<DocumentFilter> filter_arg(std::string_view args) {
  return decode_list_documents_filter_arg(testing::parse(args));
}

TEST(DocumentFilterJson, ReadsObjectsAndShortArrays) {
  struct Case {
    std::string_view args;
    DocumentFilter want;
  };
  const Case cases[] = {
      {.args = R"({"filter":{}})", .want = {}},
      {.args = R"({"filter":[]})", .want = {}},
      {.args = R"({"filter":{"status":null,"query":null,"page":3}})", .want = {}},
      {.args = R"({"filter":{"query":" inv ","status":"overdue"}})",
       .want = {.query = " inv ", .status = DerivedStatus::overdue}},
      {.args = R"({"filter":["inv"]})", .want = {.query = "inv"}},
      {.args = R"({"filter":[null,{"part_paid":null}]})", .want = {.status = DerivedStatus::part_paid}},
  };
  for (const Case& c : cases) {
    auto f = filter_arg(c.args);
    ASSERT_TRUE(f.has_value()) << c.args << ": " << f.error().message;
    EXPECT_EQ(*f, c.want) << c.args;
  }
}

TEST(DocumentFilterJson, RefusalsNameTheArgument) {
  const std::string prefix = "invalid args `filter` for command `list_documents`: ";
  struct Case {
    std::string_view args;
    std::string_view reason;
  };
  const Case cases[] = {
      {.args = "{}", .reason = "command list_documents missing required key filter"},
      {.args = R"({"filter":null})", .reason = "invalid type: null, expected struct DocumentFilter"},
      {.args = R"({"filter":"inv"})", .reason = "invalid type: string \"inv\", expected struct DocumentFilter"},
      {.args = R"({"filter":["a",null,1]})", .reason = "invalid length 3, expected fewer elements in array"},
      {.args = R"({"filter":{"query":5}})", .reason = "invalid type: integer `5`, expected a string"},
      {.args = R"({"filter":{"status":"Paid"}})",
       .reason = "unknown variant `Paid`, expected one of `draft`, `issued`, `sent`, `void`, `paid`, "
                 "`part_paid`, `overdue`"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(filter_arg(c.args)), prefix + std::string(c.reason)) << c.args;
}

}  // namespace
}  // namespace quorvane
