// The export reads each profile's rows once, in the order the pack lists
// them, and checks every record as the import will read it (RestoreCheck),
// so that an export answered ok always restores. PDFs and images enter the
// pack by reference and are read only while the archive is written, which
// keeps a book of any size out of memory.

#include "import/pack_export.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

#include "db/assets.h"
#include "db/catalog.h"
#include "db/database.h"
#include "db/deletions.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/queries.h"
#include "db/settings.h"
#include "db/signers.h"
#include "db/types.h"
#include "image/images.h"
#include "import/pack_check.h"
#include "import/pack_checks.h"
#include "import/pack_meeting.h"
#include "import/pack_reader.h"
#include "util/sha256.h"
#include "model/document.h"
#include "model/line_json.h"
#include "model/party.h"
#include "model/payment.h"
#include "money/currency.h"
#include "money/decimal.h"
#include "money/line.h"
#include "money/money.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The MIME type and size of an image, without its bytes.
DbResult<PackAsset> select_pack_asset(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT mime, length(bytes), rowid FROM assets WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  PackAsset asset;
  asset.id = std::string(id);
  QV_ASSIGN_OR_RETURN(asset.mime, stmt.read_text(0));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> size, stmt.read_optional_i64(1));
  asset.size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, size.value_or(0)));
  QV_ASSIGN_OR_RETURN(asset.row, stmt.read_i64(2));
  return asset;
}

// The PDF that travels with a document, by its document's rowid: only one
// that is not a draft and has both its bytes and its path; none otherwise.
struct PdfRow {
  std::int64_t row = 0;
  std::uint64_t size = 0;
};

DbResult<std::optional<PdfRow>> select_pack_pdf(Statement& stmt, std::string_view document_id) {
  stmt.reset();
  QV_TRY(stmt.bind_all(document_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  std::optional<PdfRow> out;
  if (row) {
    PdfRow pdf;
    QV_ASSIGN_OR_RETURN(pdf.row, stmt.read_i64(0));
    QV_ASSIGN_OR_RETURN(const std::int64_t size, stmt.read_i64(1));
    pdf.size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, size));
    out = pdf;
  }
  stmt.reset();
  return out;
}

Manifest make_manifest(Connection& db, std::string_view kind, std::span<const std::string> ids) {
  Manifest m;
  m.product = std::string(pack::kProduct);
  m.format = pack::kFormat;
  m.kind = std::string(kind);
  m.exported_at = now_unix_secs(db);
  m.app_version = std::string(pack::kAppVersion);
  m.scope.assign(ids.begin(), ids.end());
  return m;
}

#define QV_EXPORT_ASSIGN(lhs, expr) QV_ASSIGN_OR_RETURN(lhs, from_db<ExportError>(expr))

// The documents of a profile in the order an export lists them, with the
// two times of each row that travel beside the record.
DbResult<Statement> prepare_profile_documents(Connection& db, std::string_view profile_id) {
  std::string sql(kDocumentSelect);
  sql.insert(sql.find(" FROM documents d"), ", d.created_at, d.issued_at, d.edited_at");
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql + " WHERE d.profile_id = ?1 ORDER BY d.created_at, d.rowid"));
  QV_TRY(stmt.bind_all(profile_id));
  return stmt;
}

// The current row of prepare_profile_documents as documents.json carries it.
DbResult<PackDocument> map_pack_document_row(const Statement& rows) {
  PackDocument doc;
  QV_ASSIGN_OR_RETURN(static_cast<Document&>(doc), map_document_row(rows));
  QV_TRY(rows.read_into("created_at", doc.created_at));
  QV_TRY(rows.read_into("issued_at", doc.issued_at));
  // Only a draft is edited; once issued its record is fixed.
  if (doc.status == Status::draft) QV_TRY(rows.read_into("edited_at", doc.edited_at));
  return doc;
}

// When each record of one table of a profile was made and last edited, in
// id order; the payments' of the profile's documents have no edit time.
struct RecordTimesQuery {
  std::string_view kind;
  std::string_view sql;
};
constexpr RecordTimesQuery kSetupTimes[] = {
    {record_kinds::kProfile, "SELECT id, created_at, edited_at FROM profiles WHERE id = ?1"},
    {record_kinds::kType, "SELECT id, created_at, edited_at FROM doc_types WHERE profile_id = ?1 ORDER BY id"},
    {record_kinds::kCatalogLine,
     "SELECT id, created_at, edited_at FROM catalog_lines WHERE profile_id = ?1 ORDER BY id"},
    {record_kinds::kSigner, "SELECT id, created_at, edited_at FROM signers WHERE profile_id = ?1 ORDER BY id"},
};
constexpr RecordTimesQuery kBookTimes[] = {
    {record_kinds::kParty, "SELECT id, created_at, edited_at FROM counterparties WHERE profile_id = ?1 ORDER BY id"},
    {record_kinds::kPayment,
     "SELECT p.id, p.created_at, NULL FROM payments p JOIN documents d ON d.id = p.document_id "
     "WHERE d.profile_id = ?1 ORDER BY p.id"},
};

