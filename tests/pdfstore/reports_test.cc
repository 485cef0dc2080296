// Report files written from a real database and typeset by the real engine,
// then read back as their users' tools read them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/assets.h"
#include "db/documents.h"
#include "db/documents_fixture.h"
#include "db/types.h"
#include "db/profiles_fixture.h"
#include "pdfstore/report_tools.h"
#include "pdfstore/reports.h"
#include "render/reports/orderings.h"
#include "render/reports/range_summary.h"
#include "render/reports/register.h"
#include "tokens/tokens.h"
#include "platform/faulty_files.h"
#include "support/fault_loop.h"
#include "util/utf8.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::pdf_text;

// Opened in binary so that line ends come back as written, which the CSV test needs when it looks
// for a closing "\r\n". A file that cannot be opened reads as an empty string, not as an error.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Bare names of the files in the whole tree, hidden ones included and folders left out, so an
// empty folder that remains counts as nothing. They are sorted because directory iteration has no
// fixed order. A folder that does not exist gives an empty list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_directory()) out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The shared seed of the report fixtures: profile p1 with six types, a
// party, issued, sent, void, credit, purchase, estimate and draft documents.
class ReportsTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the database is already open. GoogleTest makes
  // a new fixture for each test, so what one test changes in the seed is not seen by the next.
  ReportsTest() {
    testing::exec_or_fail(file.db(), read_text(fs::path(QV_SOURCE_DIR) / "tests/commands/fixtures/reports.sql"));
  }

  // Nothing here creates this folder; it lies one level below the temporary one, so a test can put
  // files of its own beside it.
  fs::path root() const { return docs.path() / "docs"; }
  // Spelled out by hand and not asked of the code under test, so a change in how the profile's
  // folder is named fails the tests that compare with it.
  fs::path folder() const { return root() / "Quorvane" / "Acme -Works- (p1)"; }
  void sql(const std::string& s) { testing::exec_or_fail(file.db(), s); }

  testing::DbFile file;
  testing::TempDir docs;
  // Must stay above env: members are initialized in the order they are declared, and env's
  // initializer dereferences this pointer.
  std::shared_ptr<TypesettingWorld> world = new_typst_world();
  // A fixed day keeps the reports the same whenever the tests run.
  ReportEnv env{.files = platform::real_files(), .world = *world, .today = "2024-03-01"};
};

TEST_F(ReportsTest, SavedNamesAreSafeAndNeverReplaceAnything) {
  const fs::path f = docs.path() / "f";
  const std::vector<std::uint8_t> bytes = {'x'};
  // All calls save into the same folder and give the name that was really used, so their order
  // matters: a name taken by one call is no longer free for a later one.
  const auto save = [&](std::string_view name, std::string_view ext = "csv") {
    return save_report_file(platform::real_files(), f, name, ext, bytes).value().filename().string();
  };
  // Without its blanks and dots nothing is left of the name, so the fallback "Report" is used. The
  // blank name below falls back to it too and, finding it taken, becomes "Report (2)".
  EXPECT_EQ(save("  .. "), "Report.csv");
  EXPECT_EQ(save("   "), "Report (2).csv");
  // A run of forbidden characters becomes one dash, not one for each character.
  EXPECT_EQ(save("*?*?"), "-.csv");
  EXPECT_EQ(save("Statement A/B", "pdf"), "Statement A-B.pdf");
  // The dot at the end of the name goes before the extension is added; otherwise this would be
  // "Ltd..pdf".
  EXPECT_EQ(save("Statement Acme Ltd.", "pdf"), "Statement Acme Ltd.pdf");
  // Anything holding the name, a folder too, moves the report on.
  fs::create_directories(f / "Range summary a to b.csv");
  EXPECT_EQ(save("Range summary a to b"), "Range summary a to b (2).csv");
  EXPECT_EQ(save("Range summary a to b"), "Range summary a to b (3).csv");
  EXPECT_EQ(read_text(f / "Report.csv"), "x");
}

