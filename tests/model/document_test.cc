/*
 * Pins the behaviour of documents: text search, JSON form, list rows and the status shown for
 * them. A search filter is first decoded from a command argument, then prepared by trimming and
 * lower-casing, and then asked whether it keeps a document. Two sample documents, a bare draft and
 * a filled issued one, serve the JSON, row and status tests, so a change to either reaches many
 * expectations. Expected texts are mostly assembled from fragments, with nested records rendered
 * by their own writers.
 */
#include "model/document.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

// Lower-casing works on whole text, not on single characters: `İ` turns into two code points, so
// the result can be longer than the input, and `Σ` becomes `ς` at the end of a word but `σ` inside
// it.
TEST(LowerCaseFull, UsesFullUnicodeMappingWhateverTheLocale) {
  EXPECT_EQ(lower_case_full("INV-0007"), "inv-0007");
  EXPECT_EQ(lower_case_full("ÉCOLE Ça"), "école ça");
  EXPECT_EQ(lower_case_full("İ"), "i\xCC\x87");  // full mapping: i + combining dot
  EXPECT_EQ(lower_case_full("ΟΔΟΣ"), "οδος");    // final sigma
  // The literals are split because a hex escape takes in every hex digit that follows. Unsplit,
  // `\xFFA` and `\xBDa` would each be read as one oversized escape.
  EXPECT_EQ(lower_case_full("\xFF"
                            "A"),
            "\xEF\xBF\xBD"
            "a");  // ill-formed byte -> U+FFFD
}

TEST(DocumentFilterPrepare, TrimsUnicodeSpaceAndLowerCases) {
  // The query starts with a no-break space and a blank and ends with an ideographic space.
  // Trimming that knew only ASCII blanks would leave the outer two in the needle.
  auto p = prepare_document_filter(
      {.query = "\xC2\xA0 Inv\xE3\x80\x80", .status = DerivedStatus::overdue});
  EXPECT_EQ(p.needle, "inv");
  EXPECT_EQ(p.status, DerivedStatus::overdue);
  // A query of nothing but white space ends up the same as no query, so it does not restrict the
  // list.
  EXPECT_EQ(prepare_document_filter({.query = " \t\n"}).needle, "");
  EXPECT_EQ(prepare_document_filter({}).needle, "");
}

TEST(DocumentFilterPrepare, TextMatchTriesNumberPartyAndReference) {
  // The needle may occur anywhere in the number, the party name or the reference, and one hit is
  // enough. A field that is not set is passed over.
  const auto inv = prepare_document_filter({.query = "inv"});
  EXPECT_TRUE(inv.text_matches(std::string("INV-0007"), "Acme", std::nullopt));
  EXPECT_TRUE(inv.text_matches(std::nullopt, "Invicta Ltd", std::nullopt));
  EXPECT_TRUE(inv.text_matches(std::nullopt, "Acme", std::string("PO invoice 12")));
  EXPECT_FALSE(inv.text_matches(std::string("Q-1"), "Acme", std::string("PO 12")));
  const auto blank = prepare_document_filter({.query = "  "});
  // An empty needle matches even when there is no text at all to search.
  EXPECT_TRUE(blank.text_matches(std::nullopt, "", std::nullopt));
  const auto accented = prepare_document_filter({.query = "ÉCOLE"});
  // Both sides are lower-cased before comparing: `ÉCOLE` and `École` meet as `école`.
  EXPECT_TRUE(accented.text_matches(std::nullopt, "Petite École du Nord", std::nullopt));
}