DbResult<void> append_record_times(Connection& db, std::span<const RecordTimesQuery> queries,
                                   std::string_view profile_id, std::vector<RecordTime>& out) {
  for (const RecordTimesQuery& q : queries) {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(q.sql));
    QV_TRY(stmt.bind_all(profile_id));
    for (;;) {
      QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) break;
      RecordTime& t = out.emplace_back(RecordTime{.kind = std::string(q.kind)});
      QV_ASSIGN_OR_RETURN(t.id, stmt.read_text(0));
      QV_ASSIGN_OR_RETURN(t.created_at, stmt.read_i64(1));
      QV_ASSIGN_OR_RETURN(t.edited_at, stmt.read_optional_i64(2));
    }
  }
  return {};
}

// The rows of one query made for each exported profile in turn, read one
// at a time: documents.json and payments.json both walk the profiles'
// documents in the export's order, without holding them.
class ProfileRows {
 public:
  using Prepare = DbResult<Statement> (*)(Connection&, std::string_view profile_id);

  ProfileRows(Connection& db, std::vector<std::string> ids, Prepare prepare)
      : db_(db), ids_(std::move(ids)), prepare_(prepare) {}

  void restart() {
    rows_.reset();
    next_profile_ = 0;
  }
  void close() { rows_.reset(); }

  // The statement on its next row, or null once every profile is read.
  ExportResultOf<const Statement*> next() {
    for (;;) {
      if (!rows_) {
        if (next_profile_ == ids_.size()) return nullptr;
        DbResult<Statement> rows = prepare_(db_, ids_[next_profile_++]);
        if (!rows) return unexpected(ExportError::db(rows.error()));
        rows_.emplace(std::move(rows).value());
      }
      auto row = rows_->step();
      if (!row) return unexpected(ExportError::db(DbError(std::move(row).error())));
      if (*row) return &*rows_;
      rows_.reset();
    }
  }

  Connection& db() { return db_; }

 private:
  Connection& db_;
  std::vector<std::string> ids_;
  Prepare prepare_;
  std::optional<Statement> rows_;
  std::size_t next_profile_ = 0;
};

// documents.json made while the archive writer reads it: the rows are read
// again, one at a time, under the database lock the export holds, so they
// are the rows the size was counted from. Its bytes are the list
// write_document_list_pretty_json makes of them.
class DocumentListStream final : public PackListStreamBase {
 public:
  DocumentListStream(Connection& db, std::vector<std::string> ids)
      : rows_(db, std::move(ids), prepare_profile_documents) {}

  void close() override { rows_.close(); }

 private:
  ExportResultOf<void> restart() override {
    rows_.restart();
    return {};
  }

  ExportResultOf<bool> append_record(std::string& out) override {
    QV_ASSIGN_OR_RETURN(const Statement* row, rows_.next());
    if (row == nullptr) return false;
    DbResult<PackDocument> doc = map_pack_document_row(*row);
    if (!doc) return unexpected(ExportError::db(doc.error()));
    out.append(json::to_pretty_json(*doc, 1));
    return true;
  }

  ProfileRows rows_;
};

// The ids of prepare_profile_documents' rows, in its order.
DbResult<Statement> prepare_profile_document_ids(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT d.id FROM documents d JOIN doc_types t ON t.id = d.type_id "
                                                 "WHERE d.profile_id = ?1 ORDER BY d.created_at, d.rowid"));
  QV_TRY(stmt.bind_all(profile_id));
  return stmt;
}

// payments.json made while the archive writer reads it, as documents.json
// is: each document's payments read again, in the export's order of
// documents, so that no more than one document's payments are held.
class PaymentListStream final : public PackListStreamBase {
 public:
  PaymentListStream(Connection& db, std::vector<std::string> ids)
      : rows_(db, std::move(ids), prepare_profile_document_ids) {}

  void close() override {
    rows_.close();
    pending_.clear();
    pending_.shrink_to_fit();
    pending_at_ = 0;
  }

 private:
  ExportResultOf<void> restart() override {
    rows_.restart();
    return {};
  }

  ExportResultOf<bool> append_record(std::string& out) override {
    while (pending_at_ == pending_.size()) {
      QV_ASSIGN_OR_RETURN(const Statement* row, rows_.next());
      if (row == nullptr) return false;
      auto id = row->read_text(0);
      if (!id) return unexpected(ExportError::db(DbError(std::move(id).error())));
      DbResult<std::vector<Payment>> pays = select_payments_by_document(rows_.db(), *id);
      if (!pays) return unexpected(ExportError::db(pays.error()));
      pending_ = std::move(pays).value();
      pending_at_ = 0;
    }
    out.append(json::to_pretty_json(pending_[pending_at_++], 1));
    return true;
  }

  ProfileRows rows_;
  std::vector<Payment> pending_;  // the current document's payments
  std::size_t pending_at_ = 0;
};