TEST_F(ReportsTest, LongNamesFitWithTheirFixedWordsWhole) {
  // Well over 255 bytes, with a long run of blanks in front and letters that take two bytes each
  // in UTF-8, so both the trimming and the place of the cut matter.
  const std::string arabic_type(std::string(400, ' ') + "فاتورة ضريبية / Tax invoice " + std::string(300, 'x'));
  const std::string name = register_file_name(arabic_type, "2024-01-01", "2024-01-31");
  // 243 bytes, 12 fewer than the 255 that common file systems allow for a name. That leaves room
  // for what saving adds, such as " (2)" and ".pdf".
  EXPECT_LE(name.size(), 255u - 8 - 4);
  EXPECT_TRUE(name.starts_with("Register "));
  EXPECT_TRUE(name.ends_with(" 2024-01-01 to 2024-01-31")) << name;
  // The cut has to fall between characters; half of a two-byte letter would make the name invalid
  // UTF-8.
  EXPECT_TRUE(is_valid_utf8(name));

  // Here either end of the range is too long by itself, so both must be shortened for the " to "
  // between them to remain.
  const std::string wide(10000, 'a');
  const std::string summary = range_summary_file_name("../" + wide, "\x01/" + wide, "csv");
  EXPECT_LE(summary.size(), 255u - 8 - 4);
  EXPECT_NE(summary.find(" to "), std::string::npos);

  // Hostile dates give a file inside the profile folder.
  const fs::path csv = write_range_summary_csv(file.db(), env.files, root(), "p1", "../../" + wide, "..\x01/\\" + wide).value();
  // A "/" or ".." that survived from the dates would add path steps and give another parent
  // folder.
  EXPECT_EQ(csv.parent_path(), folder());
  EXPECT_LE(csv.filename().string().size(), 255u);
  const fs::path party = docs.path() / "p";
  const std::string statement = statement_file_name(std::string(3000, 'n'));
  EXPECT_LE(statement.size(), 255u - 8 - 4);
  EXPECT_TRUE(statement.starts_with("Statement nnn"));
}

TEST_F(ReportsTest, TheRegisterReadsBackWithHostileTexts) {
  // Quotes, a backslash, "#", "[" and "//" mean something in Typst markup or strings, so they show
  // whether the text reaches the page as data. None of these texts holds a single quote, because
  // they are spliced into SQL literals.
  const std::string party = "Qu\"ote\\d #[x] // Ben\nAli شركة النور Ltd";
  const std::string reason = "bad \"total\" \\ #] //";
  sql("UPDATE documents SET party_json = json_object('name', '" + party + "') WHERE id = 'a1'");
  sql("UPDATE documents SET void_reason = '" + reason + "' WHERE id = 'a9'");
  // The signer's name has blanks around it, and the text expected below has none: the name is
  // trimmed before the comma and the title are added.
  sql("UPDATE documents SET issuer_json = json_object('display_name', 'Acme', 'signer', "
      "json_object('id', 's', 'name', ' Ann \"A\" #[ ', 'title', 'CEO\\')) WHERE id = 'a5'");
  const RegisterResult r = write_register_pdf(file.db(), env, root(), "p1", "2024-01-01", "2024-01-31", std::nullopt).value();
  EXPECT_EQ(r.path, folder() / "Register 2024-01-01 to 2024-01-31.pdf");
  // The same three counts are looked for again in the printed summary line, so the result and the
  // page must agree.
  EXPECT_EQ((std::tuple{r.issued, r.voided, r.gaps}), (std::tuple{7u, 1u, 4u}));
  ASSERT_TRUE(testing::qpdf_check_passes(r.path));
  const std::string text = pdf_text(r.path);
  for (const std::string& want : {party, "Reason: " + reason, std::string("Signed by Ann \"A\" #[, CEO\\"),
                                  std::string("7 numbers issued, 1 void, 4 not issued (listed below)"),
                                  std::string("Used by Bills/Other, which shares this prefix."),
                                  std::string("Tax ID: DE123"), std::string("Valid until 2024-02-10")}) {
    // The party has two lines: the first is ASCII and must be found whole, the second holds Arabic
    // and is looked for word by word, as "Ali", each Arabic word and "Ltd".
    EXPECT_TRUE(testing::reads(text, want));
  }
}

