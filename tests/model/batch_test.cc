/*
 * Pins the JSON forms of a batch: rows read from parsed values, and the list and outcome written
 * as text. Rows come in as objects or positional arrays and share one set of error messages. The
 * expected output is compared as whole strings, so member order and the choice between leaving a
 * member out and writing it empty are part of the contract.
 */
#include "model/batch.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

using testing::error_of;

json::JsonResult<BatchRow> row(std::string_view text) {
  return deserialize_batch_row_from_value(testing::parse(text));
}

TEST(BatchRowJson, ReadsObjectsByKeyAndArraysByPosition) {
  // Unknown keys are skipped without a look at their values, so the number under Company is no
  // error, while the same number under reference is refused below.
  EXPECT_EQ(row(R"({"party_name":"Acme","Company":5,"party_nam":[1],"x":null})").value(),
            BatchRow{.party_name = "Acme"});
  EXPECT_EQ(row("{}").value(), BatchRow{});
  EXPECT_EQ(row("[]").value(), BatchRow{});
  EXPECT_EQ(row(R"({"party_name":null,"notes":""})").value(), BatchRow{.notes = ""});
  EXPECT_EQ(row(R"(["Acme",null,"a@b.c"])").value(),
            (BatchRow{.party_name = "Acme", .party_email = "a@b.c"}));
  // Ten positions exist and notes is the last; an eleventh element is refused, not dropped.
  EXPECT_EQ(row(R"(["a","b","c","d","e","f","g","h","i","j"])").value().notes, "j");

  EXPECT_EQ(error_of(row(R"({"reference":5})")), "invalid type: integer `5`, expected a string");
  EXPECT_EQ(error_of(row(R"(["a","b","c","d","e","f","g","h","i","j","k"])")),
            "invalid length 11, expected fewer elements in array");
  EXPECT_EQ(error_of(row(R"("Acme")")), "invalid type: string \"Acme\", expected struct BatchRow");
  // One bad element fails the whole list, and the message is wrapped with the argument and command
  // names.
  EXPECT_EQ(error_of(json::Args("check_batch", testing::parse(R"({"rows":[{},"x"]})"))
                         .required<std::vector<BatchRow>>("rows")),
            "invalid args `rows` for command `check_batch`: invalid type: string \"x\", expected "
            "struct BatchRow");
}

TEST(BatchListJson, AlwaysWritesItsThreeMembers) {
  EXPECT_EQ(encode_batch_list_json({.headers = {"Name", "Email"}, .rows = {}, .delimiter = ";"}),
            R"({"headers":["Name","Email"],"rows":[],"delimiter":";"})");
  // Rows are written as they are, not padded to the headers: two cells or none under a single
  // header.
  EXPECT_EQ(encode_batch_list_json({.headers = {"A"}, .rows = {{"1", "2"}, {}}, .delimiter = ","}),
            R"({"headers":["A"],"rows":[["1","2"],[]],"delimiter":","})");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

TEST(BatchOutcomeJson, KindFirstThenItsMembers) {
  const BatchIssuedDocument doc{
      .document_id = "d1", .number_text = "", .party_name = "Acme", .pdf_path = "/d/a.pdf"};
  // warned is written even when 0, but folder_warning appears only when it is set.
  EXPECT_EQ(
      encode_batch_outcome_json(BatchOutcome::issued({doc}, 0, std::nullopt)).value(),
      R"({"kind":"issued","documents":[{"document_id":"d1","number_text":"","party_name":"Acme",)"
      R"("pdf_path":"/d/a.pdf"}],"warned":0})");
  EXPECT_EQ(encode_batch_outcome_json(BatchOutcome::issued({}, 2, "folder moved")).value(),
            R"({"kind":"issued","documents":[],"warned":2,"folder_warning":"folder moved"})");
  const std::vector<BatchProblem> problems{
      {.row = 0, .code = BatchProblemCode::no_rows, .value = ""}};
  // The problems text comes from serialize_batch_problems itself, so this checks only the wrapper
  // around it.
  EXPECT_EQ(encode_batch_outcome_json(BatchOutcome::refused(problems)).value(),
            R"({"kind":"refused","problems":)" + serialize_batch_problems(problems) + "}");
  EXPECT_EQ(encode_batch_outcome_json(BatchOutcome::rolled_back(1, "refused: locked")).value(),
            R"({"kind":"rolled_back","row":1,"error":"refused: locked"})");

  BatchIssuedDocument bad = doc;
  // 0xC3 opens a two-byte sequence and "(" can't continue it. The valid document ahead of it
  // doesn't help: the encoder returns an error for the whole outcome, not a shortened list.
  bad.pdf_path = "/d/\xC3(.pdf";
  EXPECT_EQ(
      encode_batch_outcome_json(BatchOutcome::issued({doc, bad}, 0, std::nullopt)).error().message,
      "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace quorvane
