/*
 * Pins the JSON that commands return: update information, period summaries, sweep results, label
 * sets and register results. Most cases compare the whole output as text. Writing a register
 * result can fail, because its path must be valid UTF-8, so that writer returns a result that has
 * to be checked before use. The last test covers the UTF-8 check itself with a table of
 * well-formed and ill-formed byte sequences.
 */
#include "model/command_results.h"

#include <gtest/gtest.h>

#include "model/labels.h"
#include "util/utf8.h"

namespace quorvane {
namespace {

TEST(CommandResultsJson, NullMembersAreAlwaysWritten) {
  struct Case {
    std::string written;
    std::string_view want;
  };
  // `notes` and `number_text` are not set in the records, yet they appear as null. Leaving them
  // out would change the shape of the output for whoever reads it.
  const Case cases[] = {
      {.written = json::to_json(UpdateInfo{.version = "1.1.0"}),
       .want = R"({"version":"1.1.0","notes":null})"},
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


TEST(CommandResultsJson, PlainRecords) {
  // A default result gives an empty array, not null and not a missing member.
  EXPECT_EQ(write_sweep_result_json({}), R"({"created":[]})");
  EXPECT_EQ(write_sweep_result_json({.created = {"d1", "d2"}}), R"({"created":["d1","d2"]})");
}

TEST(CommandResultsJson, LabelSetMapsInByteOrder) {
  LabelSet s{.lang = "fr",
             .party_heading_purchase_order = "Fournisseur",
             .footer = "Page {{page}} sur {{page_count}}"};
  // Entries are given out of order here and in the maps below, so the expected text shows sorting
  // and not the order of insertion.
  s.types = {{"invoice", "Facture"}, {"blank", "Vierge"}};
  s.labels["totals"] = {{"total", "Total"}, {"net", "HT"}};
  s.labels["issuer"] = {{"heading", "De"}};
  // Sorting compares bytes: `Z` is 0x5A, `letter` starts with 0x6C and `é` with 0xC3, so the
  // output runs `Z`, `letter`, `ét`. A locale-aware or case-blind order would differ. Characters
  // outside ASCII are written as they are, not as escapes.
  s.party_heading_overrides = {{"\xC3\xA9t", "x"}, {"letter", "À"}, {"Z", "z"}};
  EXPECT_EQ(
      json::to_json(s),
      R"({"lang":"fr","types":{"blank":"Vierge","invoice":"Facture"},)"
      R"("labels":{"issuer":{"heading":"De"},"totals":{"net":"HT","total":"Total"}},)"
      R"("party_heading_purchase_order":"Fournisseur",)"
      R"("party_heading_overrides":{"Z":"z","letter":"À","ét":"x"},"footer":"Page {{page}} sur {{page_count}}"})");
}

TEST(CommandResultsJson, PathsMustBeUnicode) {
  auto ok = write_register_result_json(
      {.path = "/home/é/Register.pdf", .issued = 3, .voided = 1, .gaps = 0});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, R"({"path":"/home/é/Register.pdf","issued":3,"voided":1,"gaps":0})");
  // A lone 0xE9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence. The slash that
  // follows is no continuation byte, so the path is refused.
  auto bad = write_register_result_json({.path = "/home/\xE9/Register.pdf"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

TEST(Utf8Check, RefusesEveryIllFormedSequence) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // The table sits on the limits. F4 8F BF BF is the highest code point, and F4 90 80 80 is the
  // next value up. C0 AF and E0 80 AF both spell 0x2F in more bytes than it needs. ED A0 80
  // decodes to D800, the first surrogate.
  constexpr Case kCases[] = {
      {.text = "", .valid = true},
      {.text = "plain", .valid = true},
      {.text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", .valid = true},  // é € 😀
      {.text = "\xF4\x8F\xBF\xBF", .valid = true},                      // U+10FFFF
      {.text = "\x80", .valid = false},                                 // lone continuation
      {.text = "\xC3", .valid = false},                                 // truncated
      {.text = "\xC0\xAF", .valid = false},                             // overlong "/"
      {.text = "\xE0\x80\xAF", .valid = false},                         // overlong
      {.text = "\xED\xA0\x80", .valid = false},                         // surrogate
      {.text = "\xF4\x90\x80\x80", .valid = false},                     // above U+10FFFF
      {.text = "\xE2\x82", .valid = false},                             // truncated at the end
      {.text = "\xE2\x28\xA1", .valid = false},                         // bad continuation
  };
  // The printed form escapes the bytes, so a failing ill-formed text stays readable in the output.
  for (const Case& c : kCases)
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace quorvane