TEST_F(ReportsTest, RegisterEntriesComeFromNumberedDocumentsOfKnownTypes) {
  // A yearly prefix splits the type's numbers into one series a year; an
  // archived type keeps its section; drafts, imported duplicates and
  // documents whose type is gone never appear.
  sql("INSERT INTO doc_types(id,profile_id,name,prefix,purpose,layout_json,archived,sort_order,created_at,updated_at) "
      "VALUES('tyear','p1','Yearly','Y{{yyyy}}-','sales','" + std::string(testing::kMinimalLayoutJson) + "',1,9,1,1)");
  // Inserts an issued document; `extra` goes into the imported_duplicate column, so "1" makes it
  // an imported duplicate.
  const auto doc = [&](const std::string& id, const std::string& type, const std::string& number,
                       const std::string& date, const std::string& extra = "0") {
    sql("INSERT INTO documents(id,profile_id,type_id,number_text,status,imported_duplicate,party_json,currency,"
        "issue_date,lines_json,layout_snapshot_json,created_at,updated_at) VALUES('" + id + "','p1','" + type +
        "','" + number + "','issued'," + extra + ",'{\"name\":\"P\"}','EUR','" + date + "','[]','" + std::string(testing::kMinimalLayoutJson) + "',900,900)");
  };
  doc("y1", "tyear", "Y2023-7", "2023-12-30");
  doc("y2", "tyear", "Y2024-1", "2024-01-02");
  doc("y3", "tyear", "Y2024-3", "2024-01-03");
  doc("y4", "tyear", "Y2024-2", "2024-01-04", "1");
  sql("PRAGMA foreign_keys = OFF");
  doc("y5", "gone", "Y2024-02", "2024-01-04");
  sql("PRAGMA foreign_keys = ON");
  // A further claim on number 2 of 2024, after the duplicate y4 and after y5, whose "02" has the
  // same value. If any of the three counted, the gap expected below would be filled.
  sql("UPDATE documents SET type_id = 'tyear', number_text = 'Y2024-2' WHERE id = 'd1'");
  const RegisterData d = collect_register_rows(file.db(), "p1", "2023-12-01", "2024-01-31", "tyear").value();
  std::vector<std::string> numbers;
  for (const RegisterRow& r : d.rows) numbers.push_back(r.number + (r.kind == RowKind::NeverIssued ? " gap" : ""));
  // Y2023-7 opens the series of 2023 and Y2024-1 that of 2024, so no gap is reported between them
  // or before either. Only number 2, between Y2024-1 and Y2024-3, is missing.
  EXPECT_EQ(numbers, (std::vector<std::string>{"Y2023-7", "Y2024-1", "Y2024-2 gap", "Y2024-3"}));
  EXPECT_EQ(d.type_name, "Yearly");
  // Document y5 still names type "gone", but a type is known by its own row and not by the
  // documents that point to it.
  EXPECT_TRUE(collect_register_rows(file.db(), "p1", "a", "b", "gone").error().is_not_found());
  EXPECT_TRUE(collect_register_rows(file.db(), "p1", "a", "b", "tother").error().is_not_found());
}

// The register as it was built before it read only the documents it can
// print: every document of the profile made an entry.
RegisterData register_from_every_document(Connection& db, std::string_view profile_id, std::string_view from,
                                          std::string_view to, const std::optional<std::string>& type_id) {
  const std::vector<DocType> types = select_doc_types_by_profile(db, profile_id, true).value();
  const auto reasons = select_void_reasons_by_profile(db, profile_id).value();
  std::vector<RegisterEntry> entries;
  std::vector<Document> docs = select_documents_by_profile(db, profile_id).value();
  for (Document& doc : docs) {
    if (doc.status == Status::draft || doc.duplicate_flag || !doc.number_text) continue;
    // The position in `types` becomes type_order, so the order of that list carries over to the
    // entries. A document whose type is not in the list matches no pass and makes no entry.
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (types[i].id != doc.doc_type_id) continue;
      // The prefix is resolved with the document's own issue date, so one yearly type gives
      // several series: "Q{{yyyy}}-" becomes "Q2024-" for a document dated in 2024.
      RegisterEntry e{.type_id = types[i].id,
                      .type_name = types[i].name,
                      .resolved_prefix = resolve_prefix(types[i].number_prefix, doc.issue_date),
                      .number_text = *doc.number_text,
                      .issue_date = doc.issue_date,
                      .recipient = doc.party.name,
                      .valid_until = doc.valid_until,
                      .type_pad = types[i].pad,
                      .type_order = i,
                      .status = doc.status};
      if (const auto r = reasons.find(doc.id); r != reasons.end()) e.void_reason = r->second;
      if (doc.issuer.signer) e.signer = format_signer_name_and_title(*doc.issuer.signer);
      entries.push_back(std::move(e));
    }
  }
  // The entries of all types go in even when one type is asked for, because a type sharing the
  // prefix can fill gaps in the asked type's numbers.
  RegisterData data = build_register_rows(entries, from, to, type_id).value();
  // Looked up among the types and not the rows, so the name is there even if the range holds no
  // document of that type.
  for (const DocType& t : types) {
    if (type_id && t.id == *type_id) data.type_name = t.name;
  }
  return data;
}

