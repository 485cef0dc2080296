#include "db/migrations.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <tuple>

#include "db/gross_sql.h"
#include "db/settings.h"
#include "db/short_search.h"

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

// Each document's open balance kept beside it, so that the home screen
// reads one narrow index instead of every document's totals, payments and
// credit notes. The schema keeps it in step itself, through triggers on
// every write that changes what it is made of, whoever writes: issuing, a
// payment recorded or deleted, a status change or void, a credit note
// linked, an import, a hand-made row.
//
// gross_minor is the gross of the stored totals (NULL without, and where
// the totals do not read as JSON with a whole-number gross); balance_minor
// is that gross (0 without) less the document's payments less the gross of
// the issued or sent credit notes linked to it. The sums are made by SUM
// only where the magnitudes summed stay below 2^63, which SUM would refuse
// part-way and fail the write with; past that, and where a counted credit
// note's totals do not read, the balance becomes a floating-point value far
// out of range, as SQLite makes a difference that overflows: a value no
// reader takes as a balance (db/home_figures.h), which makes the home
// screen derive that profile's figures from the documents themselves.
std::string balance_of_row() {
  const auto guarded = [](std::string_view table, std::string_view value, std::string_view condition) {
    std::string sql = "CASE WHEN (SELECT TOTAL(CASE WHEN ";
    sql.append(value).append(" < 0 THEN -1.0 * ").append(value).append(" ELSE 1.0 * ").append(value);
    sql.append(" END) FROM ").append(table).append(" WHERE ").append(condition);
    sql.append(") < 9.2e18 THEN (SELECT coalesce(SUM(").append(value).append("), 0) FROM ").append(table);
    sql.append(" WHERE ").append(condition).append(") ELSE 1e300 END");
    return sql;
  };
  constexpr std::string_view kCounted = "n.original_doc_id = documents.id AND n.status IN ('issued', 'sent')";
  std::string sql = "coalesce(gross_minor, 0) - (";
  sql += guarded("payments p", "p.amount_minor", "p.document_id = documents.id");
  sql += ") - (CASE WHEN EXISTS (SELECT 1 FROM documents n WHERE ";
  sql.append(kCounted).append(" AND n.totals_json IS NOT NULL AND n.gross_minor IS NULL) THEN 1e300 ELSE ");
  sql += guarded("documents n", "n.gross_minor", kCounted);
  sql += " END)";
  return sql;
}


std::string make_step6() {
  const std::string balance = balance_of_row();
  const auto recompute = [&](std::string_view id) {
    return "  UPDATE documents SET balance_minor = " + balance + " WHERE id = " + std::string(id) + ";\n";
  };
  const std::string own_gross =
      "  UPDATE documents SET gross_minor = " + gross_of_totals_sql("totals_json") + " WHERE id = NEW.id;\n";
  std::string sql;
  sql += "ALTER TABLE documents ADD COLUMN gross_minor INTEGER;\n";
  sql += "ALTER TABLE documents ADD COLUMN balance_minor INTEGER NOT NULL DEFAULT 0;\n";
  // The two indexes the balances are summed through, as made at open (an
  // earlier build made them already); without them the first fill would
  // read every document once for each document.
  sql += "CREATE INDEX IF NOT EXISTS idx_documents_original ON documents(original_doc_id);\n";
  sql += "CREATE INDEX IF NOT EXISTS idx_payments_document ON payments(document_id, paid_on);\n";
  sql += "UPDATE documents SET gross_minor = " + gross_of_totals_sql("totals_json") + ";\n";
  sql += "UPDATE documents SET balance_minor = " + balance + ";\n";
  sql += "CREATE TRIGGER documents_balance_insert AFTER INSERT ON documents BEGIN\n" + own_gross +
         recompute("NEW.id") + recompute("NEW.original_doc_id") + "END;\n";
  sql += "CREATE TRIGGER documents_balance_update AFTER UPDATE OF totals_json, status, original_doc_id ON documents "
         "BEGIN\n" +
         own_gross + recompute("NEW.id") + recompute("OLD.original_doc_id") + recompute("NEW.original_doc_id") +
         "END;\n";
  sql += "CREATE TRIGGER documents_balance_delete AFTER DELETE ON documents BEGIN\n" +
         recompute("OLD.original_doc_id") + "END;\n";
  sql += "CREATE TRIGGER payments_balance_insert AFTER INSERT ON payments BEGIN\n" + recompute("NEW.document_id") +
         "END;\n";
  sql += "CREATE TRIGGER payments_balance_delete AFTER DELETE ON payments BEGIN\n" + recompute("OLD.document_id") +
         "END;\n";
  sql += "CREATE TRIGGER payments_balance_update AFTER UPDATE OF document_id, amount_minor ON payments BEGIN\n" +
         recompute("OLD.document_id") + recompute("NEW.document_id") + "END;\n";
  return sql;
}

const std::string& step6() {
  static const std::string text = make_step6();
  return text;
}

// A search index of the texts a document search looks in (the number, the
// party snapshot's name and the reference), its rows keyed by the
// documents' rowids and kept in step by triggers. The trigram tokenizer
// finds any run of three or more characters, ignoring case, so a search
// reads the rows that hold its text instead of every row of the profile;
// what it finds is then tested as the scan tests it.
constexpr std::string_view kFillDocumentSearch = R"sql(
INSERT INTO document_search(rowid, number_text, party_name, reference)
  SELECT rowid, number_text, CASE WHEN json_valid(party_json) THEN json_extract(party_json, '$.name') END, reference
  FROM documents;
)sql";

constexpr std::string_view kStep7Triggers = R"sql(
CREATE TRIGGER documents_search_insert AFTER INSERT ON documents BEGIN
  INSERT INTO document_search(rowid, number_text, party_name, reference)
    VALUES (NEW.rowid, NEW.number_text,
            CASE WHEN json_valid(NEW.party_json) THEN json_extract(NEW.party_json, '$.name') END, NEW.reference);