// The four document link lists, each sorted by document id (then by its
// other text) in byte order, as SQLite's binary collation compares. The
// exported documents are those of the profiles in ?1 (a JSON array, its
// repeats refused before any is read) whose type row exists, as
// prepare_profile_documents reads them; a void reason is taken from every
// document of the profile.
constexpr std::string_view kScopedDocuments =
    " FROM json_each(?1) s JOIN documents d ON d.profile_id = s.value JOIN doc_types t ON t.id = d.type_id";
constexpr std::string_view kScopedProfileDocuments = " FROM json_each(?1) s JOIN documents d ON d.profile_id = s.value";

std::string document_parties_sql() {
  return "SELECT d.id, d.party_id" + std::string(kScopedDocuments) + " WHERE d.party_id IS NOT NULL ORDER BY d.id, d.party_id";
}
std::string document_recurring_sql() {
  return "SELECT d.id, d.recurring_source_id" + std::string(kScopedDocuments) +
         " WHERE d.recurring_source_id IS NOT NULL ORDER BY d.id, d.recurring_source_id";
}
std::string void_reasons_sql() {
  return "SELECT d.id, d.void_reason" + std::string(kScopedProfileDocuments) +
         " WHERE d.void_reason IS NOT NULL ORDER BY d.id, d.void_reason";
}
std::string document_totals_sql() {
  return "SELECT d.id, d.totals_json" + std::string(kScopedDocuments) + " WHERE d.totals_json IS NOT NULL ORDER BY d.id";
}

template <class T>
DbResult<T> map_link_row(const Statement& stmt) {
  QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
  QV_ASSIGN_OR_RETURN(std::string value, stmt.read_text(1));
  if constexpr (std::is_same_v<T, DocumentTotals>) {
    auto totals = read_totals_from_json_text(value);
    if (!totals) return unexpected(DbError::json(std::move(totals).error().message));
    return DocumentTotals{std::move(id), std::move(*totals)};
  } else {
    return T{std::move(id), std::move(value)};
  }
}

// A link list made while the archive writer reads it, from one query over
// the exported profiles, so that none of its records is held beforehand.
template <class T>
class LinkListStream final : public PackListStreamBase {
 public:
  LinkListStream(Connection& db, std::string sql, std::string scope)
      : db_(db), sql_(std::move(sql)), scope_(std::move(scope)) {}

  void close() override { rows_.reset(); }

 private:
  ExportResultOf<void> restart() override {
    DbResult<Statement> rows = [&]() -> DbResult<Statement> {
      QV_ASSIGN_OR_RETURN(Statement stmt, db_.prepare(sql_));
      QV_TRY(stmt.bind_all(std::string_view(scope_)));
      return stmt;
    }();
    if (!rows) return unexpected(ExportError::db(rows.error()));
    rows_.emplace(std::move(rows).value());
    return {};
  }

  ExportResultOf<bool> append_record(std::string& out) override {
    auto row = rows_->step();
    if (!row) return unexpected(ExportError::db(DbError(std::move(row).error())));
    if (!*row) return false;
    DbResult<T> record = map_link_row<T>(*rows_);
    if (!record) return unexpected(ExportError::db(record.error()));
    out.append(json::to_pretty_json(*record, 1));
    return true;
  }

  Connection& db_;
  std::string sql_;
  std::string scope_;
  std::optional<Statement> rows_;
};

template <class T>
PackMember link_list_member(Connection& db, std::string_view name, std::string sql, const std::string& scope,
                            const PackListSize& size) {
  PackMember m;
  m.name = std::string(name);
  m.stream = std::make_shared<LinkListStream<T>>(db, std::move(sql), scope);
  m.size = size.total();
  return m;
}

// The length of `record`'s text in a list member.
template <class T>
std::uint64_t record_size(const T& record) {
  return json::to_pretty_json(record, 1).size();
}

// What the user knows a document by: its number, else (a draft) its id.
std::string document_name(const Document& doc) { return doc.number_text.value_or(doc.id); }

// The import's own checks (the rows of pack_checks.h) over one exported
// document and its payments, so that an export answered ok always
// restores: why the import would refuse them, with what the user can do;
// none when it takes them. `has_pdf` when a stored PDF travels with the
// document, `pdf` its bytes where they are to be checked; `number` what its
// number text gives under its type's prefix, as the import reads it.
class RestoreCheck {
 public:
  RestoreCheck(const Profile& profile, bool check_codes) : profile_(profile), check_codes_(check_codes) {}