// The range reports read a range's documents, and the register the numbers
// around it, instead of every document: what they answer is still what the
// same report built from every document answers, over two types sharing a
// prefix (each filling the other's gaps), a yearly prefix, numbers dated
// outside the range between numbers inside it, void, draft and imported
// duplicate documents, and ranges that are empty or reversed.
TEST_F(ReportsTest, ARangeReportMatchesTheOneBuiltFromEveryDocument) {
  const std::string layout(testing::kMinimalLayoutJson);
  // 'ra' pads to three digits and 'rb' does not, though both use "R-", so one shared series holds
  // numbers written in two ways. 'rc' starts a new series with each year.
  sql("INSERT INTO doc_types(id,profile_id,name,prefix,pad,purpose,layout_json,sort_order,created_at,updated_at) "
      "VALUES('ra','p1','Odd','R-',3,'sales','" + layout + "',5,1,1),('rb','p1','Even','R-',NULL,'sales','" +
      layout + "',6,1,1),('rc','p1','Yearly','Q{{yyyy}}-',NULL,'credit','" + layout + "',7,1,1)");
  // Makes 160 documents, i from 0 to 159. For i = 0 to 4 the numbers are R-001, R-003, R-005,
  // Q2024-1 and R-10. i = 12 is a draft without number or totals, i = 10 is void with a reason, i
  // = 21 void without one, and i = 16 an imported duplicate. Dates step by 37 days modulo 365, so
  // they do not rise with the numbers: i = 1 is dated 2024-02-07, i = 10 2024-01-06. All fall in
  // 2024, so numbers such as Q2023-2 do not begin with the prefix their date resolves to.
  sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 159) "
      "INSERT INTO documents(id,profile_id,type_id,number_text,status,imported_duplicate,party_json,issuer_json,"
      "currency,issue_date,valid_until,lines_json,totals_json,layout_snapshot_json,void_reason,created_at,"
      "updated_at) SELECT 'r' || i, 'p1', CASE i % 5 WHEN 4 THEN 'rb' WHEN 3 THEN 'rc' ELSE 'ra' END, "
      "CASE WHEN i % 13 = 12 THEN NULL WHEN i % 5 = 4 THEN 'R-' || (2 * i + 2) "
      "WHEN i % 5 = 3 THEN 'Q' || (2023 + i % 2) || '-' || (i / 5 + 1) ELSE printf('R-%03d', 2 * i + 1) END, "
      "CASE WHEN i % 13 = 12 THEN 'draft' WHEN i % 11 = 10 THEN 'void' WHEN i % 7 = 6 THEN 'sent' ELSE 'issued' "
      "END, CASE WHEN i % 17 = 16 THEN 1 ELSE 0 END, '{\"name\":\"Party ' || (i % 3) || '\"}', "
      "CASE WHEN i % 4 = 0 THEN '{\"display_name\":\"A\",\"signer\":{\"id\":\"s\",\"name\":\" Ann \","
      "\"title\":\"Director\"}}' END, CASE WHEN i % 6 = 0 THEN 'USD' ELSE 'EUR' END, "
      "date('2024-01-01', '+' || ((i * 37) % 365) || ' days'), CASE WHEN i % 9 = 0 THEN '2025-01-01' END, '[]', "
      "CASE WHEN i % 13 <> 12 THEN '{\"net\":' || (100 + i) || ',\"discount\":0,\"tax\":' || i || ',\"gross\":' || "
      "(100 + 2 * i) || ',\"breakdown\":[]}' END, '" + layout + "', CASE WHEN i % 11 = 10 AND i % 2 = 0 THEN "
      "'wrong party' END, 2000 + i / 3, 2000 + i / 3 FROM n");
  struct Range {
    std::string_view from, to;
  };
  // A month, the whole year, a single day, a range running past the year's end, one after all the
  // dates inserted above, a reversed one, and one whose ends are no dates: as text, "" sorts
  // before every date and "9999" after these.
  const Range ranges[] = {{"2024-03-01", "2024-03-31"}, {"2024-01-01", "2024-12-31"}, {"2024-06-10", "2024-06-10"},
                          {"2024-11-15", "2025-02-01"}, {"2025-01-01", "2025-01-31"}, {"2024-05-01", "2024-04-01"},
                          {"", "9999"}};
  const std::optional<std::string> type_ids[] = {std::nullopt, "ra", "rb", "rc", "tinv"};
  std::size_t rows_seen = 0;
  for (const Range& r : ranges) {
    for (const auto& type_id : type_ids) {
      // Built anew for each pair of range and type from the whole profile, then compared as one
      // value, so a difference in any compared field of the data fails, not only in the printed
      // numbers.
      const RegisterData want = register_from_every_document(file.db(), "p1", r.from, r.to, type_id);
      const auto got = collect_register_rows(file.db(), "p1", r.from, r.to, type_id);
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(got.value(), want) << r.from << " " << r.to << " " << type_id.value_or("all");
      rows_seen += want.rows.size();
    }
    // The summary's reference is made the same way: documents are gathered with no regard to date,
    // and aggregate_range_summary is given the range to choose from them.
    std::vector<DocumentWithTotals> every;
    std::vector<Document> docs = select_documents_by_profile(file.db(), "p1").value();
    for (Document& doc : docs) {
      const std::optional<Totals> totals = select_document_totals(file.db(), doc.id).value();
      // A document for which no totals are found is left out. The totals are fetched by doc.id
      // before the document is moved from, so the two steps cannot change places.
      if (totals) every.push_back(DocumentWithTotals{std::move(doc), *totals});
    }
    const auto summary = compute_range_summary(file.db(), "p1", r.from, r.to);
    ASSERT_TRUE(summary) << summary.error().text();
    EXPECT_EQ(summary.value(), aggregate_range_summary(every, r.from, r.to).value()) << r.from << " " << r.to;
  }
  EXPECT_GT(rows_seen, 100u);  // the cases print something
}

