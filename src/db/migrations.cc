#include "db/migrations.h"

#include <string>

namespace quorvane {

namespace {

constexpr std::string_view kStep1 = R"sql(
CREATE TABLE profiles (
  id TEXT PRIMARY KEY,
  display_name TEXT NOT NULL,
  legal_name TEXT NOT NULL,
  trading_name TEXT,
  is_company INTEGER NOT NULL,
  addr1 TEXT,
  addr2 TEXT,
  city TEXT,
  region TEXT,
  postcode TEXT,
  country TEXT,
  phone TEXT,
  email TEXT,
  website TEXT,
  tax_id TEXT,
  tax_id_label TEXT,
  second_id TEXT,
  second_id_label TEXT,
  default_tax_rate INTEGER,
  prices_include_tax INTEGER NOT NULL DEFAULT 0,
  payment_note TEXT,
  currency TEXT NOT NULL,
  due_days INTEGER NOT NULL,
  paper TEXT NOT NULL,
  number_style TEXT,
  date_style TEXT,
  docs_folder_bookmark BLOB,
  archived INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE assets (
  id TEXT PRIMARY KEY,
  profile_id TEXT NOT NULL REFERENCES profiles(id),
  kind TEXT NOT NULL CHECK (kind IN ('logo','stamp','signature')),
  bytes BLOB NOT NULL,
  mime TEXT NOT NULL,
  w INTEGER NOT NULL,
  h INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE profile_marks (
  profile_id TEXT NOT NULL REFERENCES profiles(id),
  kind TEXT NOT NULL,
  asset_id TEXT NOT NULL REFERENCES assets(id),
  PRIMARY KEY (profile_id, kind)
);
CREATE TABLE doc_types (
  id TEXT PRIMARY KEY,
  profile_id TEXT NOT NULL REFERENCES profiles(id),
  builtin TEXT,
  name TEXT NOT NULL,
  prefix TEXT NOT NULL,
  next_number INTEGER NOT NULL DEFAULT 1,
  last_alloc_year INTEGER,
  reset_yearly INTEGER NOT NULL DEFAULT 0,
  pad INTEGER,
  purpose TEXT NOT NULL,
  default_notes TEXT,
  layout_json TEXT NOT NULL,
  recurring_interval TEXT,
  recurring_next TEXT,
  recurring_anchor_day INTEGER,
  archived INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE counterparties (
  id TEXT PRIMARY KEY,
  profile_id TEXT NOT NULL REFERENCES profiles(id),
  name TEXT NOT NULL,
  address TEXT,
  email TEXT,
  phone TEXT,
  tax_id TEXT,
  currency TEXT,
  due_days INTEGER,
  notes TEXT,
  archived INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE catalog_lines (
  id TEXT PRIMARY KEY,
  profile_id TEXT NOT NULL REFERENCES profiles(id),
  description TEXT NOT NULL,
  unit TEXT,
  unit_price INTEGER NOT NULL,
  tax_rate INTEGER,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE documents (
  id TEXT PRIMARY KEY,
  profile_id TEXT NOT NULL REFERENCES profiles(id),
  type_id TEXT NOT NULL REFERENCES doc_types(id),
  number INTEGER,
  number_text TEXT,
  status TEXT NOT NULL,
  imported_duplicate INTEGER NOT NULL DEFAULT 0,
  party_id TEXT REFERENCES counterparties(id),
  party_json TEXT NOT NULL,
  issuer_json TEXT,
  currency TEXT NOT NULL,
  issue_date TEXT NOT NULL,
  supply_date TEXT,
  due_date TEXT,
  reference TEXT,
  notes TEXT,
  lines_json TEXT NOT NULL,
  totals_json TEXT,
  layout_snapshot_json TEXT NOT NULL,
  original_doc_id TEXT,
  pdf_blob BLOB,
  pdf_sha256 TEXT,
  pdf_path TEXT,
  issued_at INTEGER,
  recurring_source_id TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX idx_documents_number_text ON documents(profile_id, number_text)
  WHERE number_text IS NOT NULL AND imported_duplicate = 0;
CREATE TABLE payments (
  id TEXT PRIMARY KEY,
  document_id TEXT NOT NULL REFERENCES documents(id),
  paid_on TEXT NOT NULL,
  amount_minor INTEGER NOT NULL,
  method TEXT NOT NULL,
  reference TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT
);
CREATE TABLE recurring_log (
  id TEXT PRIMARY KEY,
  source_kind TEXT NOT NULL,
  source_id TEXT NOT NULL,
  ran_at INTEGER NOT NULL,
  created_document_id TEXT
);
)sql";

constexpr std::string_view kStep2 = "ALTER TABLE documents ADD COLUMN void_reason TEXT;";

constexpr std::string_view kStep3 = "ALTER TABLE documents ADD COLUMN valid_until TEXT;";

// The signers that stand in for existing signature marks get ids of 32 hex
// digits made by SQLite itself, and SQLite's clock for their time stamps.
constexpr std::string_view kStep4 = R"sql(
CREATE TABLE signers (
  id TEXT PRIMARY KEY,
  profile_id TEXT NOT NULL REFERENCES profiles(id),
  name TEXT NOT NULL DEFAULT '',
  title TEXT,
  asset_id TEXT REFERENCES assets(id),
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX idx_signers_profile ON signers(profile_id, sort_order);
INSERT INTO signers (id, profile_id, name, title, asset_id, sort_order, created_at, updated_at)
  SELECT lower(hex(randomblob(16))), profile_id, '', NULL, asset_id, 0,
         CAST(strftime('%s', 'now') AS INTEGER), CAST(strftime('%s', 'now') AS INTEGER)
  FROM profile_marks WHERE kind = 'signature';
ALTER TABLE documents ADD COLUMN signer_id TEXT;
)sql";

// The stored PDFs leave the documents rows for a table of their own, so
// that the lists and sums that walk every row of a profile never page
// through the bytes. The index made at open that names the old column goes
// first: a column an index names cannot be dropped.
constexpr std::string_view kStep5 = R"sql(
CREATE TABLE document_pdfs (
  document_id TEXT PRIMARY KEY REFERENCES documents(id) ON DELETE CASCADE ON UPDATE CASCADE,
  pdf_blob BLOB NOT NULL
);
INSERT INTO document_pdfs (document_id, pdf_blob)
  SELECT id, pdf_blob FROM documents WHERE pdf_blob IS NOT NULL ORDER BY rowid;
DROP INDEX IF EXISTS idx_documents_profile_no_pack_pdf;
ALTER TABLE documents DROP COLUMN pdf_blob;
)sql";

constexpr std::array<std::string_view, 5> kSteps = {kStep1, kStep2, kStep3, kStep4, kStep5};

// The column each of steps 2 to 4 adds to `documents`; a database that
// already has it only needs the version. Step 5 has no probe: it always
// runs.
constexpr std::array<std::string_view, 5> kProbedColumn = {"", "void_reason", "valid_until", "signer_id", ""};

DbResult<bool> documents_has_column(Connection& db, std::string_view column) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT COUNT(*) FROM pragma_table_info('documents') WHERE name = ?1"));
  QV_TRY(stmt.bind_all(column));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t count, stmt.read_i64(0));
  return count >= 1;
}

}  // namespace

const std::array<std::string_view, 5>& migration_steps() { return kSteps; }

DbResult<std::int64_t> read_schema_version(Connection& db) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("PRAGMA user_version"));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t version, stmt.read_i64(0));
  return version;
}