END;
CREATE TRIGGER documents_search_update AFTER UPDATE OF number_text, party_json, reference ON documents BEGIN
  DELETE FROM document_search WHERE rowid = OLD.rowid;
  INSERT INTO document_search(rowid, number_text, party_name, reference)
    VALUES (NEW.rowid, NEW.number_text,
            CASE WHEN json_valid(NEW.party_json) THEN json_extract(NEW.party_json, '$.name') END, NEW.reference);
END;
CREATE TRIGGER documents_search_delete AFTER DELETE ON documents BEGIN
  DELETE FROM document_search WHERE rowid = OLD.rowid;
END;
)sql";

const std::string& step7() {
  static const std::string text =
      "CREATE VIRTUAL TABLE document_search USING fts5(number_text, party_name, reference, tokenize = 'trigram');" +
      std::string(kFillDocumentSearch) + std::string(kStep7Triggers);
  return text;
}

// The home screen's figures kept per profile and currency, so that they are
// read from a row a currency instead of from every document of the profile.
// The schema keeps them in step itself, whoever writes, through triggers on
// the documents (which see every change of a kept balance, a payment's
// included) and on a type's purpose.
//
// home_currency_figures holds, per profile and currency, what is owed as the
// home screen counts it: the balance of each issued or sent sales document
// that owes (since step 11; see Receivable); `documents` counts them (the row goes with the last one) and
// `first_document_id` names the earliest in creation order (created_at, then
// rowid), which orders the currencies. home_due_balances holds, per profile,
// due date and currency, the balances of the issued or sent sales documents
// that still owe at least one minor unit, so that what is overdue is the sum
// of the rows due before today: a read of the open documents' distinct due
// dates. A document whose kept balance or gross is not an integer (see step
// 6) counts in neither; the home screen derives such a profile's figures
// from the documents themselves.
//
// Each amount is kept as two integer sums, of its high 32 bits (shifted
// with its sign) and of its low 32 bits, which no number of documents a
// file can hold makes leave the 64-bit range: the sums stay exact, whatever
// is added and taken away, and the reader puts them together in a wider
// type. magnitude_high bounds the sum of the amounts' magnitudes (each
// counted as its high bits' magnitude plus one, in units of 2^32): while it
// stays below 2^31, no sum of the currency's amounts in any order can leave
// the 64-bit range; past it the home screen derives the profile's figures
// from the documents, which marks what overflows.
constexpr std::string_view kLow32 = "4294967295";

// What a currency's receivable counts. Step 8 counted every balance and took
// the unlinked credit notes off; step 11 counts only what is owed (a
// balance below zero, overpaid or credited beyond its gross, adds nothing
// to what the other customers owe) and leaves an unlinked credit note as
// the customer's credit, which the statement shows. Each step keeps the
// rule it was written with, so an older file steps through both.
enum class Receivable : std::uint8_t { NetOfCredits, OwedOnly };
constexpr Receivable kReceivable = Receivable::OwedOnly;

// The condition under which the document row `r` counts in
// home_currency_figures, its type's row being `t`.
std::string counted_in_currency(std::string_view r, std::string_view t, Receivable rule) {
  const std::string R(r), T(t);
  if (rule == Receivable::OwedOnly) {
    return R + ".status IN ('issued', 'sent') AND " + T + ".purpose = 'sales' AND typeof(" + R +
           ".balance_minor) = 'integer'";
  }
  return R + ".status IN ('issued', 'sent') AND ((" + T + ".purpose = 'sales' AND typeof(" + R +
         ".balance_minor) = 'integer') OR (" + T + ".purpose = 'credit' AND " + R + ".original_doc_id IS NULL AND typeof(" +
         R + ".gross_minor) = 'integer'))";
}

// The condition under which `r` counts in home_due_balances.
std::string counted_in_due(std::string_view r, std::string_view t) {
  const std::string R(r), T(t);
  return T + ".purpose = 'sales' AND " + R + ".status IN ('issued', 'sent') AND typeof(" + R +
         ".balance_minor) = 'integer' AND " + R + ".balance_minor >= 1 AND " + R + ".due_date IS NOT NULL";
}

// The sign and amount `r` adds to its currency's receivable.
std::string signed_amount_columns(std::string_view r, std::string_view t, Receivable rule) {
  const std::string R(r), T(t);
  if (rule == Receivable::OwedOnly) {
    return "1 AS sign, CASE WHEN " + R + ".balance_minor > 0 THEN " + R + ".balance_minor ELSE 0 END AS v";
  }
  return "CASE " + T + ".purpose WHEN 'sales' THEN 1 ELSE -1 END AS sign, CASE " + T + ".purpose WHEN 'sales' THEN " +
         R + ".balance_minor ELSE " + R + ".gross_minor END AS v";
}

// What one counted amount adds to each kept sum, `c` naming its sign and
// amount.
std::string high_of(std::string_view c) {
  return std::string(c) + ".sign * (" + std::string(c) + ".v >> 32)";
}
std::string low_of(std::string_view c) {
  return std::string(c) + ".sign * (" + std::string(c) + ".v & " + std::string(kLow32) + ")";
}
std::string magnitude_of(std::string_view c) { return "(abs(" + std::string(c) + ".v >> 32) + 1)"; }

// The earliest document, in creation order, that counts in the currency row
// of (`profile`, `currency`) as the table stands.
std::string first_counted(std::string_view profile, std::string_view currency, Receivable rule) {
  return "(SELECT f.id FROM documents f JOIN doc_types ft ON ft.id = f.type_id WHERE f.currency = " +
         std::string(currency) + " AND f.profile_id = " + std::string(profile) + " AND " +
         counted_in_currency("f", "ft", rule) + " ORDER BY f.created_at, f.rowid LIMIT 1)";
}