// The register finds the numbers around its range by their prefix and
// value: where a series starts below the range (past another type's numbers
// under the same prefix, or at a number dated after the range), numbers of
// equal value written with and without zeros on a range's edge, prefixes
// ending in a digit (plain or by year), numbers past INT64_MAX and past 64
// bits, a text holding a NUL and a text of digits only. Each register is the
// one built from every document.
TEST_F(ReportsTest, TheRegistersSeriesEdgesAreTheOnesEveryDocumentGives) {
  using namespace std::string_literals;
  // column1 to column5 are the names SQLite gives the columns of a bare VALUES list. The prefix of
  // 'ec' ends in digits, and so does that of 'ed' once its year is filled in, so where the prefix
  // stops cannot be told from the number text alone: "20240007" is "2024" and then 0007.
  sql("INSERT INTO doc_types(id,profile_id,name,prefix,pad,purpose,layout_json,sort_order,created_at,updated_at) "
      "SELECT column1, 'p1', column2, column3, column4, 'sales', '" + std::string(testing::kMinimalLayoutJson) +
      "', column5, 1, 1 FROM (VALUES ('ea','Ea','N-',4,11), ('eb','Eb','N-',NULL,12), ('ec','Ec','2024',NULL,13), "
      "('ed','Ed','X{{yyyy}}',NULL,14), ('ee','Ee','H-',NULL,15), ('ef','Ef','Z-',NULL,16))");
  struct Doc {
    std::string_view type;
    // An owning string, unlike its neighbours: the literals with the s suffix below are
    // temporaries a view would outlive, and the suffix keeps the characters after a NUL.
    std::string number;
    std::string_view date;
    std::string_view status = "issued";
  };
  // The N- numbers are shared by Ea and Eb, and their dates do not follow their values. The H-
  // numbers lie on both sides of INT64_MAX, 9223372036854775807, and of the largest unsigned
  // 64-bit value, 18446744073709551615, so they cannot all be held or compared as 64-bit integers.
  const Doc docs[] = {
      {.type = "ea", .number = "N-0040", .date = "2024-02-20"},
      {.type = "ea", .number = "N-0045", .date = "2024-04-02", .status = "void"},
      {.type = "eb", .number = "N-0047", .date = "2024-02-27"},
      {.type = "eb", .number = "N-49", .date = "2024-02-28"},
      {.type = "ea", .number = "N-50", .date = "2024-02-29"},
      {.type = "ea", .number = "N-0050", .date = "2024-03-01"},
      {.type = "eb", .number = "N-0051", .date = "2024-03-10", .status = "sent"},
      {.type = "ea", .number = "N-0055", .date = "2024-03-15"},
      {.type = "ea", .number = "N-0052", .date = "2024-03-31"},
      {.type = "eb", .number = "N-0053", .date = "2024-04-01"},
      {.type = "ea", .number = "N-0056", .date = "2024-04-01"},
      {.type = "ec", .number = "20241", .date = "2024-01-01"},
      {.type = "ec", .number = "20240003", .date = "2024-02-01"},
      {.type = "ec", .number = "20240007", .date = "2024-03-05"},
      {.type = "ec", .number = "2024009", .date = "2024-03-06"},
      {.type = "ec", .number = "2024", .date = "2024-03-07"},
      {.type = "ed", .number = "X20244", .date = "2023-12-31"},
      {.type = "ed", .number = "X20242", .date = "2024-01-05"},
      {.type = "ed", .number = "X20245", .date = "2024-03-09"},
      {.type = "ee", .number = "H-9223372036854775806", .date = "2024-02-01"},
      {.type = "ee", .number = "H-9223372036854775808", .date = "2024-02-02"},
      {.type = "ee", .number = "H-9223372036854775809", .date = "2024-04-09"},
      {.type = "ee", .number = "H-9223372036854775812", .date = "2024-03-03"},
      {.type = "ee", .number = "H-18446744073709551615", .date = "2024-03-04"},
      {.type = "ee", .number = "H-18446744073709551616", .date = "2024-03-05"},
      {.type = "ef", .number = "Z\0-2"s, .date = "2024-02-10"},
      {.type = "ef", .number = "Z\0-5"s, .date = "2024-03-10"},
  };
  for (std::size_t i = 0; i < std::size(docs); ++i) {
    const Doc& d = docs[i];
    // The values are bound and not spliced into the statement, since a NUL inside a number could
    // end the SQL text early. created_at falls as i rises, so the order of creation is the reverse
    // of the order in the list.
    ASSERT_TRUE(file.db().execute(
        "INSERT INTO documents(id,profile_id,type_id,number_text,status,party_json,currency,issue_date,lines_json,"
        "layout_snapshot_json,created_at,updated_at) VALUES(?1,'p1',?2,?3,?4,'{\"name\":\"P\"}','EUR',?5,'[]',?6,?7,?7)",
        "edge" + std::to_string(i), d.type, d.number, d.status, d.date, testing::kMinimalLayoutJson,
        static_cast<std::int64_t>(5000 - i)));
  }
  struct Range {
    std::string_view from, to;
  };
  // February 29 has only N-50 of the numbers above, whose value N-0050 of the next day shares. The
  // range over New Year holds X20244, dated in 2023, and X20242, dated in 2024, which belong to
  // different yearly series.
  const Range ranges[] = {{"2024-03-01", "2024-03-31"}, {"2024-02-29", "2024-02-29"}, {"2024-04-01", "2024-04-30"},
                          {"2023-12-31", "2024-01-05"}, {"2024-01-01", "2024-12-31"}};
  const std::optional<std::string> type_ids[] = {std::nullopt, "ea", "eb", "ec", "ed", "ee", "ef"};
  for (const Range& r : ranges) {
    for (const auto& type_id : type_ids) {
      const RegisterData want = register_from_every_document(file.db(), "p1", r.from, r.to, type_id);
      const auto got = collect_register_rows(file.db(), "p1", r.from, r.to, type_id);
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(got.value(), want) << r.from << " " << r.to << " " << type_id.value_or("all");
    }
  }
  // What the edges print in March, so that the comparison compares something.
  const RegisterData march = collect_register_rows(file.db(), "p1", "2024-03-01", "2024-03-31", std::nullopt).value();
  // Ea's numbers dated in March are 50, 52 and 55. Its largest number below 50 is 45, so its
  // section runs from 46 to 55, and Eb's 47, 49, 51 and 53 fill places in it whatever their dates.
  // Eb has only 51 in March and 49 below that, so its section runs from 50 to 51. In Ec the gap 8
  // is written "2024008", with three digits like the "2024009" after it.
  std::vector<std::string> printed;
  for (const RegisterRow& row : march.rows) {
    // Keeps the sections Ea to Ef and drops those of the seed's own types, which would otherwise
    // have to be listed below.
    if (row.section.size() == 2 && row.section[0] == 'E') {
      // Neighbouring numbers that were not issued share one row, which names the first and, in
      // run_end, the last of them.
      printed.push_back(row.number + (row.run_end ? ".." + *row.run_end : "") + " " +
                        std::string(describe_register_row(row).label));
    }
  }
  // Each series starts after its largest number below the range (N-0045,
  // N-49, 20240003, X20242, H-...809, Z\0-2), printed no more.
  EXPECT_EQ(printed, (std::vector<std::string>{
                         "N-0046 Not issued", "N-0047 Issued", "N-0048 Not issued", "N-49 Issued", "N-0050 Issued",
                         "N-50 Issued", "N-0051 Sent", "N-0052 Issued", "N-0053 Issued", "N-0054 Not issued",
                         "N-0055 Issued",
                         // Eb
                         "N-0050 Issued", "N-50 Issued", "N-0051 Sent",
                         // Ec: its own number "2024" splits to the empty prefix.
                         "2024 Issued", "20240004..20240006 Not issued", "20240007 Issued", "2024008 Not issued",
                         "2024009 Issued",
                         // Ed: X20244 of 2023 is no number of the 2024 series.
                         "X20243..X20244 Not issued", "X20245 Issued",
                         // Ee
                         "H-9223372036854775810..H-9223372036854775811 Not issued", "H-9223372036854775812 Issued",
                         "H-9223372036854775813..H-18446744073709551614 Not issued", "H-18446744073709551615 Issued",
                         "H-18446744073709551616 Issued",
                         // Ef
                         "Z\0-3..Z\0-4 Not issued"s, "Z\0-5 Issued"s}));
}

