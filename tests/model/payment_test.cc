/*
 * Covers writing payments, reading them from a parsed value, and decoding the payment argument of
 * a command. One sample payment is the common yardstick: it is written out, read back from several
 * spellings and expected again from the decoder. The refused cases compare complete error texts,
 * so a change in wording breaks them as surely as a change in behaviour.
 */
#include "model/payment.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

using testing::error_of;
using testing::from_value_text;

// Has no reference, and its method is empty on purpose: the empty string must still be written and
// accepted.
const Payment kCash{
    .id = "p1", .document_id = "d1", .date = "2026-03-01", .amount = 12550, .method = ""};

TEST(PaymentJson, WritesReferenceOnlyWhenPresent) {
  EXPECT_EQ(json::to_json(kCash),
            R"({"id":"p1","document_id":"d1","date":"2026-03-01","amount":12550,"method":""})");
  Payment wire = kCash;
  wire.reference = "TR-9";
  // Negative amounts are written as they are.
  wire.amount = -5;
  EXPECT_EQ(
      json::to_pretty_json(std::vector<Payment>{wire}),
      "[\n  {\n    \"id\": \"p1\",\n    \"document_id\": \"d1\",\n    \"date\": \"2026-03-01\",\n"
      "    \"amount\": -5,\n    \"method\": \"\",\n    \"reference\": \"TR-9\"\n  }\n]");
}

TEST(PaymentJson, ReadsObjectsAndArrays) {
  // A null reference equals a missing one, member order is free and unknown members are skipped.
  // Arrays may end after five elements, because only the sixth is optional.
  for (
      std::string_view text : {
          R"({"id":"p1","document_id":"d1","date":"2026-03-01","amount":12550,"method":"","reference":null})",
          R"({"extra":[1],"method":"","amount":12550,"date":"2026-03-01","document_id":"d1","id":"p1"})",
          R"(["p1","d1","2026-03-01",12550,""])",
          R"(["p1","d1","2026-03-01",12550,"",null])",
      }) {
    auto p = from_value_text<Payment>(text);
    ASSERT_TRUE(p.has_value()) << text << ": " << p.error().message;
    EXPECT_EQ(*p, kCash) << text;
  }
}

TEST(PaymentJson, RefusesFaults) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // The first case lacks both date and amount, and the earlier declared one is named.
  // 9223372036854775808 is one above the largest signed 64-bit value, so it has the right type but
  // a bad value, while 250.5 already has the wrong type.
  const Case cases[] = {
      {.json = R"({"id":"p","document_id":"d","method":"m"})", .error = "missing field `date`"},
      {.json = R"({"id":"p","document_id":"d","date":"x","amount":250.5,"method":"m"})",
       .error = "invalid type: floating point `250.5`, expected i64"},
      {.json =
           R"({"id":"p","document_id":"d","date":"x","amount":9223372036854775808,"method":"m"})",
       .error = "invalid value: integer `9223372036854775808`, expected i64"},
      {.json = R"({"id":"p","document_id":"d","date":"x","amount":1,"method":"m","reference":7})",
       .error = "invalid type: integer `7`, expected a string"},
      {.json = R"(["p","d","x",1])",
       .error = "invalid length 4, expected struct Payment with 6 elements"},
      {.json = R"(["p","d","x",1,"m",null,0])",
       .error = "invalid length 7, expected fewer elements in array"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(from_value_text<Payment>(c.json)), c.error) << c.json;
}

TEST(PaymentJson, ArgumentErrorsNameKeyAndCommand) {
  EXPECT_EQ(
      decode_add_payment_arg(testing::parse(R"({"payment":["p1","d1","2026-03-01",12550,""]})"))
          .value(),
      kCash);
  // The reader's own message is kept at the end, after the key and the command.
  EXPECT_EQ(error_of(decode_add_payment_arg(testing::parse(R"({"payment":"p1"})"))),
            "invalid args `payment` for command `add_payment`: invalid type: string \"p1\", "
            "expected struct Payment");
  EXPECT_EQ(error_of(decode_add_payment_arg(testing::parse("{}"))),
            "invalid args `payment` for command `add_payment`: command add_payment missing "
            "required key payment");
}

}  // namespace
}  // namespace quorvane