DbResult<void> run_migrations(Connection& db) {
  QV_ASSIGN_OR_RETURN(std::int64_t current, read_schema_version(db));
  if (current > kSchemaVersion) return unexpected(DbError::newer_schema(current, kSchemaVersion));
  if (current < 0) current = 0;
  if (current == kSchemaVersion) return {};

  for (std::int64_t n = current + 1; n <= kSchemaVersion; ++n) {
    const auto index = static_cast<std::size_t>(n - 1);
    const std::string version_pragma = "PRAGMA user_version = " + std::to_string(n) + ";";
    if (!kProbedColumn[index].empty()) {
      QV_ASSIGN_OR_RETURN(const bool present, documents_has_column(db, kProbedColumn[index]));
      if (present) {
        QV_TRY(db.execute_batch(version_pragma));
        continue;
      }
    }
    std::string batch;
    batch.reserve(kSteps[index].size() + 64);
    batch.append("BEGIN;\n").append(kSteps[index]).append("\n").append(version_pragma).append("\nCOMMIT;");
    if (auto done = db.execute_batch(batch); !done) {
      // The rollback's own failure is of no use to the caller; the step's
      // error is what it needs, and closing the connection undoes whatever
      // a failed rollback leaves open.
      (void)db.execute_batch("ROLLBACK;");
      return unexpected(DbError(std::move(done).error()));
    }
  }
  return {};
}

}  // namespace quorvane
