/*
 * Pins the JSON of the pack manifest, of the record lists stored in a pack and of the export
 * result. Known records are written and compared with exact text, then mostly read back from
 * bytes, in object or array form. Refused input is checked by the start of its message only, since
 * the byte readers add a position at the end.
 */
#include "model/pack.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

using testing::bytes_of;
using testing::error_of;

// Shared by the write and round-trip checks; two scope entries show how list items are separated.
const Manifest kManifest{.product = "com.corvellanstudio.quorvane",
                         .format = 1,
                         .kind = "setup",
                         .exported_at = 1767225600,
                         .app_version = "1.0.0",
                         .scope = {"p1", "p2"}};

TEST(ManifestJson, PrettyAndCompactForms) {
  EXPECT_EQ(write_manifest_pretty_json(kManifest),
            "{\n  \"product\": \"com.corvellanstudio.quorvane\",\n  \"format\": 1,\n  \"kind\": "
            "\"setup\",\n"
            "  \"exported_at\": 1767225600,\n  \"app_version\": \"1.0.0\",\n  \"scope\": [\n    "
            "\"p1\",\n    \"p2\"\n"
            "  ]\n}");
  EXPECT_EQ(
      write_manifest_json(kManifest),
      R"({"product":"com.corvellanstudio.quorvane","format":1,"kind":"setup","exported_at":1767225600,)"
      R"("app_version":"1.0.0","scope":["p1","p2"]})");
  // Reading must accept the pretty form, line breaks and indents included.
  EXPECT_EQ(read_manifest_from_json_bytes(bytes_of(write_manifest_pretty_json(kManifest))).value(),
            kManifest);
}

// Reading checks types and ranges, not meaning: an unusual kind, format 0, a negative time and an
// empty version are all accepted.
TEST(ManifestJson, ReadsFreeKindsAndRefusesBadNumbers) {
  auto odd = read_manifest_from_json_bytes(bytes_of(
      R"({"product":"x","format":0,"kind":"Setup","exported_at":-5,"app_version":"","scope":[]})"));
  ASSERT_TRUE(odd.has_value()) << odd.error().message;
  EXPECT_EQ(odd->kind, "Setup");
  EXPECT_EQ(odd->exported_at, -5);
  EXPECT_TRUE(odd->scope.empty());

  // Stops right after "format": so that each tail supplies the number and closes the object.
  const std::string head =
      R"({"product":"x","kind":"pack","exported_at":0,"app_version":"1.0.0","scope":[],"format":)";
  struct Case {
    std::string tail;
    std::string_view error_start;
  };
  // 4294967296 is one above the u32 maximum of 4294967295. 1e0 is whole, but counts as floating
  // point and is shown as 1.0. The head already holds scope, so the tail that repeats it fails on
  // the key before its null is looked at.
  const Case cases[] = {
      {.tail = "-1}", .error_start = "invalid value: integer `-1`, expected u32"},
      {.tail = "4294967296}", .error_start = "invalid value: integer `4294967296`, expected u32"},
      {.tail = "1.0}", .error_start = "invalid type: floating point `1.0`, expected u32"},
      {.tail = "1e0}", .error_start = "invalid type: floating point `1.0`, expected u32"},
      {.tail = R"(1,"scope":null})", .error_start = "duplicate field `scope`"},
      {.tail = "1} {}", .error_start = "trailing characters"},
  };
  for (const Case& c : cases) {
    const std::string e = error_of(read_manifest_from_json_bytes(bytes_of(head + c.tail)));
    // Cutting to the length of the expected start ignores the position. A message shorter than
    // that start still fails, since substr returns just what there is.
    EXPECT_EQ(e.substr(0, c.error_start.size()), c.error_start) << c.tail << " gave " << e;
  }
  EXPECT_EQ(
      error_of(
          read_manifest_from_json_bytes(bytes_of(
              R"({"product":"x","format":1,"kind":"pack","exported_at":1,"app_version":"","scope":"p1"})")))
          .substr(0, 47),
      "invalid type: string \"p1\", expected a sequence ");
  // Five elements cover everything but scope, the sixth and last member. The cut at 51 characters
  // falls inside the word "elements".
  EXPECT_EQ(
      error_of(read_manifest_from_json_bytes(bytes_of(R"(["x",1,"pack",1,""])"))).substr(0, 51),
      "invalid length 5, expected struct Manifest with 6 e");
}

