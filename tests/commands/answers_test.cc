// The answers of the commands as the page reads them: members in order,
// null members written, optional ones left out.

#include <gtest/gtest.h>

#include "commands/app_status_commands.h"
#include "commands/balance.h"
#include "commands/draft_commands.h"
#include "commands/home_summary.h"
#include "commands/image_commands.h"
#include "commands/licences.h"
#include "commands/sample_letterhead.h"
#include "commands/security_commands.h"
#include "model/document.h"
#include "support/small_document.h"

namespace quorvane {
namespace {

// Builds command answers by hand, with no host or database, and compares json::to_json of each
// with its exact text, so a renamed, reordered or added member fails here. Members a case does not
// name keep their defaults, which the expected text therefore pins as well. Some members are
// written as null while unset and others vanish with their key; the tests hold each to its own
// way, and the last one does so around a nested document.
TEST(CommandAnswersJson, NullMembersAreAlwaysWritten) {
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
      {.written = json::to_json(
           SampleLetterheadResult{.profile_id = "p", .type_id = "t", .document_id = "d"}),
       .want =
           R"({"profile_id":"p","type_id":"t","document_id":"d","certificate_document_id":null,"created":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.want);
}

// While unset, backoff_remaining_secs has no key at all; set to 30 it appears between locked and
// biometric_available, not at the end. An unset biometric_label is still written, as "".
TEST(CommandAnswersJson, OmittedMembersAreLeftOut) {
  EXPECT_EQ(
      json::to_json(SecurityState{.biometric_label = "Windows Hello"}),
      R"({"has_pin":false,"locked":false,"biometric_available":false,"biometric_enabled":false,)"
      R"("biometric_label":"Windows Hello"})");
  EXPECT_EQ(
      json::to_json(SecurityState{.has_pin = true, .locked = true, .backoff_remaining_secs = 30}),
      R"({"has_pin":true,"locked":true,"backoff_remaining_secs":30,"biometric_available":false,)"
      R"("biometric_enabled":false,"biometric_label":""})");
}

TEST(CommandAnswersJson, PlainRecords) {
  // The amount goes out as a bare integer with its sign, the enum as a word.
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
  // The newline in fonts_text is one character; in the raw string it is a backslash and an n, so
  // this pins the escaping.
  EXPECT_EQ(json::to_json(LicencesText{
                .fonts_text = "OFL\n", .font_families = {"Noto Sans"}, .libraries_text = ""}),
            R"({"fonts_text":"OFL\n","font_families":["Noto Sans"],"libraries_text":""})");
}

using testing::small_document;

TEST(CommandAnswersJson, MembersAroundTheDocument) {
  const Document d = small_document();
  // The nested document must read exactly as write_document_json writes it, so a change of the
  // document's own format needs no edit here.
  const std::string doc = write_document_json(d);

  EXPECT_EQ(json::to_json(DuplicateResult{.document = d}), R"({"document":)" + doc + "}");
  EXPECT_EQ(json::to_json(DuplicateResult{.document = d, .party_id = "c1"}),
            R"({"document":)" + doc + R"(,"party_id":"c1"})");

  // Empty lists stay as [] and an unset last_export_days as null, whereas party_id above loses its
  // key when unset.
  EXPECT_EQ(json::to_json(HomeSummary{}),
            R"({"currencies":[],"open":[],"recurring_ready":[],"last_export_days":null})");
  EXPECT_EQ(
      json::to_json(HomeSummary{.open = {d}, .last_export_days = 3}),
      R"({"currencies":[],"open":[)" + doc + R"(],"recurring_ready":[],"last_export_days":3})");
}

}  // namespace
}  // namespace quorvane