  std::optional<std::string> document(const Document& doc, std::optional<std::int64_t> number, bool has_pdf,
                                      std::optional<std::vector<std::uint8_t>> pdf,
                                      const std::optional<Totals>& totals) const {
    const std::string name = document_name(doc);
    const DocumentFacts facts{
        .status = doc.status,
        .has_number = doc.number_text && !doc.number_text->empty(),
        .number = number,
        .amounts_storable = document_amounts_storable(lines_over_amount_bound(doc.lines, inclusive()), totals),
        .has_pdf = has_pdf};
    if (const PackCheckRow* row = first_refusal(facts)) {
      return export_advice(*row, {{"name", name},
                                  {"status", enum_name(doc.status)},
                                  {"n", number ? std::to_string(*number) : std::string()},
                                  {"bound", std::to_string(kLargestPackNumber)}});
    }
    if (pdf) {
      const std::string number_text = doc.number_text.value_or("");
      const PdfCheckFacts pdf_check{.pdf = pdf_facts_of(*pdf, check_codes_),
                                    .profile_id = doc.profile_id,
                                    .number_text = number_text,
                                    .check_codes = check_codes_};
      if (const PackCheckRow* row = first_refusal(pdf_check)) return export_advice(*row, {{"name", name}});
    }
    return std::nullopt;
  }

  std::optional<std::string> payments(const Document& doc, const std::optional<Totals>& totals,
                                      std::span<const Payment> pays) const {
    if (pays.empty()) return std::nullopt;
    // The pack carries each document with its flag, so a duplicate's
    // payments travel as the import kept them.
    const PaidDocument state{.duplicate_flag = doc.duplicate_flag,
                             .flagged_by_pack = doc.duplicate_flag,
                             .status = doc.status,
                             .purpose = doc.purpose};
    std::optional<std::int64_t> lines_gross;
    if (auto t = compute_totals(doc.lines, inclusive())) lines_gross = t->gross;
    ImportedBalance balance(BalanceAmounts{
        .gross = imported_gross(totals ? std::optional(totals->gross) : std::nullopt, doc.status, lines_gross)});
    for (const Payment& p : pays) {
      if (const PackCheckRow* row = first_refusal(PaymentFacts{.document = state, .amount = p.amount})) {
        return export_advice(*row, {{"amount", amount_text(doc, p.amount)}, {"name", document_name(doc)}});
      }
      balance.add(p.amount);
    }
    if (const PackCheckRow* row = first_refusal(BalanceFacts{.computes = balance.computes()})) {
      return export_advice(*row, {{"name", document_name(doc)}});
    }
    return std::nullopt;
  }

 private:
  PricesIncludeTax inclusive() const { return profile_.prices_include_tax ? PricesIncludeTax::Yes : PricesIncludeTax::No; }

  std::string amount_text(const Document& doc, std::int64_t minor) const {
    return format_money_amount(minor, currency_digits_or_default(doc.currency), profile_.number_style);
  }

  const Profile& profile_;
  bool check_codes_;
};

// What a document's number text gives under its type's prefix, as the
// import reads it (PackMeeting::number_of); the prefixes kept by type.
class DocumentNumbers {
 public:
  explicit DocumentNumbers(Connection& db) : db_(db) {}

  ExportResultOf<std::optional<std::int64_t>> of(const Document& doc) {
    if (!doc.number_text) return std::optional<std::int64_t>();
    auto known = prefixes_.find(doc.doc_type_id);
    if (known == prefixes_.end()) {
      QV_EXPORT_ASSIGN(const DocType type, select_doc_type_by_id(db_, doc.doc_type_id));
      known = prefixes_.emplace(doc.doc_type_id, type.number_prefix).first;
    }
    return number_of_text(*doc.number_text,
                          resolve_prefix(known->second, doc.issue_date.substr(0, std::min<std::size_t>(doc.issue_date.size(), 4))));
  }

 private:
  Connection& db_;
  std::map<std::string, std::string, std::less<>> prefixes_;
};

// Why a document's record, or one of its payments', cannot travel, and
// what the user can do.
std::string oversized_record_advice(const Document& doc) {
  return "document " + doc.number_text.value_or(doc.id) + " holds more than " +
         std::to_string(pack::kLimits.record_bytes >> 20) +
         " MiB of text, more than one record of a pack can; back up the data folder instead";
}

// The import's checks of the setup records a pack carries: each type's
// next number, and each image decoded as the import decodes it.
ExportResultOf<void> check_setup_restores(Connection& db, const SetupTables& t) {
  for (const DocType& type : t.types) {
    if (const PackCheckRow* row = first_refusal(TypeFacts{.next_number = type.next_number})) {
      return unexpected(ExportError::unrestorable(export_advice(
          *row, {{"type", type.name},
                 {"n", std::to_string(type.next_number)},
                 {"bound", std::to_string(kLargestPackNumber + 1)}})));
    }
  }
  for (const PackAsset& asset : t.assets) {
    QV_EXPORT_ASSIGN(const std::vector<std::uint8_t> bytes,
                     read_pack_blob(db, PackBlobRef{PackBlobRef::Source::Asset, asset.row}));
    auto image = normalise_pack_image(bytes, WhiteTransparent::No);
    if (refuses(PackCheckId::image_unreadable, ImageFacts{.decodes = image.has_value()})) {
      return unexpected(ExportError::unrestorable(export_advice(
          pack_check_row(PackCheckId::image_unreadable), {{"id", asset.id}, {"error", image.error().text()}})));
    }
  }
  return {};
}

