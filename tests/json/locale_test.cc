// The JSON text is stored and read back across sessions: a user locale with
// a decimal comma must change nothing.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "json/json.h"
#include "json/records.h"

namespace quorvane {
namespace {

class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // The install script generates this locale; without it the test fails.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is not installed";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 2.5);
    ASSERT_STREQ(buf, "2,5");
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, WritersAndReadersIgnoreIt) {
  testrec::Probe p{};
  p.id = 1;
  p.f = 1234.5;
  const std::string compact = json::to_json(p);
  EXPECT_EQ(compact, R"({"id":1,"count":0,"u":0,"f":1234.5,"text":"","style":"ymd","inners":[],"tags":{},"total":null})");
  EXPECT_EQ(json::to_json(0.001234), "0.001234");
  EXPECT_EQ(json::to_json(1e20), "1e20");
  EXPECT_EQ(json::to_pretty_json(std::vector<double>{2.5, 36}), "[\n  2.5,\n  36.0\n]");

  for (const std::string& text : {compact, json::to_pretty_json(p)}) {
    auto back = json::from_json_text<testrec::Probe>(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->f, 1234.5);
  }
  auto v = json::parse_value(R"({"id":1,"f":-2.5e-3})");
  ASSERT_TRUE(v);
  auto fv = json::from_value<testrec::Probe>(*v);
  ASSERT_TRUE(fv);
  EXPECT_EQ(fv->f, -0.0025);
  auto bad = json::from_json_text<testrec::Probe>(R"({"id":2.5})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "invalid type: floating point `2.5`, expected i64 at line 1 column 9");
}

}  // namespace
}  // namespace quorvane
