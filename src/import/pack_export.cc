#include "import/pack_export.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "db/assets.h"
#include "db/catalog.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/queries.h"
#include "db/settings.h"
#include "db/signers.h"
#include "db/types.h"
#include "import/pack_reader.h"
#include "util/sha256.h"
#include "model/document.h"
#include "model/party.h"
#include "model/payment.h"
#include "money/line.h"
#include "money/money.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The MIME type and size of an image, without its bytes.
DbResult<PackAsset> select_pack_asset(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT mime, length(bytes) FROM assets WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  PackAsset asset;
  asset.id = std::string(id);
  QV_ASSIGN_OR_RETURN(asset.mime, stmt.read_text(0));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> size, stmt.read_optional_i64(1));
  asset.size = static_cast<std::uint64_t>(std::max<std::int64_t>(0, size.value_or(0)));
  return asset;
}

// The size of the PDF that travels with a document: only one that is not a
// draft and has both its bytes and its path; none otherwise.
DbResult<std::optional<std::uint64_t>> select_pack_pdf_size(Statement& stmt, std::string_view document_id) {
  stmt.reset();
  QV_TRY(stmt.bind_all(document_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  std::optional<std::uint64_t> out;
  if (row) {
    QV_ASSIGN_OR_RETURN(const std::int64_t size, stmt.read_i64(0));
    out = static_cast<std::uint64_t>(std::max<std::int64_t>(0, size));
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

template <class T>
ExportResultOf<T> from_db(DbResult<T> r) {
  if (!r) return unexpected(ExportError::db(r.error()));
  return std::move(r).value();
}

#define QV_EXPORT_ASSIGN(lhs, expr) QV_ASSIGN_OR_RETURN(lhs, from_db(expr))

// The documents of a profile in the order an export lists them.
DbResult<Statement> prepare_profile_documents(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(std::string(kDocumentSelect) +
                                                 " WHERE d.profile_id = ?1 ORDER BY d.created_at, d.rowid"));
  QV_TRY(stmt.bind_all(profile_id));
  return stmt;
}

// documents.json is the pretty list write_document_list_pretty_json makes:
// "[", each document at depth 1 after a newline (and a comma from the
// second on), then a newline and "]", or "[]" for none. Made here one
// document at a time, so the list is never whole in memory.
void append_document_element(std::string& out, bool first, const Document& doc) {
  if (!first) out.push_back(',');
  out.append("\n  ");
  out.append(write_document_pretty_json(doc, 1));
}

std::string_view document_list_end(bool empty) { return empty ? "]" : "\n]"; }

// documents.json made while the archive writer reads it: the rows are read
// again, one at a time, under the database lock the export holds, so they
// are the rows the size was counted from.
class DocumentListStream final : public PackStream {
 public:
  DocumentListStream(Connection& db, std::vector<std::string> ids) : db_(db), ids_(std::move(ids)) {}

  ExportResultOf<void> open() override {
    close();
    started_ = false;
    empty_ = true;
    next_profile_ = 0;
    return {};
  }

  ExportResultOf<bool> next(std::string& out) override {
    if (!started_) {
      started_ = true;
      out.push_back('[');
      return true;
    }
    for (;;) {
      if (!rows_) {
        if (next_profile_ == ids_.size()) {
          out.append(document_list_end(empty_));
          return false;
        }
        DbResult<Statement> rows = prepare_profile_documents(db_, ids_[next_profile_++]);
        if (!rows) return unexpected(ExportError::db(rows.error()));
        rows_.emplace(std::move(rows).value());
      }
      auto row = rows_->step();
      if (!row) return unexpected(ExportError::db(DbError(std::move(row).error())));
      if (!*row) {
        rows_.reset();
        continue;
      }
      DbResult<Document> doc = map_document_row(*rows_);
      if (!doc) return unexpected(ExportError::db(doc.error()));
      append_document_element(out, empty_, *doc);
      empty_ = false;
      return true;
    }
  }

  void close() override { rows_.reset(); }

 private:
  Connection& db_;
  std::vector<std::string> ids_;
  std::optional<Statement> rows_;
  std::size_t next_profile_ = 0;
  bool started_ = false;
  bool empty_ = true;
};

// payments.json made while the archive writer reads it, as documents.json
// is: each document's payments read again, in the export's order of
// documents, so that no more than one document's payments are held.
class PaymentListStream final : public PackStream {
 public:
  PaymentListStream(Connection& db, std::vector<std::string> ids) : db_(db), ids_(std::move(ids)) {}

  ExportResultOf<void> open() override {
    close();
    started_ = false;
    written_ = 0;
    next_profile_ = 0;
    return {};
  }

  ExportResultOf<bool> next(std::string& out) override {
    if (!started_) {
      started_ = true;
      out.push_back('[');
      return true;
    }
    for (;;) {
      if (pending_at_ < pending_.size()) {
        append_pack_list_element(out, written_ == 0, pending_[pending_at_++]);
        ++written_;
        return true;
      }
      if (!rows_) {
        if (next_profile_ == ids_.size()) {
          out.append(written_ == 0 ? "]" : "\n]");
          return false;
        }
        DbResult<Statement> rows = prepare_profile_document_ids(db_, ids_[next_profile_++]);
        if (!rows) return unexpected(ExportError::db(rows.error()));
        rows_.emplace(std::move(rows).value());
      }
      auto row = rows_->step();
      if (!row) return unexpected(ExportError::db(DbError(std::move(row).error())));
      if (!*row) {
        rows_.reset();
        continue;
      }
      auto id = rows_->read_text(0);
      if (!id) return unexpected(ExportError::db(DbError(std::move(id).error())));
      DbResult<std::vector<Payment>> pays = select_payments_by_document(db_, *id);
      if (!pays) return unexpected(ExportError::db(pays.error()));
      pending_ = std::move(pays).value();
      pending_at_ = 0;
    }
  }

  void close() override {
    rows_.reset();
    pending_.clear();
    pending_.shrink_to_fit();
    pending_at_ = 0;
  }

 private:
  // The ids of prepare_profile_documents' rows, in its order.
  static DbResult<Statement> prepare_profile_document_ids(Connection& db, std::string_view profile_id) {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT d.id FROM documents d JOIN doc_types t ON t.id = d.type_id "
                                                   "WHERE d.profile_id = ?1 ORDER BY d.created_at, d.rowid"));
    QV_TRY(stmt.bind_all(profile_id));
    return stmt;
  }

  Connection& db_;
  std::vector<std::string> ids_;
  std::optional<Statement> rows_;
  std::vector<Payment> pending_;  // the current document's payments
  std::size_t pending_at_ = 0;
  std::uint64_t written_ = 0;
  std::size_t next_profile_ = 0;
  bool started_ = false;
};

// Why the import would refuse a document, with what the user can do, so
// that an export answered ok always restores; none when it would not.
std::optional<std::string> unrestorable_document(const Document& doc, bool has_pdf,
                                                 const std::optional<Totals>& totals, PricesIncludeTax inclusive) {
  const std::string name = "document " + doc.number_text.value_or(doc.id);
  if ((doc.status == Status::issued || doc.status == Status::sent) && !has_pdf) {
    return name + " is issued but has no stored PDF; void it, or back up the data folder instead";
  }
  const auto beyond = [](std::int64_t v) { return v < -kMaxAmountMinor || v > kMaxAmountMinor; };
  bool over = lines_over_amount_bound(doc.lines, inclusive);
  if (totals) {
    over = over || beyond(totals->net) || beyond(totals->discount) || beyond(totals->tax) || beyond(totals->gross);
    for (const TaxBreakdownRow& row : totals->breakdown) over = over || beyond(row.net) || beyond(row.tax);
  }
  if (over) {
    return name + " holds an amount beyond " + std::to_string(kMaxAmountMinor) +
           " minor units, which no import takes; delete it if it is a draft, or back up the data folder instead";
  }
  return std::nullopt;
}

ExportCounts setup_counts(const SetupTables& t) {
  ExportCounts c;
  c.profiles = t.profiles.size();
  c.types = t.types.size();
  c.catalog_lines = t.catalog.size();
  c.assets = t.assets.size();
  return c;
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
  for (const std::string& id : ids) {
    DbResult<Profile> profile = select_profile_by_id(db, id);
    if (!profile) {
      if (profile.error().kind() == DbError::Kind::NotFound) return unexpected(ExportError::no_such_profile(id));
      return unexpected(ExportError::db(profile.error()));
    }
    t.defaults.push_back(defaults_from_profile(*profile));
    QV_EXPORT_ASSIGN(std::vector<DocType> types, select_doc_types_by_profile(db, id, true));
    std::move(types.begin(), types.end(), std::back_inserter(t.types));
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
    t.profiles.push_back(std::move(profile).value());
  }
  std::stable_sort(t.assets.begin(), t.assets.end(),
                   [](const PackAsset& a, const PackAsset& b) { return a.id < b.id; });
  return t;
}

ExportResultOf<BuiltPack> build_setup_zip(Connection& db, std::span<const std::string> ids) {
  QV_ASSIGN_OR_RETURN(SetupTables tables, collect_setup_tables(db, ids));
  BuiltPack out;
  out.counts = setup_counts(tables);
  out.pack.members = pack_setup_entries(tables, make_manifest(db, pack::kKindSetup, ids));
  QV_TRY(check_pack_members(out.pack.members, ids.size()));
  return out;
}

ExportResultOf<BuiltPack> build_pack_zip(Connection& db, std::span<const std::string> ids) {
  QV_ASSIGN_OR_RETURN(SetupTables tables, collect_setup_tables(db, ids));
  std::vector<CheckCodeSecret> check_codes;
  std::vector<Party> parties;
  std::vector<DocumentVoidReason> void_reasons;
  // documents.json is counted here and made again while it is written.
  std::uint64_t document_count = 0;
  std::uint64_t documents_json_size = 1;  // "["
  // payments.json too, the same way.
  std::uint64_t payment_count = 0;
  std::uint64_t payments_json_size = 1;  // "["
  std::vector<PackPdf> pdfs;
  std::vector<DocumentParty> document_parties;
  std::vector<DocumentRecurring> document_recurring;
  std::vector<DocumentTotals> document_totals;

  // The archive's entries are known before a document is read: the setup
  // members, the seven lists of a full pack, the check-code member and one
  // member per stored PDF. A pack over the entry cap is refused here, before
  // its documents cost any memory.
  {
    std::uint64_t entries = 6 + (tables.signers.empty() ? 0 : 1) + tables.assets.size() + 7;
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
  }

  auto prepared = db.prepare(
      "SELECT length(p.pdf_blob) FROM documents d JOIN document_pdfs p ON p.document_id = d.id WHERE d.id = ?1 AND "
      "d.status != 'draft' AND d.pdf_path IS NOT NULL");
  if (!prepared) return unexpected(ExportError::db(DbError(std::move(prepared).error())));
  Statement pdf_size = std::move(prepared).value();
  for (const std::string& id : ids) {
    const auto profile = std::find_if(tables.profiles.begin(), tables.profiles.end(),
                                      [&](const Profile& p) { return p.id == id; });
    const PricesIncludeTax inclusive =
        profile != tables.profiles.end() && profile->prices_include_tax ? PricesIncludeTax::Yes : PricesIncludeTax::No;
    QV_EXPORT_ASSIGN(const std::optional<std::string> secret, get_setting(db, check_code_secret_key(id)));
    if (secret) check_codes.push_back(CheckCodeSecret{id, *secret});
    QV_EXPORT_ASSIGN(std::vector<Party> ps, select_parties_by_profile(db, id, true));
    std::move(ps.begin(), ps.end(), std::back_inserter(parties));
    QV_EXPORT_ASSIGN(const auto reasons, select_void_reasons_by_profile(db, id));
    for (const auto& [doc_id, reason] : reasons) void_reasons.push_back(DocumentVoidReason{doc_id, reason});
    QV_EXPORT_ASSIGN(Statement rows, prepare_profile_documents(db, id));
    for (;;) {
      auto row = rows.step();
      if (!row) return unexpected(ExportError::db(DbError(std::move(row).error())));
      if (!*row) break;
      QV_EXPORT_ASSIGN(const Document doc, map_document_row(rows));
      QV_EXPORT_ASSIGN(const std::vector<Payment> pays, select_payments_by_document(db, doc.id));
      for (const Payment& p : pays) {
        std::string element;
        append_pack_list_element(element, payment_count == 0, p);
        payments_json_size += element.size();
        ++payment_count;
      }
      QV_EXPORT_ASSIGN(const std::optional<std::uint64_t> size, select_pack_pdf_size(pdf_size, doc.id));
      if (size) pdfs.push_back(PackPdf{doc.id, *size});
      QV_EXPORT_ASSIGN(const std::optional<std::string> party, select_document_party_id(db, doc.id));
      if (party) document_parties.push_back(DocumentParty{doc.id, *party});
      QV_EXPORT_ASSIGN(const std::optional<std::string> source, select_document_recurring_source(db, doc.id));
      if (source) document_recurring.push_back(DocumentRecurring{doc.id, *source});
      QV_EXPORT_ASSIGN(std::optional<Totals> totals, select_document_totals(db, doc.id));
      if (auto why = unrestorable_document(doc, size.has_value(), totals, inclusive)) {
        return unexpected(ExportError::unrestorable(*why));
      }
      if (totals) document_totals.push_back(DocumentTotals{doc.id, std::move(*totals)});
      std::string element;
      append_document_element(element, document_count == 0, doc);
      documents_json_size += element.size();
      ++document_count;
    }
  }
  documents_json_size += document_list_end(document_count == 0).size();
  payments_json_size += payment_count == 0 ? 1 : 2;
  const auto by_pair = [](const auto& key) {
    return [key](const auto& a, const auto& b) { return key(a) < key(b); };
  };
  std::sort(pdfs.begin(), pdfs.end(), by_pair([](const PackPdf& p) { return p.document_id; }));
  std::sort(document_parties.begin(), document_parties.end(),
            by_pair([](const DocumentParty& p) { return std::pair(p.document_id, p.party_id); }));
  std::sort(document_recurring.begin(), document_recurring.end(),
            by_pair([](const DocumentRecurring& p) { return std::pair(p.document_id, p.source_id); }));
  std::sort(void_reasons.begin(), void_reasons.end(),
            by_pair([](const DocumentVoidReason& p) { return std::pair(p.document_id, p.reason); }));
  std::stable_sort(document_totals.begin(), document_totals.end(),
                   [](const DocumentTotals& a, const DocumentTotals& b) { return a.document_id < b.document_id; });

  BuiltPack out;
  out.counts = setup_counts(tables);
  out.counts.parties = parties.size();
  out.counts.documents = document_count;
  out.counts.payments = payment_count;
  out.counts.pdfs = pdfs.size();

  std::vector<PackMember>& m = out.pack.members;
  m = pack_setup_entries(tables, make_manifest(db, pack::kKindPack, ids));
  tables = SetupTables{};
  m.push_back(pack_json_member(pack::kParties, write_party_list_pretty_json(parties)));
  parties = {};
  {
    PackMember documents;
    documents.name = std::string(pack::kDocuments);
    documents.stream = std::make_shared<DocumentListStream>(db, std::vector<std::string>(ids.begin(), ids.end()));
    documents.size = documents_json_size;
    m.push_back(std::move(documents));
  }
  // The lists that grow with the book are made record by record while they
  // are written, so their text is never whole beside libzip's directory.
  {
    PackMember list;
    list.name = std::string(pack::kPayments);
    list.stream = std::make_shared<PaymentListStream>(db, std::vector<std::string>(ids.begin(), ids.end()));
    list.size = payments_json_size;
    m.push_back(std::move(list));
  }
  m.push_back(pack_list_stream_member(pack::kDocumentParties, std::move(document_parties)));
  m.push_back(pack_list_stream_member(pack::kDocumentRecurring, std::move(document_recurring)));
  m.push_back(pack_list_stream_member(pack::kDocumentVoidReasons, std::move(void_reasons)));
  m.push_back(pack_list_stream_member(pack::kDocumentTotals, std::move(document_totals)));
  if (!check_codes.empty()) m.push_back(pack_check_codes_entry(check_codes));
  for (const PackPdf& pdf : pdfs) {
    PackMember member;
    member.name = std::string(pack::kPdfsPrefix) + pdf.document_id + ".pdf";
    member.blob = PackBlobRef{PackBlobRef::Source::Pdf, pdf.document_id};
    member.size = pdf.size;
    m.push_back(std::move(member));
  }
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
