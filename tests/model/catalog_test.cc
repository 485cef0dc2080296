/*
 * Pins the JSON form of catalog lines in both directions, using one small record as the yardstick.
 * The writers are compared with exact text, compact and pretty, so member order and spacing count.
 * The readers are fed objects, arrays and command arguments, and what they return is compared with
 * the same record or with the exact wording of the error. The last test drives a writer by hand to
 * show that a single member can be added to an object that is already open.
 */
#include "model/catalog.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

using testing::bytes_of;
using testing::error_of;
using testing::from_value_text;

// `unit` and `default_tax_rate` are left unset, so a reader yields this value only if it treats a
// missing or null optional as empty.
const CatalogLine kBare{
    .id = "c1", .profile_id = "p1", .description = "Consulting", .unit_price = 100000000};

TEST(CatalogLineJson, WritesOptionalMembersOnlyWhenPresent) {
  EXPECT_EQ(encode_catalog_line_list_json(std::vector<CatalogLine>{kBare}),
            R"([{"id":"c1","profile_id":"p1","description":"Consulting","unit_price":100000000}])");
  // An empty string and a zero are present values. A writer that tested the value instead of its
  // presence would drop both members here.
  CatalogLine full = kBare;
  full.unit = "";
  full.default_tax_rate = 0;
  EXPECT_EQ(
      json::to_json(full),
      R"({"id":"c1","profile_id":"p1","description":"Consulting","unit":"","unit_price":100000000,"default_tax_rate":0})");
  EXPECT_EQ(
      write_catalog_line_list_pretty_json(std::vector<CatalogLine>{full}),
      "[\n  {\n    \"id\": \"c1\",\n    \"profile_id\": \"p1\",\n    \"description\": "
      "\"Consulting\",\n"
      "    \"unit\": \"\",\n    \"unit_price\": 100000000,\n    \"default_tax_rate\": 0\n  }\n]");
  EXPECT_EQ(encode_catalog_line_list_json({}), "[]");
}

TEST(CatalogLineJson, ReadsObjectsAndArrays) {
  // All three texts must give the same record. The second has nulls for the optionals and two
  // members the record lacks, which are skipped. The third is positional and stops after
  // `unit_price`, so the trailing optional may be left off.
  for (
      std::string_view text : {
          R"({"id":"c1","profile_id":"p1","description":"Consulting","unit_price":100000000})",
          R"({"id":"c1","profile_id":"p1","description":"Consulting","unit":null,"unit_price":100000000,)"
          R"("default_tax_rate":null,"tax_rate":5000,"sort_order":3})",
          R"(["c1","p1","Consulting",null,100000000])",
      }) {
    auto c = from_value_text<CatalogLine>(text);
    ASSERT_TRUE(c.has_value()) << text << ": " << c.error().message;
    EXPECT_EQ(*c, kBare) << text;
  }
  auto pack = read_catalog_line_list_from_json_bytes(
      bytes_of(write_catalog_line_list_pretty_json(std::vector<CatalogLine>{kBare, kBare})));
  EXPECT_EQ(pack.value(), (std::vector<CatalogLine>{kBare, kBare}));
}

TEST(CatalogLineJson, RefusesFaults) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // The length in an array error is the index of the first required element that is absent, not
  // always the array's size. With three elements, the optional `unit` at index 3 is passed over
  // and `unit_price` at index 4 fails, hence 4. With two, `description` at index 2 fails, hence 2.
  const Case cases[] = {
      {.json = R"({"id":"c","profile_id":"p","description":"d","unit_price":12.5})",
       .error = "invalid type: floating point `12.5`, expected i64"},
      {.json = R"({"id":"c","profile_id":"p","description":"d","unit_price":"12"})",
       .error = "invalid type: string \"12\", expected i64"},
      {.json = R"({"id":"c","profile_id":"p","description":"d"})",
       .error = "missing field `unit_price`"},
      {.json = R"({"id":"c","unit_price":1})", .error = "missing field `profile_id`"},
      {.json = R"(["c","p"])",
       .error = "invalid length 2, expected struct CatalogLine with 6 elements"},
      {.json = R"(["c","p","d"])",
       .error = "invalid length 4, expected struct CatalogLine with 6 elements"},
      {.json = R"(["c","p","d",null])",
       .error = "invalid length 4, expected struct CatalogLine with 6 elements"},
      {.json = R"(["c","p","d",null,1,null,0])",
       .error = "invalid length 7, expected fewer elements in array"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(from_value_text<CatalogLine>(c.json)), c.error) << c.json;

  EXPECT_EQ(error_of(decode_save_catalog_line_arg(testing::parse(R"({"line":true})"))),
            "invalid args `line` for command `save_catalog_line`: invalid type: boolean `true`, "
            "expected struct "
            "CatalogLine");
  EXPECT_EQ(decode_save_catalog_line_arg(
                testing::parse(R"({"line":["c1","p1","Consulting",null,100000000]})"))
                .value(),
            kBare);
  // The pack reader refuses repeated names and anything after the array.
  EXPECT_EQ(
      error_of(read_catalog_line_list_from_json_bytes(bytes_of(
                   R"([{"id":"c","id":"c","profile_id":"p","description":"d","unit_price":1}])")))
          .substr(0, 21),
      "duplicate field `id` ");
  // The limit of six elements also holds for a positional line inside a list.
  EXPECT_FALSE(read_catalog_line_list_from_json_bytes(bytes_of(R"([["c","p","d",null,1,null,0]])"))
                   .has_value());
  EXPECT_FALSE(read_catalog_line_list_from_json_bytes(bytes_of("[] []")).has_value());
}

TEST(CatalogLineJson, DefaultTaxRateMemberFollowsTheWriterLayout) {
  std::string compact;
  json::Writer c(compact);
  c.begin_object();
  c.key("a");
  c.int64(1);
  // The helper writes key and value through the caller's writer, which supplies the comma after
  // `"a":1`. The pretty case below has no earlier member and so gets no comma.
  write_default_tax_rate_member(c, -5500);
  c.end_object();
  EXPECT_EQ(compact, R"({"a":1,"default_tax_rate":-5500})");

  std::string pretty;
  json::Writer p(pretty, json::Writer::Style::Pretty);
  p.begin_object();
  write_default_tax_rate_member_pretty(p, 5000);
  p.end_object();
  EXPECT_EQ(pretty, "{\n  \"default_tax_rate\": 5000\n}");
}

}  // namespace
}  // namespace quorvane
