/*
 * Gives a SQLite connection the collation and functions its document list is ordered and searched
 * by, and keeps the sort keys stored in document_list in step with them. The collation and the key
 * function are replaced together whenever the locale changes, while the stored keys stay as they
 * were until a rekey. Keys of different collators cannot be compared, so the locale and the
 * collator's version are recorded beside them, and a difference in either makes every key again.
 * The locale's functions must be registered before rows are filled, since the filling UPDATE calls
 * them.
 */
#include "db/list_sql.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "db/document_briefs.h"
#include "db/document_list.h"
#include "db/settings.h"
#include "db/sqlite.h"
#include "model/document.h"
#include "model/layout_json.h"
#include "model/printed_fields.h"

namespace quorvane {

ListCollator::ListCollator(std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU wants a zero-terminated name, which a string_view does not promise.
  const std::string id(locale);
  collator_ = ucol_open(id.c_str(), &status);
  if (U_FAILURE(status) || collator_ == nullptr) {
    // ICU always has its root rules; a locale it cannot open at all gets
    // them.
    status = U_ZERO_ERROR;
    collator_ = ucol_open("", &status);
  }
  // With no collator at all, comparing and key making both fall back to the bytes of the text, so
  // they still agree.
  if (collator_ == nullptr) return;
  // Primary strength ignores case and accents ("Résumé" equals "resume"), and numeric collation
  // puts "INV-9" before "INV-10". These settings shape the stored keys too, so changing one calls
  // for every key to be made again.
  ucol_setStrength(collator_, UCOL_PRIMARY);
  // An ICU call does nothing when handed a failed status, so it is cleared before each one.
  status = U_ZERO_ERROR;
  ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  status = U_ZERO_ERROR;
  ucol_setAttribute(collator_, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
}

ListCollator::~ListCollator() {
  if (collator_ != nullptr) ucol_close(collator_);
}

int ListCollator::compare(std::string_view a, std::string_view b) const {
  if (collator_ == nullptr) return a < b ? -1 : (a == b ? 0 : 1);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a < b ? -1 : (a == b ? 0 : 1);
  return r == UCOL_LESS ? -1 : (r == UCOL_EQUAL ? 0 : 1);
}

// Answers bytes whose plain byte order is the order compare gives, so that an index can hold them.
std::string ListCollator::sort_key(std::string_view text) const {
  if (collator_ == nullptr) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more units than the UTF-8 had bytes (four bytes become two units, a stray
  // byte at most one), so this fits with a unit for the terminator.
  std::u16string wide(text.size() + 1, u'\0');
  int32_t wide_size = 0;
  // Bytes that are not UTF-8 sort as U+FFFD, as the collation reads them.
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_size, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(text);
  std::string key(64, '\0');
  for (;;) {
    // The answer is the size needed, terminator included, even when the buffer is too small. A key
    // needing 100 bytes fails the first pass with 64, the buffer grows to 100, and the second pass
    // yields 99 bytes.
    const int32_t n = ucol_getSortKey(collator_, reinterpret_cast<const UChar*>(wide.data()), wide_size,
                                      reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (n <= static_cast<int32_t>(key.size())) {
      // The terminating zero says nothing a byte comparison needs.
      key.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
      return key;
    }
    key.assign(static_cast<std::size_t>(n), '\0');
  }
}

std::string ListCollator::version() const {
  // A version of its own, so that keys made from plain bytes are remade once ICU opens a collator.
  if (collator_ == nullptr) return "none";
  UVersionInfo info;
  ucol_getVersion(collator_, info);
  char text[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(info, text);
  return text;
}

namespace {

// The collation and the sort key function of a connection share one
// collator, each holding it, so that keys and comparisons always agree.
using SharedCollator = std::shared_ptr<const ListCollator>;

// The argument points to a shared_ptr on the heap, hence the two dereferences. SQLite gives
// lengths in bytes and the texts need not be zero terminated.
int collate(void* arg, int a_size, const void* a, int b_size, const void* b) {
  const ListCollator& collator = **static_cast<const SharedCollator*>(arg);
  return collator.compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(a_size)),
                          std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(b_size)));
}

void drop_collator(void* arg) { delete static_cast<SharedCollator*>(arg); }

std::string_view text_of(sqlite3_value* v);

// NULL stays NULL, and other values become a blob, which SQLite compares byte by byte.
// SQLITE_TRANSIENT has SQLite copy the key before the local string goes.
void list_key_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const ListCollator& collator = **static_cast<const SharedCollator*>(sqlite3_user_data(ctx));
  const std::string key = collator.sort_key(text_of(argv[0]));
  sqlite3_result_blob64(ctx, key.data(), key.size(), SQLITE_TRANSIENT);
}

// Registering again under the same names replaces the earlier pair. SQLite refuses that with
// SQLITE_BUSY while a statement is running on the connection, so reads must be finished first.
int register_collation(sqlite3* db, std::string_view locale) {
  const SharedCollator collator = std::make_shared<const ListCollator>(locale);
  // SQLite calls drop_collator itself when a call fails, when the
  // collation or function is replaced and when the connection closes.
  if (const int rc = sqlite3_create_collation_v2(db, kListCollation.data(), SQLITE_UTF8, new SharedCollator(collator),
                                                 &collate, &drop_collator);
      rc != SQLITE_OK) {
    return rc;
  }
  return sqlite3_create_function_v2(db, kListKeyFunction.data(), 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                    new SharedCollator(collator), &list_key_sql, nullptr, nullptr, &drop_collator);
}

// The text is asked for before its size, because the conversion to UTF-8 can change the byte
// count. The view points into SQLite's value and must not outlive the function call; NULL reads as
// empty.
std::string_view text_of(sqlite3_value* v) {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return bytes == nullptr ? std::string_view() : std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(v)));
}

