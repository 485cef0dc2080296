#include "import/inspect.h"

#include "db/documents.h"
#include "import/pack_check.h"
#include "json/writer.h"

namespace quorvane {
namespace {

template <class T>
ImportResult<T> from_db(DbResult<T> r) {
  if (!r) return unexpected(ImportError::db(r.error()));
  return std::move(r).value();
}

template <class T>
ImportResult<T> from_sql(SqlResult<T> r) {
  if (!r) return unexpected(ImportError::db(DbError(std::move(r).error())));
  return std::move(r).value();
}

}  // namespace

DbResult<bool> row_exists_by_id(Connection& db, PackTable table, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(pack_existing_row_sql(table)));
  QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> row, query_pack_existing_row(stmt, id));
  return row.has_value();
}

ImportResult<ImportReport> inspect_pack(Connection& db, platform::Files& files, const std::filesystem::path& path) {
  QV_ASSIGN_OR_RETURN(const PreparedImport pack, prepare_import(files, path));
  return inspect_prepared_pack(db, pack);
}

ImportResult<ImportReport> inspect_prepared_pack(Connection& db, const PreparedImport& pack) {
  QV_ASSIGN_OR_RETURN(ImportReport report, inspect_pack(db, pack.contents));
  QV_TRY(check_pack_images(db, pack.contents, pack.images));
  return report;
}

ImportResult<ImportReport> inspect_pack(Connection& db, const PackContents& c) {
  QV_TRY(check_pack(db, c));
  ImportReport r;
  for (const Profile& p : c.profiles) {
    QV_ASSIGN_OR_RETURN(const bool exists, from_db(row_exists_by_id(db, PackTable::profiles, p.id)));
    r.profiles.push_back(ImportProfileEntry{p.id, p.display_name, !exists});
  }
  QV_ASSIGN_OR_RETURN(Statement next_number, from_sql(db.prepare(row_sql::kPackNextNumber)));
  QV_ASSIGN_OR_RETURN(Statement schedule, from_sql(db.prepare(row_sql::kTypeRecurring)));
  for (const DocType& t : c.types) {
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> device,
                        from_sql(query_pack_next_number_row(next_number, t.id)));
    ImportTypeEntry e{t.id, t.profile_id, t.name, !device.has_value(), t.number_prefix, t.pad, std::nullopt};
    if (device) {
      e.numbering = numbering_choices(*device, t.next_number);
      QV_ASSIGN_OR_RETURN(const std::optional<TypeRecurringRow> stored,
                          from_sql(query_type_recurring_row(schedule, t.id)));
      if (auto kept = kept_next_run_date(t, stored ? stored->next : std::nullopt)) {
        e.kept_schedule = KeptSchedule{std::move(*kept), t.recurring->next_run_date};
      }
    }
    r.types.push_back(std::move(e));
  }
  for (const CatalogLine& l : c.catalog) {
    QV_ASSIGN_OR_RETURN(const bool exists, from_db(row_exists_by_id(db, PackTable::catalog_lines, l.id)));
    r.catalog_lines.push_back(ImportCatalogEntry{l.id, l.profile_id, l.description, !exists});
  }
  for (const Party& p : c.parties) {
    QV_ASSIGN_OR_RETURN(const bool exists, from_db(row_exists_by_id(db, PackTable::counterparties, p.id)));
    ++(exists ? r.parties_already_present : r.parties_new);
  }
  ImportDocumentClassifier classifier(pack_claim_of(c.documents));
  classifier.reserve(c.documents.size());
  for (std::size_t i = 0; i < c.documents.size(); ++i) {
    const PackDocumentBrief d = c.documents[i];
    QV_ASSIGN_OR_RETURN(const bool exists, from_db(row_exists_by_id(db, PackTable::documents, d.id)));
    bool taken = false;
    if (!exists && d.number_text) {
      QV_ASSIGN_OR_RETURN(taken, from_db(count_documents_with_number(db, d.profile_id, *d.number_text)));
    }
    r.documents.push_back(
        ImportDocumentEntry{d.id, d.number_text,
                            classifier.classify(static_cast<std::uint32_t>(i), d.profile_id, d.number_text, exists,
                                                taken)});
  }
  QV_ASSIGN_OR_RETURN(Statement payment_row, from_sql(db.prepare(pack_existing_row_sql(PackTable::payments))));
  QV_TRY(for_each_pack_payment(c, [&](Payment&& p) -> ImportResult<void> {
    QV_ASSIGN_OR_RETURN(const std::optional<std::int64_t> row, from_sql(query_pack_existing_row(payment_row, p.id)));
    ++(row ? r.payments_already_present : r.payments_new);
    return {};
  }));
  r.manifest = c.manifest;
  return r;
}

std::string serialize_import_report(const ImportReport& r) {
  std::string out = "{\"manifest\":";
  out += write_manifest_json(r.manifest);
  out += ",\"profiles\":" + json::to_json(r.profiles);
  out += ",\"types\":" + json::to_json(r.types);
  out += ",\"catalog_lines\":" + json::to_json(r.catalog_lines);
  out += ",\"parties_new\":" + std::to_string(r.parties_new);
  out += ",\"parties_already_present\":" + std::to_string(r.parties_already_present);
  // A book's list is the bulk of the report: appended as it is, not
  // copied once more behind its key.
  out += ",\"documents\":";
  out += import_documents_json(r.documents);
  out += ",\"payments_new\":" + std::to_string(r.payments_new);
  out += ",\"payments_already_present\":" + std::to_string(r.payments_already_present);
  out += '}';
  return out;
}

}  // namespace quorvane
