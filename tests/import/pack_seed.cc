/*
 * Builds fixed records, mainly from JSON text, and writes them through the storage functions. The
 * seed functions splice their arguments into a template and decode it; seed_pack_rows hands the
 * results to the row functions, with `ok` reporting on each. Rows go in after those they name:
 * profiles first, then types and documents, and the payment last. The archive helper at the end
 * shares no state with the seeding.
 */
#include "import/pack_seed.h"

#include <zip.h>


#include <gtest/gtest.h>

#include "db/assets.h"
#include "db/catalog.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/settings.h"
#include "db/signers.h"
#include "db/types.h"
#include "json/json.h"
#include "model/doctype_json.h"
#include "support/png.h"

namespace quorvane::testing {
namespace {

constexpr std::string_view kLayout = R"({"v":1,"grid_mm":5,"dir":"ltr","blocks":[]})";

// EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so fit
// only void functions.
template <class T>
T must_read(std::string_view json) {
  auto r = json::from_json_text<T>(json);
  EXPECT_TRUE(r) << r.error().message << " in " << json;
  return std::move(r).value();
}

// A failure here ends only this helper, not its caller, so `what` tells which row failed.
void ok(const DbResult<void>& r, std::string_view what) { ASSERT_TRUE(r) << what << ": " << r.error().text(); }

}  // namespace

// The arguments enter the JSON unescaped, so they must hold no quote or backslash; the same goes
// for the two functions below.
Profile seed_profile(std::string_view id, std::string_view name) {
  return must_read<Profile>(R"({"id":")" + std::string(id) + R"(","display_name":")" + std::string(name) +
                            R"(","legal_name":"Acme Ltd","is_company":true,"currency":"EUR","due_in_days":14,)"
                            R"("paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"})");
}

DocType seed_doc_type(std::string_view id, std::string_view profile_id) {
  const std::string text = R"({"id":")" + std::string(id) + R"(","profile_id":")" + std::string(profile_id) +
                           R"(","name":"Invoice","number_prefix":"INV-","next_number":7,"purpose":"sales","layout":)" +
                           std::string(kLayout) + "}";
  auto r = read_doc_type_from_json_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  EXPECT_TRUE(r) << r.error().message;
  return std::move(r).value();
}

Document seed_document(std::string_view id, std::string_view status, std::optional<std::string> number) {
  std::string text = R"({"id":")" + std::string(id) +
                     R"(","profile_id":"p1","doc_type_id":"tinv","purpose":"sales","status":")" + std::string(status) +
                     R"(","issuer":{"display_name":"Acme"},"party":{"name":"Client"},)"
                     R"("lines":[{"id":"l1","description":"Bolt","qty":200,"unit_price":1000,"tax_rate":20000}],)"
                     R"("layout":)" + std::string(kLayout) + R"(,"issue_date":"2024-02-01","currency":"EUR")";
  // Without a number the key is left out altogether, not written as null or as empty text.
  if (number) text += R"(,"number_text":")" + *number + "\"";
  text += "}";
  return must_read<Document>(text);
}

void seed_pack_rows(Connection& db) {
  ok(insert_profile_row(db, seed_profile("p1", "Acme"), 100), "profile p1");
  ok(insert_profile_row(db, seed_profile("p2", "Beta"), 101), "profile p2");
  ok(insert_doc_type_row(db, seed_doc_type("tinv", "p1"), std::nullopt, 100), "type tinv");
  ok(insert_doc_type_row(db, seed_doc_type("t2", "p2"), std::nullopt, 100), "type t2");
  ok(save_catalog_line_row(db, must_read<CatalogLine>(
                                   R"({"id":"l1","profile_id":"p1","description":"Bolt","unit_price":1000})")),
     "catalogue line");
  ok(insert_party_row(db, must_read<Party>(R"({"id":"c1","profile_id":"p1","name":"Client","address":{}})"), 100),
     "party");
  AssetRow logo{"a-logo", "p1", "logo", tiny_png(), "image/png", 3, 2};
  ok(insert_asset_row(db, logo, 100), "logo");
  // The mark refers to the asset by id, so it follows the asset's insert.
  ok(upsert_profile_mark(db, "p1", "logo", "a-logo"), "logo mark");
  AssetRow sig{"a-sig", "p1", "signature", tiny_png(), "image/png", 3, 2};
  ok(insert_asset_row(db, sig, 100), "signature image");
  ok(insert_signer_for_signature(db, "p1", "a-sig", 100), "signer");
  // The insert above is given no signer id, so a fixed one is set here. There is no WHERE clause:
  // this relies on the table holding just that one signer.
  ASSERT_TRUE(db.execute("UPDATE signers SET id = 's1', name = 'Ann'"));
  ok(sync_profile_signature_mark(db, "p1"), "signature mark");
  ok(upsert_setting(db, check_code_secret_key("p1"), std::string(64, 'a')), "secret");
  ok(insert_document_row(db, seed_document("d0", "draft", std::nullopt), std::nullopt, 100), "d0");
  ok(insert_document_row(db, seed_document("d1", "issued", "INV-7"), "c1", 101), "d1");
  ok(insert_document_row(db, seed_document("d2", "void", "INV-8"), std::nullopt, 102), "d2");
  // The draft gets neither PDF nor totals. id[1] is the digit of the id, so "d1" yields "%PDF-1"
  // and "d2" yields "%PDF-2": each document has bytes of its own, with the opening and end marker
  // of a whole PDF.
  for (const char* id : {"d1", "d2"}) {
    const std::string text = std::string("%PDF-") + id[1] + "\n%%EOF\n";
    const std::vector<std::uint8_t> pdf(text.begin(), text.end());
    ok(update_document_pdf_row(db, id, pdf, "00", std::string("/old/") + id + ".pdf"), "pdf");
    // Both documents carry the same line, so the same totals serve: 2000 + 400 = 2400.
    ok(update_document_totals_json(db, id, Totals{2000, 0, 400, 2400, {}}), "totals");
  }
  ok(update_document_void_reason(db, "d2", "typo"), "void reason");
  ok(insert_payment_row(db, must_read<Payment>(
                                R"({"id":"pay1","document_id":"d1","date":"2024-02-10","amount":100,"method":"bank"})"),
                        100),
     "payment");
}

std::vector<std::string> member_names(const std::filesystem::path& path) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  // The error comes back as the sole name, so a test comparing lists shows the code when it fails.
  if (za == nullptr) return {"cannot open: " + std::to_string(err)};
  std::vector<std::string> out;
  // Each name is copied, since libzip owns the strings and frees them with the archive.
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) out.emplace_back(zip_get_name(za, i, 0));
  zip_discard(za);
  return out;
}

}  // namespace quorvane::testing