std::optional<std::string> optional_text_of(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
  return std::string(text_of(v));
}

// What qv_layout_prints answered, per purpose and layout text: a profile's
// documents share a handful of layouts, each of many kilobytes.
struct LayoutPrintsMemo {
  // The keys hold whole layout texts, so the count is bounded: a new answer that finds 64 kept
  // empties the map first.
  static constexpr std::size_t kMostKept = 64;
  // An empty answer stands for a layout or purpose that did not read, so that it too is parsed
  // only once.
  std::unordered_map<std::string, std::optional<std::int64_t>> answers;
};

// Answers a set of kLayoutPrints bits, or none when the purpose is unknown or the layout does not
// parse. The totals do not depend on the purpose; the two dates do.
std::optional<std::int64_t> layout_prints(std::string_view layout_json, std::string_view purpose_name) {
  const std::optional<Purpose> purpose = enum_from_name<Purpose>(purpose_name);
  if (!purpose) return std::nullopt;
  json::JsonResult<Layout> layout = read_layout_from_json_text(layout_json);
  if (!layout) return std::nullopt;
  std::int64_t bits = 0;
  if (layout_prints_totals(*layout)) bits |= kLayoutPrintsTotals;
  if (layout_prints_field(*layout, *purpose, "valid_until")) bits |= kLayoutPrintsValidUntil;
  if (layout_prints_field(*layout, *purpose, "due_date")) bits |= kLayoutPrintsDueDate;
  return bits;
}

// A layout or purpose that does not read prints nothing the list knows of,
// but the total of a document with lines.
void layout_prints_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Kept out of the memo, since it belongs to the document and not to its layout.
  const std::int64_t lines = sqlite3_value_int64(argv[2]) != 0 ? kLayoutPrintsTotals : 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_int64(ctx, lines);
    return;
  }
  auto* memo = static_cast<LayoutPrintsMemo*>(sqlite3_user_data(ctx));
  // The purpose goes first, so that the first newline ends it even when the layout text has
  // newlines of its own.
  std::string key(text_of(argv[1]));
  key += '\n';
  key += text_of(argv[0]);
  auto found = memo->answers.find(key);
  if (found == memo->answers.end()) {
    if (memo->answers.size() >= LayoutPrintsMemo::kMostKept) memo->answers.clear();
    const std::string_view layout = std::string_view(key).substr(key.find('\n') + 1);
    // The layout is a view into the key, so the answer must be worked out before the key is moved
    // into the map.
    std::optional<std::int64_t> bits = layout_prints(layout, text_of(argv[1]));
    found = memo->answers.emplace(std::move(key), bits).first;
  }
  // A document with lines shows its total whatever its layout holds.
  sqlite3_result_int64(ctx, found->second.value_or(0) | lines);
}

