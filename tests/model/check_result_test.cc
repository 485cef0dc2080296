/*
 * Pins the JSON written for the results of checking a file, a code or an issued PDF. One sample
 * document is kept twice, as a record and as its expected text, and the verdict cases build their
 * wanted strings around that text. Only writing is tested here, always against the complete
 * output, so a moved or renamed member fails.
 */
#include "model/check_result.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// `valid_until` stays unset, which is why `kFound` has no such member. `Status::void_` is written
// as `void`, without the underscore.
CheckedDocument found() {
  return {.document_id = "d1",
          .profile_id = "p1",
          .profile_name = "Atelier",
          .number_text = "INV-0007",
          .type_name = "Invoice",
          .issue_date = "2026-03-01",
          .recipient = "Acme",
          .status = Status::void_};
}

// Must be changed together with `found()`, member for member and in the written order.
constexpr std::string_view kFound =
    R"({"document_id":"d1","profile_id":"p1","profile_name":"Atelier","number_text":"INV-0007",)"
    R"("type_name":"Invoice","issue_date":"2026-03-01","recipient":"Acme","status":"void"})";

TEST(CheckResultJson, VerdictComesFirstWithItsCaseMembers) {
  // Both sides own their text, because several wanted strings are put together at run time and a
  // view of such a temporary would dangle.
  struct Case {
    std::string written;
    std::string want;
  };
  // A verdict brings along a document, a number text or nothing more. The number text is written
  // as given: `inv-1` keeps its lower case.
  const Case cases[] = {
      {.written = write_file_check_result_json(FileCheckResult::not_issued()),
       .want = R"({"verdict":"not_issued"})"},
      {.written = write_file_check_result_json(FileCheckResult::unidentified()),
       .want = R"({"verdict":"unidentified"})"},
      {.written = write_file_check_result_json(FileCheckResult::issued(found())),
       .want = R"({"verdict":"issued","document":)" + std::string(kFound) + "}"},
      {.written = write_file_check_result_json(FileCheckResult::different(found())),
       .want = R"({"verdict":"different","document":)" + std::string(kFound) + "}"},
      {.written = write_code_check_result_json(CodeCheckResult::malformed()),
       .want = R"({"verdict":"malformed"})"},
      {.written = write_code_check_result_json(CodeCheckResult::match(found())),
       .want = R"({"verdict":"match","document":)" + std::string(kFound) + "}"},
      {.written = write_code_check_result_json(CodeCheckResult::wrong_code("INV-0007")),
       .want = R"({"verdict":"wrong_code","number_text":"INV-0007"})"},
      {.written = write_code_check_result_json(CodeCheckResult::no_code_issued("inv-1")),
       .want = R"({"verdict":"no_code_issued","number_text":"inv-1"})"},
      {.written = write_code_check_result_json(CodeCheckResult::unknown_number("X-9")),
       .want = R"({"verdict":"unknown_number","number_text":"X-9"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.want);
}

TEST(CheckResultJson, ValidUntilComesLastWhenPresent) {
  CheckedDocument d = found();
  d.valid_until = "2026-04-01";
  const std::string text = json::to_json(d);
  // Dropping the last character of `kFound` removes its closing brace, so the new member can be
  // appended and the object closed again.
  EXPECT_EQ(text,
            std::string(kFound.substr(0, kFound.size() - 1)) + R"(,"valid_until":"2026-04-01"})");
}

TEST(CheckResultJson, IssuedPdfCheckHasItsFourMembers) {
  // An empty `number_text` is written as an empty string and not left out.
  EXPECT_EQ(
      write_issued_pdf_check_json({.path = "/docs/Quorvane/a.pdf",
                                   .number_text = "",
                                   .on_disk = OnDiskState::missing,
                                   .record_intact = true}),
      R"({"path":"/docs/Quorvane/a.pdf","number_text":"","on_disk":"missing","record_intact":true})");
}

}  // namespace
}  // namespace quorvane