// A document's place in the kept figures is taken out and put in again by
// adding what it counts for, negated or not, to its rows: a row missing is
// made (even with a negative count, naming the document as its earliest),
// and a row goes only when its count and every sum are back at 0. So the
// sums come out the same in whichever order the triggers of one write run,
// those of step 6 that change a balance included.
std::string add_to_currency_row(std::string_view r, int sign, std::string_view first_on_conflict, Receivable rule) {
  const std::string R(r);
  const std::string neg = sign < 0 ? "-" : "";
  // Under the rule of what is owed, a settled document adds 0 to the sums,
  // so a row can go while a write's triggers are half run (a document taken
  // out before it was put in) and come back made by a later document: a row
  // made anew looks up its earliest document rather than naming this one.
  std::string first_made = R + ".id";
  if (rule == Receivable::OwedOnly) {
    first_made = "CASE WHEN EXISTS (SELECT 1 FROM home_currency_figures h WHERE h.profile_id = " + R +
                 ".profile_id AND h.currency = " + R + ".currency) THEN " + R + ".id ELSE coalesce(" +
                 first_counted(R + ".profile_id", R + ".currency", rule) + ", " + R + ".id) END";
  }
  std::string sql;
  sql += "  INSERT INTO home_currency_figures(profile_id, currency, receivable_high, receivable_low, magnitude_high, "
         "documents, first_document_id) SELECT " + R + ".profile_id, " + R + ".currency, " + neg + "(" + high_of("c") +
         "), " + neg + "(" + low_of("c") + "), " + neg + magnitude_of("c") + ", " + neg + "1, " + first_made + " FROM (SELECT " +
         signed_amount_columns(R, "t", rule) + " FROM doc_types t WHERE t.id = " + R + ".type_id AND " +
         counted_in_currency(R, "t", rule) +
         ") AS c WHERE true ON CONFLICT (profile_id, currency) DO UPDATE SET receivable_high = receivable_high + "
         "excluded.receivable_high, receivable_low = receivable_low + excluded.receivable_low, magnitude_high = "
         "magnitude_high + excluded.magnitude_high, documents = documents + excluded.documents, first_document_id = " +
         std::string(first_on_conflict) + ";\n";
  sql += "  DELETE FROM home_currency_figures WHERE profile_id = " + R + ".profile_id AND currency = " + R +
         ".currency AND documents = 0 AND receivable_high = 0 AND receivable_low = 0 AND magnitude_high = 0;\n";
  return sql;
}

std::string add_to_due_row(std::string_view r, int sign) {
  const std::string R(r);
  const std::string neg = sign < 0 ? "-" : "";
  std::string sql;
  sql += "  INSERT INTO home_due_balances(profile_id, due_date, currency, balance_high, balance_low, documents) SELECT " +
         R + ".profile_id, " + R + ".due_date, " + R + ".currency, " + neg + "(" + R + ".balance_minor >> 32), " + neg +
         "(" + R + ".balance_minor & " + std::string(kLow32) + "), " + neg + "1 FROM doc_types t WHERE t.id = " + R +
         ".type_id AND " + counted_in_due(R, "t") +
         " ON CONFLICT (profile_id, due_date, currency) DO UPDATE SET balance_high = balance_high + "
         "excluded.balance_high, balance_low = balance_low + excluded.balance_low, documents = documents + "
         "excluded.documents;\n";
  sql += "  DELETE FROM home_due_balances WHERE profile_id = " + R + ".profile_id AND due_date = " + R +
         ".due_date AND currency = " + R + ".currency AND documents = 0 AND balance_high = 0 AND balance_low = 0;\n";
  return sql;
}

// The trigger statements that take the pseudo-row OLD out of the kept
// figures. A row that named it as its currency's earliest document looks
// the earliest up again, unless `stays` holds: the same document, key and
// creation order, still counted, so that only its amounts change. While no
// counted document is in the table (one whose own trigger is still to run)
// the row keeps the name, which that trigger puts right.
std::string take_out(std::string_view stays, Receivable rule) {
  std::string first = "CASE WHEN first_document_id = OLD.id";
  if (!stays.empty()) first.append(" AND NOT (").append(stays).append(")");
  first += " THEN coalesce(" + first_counted("OLD.profile_id", "OLD.currency", rule) +
           ", first_document_id) ELSE first_document_id END";
  return add_to_currency_row("OLD", -1, first, rule) + add_to_due_row("OLD", -1);
}

// The trigger statements that put the pseudo-row NEW into the kept figures.
// The earliest document stays the earlier of the one named and this one,
// but where the one named no longer counts (its own trigger still to run,
// or a row made by taking a document out first), it is looked up again.
std::string put_in(Receivable rule) {
  const std::string named_counts =
      "EXISTS (SELECT 1 FROM documents f JOIN doc_types ft ON ft.id = f.type_id WHERE f.id = "
      "home_currency_figures.first_document_id AND f.profile_id = NEW.profile_id AND f.currency = NEW.currency AND " +
      counted_in_currency("f", "ft", rule) + ")";
  const std::string named_earlier =
      "EXISTS (SELECT 1 FROM documents f WHERE f.id = home_currency_figures.first_document_id AND (f.created_at < "
      "NEW.created_at OR (f.created_at = NEW.created_at AND f.rowid < NEW.rowid)))";
  const std::string first = "CASE WHEN " + named_counts + " THEN CASE WHEN " + named_earlier +
                            " THEN first_document_id ELSE NEW.id END ELSE coalesce(" +
                            first_counted("NEW.profile_id", "NEW.currency", rule) + ", NEW.id) END";
  return add_to_currency_row("NEW", 1, first, rule) + add_to_due_row("NEW", 1);
}