void drop_memo(void* arg) { delete static_cast<LayoutPrintsMemo*>(arg); }

// Uses the filter's own text test, so that a search in SQL matches by the same rule. The needle is
// taken as given; a NULL second or fourth argument stays distinct from empty text, while a NULL
// third one reads as empty.
void list_holds_sql(sqlite3_context* ctx, int, sqlite3_value** argv) {
  PreparedDocumentFilter filter;
  filter.needle = std::string(text_of(argv[0]));
  const bool holds = filter.text_matches(optional_text_of(argv[1]), text_of(argv[2]), optional_text_of(argv[3]));
  sqlite3_result_int(ctx, holds ? 1 : 0);
}

DbResult<std::optional<std::string>> recorded_locale(Connection& db) {
  return get_setting(db, kListCollationSetting);
}

}  // namespace

// Starts with the root collation, so that statements naming it can be prepared before the recorded
// locale is read from the database. The layout memo belongs to this one connection and is freed
// with its function.
int register_list_sql(sqlite3* db) {
  if (const int rc = register_collation(db, ""); rc != SQLITE_OK) return rc;
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  if (const int rc = sqlite3_create_function_v2(db, "qv_layout_prints", 3, kFlags, new LayoutPrintsMemo(),
                                                &layout_prints_sql, nullptr, nullptr, &drop_memo);
      rc != SQLITE_OK) {
    return rc;
  }
  return sqlite3_create_function_v2(db, "qv_list_holds", 4, kFlags, nullptr, &list_holds_sql, nullptr, nullptr,
                                    nullptr);
}

// Cuts the encoding and modifier off a POSIX locale name: "de_DE.UTF-8" gives "de_DE", while
// "C.UTF-8" is cut to "C" and so gives "en_US".
std::string list_collation_locale_of(const std::optional<std::string>& ui_locale_name) {
  if (!ui_locale_name) return "en_US";
  std::string name = *ui_locale_name;
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  return name;
}

namespace {

// Opens a collator only to ask its version, so a locale can be checked without touching the one
// registered.
std::string collator_version_of(std::string_view locale) { return ListCollator(locale).version(); }

// None when nothing was recorded, which equals no collator's version and so leads to a rekey.
DbResult<std::optional<std::string>> recorded_version(Connection& db) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT version FROM document_list_collator LIMIT 1"));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string version, stmt.read_text(0));
  return std::optional<std::string>(std::move(version));
}

DbResult<void> record_version(Connection& db, std::string_view locale) {
  QV_TRY(db.execute("DELETE FROM document_list_collator"));
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("INSERT INTO document_list_collator(version) VALUES (?1)"));
  QV_TRY(stmt.bind_all(collator_version_of(locale)));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  (void)row;
  return {};
}

// Swaps the functions only. The caller answers for the stored keys being in this locale, or being
// remade.
DbResult<void> register_on(Connection& db, std::string_view locale) {
  if (const int rc = register_collation(db.handle(), locale); rc != SQLITE_OK) {
    return unexpected(DbError(db.engine_error(rc)));
  }
  return {};
}

// Every key cleared, made again in the connection's collation, and the
// locale (when it is a new one) and version recorded, all or nothing.
DbResult<void> rekey_list(Connection& db, std::string_view locale, bool new_locale) {
  // The connection must already use the locale's collation. The printed column is not cleared, as
  // it does not depend on the collation, and an error before the release leaves the old keys with
  // their old locale and version.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(db.execute("UPDATE document_list SET number_key = NULL, party_key = NULL, issue_key = NULL, due_key = NULL, "
                    "valid_key = NULL, signer_key = NULL"));
  QV_TRY(fill_list_rows(db));
  if (new_locale) QV_TRY(upsert_setting(db, kListCollationSetting, locale));
  QV_TRY(record_version(db, locale));
  QV_TRY(sp.release());
  return {};
}

}  // namespace