// A document of the exported profiles whose type, linked party or
// corrected document is another profile's, which the import refuses as
// belonging to another profile (a type, whether or not the pack carries
// it, since no document stores without its type; a party or a corrected
// document when the pack carries its profile too). Older builds could store
// one through a pack. The scope is the profile ids as a JSON array.
constexpr std::string_view kForeignLinkSql =
    "SELECT d.id, d.number_text, 'is of a document type' FROM json_each(?1) s "
    "JOIN documents d ON d.profile_id = s.value JOIN doc_types t ON t.id = d.type_id WHERE t.profile_id != d.profile_id "
    "UNION ALL SELECT d.id, d.number_text, 'is made out to a party' FROM json_each(?1) s "
    "JOIN documents d ON d.profile_id = s.value JOIN counterparties c ON c.id = d.party_id "
    "WHERE c.profile_id != d.profile_id AND c.profile_id IN (SELECT value FROM json_each(?1)) "
    "UNION ALL SELECT d.id, d.number_text, 'corrects a document' FROM json_each(?1) s "
    "JOIN documents d ON d.profile_id = s.value JOIN documents o ON o.id = d.original_doc_id "
    "WHERE o.profile_id != d.profile_id AND o.profile_id IN (SELECT value FROM json_each(?1)) LIMIT 1";

DbResult<std::optional<std::string>> foreign_link_advice(Connection& db, std::string_view scope) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kForeignLinkSql));
  QV_TRY(stmt.bind_all(scope));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(const std::string id, stmt.read_text(0));
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> number, stmt.read_optional_text(1));
  QV_ASSIGN_OR_RETURN(const std::string what, stmt.read_text(2));
  return std::optional(
      export_advice(pack_check_row(PackCheckId::other_profile), {{"name", number.value_or(id)}, {"what", what}}));
}

ExportCounts setup_counts(const SetupTables& t) {
  ExportCounts c;
  c.profiles = t.profiles.size();
  c.types = t.types.size();
  c.catalog_lines = t.catalog.size();
  c.assets = t.assets.size();
  return c;
}

// What a full pack's documents leave to the lists written after them: the
// records held whole (parties, the recurring log, check codes) and the
// sizes of the lists that grow with the book, counted here record by record
// and made again while they are written, so that none of their records is
// kept.
struct BookLists {
  std::vector<CheckCodeSecret> check_codes;
  std::vector<Party> parties;
  std::vector<RecurringLogEntry> recurring_log;
  PackListSize documents_size;
  PackListSize payments_size;
  PackListSize parties_size;
  PackListSize recurring_size;
  PackListSize void_reasons_size;
  PackListSize totals_size;
};

// The archive's entries, known before a document is read: the setup
// members, the seven lists of a full pack, the check-code member and one
// member per stored PDF. A pack over the entry cap is refused here, before
// its documents cost any memory.
ExportResultOf<std::uint64_t> count_pack_entries(Connection& db, const SetupTables& tables,
                                                 std::span<const std::string> ids) {
  std::uint64_t entries = 6 + (tables.signers.empty() ? 0 : 1) + tables.assets.size() + 8 + 2;
  bool secrets = false;
  auto counted = db.prepare(row_sql::kPackPdfCount);
  if (!counted) return unexpected(ExportError::db(DbError(std::move(counted).error())));
  for (const std::string& id : ids) {
    QV_EXPORT_ASSIGN(const std::optional<std::string> secret, get_setting(db, check_code_secret_key(id)));
    secrets = secrets || secret.has_value();
    auto bound = counted->bind_all(id);
    if (!bound) return unexpected(ExportError::db(DbError(std::move(bound).error())));
    auto row = counted->step();
    if (!row) return unexpected(ExportError::db(DbError(std::move(row).error())));
    auto n = counted->read_i64(0);
    if (!n) return unexpected(ExportError::db(DbError(std::move(n).error())));
    entries += static_cast<std::uint64_t>(*n);
    counted->reset();
  }
  if (secrets) ++entries;
  if (entries > pack::kLimits.entries) return unexpected(ExportError::unrestorable(unrestorable_advice(ids.size())));
  return entries;
}

// The stored PDF of a document, by its id, as select_pack_pdf reads it.
constexpr std::string_view kPackPdfRowSql =
    "SELECT d.rowid, length(p.pdf_blob) FROM documents d JOIN document_pdfs p ON p.document_id = d.id WHERE d.id = ?1 "
    "AND d.status != 'draft' AND d.pdf_path IS NOT NULL";

