/*
 * Compares the JSON text of two report answers with the exact string expected, so member order,
 * spacing and nulls all count, and checks that a path which is not valid UTF-8 gives an error
 * instead of JSON.
 */
#include "render/reports/answers.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The purchase order below sets no number_text, yet its key is expected, first in the object and
// with the value null.
TEST(ReportAnswersJson, NullMembersAreAlwaysWritten) {
  struct Case {
    std::string written;
    std::string_view want;
  };
  const Case cases[] = {
      {.written = write_range_summary_json({.from = "2026-01-01",
                                            .to = "2026-03-31",
                                            .currencies = {{.code = "EUR",
                                                            .count_issued = 2,
                                                            .net = 100,
                                                            .tax = 20,
                                                            .gross = 120,
                                                            .credit = -10}},
                                            .purchase_orders = {{.party_name = "Supplier",
                                                                 .issue_date = "2026-02-02",
                                                                 .currency = "EUR",
                                                                 .gross = 5}}}),
       .want =
           R"({"from":"2026-01-01","to":"2026-03-31","currencies":[{"code":"EUR","count_issued":2,"net":100,)"
           R"("tax":20,"gross":120,"credit":-10}],"purchase_orders":[{"number_text":null,"party_name":"Supplier",)"
           R"("issue_date":"2026-02-02","currency":"EUR","gross":5}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.want);
}


TEST(ReportAnswersJson, PathsMustBeUnicode) {
  auto ok = write_register_result_json(
      {.path = "/home/é/Register.pdf", .issued = 3, .voided = 1, .gaps = 0});
  // Stops the test here on an error, since *ok may be read only when there is a value.
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, R"({"path":"/home/é/Register.pdf","issued":3,"voided":1,"gaps":0})");
  // In UTF-8 the byte E9 opens a three-byte sequence, and the "/" after it cannot continue one.
  auto bad = write_register_result_json({.path = "/home/\xE9/Register.pdf"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace quorvane
