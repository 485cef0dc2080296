/*
 * Checks the JSON forms of a signer: compact and indented writing, singly and in lists, and
 * reading from bytes and from a parsed value. The accepted inputs run through both readers and
 * must give the same signer; the refused ones are compared per road, because only the bytes road
 * adds a position and it words some faults differently. The expected texts fix the member order
 * and which members are left out when unset.
 */
#include "model/signer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/json_roads.h"

namespace quorvane {
namespace {

using testing::bytes_of;
using testing::error_of;
using testing::value_of;

// Both optional members are set and the sort order is negative, so the writers have to show all
// six members. AcceptedForms reads the same signer back from an array.
const Signer kFull{.id = "s1", .profile_id = "p1", .name = "Ann Lee", .title = "Director",
                   .asset_id = "img-1", .sort_order = -3};

TEST(SignerJson, Writers) {
  // Only the two required members are given. Title and asset_id vanish from the output when unset,
  // but name and sort_order are written with their defaults.
  const Signer added{.id = "s2", .profile_id = "p1"};
  EXPECT_EQ(encode_signer_json(added), R"({"id":"s2","profile_id":"p1","name":"","sort_order":0})");
  EXPECT_EQ(encode_signer_json(kFull),
            R"({"id":"s1","profile_id":"p1","name":"Ann Lee","title":"Director","asset_id":"img-1","sort_order":-3})");
  EXPECT_EQ(encode_signer_list_json({}), "[]");
  const std::vector<Signer> two = {kFull, added};
  std::string want = "[";
  want.append(encode_signer_json(kFull)).append(",").append(encode_signer_json(added)).append("]");
  EXPECT_EQ(encode_signer_list_json(two), want);

  std::string one;
  serialize_signer(one, added);
  // The last argument is the nesting depth. At depth 1 members are indented by four spaces and the
  // closing brace by two, while the opening brace gets no indent, which is left to the caller. The
  // text is appended right after the compact signer.
  serialize_signer_for_pack(one, Signer{.id = "s3", .profile_id = "p1", .title = ""}, 1);
  EXPECT_EQ(one, R"({"id":"s2","profile_id":"p1","name":"","sort_order":0})"
                 "{\n    \"id\": \"s3\",\n    \"profile_id\": \"p1\",\n    \"name\": \"\",\n"
                 "    \"title\": \"\",\n    \"sort_order\": 0\n  }");

  EXPECT_EQ(write_signer_list_pretty_json({}), "[]");
  const std::string pack = write_signer_list_pretty_json(two);
  EXPECT_TRUE(pack.starts_with("[\n  {\n    \"id\": \"s1\",\n")) << pack;
  auto back = read_signer_list_from_json_bytes(bytes_of(pack));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, two);
}

TEST(SignerJson, AcceptedForms) {
  struct Case { std::string_view text; Signer want; };
  const Signer base{.id = "s", .profile_id = "p"};
  // Members the signer does not have, such as created_at, are skipped whatever their type. An
  // array may stop after the two required elements, and the remaining members then take their
  // defaults.
  const Case kCases[] = {
      {R"({"id":"s","profile_id":"p"})", base},
      {R"({"id":"s","profile_id":"p","title":null,"asset_id":null,"created_at":5,"updated_at":[1]})", base},
      {R"({"id":"s","profile_id":"p","title":"","sort_order":-9223372036854775808})",
       Signer{.id = "s", .profile_id = "p", .title = "", .sort_order = INT64_MIN}},
      {R"(["s","p"])", base},
      {R"(["s1","p1","Ann Lee","Director","img-1",-3])", kFull},
  };
  for (const auto& c : kCases) {
    auto b = read_signer_from_json_bytes(bytes_of(c.text));
    ASSERT_TRUE(b) << c.text << ": " << b.error().message;
    EXPECT_EQ(*b, c.want) << c.text;
    auto v = deserialize_signer_from_value(value_of(c.text));
    ASSERT_TRUE(v) << c.text << ": " << v.error().message;
    EXPECT_EQ(*v, c.want) << c.text;
  }
}

TEST(SignerJson, RefusedForms) {
  struct Case { std::string_view text; std::string_view value_error; std::string_view bytes_error; };
  // The number 9223372036854775808 is one more than a signed 64-bit integer can hold, and 2.0 is
  // refused even though it is whole. An array with one element lacks profile_id, so two is the
  // shortest accepted length.
  constexpr Case kCases[] = {
      {R"({"name":"x"})", "missing field `id`", "missing field `id` at line 1 column 12"},
      {R"({"id":"s"})", "missing field `profile_id`", "missing field `profile_id` at line 1 column 10"},
      {R"({"id":"s","profile_id":"p","name":null})", "invalid type: null, expected a string", ""},
      {R"({"id":"s","profile_id":"p","sort_order":2.0})", "invalid type: floating point `2.0`, expected i64", ""},
      {R"({"id":"s","profile_id":"p","sort_order":"5"})", "invalid type: string \"5\", expected i64", ""},
      {R"({"id":"s","profile_id":"p","sort_order":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64", ""},
      {R"({"id":"s","asset_id":null,"asset_id":"b"})", "", "duplicate field `asset_id` at line 1 column 36"},
      {"[]", "invalid length 0, expected struct Signer with 6 elements",
       "invalid length 0, expected struct Signer with 6 elements at line 1 column 2"},
      {R"(["s"])", "invalid length 1, expected struct Signer with 6 elements", ""},
      {R"(["s","p","n",null,null,0,7])", "invalid length 7, expected fewer elements in array",
       "trailing characters at line 1 column 26"},
      {R"("s")", "invalid type: string \"s\", expected struct Signer",
       "invalid type: string \"s\", expected struct Signer at line 1 column 3"},
      {"null", "invalid type: null, expected struct Signer", ""},
  };
  for (const auto& c : kCases) {
    // A road is checked only where its expected message is filled in, so a blank column means that
    // the row says nothing about that road.
    if (!c.value_error.empty()) {
      EXPECT_EQ(error_of(deserialize_signer_from_value(value_of(c.text))), c.value_error) << c.text;
    }
    if (!c.bytes_error.empty()) {
      EXPECT_EQ(error_of(read_signer_from_json_bytes(bytes_of(c.text))), c.bytes_error) << c.text;
    }
  }
}

}  // namespace
}  // namespace quorvane