// One exported document, read once: its payments', links' and record's
// sizes counted into `book`, its PDF member (by rowid) appended to
// `members`, and the import's checks run over it and its payments.
ExportResultOf<void> gather_document(Connection& db, Statement& pdf_row, const RestoreCheck& restores,
                                     DocumentNumbers& numbers, const PackDocument& doc, BookLists& book,
                                     std::vector<PackMember>& members) {
  QV_EXPORT_ASSIGN(const std::vector<Payment> pays, select_payments_by_document(db, doc.id));
  for (const Payment& p : pays) {
    const std::uint64_t text = record_size(p);
    if (text > pack::kLimits.record_bytes) return unexpected(ExportError::unrestorable(oversized_record_advice(doc)));
    book.payments_size.add(text);
  }
  QV_EXPORT_ASSIGN(const std::optional<PdfRow> pdf, select_pack_pdf(pdf_row, doc.id));
  // The PDF is read here only to be checked, one at a time; the archive
  // writer reads it again when its turn comes. One over the member cap
  // is refused for its size, unread, once the members are counted.
  std::optional<std::vector<std::uint8_t>> pdf_bytes;
  if (pdf && pdf->size <= pack::kLimits.file_bytes) {
    QV_EXPORT_ASSIGN(pdf_bytes, read_pack_blob(db, PackBlobRef{PackBlobRef::Source::Pdf, pdf->row}));
  }
  if (pdf) {
    PackMember member;
    member.name = std::string(pack::kPdfsPrefix) + doc.id + ".pdf";
    member.blob = PackBlobRef{PackBlobRef::Source::Pdf, pdf->row};
    member.size = pdf->size;
    members.push_back(std::move(member));
  }
  QV_EXPORT_ASSIGN(const std::optional<std::string> party, select_document_party_id(db, doc.id));
  if (party) book.parties_size.add(record_size(DocumentParty{doc.id, *party}));
  QV_EXPORT_ASSIGN(const std::optional<std::string> source, select_document_recurring_source(db, doc.id));
  if (source) book.recurring_size.add(record_size(DocumentRecurring{doc.id, *source}));
  QV_EXPORT_ASSIGN(std::optional<Totals> totals, select_document_totals(db, doc.id));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> number, numbers.of(doc));
  if (auto why = restores.document(doc, number, pdf.has_value(), std::move(pdf_bytes), totals)) {
    return unexpected(ExportError::unrestorable(*why));
  }
  if (auto why = restores.payments(doc, totals, pays)) return unexpected(ExportError::unrestorable(*why));
  if (totals) book.totals_size.add(record_size(DocumentTotals{doc.id, std::move(*totals)}));
  const std::uint64_t text = json::to_pretty_json(doc, 1).size();
  // The reader holds one record of documents.json at a time, each
  // within its record cap.
  if (text > pack::kLimits.record_bytes) return unexpected(ExportError::unrestorable(oversized_record_advice(doc)));
  book.documents_size.add(text);
  return {};
}

// One exported profile's book: its check code, parties and recurring log
// kept in `book`, its void reasons counted, and each of its documents
// gathered in the export's order.
ExportResultOf<void> gather_profile(Connection& db, Statement& pdf_row, const Profile& profile, BookLists& book,
                                    std::vector<PackMember>& members) {
  const std::string& id = profile.id;
  QV_EXPORT_ASSIGN(const std::optional<std::string> secret, get_setting(db, check_code_secret_key(id)));
  if (secret) book.check_codes.push_back(CheckCodeSecret{id, *secret});
  const RestoreCheck restores(profile, secret.has_value());
  DocumentNumbers numbers(db);
  QV_EXPORT_ASSIGN(std::vector<Party> ps, select_parties_by_profile(db, id, true));
  std::move(ps.begin(), ps.end(), std::back_inserter(book.parties));
  QV_EXPORT_ASSIGN(std::vector<RecurringLogEntry> log, select_recurring_log_by_profile(db, id));
  std::move(log.begin(), log.end(), std::back_inserter(book.recurring_log));
  QV_EXPORT_ASSIGN(const auto reasons, select_void_reasons_by_profile(db, id));
  for (const auto& [doc_id, reason] : reasons) book.void_reasons_size.add(record_size(DocumentVoidReason{doc_id, reason}));
  QV_EXPORT_ASSIGN(Statement rows, prepare_profile_documents(db, id));
  for (;;) {
    auto row = rows.step();
    if (!row) return unexpected(ExportError::db(DbError(std::move(row).error())));
    if (!*row) break;
    QV_EXPORT_ASSIGN(const PackDocument doc, map_pack_document_row(rows));
    QV_TRY(gather_document(db, pdf_row, restores, numbers, doc, book, members));
  }
  return {};
}

// Sorts the PDF members from `from` on by document id, which every PDF
// member's name holds between the same folder and extension. The ids are
// unique, so an unstable sort gives the same order, and sorts in place: a
// stable one would hold a copy of every member at once.
void sort_pdf_members(std::vector<PackMember>& members, std::size_t from) {
  const auto pdf_key = [](const PackMember& p) {
    return std::string_view(p.name).substr(pack::kPdfsPrefix.size(), p.name.size() - pack::kPdfsPrefix.size() - 4);
  };
  const auto pdfs = members.begin() + static_cast<std::ptrdiff_t>(from);
  std::sort(pdfs, members.end(), [&](const PackMember& a, const PackMember& b) { return pdf_key(a) < pdf_key(b); });
}