// A report's title is its one first-level heading in the tags.
void expect_one_title_heading(const fs::path& pdf, std::string_view title) {
  // pdfinfo -struct-text prints the tree of tags with the text under each. The quote after H1 is
  // left open in the search, so the heading need only begin with `title`.
  const testing::ToolRun tags = testing::run_tool("pdfinfo -struct-text " + testing::shell_quote(pdf.string()) + " 2>/dev/null");
  const std::size_t h1 = tags.out.find("H1 \"" + std::string(title));
  EXPECT_NE(h1, std::string::npos) << tags.out;
  // Starts one place after the heading found, so as not to find it again. If none was found, npos
  // + 1 wraps to 0 and the whole output is searched.
  EXPECT_EQ(tags.out.find("H1", h1 + 1), std::string::npos) << tags.out;
}

TEST_F(ReportsTest, AnEmptyRegisterOnLetterWithALogo) {
  // Kept as hex digits because it goes unchanged into an SQLite X'...' blob literal.
  static const char kPng[] =
      "89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a73000000104944415478"
      "9c633821270744" "0c100a001f260411a28f22af0000000049454e44ae426082";
  // Both settings differ from what other tests see: the paper is checked by its size in points,
  // the date style by the printed dates. The dates in the file name stay year first.
  sql("UPDATE profiles SET paper = 'Letter', date_style = 'dmy' WHERE id = 'p1'");
  // An asset id from a pack may hold a quote; it stays inside its literal.
  sql(std::string("INSERT INTO assets(id, profile_id, kind, bytes, mime, w, h, created_at) VALUES "
                  "('lo\"go', 'p1', 'logo', X'") + kPng + "', 'image/png', 2, 2, 1)");
  ASSERT_TRUE(upsert_profile_mark(file.db(), "p1", "logo", "lo\"go"));
  // "Letter" in the file name and after the dates in the text is the name of type tlet, not the
  // paper.
  const RegisterResult r = write_register_pdf(file.db(), env, root(), "p1", "2030-01-01", "2030-12-31", "tlet").value();
  EXPECT_EQ(r.path.filename(), "Register Letter 2030-01-01 to 2030-12-31.pdf");
  EXPECT_EQ((std::tuple{r.issued, r.voided, r.gaps}), (std::tuple{0u, 0u, 0u}));
  ASSERT_TRUE(testing::qpdf_check_passes(r.path));
  const std::string text = pdf_text(r.path);
  // With no gaps the summary line stops at "0 not issued", without the "(listed below)" of a
  // register that has some, so the next sentence follows directly.
  for (const std::string_view want : {"01/01/2030 to 31/12/2030 | Letter", "0 numbers issued, 0 void, 0 not issued No",
                                      "No numbers were issued in this range."}) {
    EXPECT_NE(text.find(want), std::string::npos) << want << "\nin: " << text;
  }
  const testing::ToolRun info = testing::run_tool("pdfinfo " + testing::shell_quote(r.path.string()));
  // Letter paper is 8.5 by 11 inches, which at 72 points an inch is 612 by 792.
  EXPECT_NE(info.out.find("612 x 792"), std::string::npos) << info.out;
  const testing::ToolRun images = testing::run_tool("pdfimages -list " + testing::shell_quote(r.path.string()));
  // The heading lines of pdfimages -list do not hold the word "image", so finding it means that a
  // picture is listed.
  EXPECT_NE(images.out.find("image"), std::string::npos) << images.out;
  expect_one_title_heading(r.path, "Register of issued numbers");
}