// Both tables filled anew from the documents of the profiles `profiles`
// selects (every profile when empty).
std::string fill_home_figures(std::string_view profiles, Receivable rule) {
  const std::string only = profiles.empty() ? "" : " AND d.profile_id IN (" + std::string(profiles) + ")";
  std::string sql;
  sql += "INSERT INTO home_currency_figures(profile_id, currency, receivable_high, receivable_low, magnitude_high, "
         "documents, first_document_id) SELECT c.profile_id, c.currency, SUM(" + high_of("c") + "), SUM(" +
         low_of("c") + "), SUM(" + magnitude_of("c") + "), COUNT(*), " +
         first_counted("c.profile_id", "c.currency", rule) + " FROM (SELECT d.profile_id, d.currency, " +
         signed_amount_columns("d", "t", rule) + " FROM documents d JOIN doc_types t ON t.id = d.type_id WHERE " +
         counted_in_currency("d", "t", rule) + only +
         ") AS c GROUP BY c.profile_id, c.currency;\n";
  sql += "INSERT INTO home_due_balances(profile_id, due_date, currency, balance_high, balance_low, documents) SELECT "
         "d.profile_id, d.due_date, d.currency, SUM(d.balance_minor >> 32), SUM(d.balance_minor & " +
         std::string(kLow32) + "), COUNT(*) FROM documents d JOIN doc_types t ON t.id = d.type_id WHERE " +
         counted_in_due("d", "t") + only + " GROUP BY d.profile_id, d.due_date, d.currency;\n";
  return sql;
}

// The triggers that keep the home figures in step under `rule`.
std::string home_figure_triggers(Receivable rule) {
  // What a document row's place in the figures is made of; an update that
  // changes none of it (a PDF path, a time stamp, the lines of a draft)
  // leaves the figures alone.
  constexpr std::string_view kChanged =
      "OLD.id IS NOT NEW.id OR OLD.rowid IS NOT NEW.rowid OR OLD.profile_id IS NOT NEW.profile_id OR OLD.type_id IS "
      "NOT NEW.type_id OR OLD.status IS NOT NEW.status OR OLD.currency IS NOT NEW.currency OR OLD.due_date IS NOT "
      "NEW.due_date OR OLD.original_doc_id IS NOT NEW.original_doc_id OR OLD.gross_minor IS NOT NEW.gross_minor OR "
      "OLD.balance_minor IS NOT NEW.balance_minor OR OLD.created_at IS NOT NEW.created_at";
  const std::string stays = "NEW.id = OLD.id AND NEW.rowid = OLD.rowid AND NEW.profile_id IS OLD.profile_id AND "
                            "NEW.currency IS OLD.currency AND NEW.created_at IS OLD.created_at AND EXISTS (SELECT 1 "
                            "FROM doc_types t WHERE t.id = NEW.type_id AND " +
                            counted_in_currency("NEW", "t", rule) + ")";
  // The profiles whose documents are of the type a trigger on doc_types
  // fires for.
  constexpr std::string_view kProfilesOfType = "SELECT x.profile_id FROM documents x WHERE x.type_id = NEW.id";
  std::string sql;
  sql += "CREATE TRIGGER documents_home_insert AFTER INSERT ON documents BEGIN\n" + put_in(rule) + "END;\n";
  sql += "CREATE TRIGGER documents_home_update AFTER UPDATE ON documents WHEN " + std::string(kChanged) +
         " BEGIN\n" + take_out(stays, rule) + put_in(rule) + "END;\n";
  sql += "CREATE TRIGGER documents_home_delete AFTER DELETE ON documents BEGIN\n" + take_out("", rule) + "END;\n";
  // A type whose purpose changes changes what each of its documents counts
  // for: the profiles that hold them are counted again. Rare (the purpose
  // of a type in use is seldom changed), and so done in full.
  sql += "CREATE TRIGGER doc_types_home_purpose AFTER UPDATE OF purpose ON doc_types WHEN OLD.purpose IS NOT "
         "NEW.purpose BEGIN\n";
  sql += "  DELETE FROM home_currency_figures WHERE profile_id IN (" + std::string(kProfilesOfType) + ");\n";
  sql += "  DELETE FROM home_due_balances WHERE profile_id IN (" + std::string(kProfilesOfType) + ");\n";
  sql += fill_home_figures(kProfilesOfType, rule) + "END;\n";
  return sql;
}

std::string make_step8() {
  std::string sql;
  sql += "CREATE TABLE home_currency_figures (\n"
         "  profile_id TEXT NOT NULL,\n"
         "  currency TEXT NOT NULL,\n"
         "  receivable_high INTEGER NOT NULL,\n"
         "  receivable_low INTEGER NOT NULL,\n"
         "  magnitude_high INTEGER NOT NULL,\n"
         "  documents INTEGER NOT NULL,\n"
         "  first_document_id TEXT NOT NULL,\n"
         "  PRIMARY KEY (profile_id, currency)\n"
         ") WITHOUT ROWID;\n";
  sql += "CREATE TABLE home_due_balances (\n"
         "  profile_id TEXT NOT NULL,\n"
         "  due_date TEXT NOT NULL,\n"
         "  currency TEXT NOT NULL,\n"
         "  balance_high INTEGER NOT NULL,\n"
         "  balance_low INTEGER NOT NULL,\n"
         "  documents INTEGER NOT NULL,\n"
         "  PRIMARY KEY (profile_id, due_date, currency)\n"
         ") WITHOUT ROWID;\n";
  // The index a currency's earliest document is looked up through, as made
  // at open (an earlier build made it already).
  sql += "CREATE INDEX IF NOT EXISTS idx_documents_profile_currency ON documents(currency, profile_id, created_at);\n";
  sql += fill_home_figures("", Receivable::NetOfCredits);
  sql += home_figure_triggers(Receivable::NetOfCredits);
  return sql;
}

const std::string& step8() {
  static const std::string text = make_step8();
  return text;
}