// The members of a full pack's lists, in archive order: those held whole
// are made (and `book`'s records let go as each is), the others stream
// from the database when written. A document linked to another profile's
// record is refused here.
ExportResultOf<std::vector<PackMember>> book_list_members(Connection& db, std::span<const std::string> ids,
                                                          BookLists& book) {
  std::vector<PackMember> lists;
  lists.push_back(pack_json_member(pack::kParties, write_party_list_pretty_json(book.parties)));
  book.parties = {};
  const std::vector<std::string> scope_ids(ids.begin(), ids.end());
  {
    PackMember documents;
    documents.name = std::string(pack::kDocuments);
    documents.stream = std::make_shared<DocumentListStream>(db, scope_ids);
    documents.size = book.documents_size.total();
    lists.push_back(std::move(documents));
  }
  {
    PackMember list;
    list.name = std::string(pack::kPayments);
    list.stream = std::make_shared<PaymentListStream>(db, scope_ids);
    list.size = book.payments_size.total();
    lists.push_back(std::move(list));
  }
  const std::string scope = json::to_json(scope_ids);
  QV_EXPORT_ASSIGN(const std::optional<std::string> foreign, foreign_link_advice(db, scope));
  if (foreign) return unexpected(ExportError::unrestorable(*foreign));
  lists.push_back(
      link_list_member<DocumentParty>(db, pack::kDocumentParties, document_parties_sql(), scope, book.parties_size));
  lists.push_back(link_list_member<DocumentRecurring>(db, pack::kDocumentRecurring, document_recurring_sql(), scope,
                                                      book.recurring_size));
  lists.push_back(link_list_member<DocumentVoidReason>(db, pack::kDocumentVoidReasons, void_reasons_sql(), scope,
                                                       book.void_reasons_size));
  lists.push_back(
      link_list_member<DocumentTotals>(db, pack::kDocumentTotals, document_totals_sql(), scope, book.totals_size));
  lists.push_back(pack_json_member(pack::kRecurringLog, write_pack_list_pretty_json(book.recurring_log)));
  book.recurring_log = {};
  if (!book.check_codes.empty()) lists.push_back(pack_check_codes_entry(book.check_codes));
  return lists;
}

}  // namespace

ExportResultOf<std::vector<std::string>> resolve_profile_selection(const ProfileSelection& selection,
                                                                   Connection& db) {
  if (selection.form == ProfileSelection::Form::List) return selection.ids;
  if (selection.word != "all") return unexpected(ExportError::bad_selection(selection.word));
  QV_EXPORT_ASSIGN(const std::vector<Profile> profiles, select_profiles(db, true));
  std::vector<std::string> out;
  out.reserve(profiles.size());
  for (const Profile& p : profiles) out.push_back(p.id);
  return out;
}

ExportResultOf<SetupTables> collect_setup_tables(Connection& db, std::span<const std::string> ids) {
  SetupTables t;
  std::set<std::string, std::less<>> collected;
  const auto collect_asset = [&](std::string_view asset_id) -> ExportResultOf<void> {
    if (collected.contains(asset_id)) return {};
    QV_EXPORT_ASSIGN(PackAsset asset, select_pack_asset(db, asset_id));
    collected.insert(asset.id);
    t.assets.push_back(std::move(asset));
    return {};
  };
  std::set<std::string_view> seen;
  for (const std::string& id : ids) {
    if (!seen.insert(id).second) return unexpected(ExportError::profile_twice(id));
  }
  for (const std::string& id : ids) {
    DbResult<Profile> profile = select_profile_by_id(db, id);
    if (!profile) {
      if (profile.error().kind() == DbError::Kind::NotFound) return unexpected(ExportError::no_such_profile(id));
      return unexpected(ExportError::db(profile.error()));
    }
    t.defaults.push_back(defaults_from_profile(*profile));
    QV_EXPORT_ASSIGN(std::vector<DocType> types, select_doc_types_by_profile(db, id, true));
    QV_EXPORT_ASSIGN(const auto kinds, select_builtin_kinds_by_profile(db, id));
    for (DocType& type : types) {
      PackDocType& packed = t.types.emplace_back(PackDocType{std::move(type), std::nullopt});
      if (const auto kind = kinds.find(packed.id); kind != kinds.end()) packed.builtin = kind->second;
    }
    QV_EXPORT_ASSIGN(std::vector<CatalogLine> lines, select_catalog_lines_by_profile(db, id));
    std::move(lines.begin(), lines.end(), std::back_inserter(t.catalog));
    for (const std::string_view kind : {mark_kinds::kLogo, mark_kinds::kStamp, mark_kinds::kSignature}) {
      QV_EXPORT_ASSIGN(const std::optional<std::string> asset_id, select_profile_mark_asset_id(db, id, kind));
      if (!asset_id) continue;
      // Each image once: two marks showing one image would otherwise give
      // two members of one name, and no export of the profile could succeed.
      QV_TRY(collect_asset(*asset_id));
      t.marks.push_back(MarkRef{id, std::string(kind), *asset_id});
    }
    QV_EXPORT_ASSIGN(std::vector<Signer> signers, select_signers_by_profile(db, id));
    for (const Signer& s : signers) {
      if (s.asset_id) QV_TRY(collect_asset(*s.asset_id));
    }
    std::move(signers.begin(), signers.end(), std::back_inserter(t.signers));
    QV_TRY(from_db<ExportError>(append_record_times(db, kSetupTimes, id, t.times)));
    t.profiles.push_back(std::move(profile).value());
  }
  std::stable_sort(t.assets.begin(), t.assets.end(),
                   [](const PackAsset& a, const PackAsset& b) { return a.id < b.id; });
  return t;
}