SqlResult<void> fill_list_rows(Connection& db) {
  {
    // Looks before it updates, so that a list with nothing to fill costs a read and no write.
    static const std::string kAny =
        "SELECT EXISTS (SELECT 1 FROM document_list WHERE " + std::string(kListRowUnfilled) + ")";
    QV_ASSIGN_OR_RETURN(CachedStatement any, db.prepare_cached(kAny));
    QV_ASSIGN_OR_RETURN(const bool row, any->step());
    if (!row) return unexpected(SqliteError::no_row());
    QV_ASSIGN_OR_RETURN(const std::int64_t unfilled, any->read_i64(0));
    if (unfilled == 0) return {};
  }
  const std::string key(kListKeyFunction);
  // A missing party, due date or validity date gets the key of the empty text, while a NULL
  // number, issue date or signer keeps a NULL key. A printed value already there is kept;
  // otherwise it comes from the document's layout, or is 0 when no document has that rowid.
  return db.execute(
      "UPDATE document_list SET number_key = " + key + "(number_text), party_key = " + key +
      "(coalesce(party_name, '')), issue_key = " + key + "(issue_date), due_key = " + key +
      "(coalesce(due_date, '')), valid_key = " + key + "(coalesce(valid_until, '')), signer_key = " + key +
      "(signer_sort), printed = coalesce(printed, (SELECT qv_layout_prints(d.layout_snapshot_json, (SELECT "
      "t.purpose FROM doc_types t WHERE t.id = d.type_id), d.lines_json <> '[]') FROM documents d WHERE d.rowid = "
      "document_list.doc_rowid), 0) WHERE " +
      std::string(kListRowUnfilled));
}

// Expects the recorded locale's collation to be registered already, since it registers none
// itself. A changed version alone, as after an ICU upgrade, remakes all keys; otherwise only
// unfilled rows are written.
DbResult<void> bring_list_rows_up_to_date(Connection& db) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> locale, recorded_locale(db));
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> version, recorded_version(db));
  if (version != std::optional<std::string>(collator_version_of(locale.value_or("")))) {
    return rekey_list(db, locale.value_or(""), false);
  }
  QV_TRY(fill_list_rows(db));
  return {};
}

DbResult<void> use_list_collation(Connection& db, std::string_view locale) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> recorded, recorded_locale(db));
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> version, recorded_version(db));
  if (recorded == std::optional<std::string>(locale) &&
      version == std::optional<std::string>(collator_version_of(locale))) {
    return register_on(db, locale);
  }
  // Keys cannot be rewritten here, so the list stays in its recorded locale and the call can
  // succeed without the one asked for.
  if (db.read_only()) return use_recorded_list_collation(db);
  // Must come before the rekey, whose UPDATE makes the keys with whatever collator is registered.
  QV_TRY(register_on(db, locale));
  auto rekeyed = rekey_list(db, locale, recorded != std::optional<std::string>(locale));
  // Keys left as they were are compared in their old locale.
  if (!rekeyed) (void)use_recorded_list_collation(db);
  return rekeyed;
}

// Neither remakes keys nor records the locale. Until record_list_collation does the latter,
// use_list_collation finds no match and rekeys the list.
DbResult<void> order_new_list_in(Connection& db, std::string_view locale) { return register_on(db, locale); }

// Only for keys already made in this locale: once it is recorded, use_list_collation takes them as
// they are.
DbResult<void> record_list_collation(Connection& db, std::string_view locale) {
  QV_TRY(upsert_setting(db, kListCollationSetting, locale));
  return record_version(db, locale);
}

// With no locale recorded this is the root collation, the one register_list_sql starts with.
DbResult<void> use_recorded_list_collation(Connection& db) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> recorded, recorded_locale(db));
  return register_on(db, recorded.value_or(""));
}

}  // namespace quorvane
