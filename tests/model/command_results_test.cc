#include "model/command_results.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

TEST(CommandResultsJson, NullMembersAreAlwaysWritten) {
  struct Case {
    std::string written;
    std::string_view want;
  };
  const Case cases[] = {
      {.written = json::to_json(BootstrapState{.first_run = true}),
       .want = R"({"first_run":true,"active_profile_id":null,"locked":false})"},
      {.written = json::to_json(
           BootstrapState{.first_run = false, .active_profile_id = "p1", .locked = true}),
       .want = R"({"first_run":false,"active_profile_id":"p1","locked":true})"},
      {.written = json::to_json(UpdateInfo{.version = "1.1.0"}),
       .want = R"({"version":"1.1.0","notes":null})"},
      {.written = json::to_json(
           SampleLetterheadResult{.profile_id = "p", .type_id = "t", .document_id = "d"}),
       .want =
           R"({"profile_id":"p","type_id":"t","document_id":"d","certificate_document_id":null,"created":false})"},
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

TEST(CommandResultsJson, OmittedMembersAreLeftOut) {
  EXPECT_EQ(
      json::to_json(SecurityState{.biometric_label = "Windows Hello"}),
      R"({"has_pin":false,"locked":false,"biometric_available":false,"biometric_enabled":false,)"
      R"("biometric_label":"Windows Hello"})");
  EXPECT_EQ(
      json::to_json(SecurityState{.has_pin = true, .locked = true, .backoff_remaining_secs = 30}),
      R"({"has_pin":true,"locked":true,"backoff_remaining_secs":30,"biometric_available":false,)"
      R"("biometric_enabled":false,"biometric_label":""})");
}

TEST(CommandResultsJson, PlainRecords) {
  EXPECT_EQ(
      json::to_json(DocumentBalance{.balance_minor = -250, .derived_status = DerivedStatus::paid}),
      R"({"balance_minor":-250,"derived_status":"paid"})");
  EXPECT_EQ(json::to_json(ImageAsset{
                .asset_id = "a", .w = 640, .h = 480, .bytes = 12345, .mime = "image/png"}),
            R"({"asset_id":"a","w":640,"h":480,"bytes":12345,"mime":"image/png"})");
  EXPECT_EQ(
      json::to_json(HomeCurrencyRow{
          .code = "JPY", .receivable_minor = 1, .overdue_minor = 0, .paid_this_month_minor = 2}),
      R"({"code":"JPY","receivable_minor":1,"overdue_minor":0,"paid_this_month_minor":2})");
  EXPECT_EQ(write_sweep_result_json({}), R"({"created":[]})");
  EXPECT_EQ(write_sweep_result_json({.created = {"d1", "d2"}}), R"({"created":["d1","d2"]})");
  EXPECT_EQ(json::to_json(LicencesText{
                .fonts_text = "OFL\n", .font_families = {"Noto Sans"}, .libraries_text = ""}),
            R"({"fonts_text":"OFL\n","font_families":["Noto Sans"],"libraries_text":""})");
}

TEST(CommandResultsJson, LabelSetMapsInByteOrder) {
  LabelSet s{.lang = "fr",
             .party_heading_purchase_order = "Fournisseur",
             .footer = "Page {{page}} sur {{page_count}}"};
  s.types = {{"invoice", "Facture"}, {"blank", "Vierge"}};
  s.labels["totals"] = {{"total", "Total"}, {"net", "HT"}};
  s.labels["issuer"] = {{"heading", "De"}};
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
  auto bad = write_register_result_json({.path = "/home/\xE9/Register.pdf"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "path contains invalid UTF-8 characters");
}

TEST(Utf8Check, RefusesEveryIllFormedSequence) {
  struct Case {
    std::string_view text;
    bool valid;
  };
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
  for (const Case& c : kCases)
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

Document small_document() {
  Document d;
  d.id = "d1";
  d.profile_id = "p1";
  d.doc_type_id = "t1";
  d.status = Status::issued;
  d.number_text = "INV-1";
  d.issue_date = "2026-03-01";
  d.currency = "EUR";
  return d;
}

TEST(DocumentResultsJson, MembersAroundTheDocument) {
  const Document d = small_document();
  const std::string doc = write_document_json(d);

  auto issued = write_issue_result_json({.document = d, .pdf_path = "/docs/Quorvane/p1/INV-1.pdf"});
  ASSERT_TRUE(issued.has_value());
  EXPECT_EQ(*issued, R"({"document":)" + doc +
                         R"(,"pdf_path":"/docs/Quorvane/p1/INV-1.pdf","warnings":[]})");
  IssueResult warned{
      .document = d, .pdf_path = "/x.pdf", .folder_warning = "Documents folder missing"};
  warned.warnings.push_back(LayoutIssue{.code = LayoutIssueCode::overflow, .block_id = "b1"});
  EXPECT_EQ(write_issue_result_json(warned).value(),
            R"({"document":)" + doc + R"(,"pdf_path":"/x.pdf","warnings":[)" +
                json::to_json(warned.warnings[0]) +
                R"(],"folder_warning":"Documents folder missing"})");
  EXPECT_EQ(write_issue_result_json({.document = d, .pdf_path = "/bad\xFF.pdf"}).error().message,
            "path contains invalid UTF-8 characters");

  EXPECT_EQ(json::to_json(DuplicateResult{.document = d}), R"({"document":)" + doc + "}");
  EXPECT_EQ(json::to_json(DuplicateResult{.document = d, .party_id = "c1"}),
            R"({"document":)" + doc + R"(,"party_id":"c1"})");

  EXPECT_EQ(json::to_json(HomeSummary{}),
            R"({"currencies":[],"open":[],"recurring_ready":[],"last_export_days":null})");
  EXPECT_EQ(
      json::to_json(HomeSummary{.open = {d}, .last_export_days = 3}),
      R"({"currencies":[],"open":[)" + doc + R"(],"recurring_ready":[],"last_export_days":3})");
}

TEST(DocumentResultsJson, PreviewNumbers) {
  PreviewResult p{
      .svg_pages = {"<svg/>"}, .page_count = 3, .page_w_pt = 595.28, .page_h_pt = 841.89};
  p.block_rects.push_back(
      BlockRect{.block_id = "b1", .x = 36, .y = 36, .w = 100, .h = 20, .natural_h = 18, .page = 1});
  EXPECT_EQ(json::to_json(p),
            R"({"svg_pages":["<svg/>"],"page_count":3,"warnings":[],"page_w_pt":595.28,)"
            R"("page_h_pt":841.89,"block_rects":[)" +
                json::to_json(p.block_rects[0]) + "]}");
  EXPECT_EQ(
      json::to_json(PreviewResult{}),
      R"({"svg_pages":[],"page_count":0,"warnings":[],"page_w_pt":0.0,"page_h_pt":0.0,"block_rects":[]})");
  PreviewResult odd{.page_w_pt = std::numeric_limits<double>::quiet_NaN()};
  EXPECT_NE(json::to_json(odd).find(R"("page_w_pt":null)"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