// The header's contact line, wider than its column beside the logo, breaks
// an address only before its "-", "." or "/" or after its "@": no line of
// it ends with a hyphen or a dot, and its text is the address as typed.
TEST_F(ReportsTest, TheRegistersHeaderBreaksAnAddressAtItsOwnMarks) {
  sql("UPDATE profiles SET phone = '+44 117 496 0123', email = 'accounts.payable@whitcombe-ravensworth.example', "
      "website = 'https://www.whitcombe-ravensworth-international.example/contact' WHERE id = 'p1'");
  const RegisterResult r = write_register_pdf(file.db(), env, root(), "p1", "2030-01-01", "2030-12-31", "tlet").value();
  // -layout keeps the lines as they stand on the page; pdf_text would join them and hide where
  // they break.
  const testing::ToolRun layout =
      testing::run_tool("pdftotext -layout -enc UTF-8 " + testing::shell_quote(r.path.string()) + " -");
  std::istringstream lines(layout.out);
  std::string joined;
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Only lines holding a piece of the long addresses are looked at, so other text may end in a
    // dot or a hyphen.
    if (line.find("whitcombe") == std::string::npos && line.find("ravensworth") == std::string::npos &&
        line.find("contact") == std::string::npos) {
      continue;
    }
    EXPECT_FALSE(line.ends_with("-") || line.ends_with(".")) << layout.out;
    // The lines are joined with nothing between them: "whitcombe" and then "-ravensworth.example"
    // give the address back, while a hyphen added at the break would spoil the search below. The
    // line holds one of the words looked for above, so a first non-blank character exists.
    joined += line.substr(line.find_first_not_of(' '));
  }
  EXPECT_NE(joined.find("accounts.payable@whitcombe-ravensworth.example"), std::string::npos) << layout.out;
  EXPECT_NE(joined.find("https://www.whitcombe-ravensworth-international.example/contact"), std::string::npos)
      << layout.out;
}