// When the user last edited each profile, type, catalogue line and signer
// through its own save commands, apart from `updated_at`, which issuing,
// the recurring sweep and imports move too: an import keeps a record edited
// here after its pack was made. Existing rows count as edited when they
// were last changed; catalogue lines, which kept no time at all, as edited
// now, so that no pack made before this step reverts them.
constexpr std::string_view kStep9 = R"sql(
ALTER TABLE profiles ADD COLUMN edited_at INTEGER NOT NULL DEFAULT 0;
UPDATE profiles SET edited_at = updated_at;
ALTER TABLE doc_types ADD COLUMN edited_at INTEGER NOT NULL DEFAULT 0;
UPDATE doc_types SET edited_at = updated_at;
ALTER TABLE signers ADD COLUMN edited_at INTEGER NOT NULL DEFAULT 0;
UPDATE signers SET edited_at = updated_at;
ALTER TABLE catalog_lines ADD COLUMN edited_at INTEGER NOT NULL DEFAULT 0;
UPDATE catalog_lines SET edited_at = CAST(strftime('%s', 'now') AS INTEGER);
)sql";

// When the user last edited each party and draft through its own save
// commands, apart from `updated_at`, which issuing, status changes and
// imports move too: a restore keeps whichever copy of a record was edited
// later. Existing rows count as edited when they were last changed.
// Catalogue lines keep when they were made, as every other record does;
// those made before count as made when they were last edited.
constexpr std::string_view kStep12 = R"sql(
ALTER TABLE counterparties ADD COLUMN edited_at INTEGER NOT NULL DEFAULT 0;
UPDATE counterparties SET edited_at = updated_at;
ALTER TABLE documents ADD COLUMN edited_at INTEGER NOT NULL DEFAULT 0;
UPDATE documents SET edited_at = updated_at;
ALTER TABLE catalog_lines ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0;
UPDATE catalog_lines SET created_at = edited_at;
)sql";

// home_open_counts keeps, per profile, how many documents home's open list
// holds (issued or sent sales documents with an open balance of at least
// one minor unit, the same test as the list's own), so that the list's
// length is one row's read rather than a walk of every open document.
// Each trigger adds what a row's new state counts and takes away what its
// old state counted, so the count holds whatever order the balance
// triggers run in; a profile's row stays at zero once its last open
// document closes.
constexpr std::string_view kStep13 = R"sql(
CREATE TABLE home_open_counts (
  profile_id TEXT PRIMARY KEY NOT NULL,
  documents INTEGER NOT NULL
) WITHOUT ROWID;
INSERT INTO home_open_counts(profile_id, documents)
  SELECT d.profile_id, count(*) FROM documents d JOIN doc_types t ON t.id = d.type_id
  WHERE t.purpose = 'sales' AND d.status IN ('issued', 'sent') AND d.balance_minor >= 1 GROUP BY d.profile_id;
CREATE TRIGGER documents_open_count_insert AFTER INSERT ON documents
WHEN NEW.status IN ('issued', 'sent') AND NEW.balance_minor >= 1 BEGIN
  INSERT INTO home_open_counts(profile_id, documents)
    SELECT NEW.profile_id, 1 FROM doc_types t WHERE t.id = NEW.type_id AND t.purpose = 'sales'
    ON CONFLICT(profile_id) DO UPDATE SET documents = documents + 1;
END;
CREATE TRIGGER documents_open_count_update AFTER UPDATE ON documents
WHEN OLD.status IS NOT NEW.status OR OLD.balance_minor IS NOT NEW.balance_minor OR OLD.type_id IS NOT NEW.type_id
  OR OLD.profile_id IS NOT NEW.profile_id BEGIN
  UPDATE home_open_counts SET documents = documents - 1
    WHERE profile_id = OLD.profile_id AND OLD.status IN ('issued', 'sent') AND OLD.balance_minor >= 1
      AND EXISTS (SELECT 1 FROM doc_types t WHERE t.id = OLD.type_id AND t.purpose = 'sales');
  INSERT INTO home_open_counts(profile_id, documents)
    SELECT NEW.profile_id, 1 FROM doc_types t WHERE t.id = NEW.type_id AND t.purpose = 'sales'
      AND NEW.status IN ('issued', 'sent') AND NEW.balance_minor >= 1
    ON CONFLICT(profile_id) DO UPDATE SET documents = documents + 1;
END;
CREATE TRIGGER documents_open_count_delete AFTER DELETE ON documents
WHEN OLD.status IN ('issued', 'sent') AND OLD.balance_minor >= 1 BEGIN
  UPDATE home_open_counts SET documents = documents - 1
    WHERE profile_id = OLD.profile_id
      AND EXISTS (SELECT 1 FROM doc_types t WHERE t.id = OLD.type_id AND t.purpose = 'sales');
END;
CREATE TRIGGER doc_types_open_count_purpose AFTER UPDATE OF purpose ON doc_types
WHEN OLD.purpose IS NOT NEW.purpose BEGIN
  DELETE FROM home_open_counts WHERE profile_id IN (SELECT x.profile_id FROM documents x WHERE x.type_id = NEW.id);
  INSERT INTO home_open_counts(profile_id, documents)
    SELECT d.profile_id, count(*) FROM documents d JOIN doc_types t ON t.id = d.type_id
    WHERE t.purpose = 'sales' AND d.status IN ('issued', 'sent') AND d.balance_minor >= 1
      AND d.profile_id IN (SELECT x.profile_id FROM documents x WHERE x.type_id = NEW.id)
    GROUP BY d.profile_id;
END;
)sql";

// What the user deleted, and when, by kind and id: without it a restore
// cannot tell a record deleted here from one never here, and an older
// backup brings back a payment deleted by mistake. The profile lets an
// export carry only the deletions of the profiles it carries.
constexpr std::string_view kStep14 = R"sql(
CREATE TABLE deletions (
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  profile_id TEXT NOT NULL,
  deleted_at INTEGER NOT NULL,
  PRIMARY KEY (kind, id)
) WITHOUT ROWID;
CREATE INDEX deletions_by_profile ON deletions(profile_id);
)sql";

// The steps that rewrite most of the file, leaving as many pages free as
// they copied: each clears the record of the compaction after migration
// (db/compaction.h) in its own transaction, so that the next open compacts
// the file again. Step 5 moves every stored PDF into a table of its own and
// rebuilds `documents` without them; step 6 rewrites every document row.
// The index of searches of one or two characters (db/short_search.h),
// every list row marked for the program to index as it next opens.
std::string_view step15() { return short_search_schema_sql(); }