TEST(DocumentFilterPrepare, StatusFilter) {
  // With no status in the filter, any derived status passes. Otherwise the two must be equal, so
  // `issued` does not take in `paid`.
  EXPECT_TRUE(prepare_document_filter({}).status_matches(DerivedStatus::paid));
  const auto issued = prepare_document_filter({.status = DerivedStatus::issued});
  EXPECT_TRUE(issued.status_matches(DerivedStatus::issued));
  EXPECT_FALSE(issued.status_matches(DerivedStatus::paid));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

using testing::error_of;

json::JsonResult<DocumentFilter> filter_arg(std::string_view args) {
  return decode_list_documents_filter_arg(testing::parse(args));
}

TEST(DocumentFilterJson, ReadsObjectsAndShortArrays) {
  struct Case {
    std::string_view args;
    DocumentFilter want;
  };
  // Both members are optional, so an empty object, an empty array and nulls all give the default
  // filter. In the array form the query comes first and the status second. The query keeps its
  // blanks at this stage: `" inv "` is trimmed only when the filter is prepared.
  const Case cases[] = {
      {.args = R"({"filter":{}})", .want = {}},
      {.args = R"({"filter":[]})", .want = {}},
      {.args = R"({"filter":{"status":null,"query":null,"page":3}})", .want = {}},
      {.args = R"({"filter":{"query":" inv ","status":"overdue"}})",
       .want = {.query = " inv ", .status = DerivedStatus::overdue}},
      {.args = R"({"filter":["inv"]})", .want = {.query = "inv"}},
      {.args = R"({"filter":[null,{"part_paid":null}]})",
       .want = {.status = DerivedStatus::part_paid}},
  };
  for (const Case& c : cases) {
    auto f = filter_arg(c.args);
    ASSERT_TRUE(f.has_value()) << c.args << ": " << f.error().message;
    EXPECT_EQ(*f, c.want) << c.args;
  }
}

TEST(DocumentFilterJson, RefusalsNameTheArgument) {
  // The reasons in the table are appended to this text, including the one for a missing key.
  const std::string prefix = "invalid args `filter` for command `list_documents`: ";
  struct Case {
    std::string_view args;
    std::string_view reason;
  };
  // The filter object may be empty but not null or absent. Status names are case-sensitive, so
  // `Paid` is unknown.
  const Case cases[] = {
      {.args = "{}", .reason = "command list_documents missing required key filter"},
      {.args = R"({"filter":null})",
       .reason = "invalid type: null, expected struct DocumentFilter"},
      {.args = R"({"filter":"inv"})",
       .reason = "invalid type: string \"inv\", expected struct DocumentFilter"},
      {.args = R"({"filter":["a",null,1]})",
       .reason = "invalid length 3, expected fewer elements in array"},
      {.args = R"({"filter":{"query":5}})",
       .reason = "invalid type: integer `5`, expected a string"},
      {.args = R"({"filter":{"status":"Paid"}})",
       .reason =
           "unknown variant `Paid`, expected one of `draft`, `issued`, `sent`, `void`, `paid`, "
           "`part_paid`, `overdue`"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(filter_arg(c.args)), prefix + std::string(c.reason)) << c.args;
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

using testing::bytes_of;
using testing::error_of;

// A draft as new_document makes it: only the required members.
Document bare_draft() {
  // Lines, layout, `duplicate_flag` and the optionals keep their defaults. The party name is empty
  // but still written, as it is a required member of the party.
  Document d;
  d.id = "d1";
  d.profile_id = "p1";
  d.doc_type_id = "t1";
  d.purpose = Purpose::sales;
  d.status = Status::draft;
  d.issuer.display_name = "Atelier";
  d.party.name = "";
  d.issue_date = "2026-03-01";
  d.currency = "EUR";
  return d;
}

// Sets every optional member of the document itself. Later tests rely on particular values:
// `INV-0007`, `Acme` and `PO 12` for the search, and the due date 2026-03-31 for the status.
Document issued_document() {
  Document d = bare_draft();
  d.status = Status::issued;
  d.number_text = "INV-0007";
  d.party = PartySnap{.name = "Acme", .email = "a@acme.test"};
  d.lines = {Line{
      .id = "l1", .description = "Hours", .qty = 200, .unit_price = 100000000, .tax_rate = 20000}};
  d.supply_date = "2026-02-28";
  d.due_date = "2026-03-31";
  d.valid_until = "2026-04-30";
  d.signer_id = "s1";
  d.reference = "PO 12";
  d.notes = "Thanks";
  d.original_doc_id = "d0";
  d.duplicate_flag = true;
  return d;
}

// The eleven required members, compactly, as a JSON object body.
std::string required_members(const Document& d) {
  // Gives the text from `id` to `status` and stops there, because `number_text` comes next when it
  // is set. Only the status is taken from `d`; the rest is fixed and matches both sample
  // documents. There is no trailing comma, so the caller's next piece must begin with one.
  return R"("id":"d1","profile_id":"p1","doc_type_id":"t1","purpose":"sales","status":")" +
         std::string(enum_name(d.status)) + "\"";
}

TEST(DocumentJson, BareDraftWritesThirteenMembers) {
  const Document d = bare_draft();
  // Issuer and layout are rendered by their own writers, so this test fails for changes to the
  // document's members and not for changes inside those two.
  const std::string want = "{" + required_members(d) + R"(,"issuer":)" + json::to_json(d.issuer) +
                           R"(,"party":{"name":""},"lines":[],"layout":)" +
                           json::to_json(d.layout) +
                           R"(,"issue_date":"2026-03-01","currency":"EUR","duplicate_flag":false})";
  EXPECT_EQ(write_document_json(d), want);
  auto back = json::from_json_text<Document>(want);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, d);
}

TEST(DocumentJson, FullDocumentInBothLayouts) {
  const Document d = issued_document();
  const std::string compact = write_document_json(d);
  // Optional members appear at their place in the record and not gathered at the end:
  // `number_text` stands before `issuer`, and the dates follow `issue_date`.
  const std::string want =
      "{" + required_members(d) + R"(,"number_text":"INV-0007","issuer":)" +
      json::to_json(d.issuer) +
      R"(,"party":{"name":"Acme","email":"a@acme.test"},"lines":[{"id":"l1","description":"Hours","qty":200,)"
      R"("unit_price":100000000,"tax_rate":20000}],"layout":)" +
      json::to_json(d.layout) +
      R"(,"issue_date":"2026-03-01","supply_date":"2026-02-28","due_date":"2026-03-31","valid_until":"2026-04-30",)"
      R"("signer_id":"s1","reference":"PO 12","notes":"Thanks","currency":"EUR","original_doc_id":"d0",)"
      R"("duplicate_flag":true})";
  EXPECT_EQ(compact, want);

  const std::string pretty = write_document_pretty_json(d);
  // A member of a nested record is indented by four blanks, its closing
  // brace by two.
  EXPECT_NE(pretty.find(
                "  \"party\": {\n    \"name\": \"Acme\",\n    \"email\": \"a@acme.test\"\n  },\n"),
            std::string::npos)
      << pretty;
  EXPECT_TRUE(pretty.ends_with(",\n  \"original_doc_id\": \"d0\",\n  \"duplicate_flag\": true\n}"))
      << pretty;
  // Both layouts hold the same members in the same order.
  EXPECT_EQ(json::from_json_text<Document>(pretty).value(), d);
  // Reading the pretty text and writing it again compactly removes the layout, so the two outputs
  // can be compared as plain text.
  EXPECT_EQ(json::to_json(json::parse_value(pretty).value()),
            json::to_json(json::parse_value(compact).value()));
}

TEST(DocumentJson, ReadsTheDocumentArgument) {
  // Starts with a comma and leaves the document object open, so that a case can append members of
  // its own.
  const std::string base =
      R"(,"issuer":{"display_name":"Atelier"},"party":{"name":""},"lines":[],"layout":)" +
      json::to_json(Layout{}) + R"(,"issue_date":"2026-03-01","currency":"EUR")";
  // Opens two objects, the argument map and the document. The `}}` added in the loop closes both.
  const std::string head =
      R"({"document":{"id":"d1","profile_id":"p1","doc_type_id":"t1","purpose":"sales","status":"draft")";
  struct Case {
    std::string_view name;
    std::string extra;  // further members of the document object
  };
  // Each addition must leave the result equal to the bare draft. `Notes` with a capital is an
  // unknown member, so the notes stay empty.
  const Case cases[] = {
      {.name = "required members only", .extra = ""},
      {.name = "null optionals",
       .extra = R"(,"notes":null,"number_text":null,"original_doc_id":null)"},
      {.name = "unknown members skipped",
       .extra = R"(,"party_id":"c1","totals":{"net":1},"Notes":"x")"},
      {.name = "explicit false flag", .extra = R"(,"duplicate_flag":false)"},
  };
  for (const Case& c : cases) {
    auto d = decode_save_draft_arg(testing::parse(head + base + c.extra + "}}"));
    ASSERT_TRUE(d.has_value()) << c.name << ": " << d.error().message;
    EXPECT_EQ(*d, bare_draft()) << c.name;
  }
  // Required means present, not filled: an empty `id` is accepted and kept.
  auto empty_ids = deserialize_document_from_value(testing::parse(
      R"({"id":"","profile_id":"p1","doc_type_id":"t1","purpose":"sales","status":"draft")" + base +
      "}"));
  ASSERT_TRUE(empty_ids.has_value()) << empty_ids.error().message;
  EXPECT_EQ(empty_ids->id, "");
  // Searches the whole output, nested records included, since an empty optional is to be left out
  // and not written as null.
  EXPECT_EQ(write_document_json(*empty_ids).find("null"), std::string::npos);
}

TEST(DocumentJson, RefusalsOfTheDocumentArgument) {
  const std::string prefix = "invalid args `document` for command `save_draft`: ";
  const std::string layout = json::to_json(Layout{});
  const std::string tail = R"(,"issue_date":"2026-03-01","currency":"EUR")";
  // The fragments are joined in the order `ids`, `snaps`, `tail`. A case drops or replaces one of
  // them to get exactly the fault it needs.
  const std::string ids =
      R"("id":"d1","profile_id":"p1","doc_type_id":"t1","purpose":"sales","status":"draft")";
  const std::string snaps =
      R"(,"issuer":{"display_name":"A"},"party":{"name":""},"lines":[],"layout":)" + layout;
  struct Case {
    std::string document;
    std::string_view reason;
  };
  // Where two members are missing, `id` is named before `currency`, following record order.
  // `lines`, `issuer` and `duplicate_flag` refuse null, unlike the optionals. The last two cases
  // repeat `status` after the good one in `ids`; the error shows that the later value counts once
  // the text has been parsed.
  const Case cases[] = {
      {.document = R"("d1")", .reason = "invalid type: string \"d1\", expected struct Document"},
      {.document = "7", .reason = "invalid type: integer `7`, expected struct Document"},
      {.document = "{" + ids + snaps + R"(,"issue_date":"2026-03-01"})",
       .reason = "missing field `currency`"},
      {.document = R"({"profile_id":"p1","doc_type_id":"t1","purpose":"sales","status":"draft")" +
                   snaps + R"(,"issue_date":"x"})",
       .reason = "missing field `id`"},
      {.document = "{" + ids + snaps + tail + R"(,"duplicate_flag":null})",
       .reason = "invalid type: null, expected a boolean"},
      {.document = "{" + ids +
                   R"(,"issuer":{"display_name":"A"},"party":{"name":""},"lines":null,"layout":)" +
                   layout + tail + "}",
       .reason = "invalid type: null, expected a sequence"},
      {.document = "{" + ids + R"(,"issuer":null,"party":{"name":""},"lines":[],"layout":)" +
                   layout + tail + "}",
       .reason = "invalid type: null, expected struct IssuerSnap"},
      {.document = "{" + ids + R"(,"issuer":{"display_name":"A"},"lines":[],"layout":)" + layout +
                   tail + "}",
       .reason = "missing field `party`"},
      {.document = "{" + ids + snaps + tail + R"(,"notes":5})",
       .reason = "invalid type: integer `5`, expected a string"},
      {.document = "{" + ids + snaps + tail + R"(,"status":"Draft"})",
       .reason = "unknown variant `Draft`, expected one of `draft`, `issued`, `sent`, `void`"},
      {.document = "{" + ids + snaps + tail + R"(,"status":7})",
       .reason = "invalid type: integer `7`, expected string or map"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(decode_save_draft_arg(testing::parse(R"({"document":)" + c.document + "}"))),
              prefix + std::string(c.reason))
        << c.document;
  }
  // Other arguments in the map do not stand in for the missing one.
  EXPECT_EQ(error_of(decode_save_draft_arg(testing::parse(R"({"partyId":null})"))),
            prefix + "command save_draft missing required key document");
}

// The array form, `n` elements long, of the issued document.
std::string document_array(std::size_t n) {
  // `n` may be at most 21, the size of the table below. The first twenty entries follow the record
  // order, and the last is a surplus element for the case that is too long. Indexes 11 to 16, the
  // optionals from `supply_date` to `notes`, are null.
  const Document d = issued_document();
  const std::string all[] = {R"("d1")",
                             R"("p1")",
                             R"("t1")",
                             R"("sales")",
                             R"("issued")",
                             R"("INV-0007")",
                             json::to_json(d.issuer),
                             json::to_json(d.party),
                             json::to_json(d.lines),
                             json::to_json(d.layout),
                             R"("2026-03-01")",
                             "null",
                             "null",
                             "null",
                             "null",
                             "null",
                             "null",
                             R"("EUR")",
                             R"("d0")",
                             "true",
                             "null"};
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + all[i];
  return out + "]";
}

TEST(DocumentJson, ArrayFormLengths) {
  auto twenty = deserialize_document_from_value(testing::parse(document_array(20)));
  ASSERT_TRUE(twenty.has_value()) << twenty.error().message;
  EXPECT_TRUE(twenty->duplicate_flag);
  EXPECT_EQ(twenty->original_doc_id, "d0");
  EXPECT_EQ(twenty->due_date, std::nullopt);
  // Element eighteen is `currency`, the last required member, so this is the shortest array that
  // is accepted. `original_doc_id` and `duplicate_flag` then take their defaults.
  auto eighteen = deserialize_document_from_value(testing::parse(document_array(18)));
  ASSERT_TRUE(eighteen.has_value()) << eighteen.error().message;
  EXPECT_EQ(eighteen->original_doc_id, std::nullopt);
  EXPECT_FALSE(eighteen->duplicate_flag);
  EXPECT_EQ(eighteen->currency, "EUR");
  // Nineteen elements end on `original_doc_id`. This one goes through the text reader, which must
  // accept a short array as well.
  EXPECT_EQ(json::from_json_text<Document>(document_array(19)).value().original_doc_id, "d0");

  struct Case {
    std::size_t length;
    std::string_view error;
  };
  // For short arrays the number is the index of the first required element not found. With 5
  // elements, the optional `number_text` at index 5 is passed over and `issuer` at 6 fails. With
  // 11, the six optionals at 11 to 16 are passed over and `currency` at 17 fails. With 21, the
  // real length is reported.
  constexpr Case kCases[] = {
      {.length = 0, .error = "invalid length 0, expected struct Document with 20 elements"},
      {.length = 5, .error = "invalid length 6, expected struct Document with 20 elements"},
      {.length = 6, .error = "invalid length 6, expected struct Document with 20 elements"},
      {.length = 10, .error = "invalid length 10, expected struct Document with 20 elements"},
      {.length = 11, .error = "invalid length 17, expected struct Document with 20 elements"},
      {.length = 16, .error = "invalid length 17, expected struct Document with 20 elements"},
      {.length = 17, .error = "invalid length 17, expected struct Document with 20 elements"},
      {.length = 21, .error = "invalid length 21, expected fewer elements in array"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(error_of(deserialize_document_from_value(testing::parse(document_array(c.length)))),
              c.error)
        << c.length;
  }
}

TEST(DocumentJson, PackMemberRoundTripsAndRefusesRepeatedKeys) {
  const std::vector<Document> docs{bare_draft(), issued_document()};
  const std::string text = write_document_list_pretty_json(docs);
  // Shows that the list adds one level: the braces are indented by two blanks and the members by
  // four.
  EXPECT_EQ(text.substr(0, 14), "[\n  {\n    \"id\"");
  EXPECT_EQ(read_document_list_from_json_bytes(bytes_of(text)).value(), docs);
  EXPECT_EQ(write_document_list_pretty_json({}), "[]");

  std::string twice = write_document_json(bare_draft());
  // Position 1 is just behind the opening brace. The second `notes` is null, yet the repetition
  // alone is enough for refusal.
  twice.insert(1, R"("notes":"a","notes":null,)");
  // Only the first 24 characters are compared, which leaves out the position that follows them.
  EXPECT_EQ(error_of(read_document_from_json_bytes(bytes_of(twice))).substr(0, 24),
            "duplicate field `notes` ");
  // One bad document fails the whole member.
  EXPECT_FALSE(
      read_document_list_from_json_bytes(bytes_of("[" + write_document_json(bare_draft()) + ",{}]"))
          .has_value());
}

TEST(DocumentListRows, StatusAndTotalFollowTheDocument) {
  // The status and total are supplied with the row and not worked out by the encoder.
  const std::vector<DocumentListRow> rows{
      {.document = bare_draft(),
       .derived_status = DerivedStatus::draft,
       .total_minor = std::nullopt},
      {.document = issued_document(),
       .derived_status = DerivedStatus::overdue,
       .total_minor = 24000},
  };
  const std::string text = encode_document_list_rows_json(rows);
  const std::string draft = write_document_json(bare_draft());
  const std::string issued = write_document_json(issued_document());
  // A row is the document's own object with two members added at its end, not a wrapper around it,
  // so the closing brace is cut off first. A missing total is written as null, whereas the
  // document's empty optionals are left out.
  EXPECT_EQ(text, "[" + draft.substr(0, draft.size() - 1) +
                      R"(,"derived_status":"draft","total_minor":null},)" +
                      issued.substr(0, issued.size() - 1) +
                      R"(,"derived_status":"overdue","total_minor":24000}])");
  EXPECT_EQ(encode_document_list_rows_json({}), "[]");
}

TEST(DocumentListRows, FilterKeepsByTextThenStatus) {
  const Document d = issued_document();
  // The three queries hit the number, the party name and the reference in turn. `thanks` is found
  // only in the notes, which are not searched.
  EXPECT_TRUE(prepare_document_filter({.query = "inv"}).keeps(d, DerivedStatus::paid));
  EXPECT_TRUE(prepare_document_filter({.query = "ACME"}).keeps(d, DerivedStatus::paid));
  EXPECT_TRUE(prepare_document_filter({.query = "po 1"}).keeps(d, DerivedStatus::paid));
  EXPECT_FALSE(prepare_document_filter({.query = "thanks"}).keeps(d, DerivedStatus::paid));
  // The text matches but the status does not, and both are needed.
  EXPECT_FALSE(prepare_document_filter({.query = "inv", .status = DerivedStatus::issued})
                   .keeps(d, DerivedStatus::paid));
  EXPECT_TRUE(
      prepare_document_filter({.status = DerivedStatus::overdue}).keeps(d, DerivedStatus::overdue));
}

TEST(DocumentStatus, DerivesFromTheRecord) {
  Document d = issued_document();
  d.purpose = Purpose::sales;
  // The due date is 2026-03-31. One day later the unpaid document is overdue; on the day itself,
  // in the next check, it is still just issued.
  EXPECT_EQ(derive_document_status(d, {.gross = 100}, "2026-04-01").value(),
            DerivedStatus::overdue);
  EXPECT_EQ(derive_document_status(d, {.gross = 100}, "2026-03-31").value(), DerivedStatus::issued);
  // The same date and amount no longer lead to `overdue` once the purpose is credit.
  d.purpose = Purpose::credit;
  EXPECT_EQ(derive_document_status(d, {.gross = 100}, "2026-04-01").value(), DerivedStatus::issued);
}

}  // namespace
}  // namespace quorvane