ExportResultOf<BuiltPack> build_setup_zip(Connection& db, std::span<const std::string> ids) {
  QV_ASSIGN_OR_RETURN(SetupTables tables, collect_setup_tables(db, ids));
  QV_TRY(check_setup_restores(db, tables));
  BuiltPack out;
  out.counts = setup_counts(tables);
  out.pack.members = pack_setup_entries(tables, make_manifest(db, pack::kKindSetup, ids));
  out.pack.members.push_back(pack_record_times_entry(tables.times));
  QV_TRY(check_pack_members(out.pack.members, ids.size()));
  return out;
}

ExportResultOf<BuiltPack> build_pack_zip(Connection& db, std::span<const std::string> ids) {
  QV_ASSIGN_OR_RETURN(SetupTables tables, collect_setup_tables(db, ids));
  QV_ASSIGN_OR_RETURN(const std::uint64_t entries, count_pack_entries(db, tables, ids));
  QV_TRY(check_setup_restores(db, tables));

  BuiltPack out;
  out.counts = setup_counts(tables);
  std::vector<PackMember>& m = out.pack.members;
  m = pack_setup_entries(tables, make_manifest(db, pack::kKindPack, ids));
  tables.types = {};
  tables.catalog = {};
  tables.signers = {};
  // The PDF members are the most of a book's entries: each is its name and
  // its document's rowid, gathered in place at the list's end, where the
  // lists are put before them once they are counted.
  const std::size_t lists_at = m.size();
  m.reserve(static_cast<std::size_t>(entries));
  auto prepared = db.prepare(kPackPdfRowSql);
  if (!prepared) return unexpected(ExportError::db(DbError(std::move(prepared).error())));
  Statement pdf_row = std::move(prepared).value();
  BookLists book;
  for (const std::string& id : ids) {
    const auto profile = std::find_if(tables.profiles.begin(), tables.profiles.end(),
                                      [&](const Profile& p) { return p.id == id; });
    QV_CHECK(profile != tables.profiles.end());
    QV_TRY(gather_profile(db, pdf_row, *profile, book, m));
  }
  sort_pdf_members(m, lists_at);

  out.counts.parties = book.parties.size();
  out.counts.documents = book.documents_size.records();
  out.counts.payments = book.payments_size.records();
  out.counts.pdfs = m.size() - lists_at;

  QV_ASSIGN_OR_RETURN(std::vector<PackMember> lists, book_list_members(db, ids, book));
  m.insert(m.begin() + static_cast<std::ptrdiff_t>(lists_at), std::make_move_iterator(lists.begin()),
           std::make_move_iterator(lists.end()));
  for (const std::string& id : ids) QV_TRY(from_db<ExportError>(append_record_times(db, kBookTimes, id, tables.times)));
  m.push_back(pack_record_times_entry(tables.times));
  std::vector<Deletion> deletions;
  for (const std::string& id : ids) {
    QV_EXPORT_ASSIGN(std::vector<Deletion> of_profile, select_deletions_by_profile(db, id));
    std::move(of_profile.begin(), of_profile.end(), std::back_inserter(deletions));
  }
  m.push_back(pack_deletions_entry(deletions));
  QV_TRY(check_pack_members(m, ids.size()));
  return out;
}

fs::path partial_path_for(const fs::path& dest) {
  // Hidden, of one length whatever the destination's name, and the same for
  // the same destination, so that a retry removes what a kill left.
  const std::string name = dest.filename().string();
  const std::string digest =
      sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size())).substr(0, 32);
  return dest.parent_path() / (".qv-" + digest + ".part");
}

ExportResultOf<void> write_atomic(platform::Files& files, Connection& db, const fs::path& dest,
                                  const PackToWrite& pack, const PackProgress& progress) {
  const fs::path partial = partial_path_for(dest);
  // A partial file left by a process that was killed mid-write.
  if (auto removed = files.remove(partial); !removed) return unexpected(ExportError::io(removed.error()));
  auto writer = files.create_writer(partial, platform::FileMode::Private);
  if (!writer) return unexpected(ExportError::io(writer.error()));
  // The writer removes the partial file if it is dropped before keep().
  QV_TRY(zip_pack_entries(db, pack.members, **writer, progress));
  if (auto kept = (*writer)->keep(dest); !kept) return unexpected(ExportError::io(kept.error()));
  return {};
}

}  // namespace quorvane