constexpr std::int64_t kStepsThatRewriteTheFile[] = {5, 6};

bool rewrites_the_file(std::int64_t step) {
  return std::find(std::begin(kStepsThatRewriteTheFile), std::end(kStepsThatRewriteTheFile), step) !=
         std::end(kStepsThatRewriteTheFile);
}

// The records list kept beside the documents: one narrow row per document
// holding what the list shows, sorts and filters by, so that a page of a
// sorted or filtered list is read from the indexes over these rows
// (db/indexes.cc, db/document_list.h) and never from the documents' wide
// rows, whose layouts and lines a list has no use for. The schema keeps it
// in step itself, whoever writes, through triggers on the documents (which
// see every change of a kept balance, a payment's included), on a type's
// purpose and on the signers.
//
// Each row holds the document's own columns the list shows, and what is
// worked out once when the document is written:
// - party_name: the party snapshot's name;
// - signer_name: the name of the signer frozen into a document that is no
//   draft, as stored; signer_sort: the name the list shows in the signer
//   column, trimmed as the page trims it (a draft's is the name of the
//   profile's signer it names, else of the profile's first one);
// - gross_minor and printed: the stored gross, and what the document's own
//   layout prints of it (kLayoutPrints* bits of db/list_sql.h, computed
//   once per distinct layout text: a document with lines always shows its
//   total; a layout that does not read prints nothing else);
// - list_state: where the document stands, whatever the day: 0 a draft,
//   1 issued and 2 sent when nothing is owed on it by its purpose, 3 a
//   sales document paid (its open balance below 1), 4 issued and 5 sent
//   sales documents owed with no payment, 6 one owed with payments, 7 void.
//   A document owed is overdue once its due date has passed, which the
//   list works out from the day it is asked on. NULL where the listing
//   cannot stand for the document's figures: its kept balance or gross
//   does not read (db/home_figures.h), or its party or issuer snapshot does
//   not; the list then derives the profile's rows from the documents
//   themselves, which says what is wrong.
constexpr std::string_view kListColumns =
    "doc_rowid, id, profile_id, type_id, created_at, number_text, status, imported_duplicate, party_name, "
    "issue_date, due_date, valid_until, reference, signer_id, signer_name, signer_sort, currency, gross_minor, "
    "printed, list_state";

// The white space String.prototype.trim drops at either end.
constexpr std::string_view kPageWhiteSpace =
    "char(9, 10, 11, 12, 13, 32, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, "
    "8232, 8233, 8239, 8287, 12288, 65279)";

// The name a draft of the row `r` of document_list is signed by: the
// profile's signer it names, else the profile's first signer.
std::string draft_signer_of(std::string_view r) {
  const std::string R(r);
  return "trim(coalesce((SELECT s.name FROM signers s WHERE s.profile_id = " + R + ".profile_id AND s.id = " + R +
         ".signer_id), (SELECT s.name FROM signers s WHERE s.profile_id = " + R +
         ".profile_id ORDER BY s.sort_order, s.created_at, s.rowid LIMIT 1), ''), " + std::string(kPageWhiteSpace) +
         ")";
}

// What a document row's list row is made of; an update that changes none
// of it (a PDF path, a time stamp) leaves the list alone.
constexpr std::string_view kListSourceChanged =
    "OLD.rowid IS NOT NEW.rowid OR OLD.id IS NOT NEW.id OR OLD.profile_id IS NOT NEW.profile_id OR OLD.type_id IS "
    "NOT NEW.type_id OR OLD.created_at IS NOT NEW.created_at OR OLD.number_text IS NOT NEW.number_text OR "
    "OLD.status IS NOT NEW.status OR OLD.imported_duplicate IS NOT NEW.imported_duplicate OR OLD.party_json IS NOT "
    "NEW.party_json OR OLD.issuer_json IS NOT NEW.issuer_json OR OLD.issue_date IS NOT NEW.issue_date OR "
    "OLD.due_date IS NOT NEW.due_date OR OLD.valid_until IS NOT NEW.valid_until OR OLD.reference IS NOT "
    "NEW.reference OR OLD.signer_id IS NOT NEW.signer_id OR OLD.currency IS NOT NEW.currency OR OLD.gross_minor IS "
    "NOT NEW.gross_minor OR OLD.balance_minor IS NOT NEW.balance_minor OR OLD.totals_json IS NOT NEW.totals_json OR "
    "OLD.lines_json IS NOT NEW.lines_json OR OLD.layout_snapshot_json IS NOT NEW.layout_snapshot_json";