TEST(LinkRecordsJson, PrettyArraysThatReadBackInEitherForm) {
  const std::vector<DocumentParty> parties{{.document_id = "d1", .party_id = "c1"}};
  EXPECT_EQ(write_pack_list_pretty_json(parties),
            "[\n  {\n    \"document_id\": \"d1\",\n    \"party_id\": \"c1\"\n  }\n]");
  // The outer array is the list and the inner one a record in array form.
  EXPECT_EQ(read_pack_list_from_json_bytes<DocumentParty>(bytes_of(R"([["d1","c1"]])")).value(),
            parties);
  EXPECT_TRUE(read_pack_list_from_json_bytes<DocumentParty>(bytes_of("[]")).value().empty());

  // The discount is not set here and stays 0, so the round trip below covers a defaulted number as
  // well.
  const std::vector<DocumentTotals> totals{
      {.document_id = "d1",
       .totals = {.net = 1, .tax = 2, .gross = 3, .breakdown = {{.rate = 5, .net = 1, .tax = 2}}}}};
  const std::string text = write_pack_list_pretty_json(totals);
  // The first 61 characters run through the value of net, enough to show the totals nested one
  // level deeper than document_id.
  EXPECT_EQ(text.substr(0, 61),
            "[\n  {\n    \"document_id\": \"d1\",\n    \"totals\": {\n      \"net\": 1");
  EXPECT_EQ(read_pack_list_from_json_bytes<DocumentTotals>(bytes_of(text)).value(), totals);

  struct Case {
    // A std::string, because the messages are made while the table is being built and must outlive
    // the calls.
    std::string error;
    std::string_view start;
  };
  // The outer value must be an array, so a lone record is refused as a map. [[]] is different: a
  // list holding one empty record, which fails with length 0 inside DocumentRecurring. Secret and
  // totals members are required, and a null document_id is not taken as an empty string.
  const Case cases[] = {
      {.error = error_of(read_pack_list_from_json_bytes<DocumentParty>(bytes_of(R"([["d1"]])"))),
       .start = "invalid length 1, expected struct DocumentParty with 2 elements"},
      {.error = error_of(
           read_pack_list_from_json_bytes<DocumentParty>(bytes_of(R"([["d1","c1","x"]])"))),
       .start = "trailing characters"},
      {.error = error_of(
           read_pack_list_from_json_bytes<DocumentParty>(bytes_of(R"({"document_id":"d1"})"))),
       .start = "invalid type: map, expected a sequence"},
      {.error = error_of(
           read_pack_list_from_json_bytes<DocumentTotals>(bytes_of(R"([{"document_id":"d1"}])"))),
       .start = "missing field `totals`"},
      {.error = error_of(read_pack_list_from_json_bytes<DocumentTotals>(
           bytes_of(R"([{"document_id":null,"totals":[0,0,0,0,[]]}])"))),
       .start = "invalid type: null, expected a string"},
      {.error = error_of(
           read_pack_list_from_json_bytes<CheckCodeSecret>(bytes_of(R"([{"profile_id":"p"}])"))),
       .start = "missing field `secret_hex`"},
      {.error = error_of(read_pack_list_from_json_bytes<DocumentVoidReason>(bytes_of(R"([7])"))),
       .start = "invalid type: integer `7`, expected struct DocumentVoidReason"},
      {.error = error_of(read_pack_list_from_json_bytes<DocumentRecurring>(bytes_of(R"([[]])"))),
       .start = "invalid length 0, expected struct DocumentRecurring with 2 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.substr(0, c.start.size()), c.start) << c.error;
}

// The four counts of a full pack are written only when set.
TEST(ExportResultJson, SetupLeavesFullPackCountsOut) {
  // A catalog_lines of 0 is still written, so a zero alone does not remove a count.
  const ExportResult setup{.path = "/tmp/a.cvpack",
                           .counts = {.profiles = 1, .types = 9, .catalog_lines = 0, .assets = 2}};
  EXPECT_EQ(
      write_export_result_json(setup),
      R"({"path":"/tmp/a.cvpack","counts":{"profiles":1,"types":9,"catalog_lines":0,"assets":2}})");
  ExportResult full = setup;
  // Setting a count to 0 makes its key appear, which keeps "none exported" apart from "not part of
  // this export".
  full.counts.parties = 0;
  full.counts.documents = 3;
  full.counts.payments = 0;
  full.counts.pdfs = 3;
  EXPECT_EQ(
      write_export_result_json(full),
      R"({"path":"/tmp/a.cvpack","counts":{"profiles":1,"types":9,"catalog_lines":0,"assets":2,)"
      R"("parties":0,"documents":3,"payments":0,"pdfs":3}})");
}

}  // namespace
}  // namespace quorvane