TEST_F(ReportsTest, TheRangeSummaryPdfAndCsvReadBack) {
  // A comma, quotes and a line break inside one field come back whole only if the CSV writer
  // quotes the field and doubles its quotes.
  const std::string hostile = "Smith, \"Jones\"\nشركة & Co";
  sql("UPDATE documents SET party_json = json_object('name', '" + hostile + "') WHERE id = 'po1'");
  sql("UPDATE profiles SET date_style = 'dmy' WHERE id = 'p1'");
  const fs::path pdf = write_range_summary_pdf(file.db(), env, root(), "p1", "2024-01-01", "2024-01-31").value();
  EXPECT_EQ(pdf.filename(), "Range summary 2024-01-01 to 2024-01-31.pdf");
  ASSERT_TRUE(testing::qpdf_check_passes(pdf));
  expect_one_title_heading(pdf, "Range summary");
  const std::string text = pdf_text(pdf);
  for (const std::string& want : {std::string("01/01/2024 to 31/01/2024"), hostile,
                                  std::string("EUR 2 30.00 6.00 36.00 3.00"), std::string("=HYPERLINK(\"x\")")}) {
    EXPECT_TRUE(testing::reads(text, want));
  }

  const fs::path csv = write_range_summary_csv(file.db(), env.files, root(), "p1", "2024-01-01", "2024-01-31").value();
  EXPECT_EQ(csv.filename(), "Range summary 2024-01-01 to 2024-01-31.csv");
  // The text starting with "=" has a single quote in front here but not in the PDF: a spreadsheet
  // would otherwise run it as a formula. The blank record between the two tables reads as one
  // empty field, and "1,200.00" stays a single field despite its comma. Gross is net plus tax:
  // 30.00 + 6.00 = 36.00.
  const std::vector<std::vector<std::string>> want = {
      {"Currency", "Count", "Net", "Tax", "Gross", "Credit"},
      {"EUR", "2", "30.00", "6.00", "36.00", "3.00"},
      {"USD", "1", "5.00", "0.00", "5.00", "0.00"},
      {""},
      {"Purchase orders"},
      {"Number", "Party", "Date", "Currency", "Gross"},
      {"", "'=HYPERLINK(\"x\")", "15/01/2024", "EUR", "1,200.00"},
      {"PO-1", hostile, "15/01/2024", "EUR", "50.00"},
  };
  EXPECT_EQ(testing::read_csv_with_python(csv), want);
  EXPECT_TRUE(read_text(csv).ends_with("\r\n"));

  // An unknown profile writes nothing.
  EXPECT_TRUE(write_range_summary_csv(file.db(), env.files, root(), "nope", "a", "b").error().is_not_found());
  EXPECT_TRUE(write_range_summary_pdf(file.db(), env, root(), "nope", "a", "b").error().is_not_found());
  // The PDF and the CSV from above; the two failed calls added no file, not even a hidden one.
  EXPECT_EQ(names_in(root()).size(), 2u);
}

// Fails each SQLite and file call of writing the CSV in turn, once and for
// good: every failure is answered and leaves nothing under a report's name;
// a single failure leaves no hidden file either (a disk failing for good
// may keep the hidden one from being removed: the next start removes it).
TEST_F(ReportsTest, EachFailedCallOfTheCsvLeavesNoFile) {
  // The loop is given the path and hands its callbacks a connection, so the fixture's own is
  // closed first.
  file.close();
  platform::FaultyFiles faulty;
  for (const FaultPersist persist : {FaultPersist::No, FaultPersist::Yes}) {
    SCOPED_TRACE(persist == FaultPersist::Yes ? "for good" : "once");
    // The first callback answers nullopt when the CSV was written and the error's text when it was
    // not. The second expects the finished CSV as the only file. Both then clear the folder, so
    // that what one round leaves is not counted in the next.
    const std::uint64_t failures = testing::fault_loop(
        file.path(),
        [&](Connection& db) -> std::optional<std::string> {
          const auto r = write_range_summary_csv(db, faulty, root(), "p1", "2024-01-01", "2024-01-31");
          if (r) return std::nullopt;
          std::vector<std::string> left = names_in(root());
          if (persist == FaultPersist::Yes) std::erase_if(left, [](const std::string& n) { return n.starts_with(".report-"); });
          EXPECT_EQ(left, std::vector<std::string>{}) << r.error().text();
          // Removes the files with the plain library call and not through `faulty`, so the
          // cleaning up is not itself made to fail.
          fs::remove_all(root());
          return r.error().text();
        },
        [&](Connection&) {
          EXPECT_EQ(names_in(root()), std::vector<std::string>{"Range summary 2024-01-01 to 2024-01-31.csv"});
          fs::remove_all(root());
        },
        testing::FaultLoopPlan{.sites = kDbAndFileFaultSites, .persist = persist});
    // Guards against a loop that passes because hardly any call was made to fail.
    EXPECT_GT(failures, 5u);
  }
}

}  // namespace
}  // namespace quorvane