// The document_list row of each document `d` the condition names, put in
// place of the one it had. Since the file is kept readable by any SQLite
// tool (`plain`), the row's sort keys and printed bits are left NULL for
// the program to fill (fill_list_rows); before, a function of the
// program's worked the bits out here.
std::string refill_list_rows(std::string_view condition, bool plain = false) {
  const std::string party = "CASE WHEN json_valid(d.party_json) AND json_type(d.party_json, '$.name') = 'text' THEN "
                            "json_extract(d.party_json, '$.name') END";
  const std::string signer = "CASE WHEN d.status <> 'draft' AND json_valid(d.issuer_json) AND json_type(d.issuer_json, "
                             "'$.signer.name') = 'text' THEN json_extract(d.issuer_json, '$.signer.name') END";
  const std::string purpose = "(SELECT t.purpose FROM doc_types t WHERE t.id = d.type_id)";
  const std::string unreadable =
      "typeof(d.balance_minor) <> 'integer' OR (d.totals_json IS NOT NULL AND d.gross_minor IS NULL) OR (" + party +
      ") IS NULL OR (d.status <> 'draft' AND d.issuer_json IS NOT NULL AND (NOT json_valid(d.issuer_json) OR "
      "coalesce(json_type(d.issuer_json, '$.signer.name'), 'null') NOT IN ('text', 'null')))";
  const std::string state =
      "CASE WHEN " + unreadable +
      " THEN NULL WHEN d.status = 'draft' THEN 0 WHEN d.status = 'void' THEN 7 WHEN d.status NOT IN ('issued', "
      "'sent') THEN NULL WHEN " +
      purpose +
      " IS NOT 'sales' THEN CASE d.status WHEN 'issued' THEN 1 ELSE 2 END WHEN d.balance_minor < 1 THEN 3 WHEN "
      "(SELECT TOTAL(p.amount_minor) FROM payments p WHERE p.document_id = d.id) > 0 THEN 6 WHEN d.status = "
      "'issued' THEN 4 ELSE 5 END";
  // The old rows go first: a conflict clause of the statement that fired
  // the trigger (an import's OR IGNORE) would otherwise decide what
  // becomes of a row already there.
  std::string sql = "DELETE FROM document_list WHERE doc_rowid IN (SELECT d.rowid FROM documents d WHERE " +
                    std::string(condition) + ");\n  ";
  std::string columns(kListColumns);
  std::string printed = ", qv_layout_prints(d.layout_snapshot_json, " + purpose + ", d.lines_json <> '[]')";
  if (plain) {
    columns.erase(columns.find(", printed"), std::string_view(", printed").size());
    printed.clear();
  }
  sql += "INSERT OR REPLACE INTO document_list(" + columns +
                    ") SELECT d.rowid, d.id, d.profile_id, d.type_id, d.created_at, d.number_text, d.status, "
                    "d.imported_duplicate, " +
                    party + ", d.issue_date, d.due_date, d.valid_until, d.reference, d.signer_id, " + signer +
                    ", CASE WHEN d.status = 'draft' THEN " + draft_signer_of("d") + " ELSE trim(coalesce(" + signer +
                    ", ''), " + std::string(kPageWhiteSpace) + ") END, d.currency, d.gross_minor" + printed + ", " + state +
                    " FROM documents d WHERE " + std::string(condition) + ";\n";
  return sql;
}

// The drafts of the profile `profile` signed anew after its signers change.
std::string resign_drafts(std::string_view profile, bool plain = false) {
  return "  UPDATE document_list SET signer_sort = " + draft_signer_of("document_list") +
         (plain ? ", signer_key = NULL" : "") +
         " WHERE profile_id = " + std::string(profile) + " AND status = 'draft';\n";
}

std::string make_step10() {
  std::string sql;
  sql += "CREATE TABLE document_list (\n"
         "  doc_rowid INTEGER PRIMARY KEY,\n"
         "  id TEXT NOT NULL,\n"
         "  profile_id TEXT NOT NULL,\n"
         "  type_id TEXT NOT NULL,\n"
         "  created_at INTEGER NOT NULL,\n"
         "  number_text TEXT,\n"
         "  status TEXT NOT NULL,\n"
         "  imported_duplicate INTEGER NOT NULL,\n"
         "  party_name TEXT,\n"
         "  issue_date TEXT NOT NULL,\n"
         "  due_date TEXT,\n"
         "  valid_until TEXT,\n"
         "  reference TEXT,\n"
         "  signer_id TEXT,\n"
         "  signer_name TEXT,\n"
         "  signer_sort TEXT NOT NULL,\n"
         "  currency TEXT NOT NULL,\n"
         "  gross_minor INTEGER,\n"
         "  printed INTEGER NOT NULL,\n"
         "  list_state INTEGER\n"
         ");\n";
  // How many rows each profile's list holds, kept so that an unfiltered
  // list counts itself without walking its rows.
  sql += "CREATE TABLE document_list_counts (\n"
         "  profile_id TEXT PRIMARY KEY,\n"
         "  n INTEGER NOT NULL\n"
         ") WITHOUT ROWID;\n";
  sql += "CREATE TRIGGER document_list_counted AFTER INSERT ON document_list BEGIN\n"
         // No conflict clause: that of the statement firing it would win.
         "  INSERT INTO document_list_counts(profile_id, n) SELECT NEW.profile_id, 0 WHERE NOT EXISTS (SELECT 1 "
         "FROM document_list_counts WHERE profile_id = NEW.profile_id);\n"
         "  UPDATE document_list_counts SET n = n + 1 WHERE profile_id = NEW.profile_id;\nEND;\n";
  sql += "CREATE TRIGGER document_list_uncounted AFTER DELETE ON document_list BEGIN\n"
         "  UPDATE document_list_counts SET n = n - 1 WHERE profile_id = OLD.profile_id;\nEND;\n";
  sql += refill_list_rows("true");
  // Each list row is read back from its document as the table holds it
  // once the statement's other triggers (the kept balance's) have run, not
  // from the row as first inserted.
  sql += "CREATE TRIGGER documents_list_insert AFTER INSERT ON documents BEGIN\n  " +
         refill_list_rows("d.rowid = NEW.rowid") + "END;\n";
  sql += "CREATE TRIGGER documents_list_update AFTER UPDATE ON documents WHEN " + std::string(kListSourceChanged) +
         " BEGIN\n  DELETE FROM document_list WHERE doc_rowid = OLD.rowid;\n  " +
         refill_list_rows("d.rowid = NEW.rowid") + "END;\n";
  sql += "CREATE TRIGGER documents_list_delete AFTER DELETE ON documents BEGIN\n"
         "  DELETE FROM document_list WHERE doc_rowid = OLD.rowid;\nEND;\n";
  // A type's purpose decides what its documents owe and print; rare, so its
  // documents' rows are made anew.
  sql += "CREATE TRIGGER doc_types_list_purpose AFTER UPDATE OF purpose ON doc_types WHEN OLD.purpose IS NOT "
         "NEW.purpose BEGIN\n  " +
         refill_list_rows("d.type_id = NEW.id") + "END;\n";
  sql += "CREATE TRIGGER signers_list_insert AFTER INSERT ON signers BEGIN\n" + resign_drafts("NEW.profile_id") +
         "END;\n";
  sql += "CREATE TRIGGER signers_list_delete AFTER DELETE ON signers BEGIN\n" + resign_drafts("OLD.profile_id") +
         "END;\n";
  sql += "CREATE TRIGGER signers_list_update AFTER UPDATE OF profile_id, name, sort_order, created_at ON signers "
         "BEGIN\n" +
         resign_drafts("OLD.profile_id") + resign_drafts("NEW.profile_id") + "END;\n";
  return sql;
}

