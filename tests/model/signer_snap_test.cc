// The signer and marks snapshots travel only inside an issuer snapshot, so
// they are read and written here through it.
#include "model/signer_snap.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "model/issuer_snap.h"
#include "model/json_roads.h"

namespace quorvane {
namespace {

using testing::bytes_of;
using testing::error_of;
using testing::value_of;

// The member must be a complete key and value in JSON, since it is pasted in unparsed after
// display_name. The columns in the text cases further down count from the start of such a wrapped
// object.
std::string in_snap(std::string_view member) { return R"({"display_name":"A",)" + std::string(member) + "}"; }

TEST(SignerSnapJson, AcceptedMembers) {
  struct Case {
    std::string_view member;
    std::optional<SignerSnap> signer;
    std::optional<IssuedMarks> marks;
    std::string_view written;
  };
  // A null title reads the same as an absent one and is left out when written, while a name is
  // written even when it was never given. Marks differ from a signer in that none of their members
  // is required: an empty object or array gives a present but empty IssuedMarks, which is written
  // back as an empty object and must not turn into nullopt.
  const Case kCases[] = {
      {R"("signer":{"id":"s"})", SignerSnap{.id = "s"}, std::nullopt,
       R"({"display_name":"A","signer":{"id":"s","name":""}})"},
      {R"("signer":{"id":"s","title":null})", SignerSnap{.id = "s"}, std::nullopt,
       R"({"display_name":"A","signer":{"id":"s","name":""}})"},
      {R"("signer":{"id":"s","name":"N","title":""})", SignerSnap{.id = "s", .name = "N", .title = ""},
       std::nullopt, R"({"display_name":"A","signer":{"id":"s","name":"N","title":""}})"},
      {R"("signer":["s"])", SignerSnap{.id = "s"}, std::nullopt,
       R"({"display_name":"A","signer":{"id":"s","name":""}})"},
      {R"("signer":["s","N",null])", SignerSnap{.id = "s", .name = "N"}, std::nullopt,
       R"({"display_name":"A","signer":{"id":"s","name":"N"}})"},
      {R"("marks":{})", std::nullopt, IssuedMarks{}, R"({"display_name":"A","marks":{}})"},
      {R"("marks":[])", std::nullopt, IssuedMarks{}, R"({"display_name":"A","marks":{}})"},
      {R"("marks":[null,"st"])", std::nullopt, IssuedMarks{.stamp = "st"},
       R"({"display_name":"A","marks":{"stamp":"st"}})"},
      {R"("marks":{"kind":"logo","asset_id":"x","signature":"sg"})", std::nullopt,
       IssuedMarks{.signature = "sg"}, R"({"display_name":"A","marks":{"signature":"sg"}})"},
  };
  // Each member is read straight from text and again through a parsed value, and both roads must
  // give equal snapshots. The written form is compared with its own column because it need not
  // match the input.
  for (const auto& c : kCases) {
    const std::string text = in_snap(c.member);
    auto t = read_issuer_snap_from_json_text(text);
    ASSERT_TRUE(t) << text << ": " << t.error().message;
    EXPECT_EQ(t->signer, c.signer) << text;
    EXPECT_EQ(t->marks, c.marks) << text;
    EXPECT_EQ(json::to_json(*t), c.written) << text;
    auto v = deserialize_issuer_snap_from_value(value_of(text));
    ASSERT_TRUE(v) << text << ": " << v.error().message;
    EXPECT_EQ(*v, *t) << text;
  }
}

TEST(SignerSnapJson, RefusedMembers) {
  struct Case { std::string_view member; std::string_view error; };
  // A null name is refused although a null title is accepted, and an empty signer array fails
  // because id has no default.
  constexpr Case kCases[] = {
      {R"("signer":{"name":"N"})", "missing field `id`"},
      {R"("signer":{"id":"s","name":null})", "invalid type: null, expected a string"},
      {R"("signer":[])", "invalid length 0, expected struct SignerSnap with 3 elements"},
      {R"("signer":5)", "invalid type: integer `5`, expected struct SignerSnap"},
      {R"("marks":"logo")", "invalid type: string \"logo\", expected struct IssuedMarks"},
      {R"("marks":{"logo":5})", "invalid type: integer `5`, expected a string"},
      {R"("marks":{"stamp":false})", "invalid type: boolean `false`, expected a string"},
      {R"("marks":[null,null,null,null])", "invalid length 4, expected fewer elements in array"},
  };
  for (const auto& c : kCases) {
    const std::string text = in_snap(c.member);
    EXPECT_EQ(error_of(deserialize_issuer_snap_from_value(value_of(text))), c.error) << text;
    const std::string on_text = error_of(read_issuer_snap_from_json_text(text));
    // The text road may word a too-long array differently; the rest agree.
    if (!c.member.starts_with(R"("marks":[)")) {
      // The text road adds a position to the message, so it is cut off at " at line" before
      // comparing. If no position is present, find returns npos and substr keeps the whole
      // message.
      EXPECT_EQ(on_text.substr(0, on_text.find(" at line")), c.error) << text;
    }
  }

  struct TextCase { std::string_view text; std::string_view error; };
  // These expectations keep the position. A null counts as a first occurrence, so the later title
  // is a duplicate, reported at the end of its key in column 59. The fourth null in the marks
  // array begins at column 45, where the text road stops with trailing characters.
  constexpr TextCase kTextCases[] = {
      {R"({"display_name":"A","marks":{"signature":"a","signature":"b"}})",
       "duplicate field `signature` at line 1 column 56"},
      {R"({"display_name":"A","signer":{"id":"s","title":null,"title":"t"}})",
       "duplicate field `title` at line 1 column 59"},
      {R"({"display_name":"A","marks":[null,null,null,null]})", "trailing characters at line 1 column 45"},
  };
  for (const auto& c : kTextCases) {
    EXPECT_EQ(error_of(read_issuer_snap_from_json_text(c.text)), c.error) << c.text;
    EXPECT_EQ(error_of(read_issuer_snap_from_json_bytes(bytes_of(c.text))), c.error) << c.text;
  }
}

}  // namespace
}  // namespace quorvane