const std::string& step10() {
  static const std::string text = make_step10();
  return text;
}

// The home figures counted again under the rule of what is owed only, and
// their triggers made anew to keep them so.
std::string make_step11() {
  std::string sql;
  sql += "DROP TRIGGER documents_home_insert;\nDROP TRIGGER documents_home_update;\n"
         "DROP TRIGGER documents_home_delete;\nDROP TRIGGER doc_types_home_purpose;\n";
  sql += "DELETE FROM home_currency_figures;\nDELETE FROM home_due_balances;\n";
  sql += fill_home_figures("", Receivable::OwedOnly);
  sql += home_figure_triggers(Receivable::OwedOnly);
  return sql;
}

const std::string& step11() {
  static const std::string text = make_step11();
  return text;
}

// The list made readable by any SQLite tool: its triggers call no function
// of the program's and its indexes use no collation of the program's. What
// needs the program, the texts' sort keys (ICU sort keys of the list's
// collation, compared bytewise) and what a document's layout prints,
// become columns a trigger clears when their source changes and the
// program fills (fill_list_rows) as it opens and as it writes. `printed`
// takes NULL now, so it is made anew; the indexes over the old
// expressions go, and are made over the keys at open.
std::string make_step16() {
  std::string sql;
  for (const std::string_view trigger : {"documents_list_insert", "documents_list_update", "doc_types_list_purpose",
                                         "signers_list_insert", "signers_list_delete", "signers_list_update"}) {
    sql += "DROP TRIGGER " + std::string(trigger) + ";\n";
  }
  for (const std::string_view column : {"number", "party", "issue", "due", "valid", "signer", "total"}) {
    sql += "DROP INDEX IF EXISTS idx_list_" + std::string(column) + ";\nDROP INDEX IF EXISTS idx_list_" +
           std::string(column) + "_desc;\n";
  }
  sql += "ALTER TABLE document_list DROP COLUMN printed;\nALTER TABLE document_list ADD COLUMN printed INTEGER;\n";
  for (const std::string_view key : {"number_key", "party_key", "issue_key", "due_key", "valid_key", "signer_key"}) {
    sql += "ALTER TABLE document_list ADD COLUMN " + std::string(key) + " BLOB;\n";
  }
  // The version of ICU's collator the keys were made with; none yet.
  sql += "CREATE TABLE document_list_collator (version TEXT NOT NULL);\n";
  sql += "CREATE TRIGGER documents_list_insert AFTER INSERT ON documents BEGIN\n  " +
         refill_list_rows("d.rowid = NEW.rowid", true) + "END;\n";
  sql += "CREATE TRIGGER documents_list_update AFTER UPDATE ON documents WHEN " + std::string(kListSourceChanged) +
         " BEGIN\n  DELETE FROM document_list WHERE doc_rowid = OLD.rowid;\n  " +
         refill_list_rows("d.rowid = NEW.rowid", true) + "END;\n";
  sql += "CREATE TRIGGER doc_types_list_purpose AFTER UPDATE OF purpose ON doc_types WHEN OLD.purpose IS NOT "
         "NEW.purpose BEGIN\n  " +
         refill_list_rows("d.type_id = NEW.id", true) + "END;\n";
  sql += "CREATE TRIGGER signers_list_insert AFTER INSERT ON signers BEGIN\n" +
         resign_drafts("NEW.profile_id", true) + "END;\n";
  sql += "CREATE TRIGGER signers_list_delete AFTER DELETE ON signers BEGIN\n" +
         resign_drafts("OLD.profile_id", true) + "END;\n";
  sql += "CREATE TRIGGER signers_list_update AFTER UPDATE OF profile_id, name, sort_order, created_at ON signers "
         "BEGIN\n" +
         resign_drafts("OLD.profile_id", true) + resign_drafts("NEW.profile_id", true) + "END;\n";
  return sql;
}

const std::string& step16() {
  static const std::string text = make_step16();
  return text;
}

// The column each of steps 2 to 4 adds to `documents`; a database that
// already has it only needs the version. Steps 5 on have no probe: they
// always run.
constexpr auto kProbedColumn =
    std::to_array<std::string_view>({"", "void_reason", "valid_until", "signer_id", "", "", "", "", "", "", "", "", "", "", "", ""});
static_assert(kProbedColumn.size() == kSchemaVersion, "a probe, or none, for every step");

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

const std::array<std::string_view, kSchemaVersion>& migration_steps() {
  static const auto steps =
      std::to_array<std::string_view>(
          {kStep1, kStep2, kStep3, kStep4, kStep5, step6(), step7(), step8(), kStep9, step10(), step11(), kStep12, kStep13, kStep14, step15(), step16()});
  static_assert(std::tuple_size_v<decltype(steps)> == kSchemaVersion, "a step for every version");
  return steps;
}

std::string rowid_keyed_tables_refill_sql() {
  return "DELETE FROM document_search;" + std::string(kFillDocumentSearch) +
         "DELETE FROM home_currency_figures;\nDELETE FROM home_due_balances;\n" + fill_home_figures("", kReceivable);
}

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
    const std::string_view step = migration_steps()[index];
    batch.reserve(step.size() + 64);
    batch.append("BEGIN;\n").append(step).append("\n");
    if (rewrites_the_file(n)) {
      batch.append("DELETE FROM settings WHERE key = '").append(setting_keys::kCompactedAfterMigration).append("';\n");
    }
    batch.append(version_pragma).append("\nCOMMIT;");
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
