#include "db/list_sql.h"

#include <unicode/ucol.h>

#include <algorithm>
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
  const std::string id(locale);
  collator_ = ucol_open(id.c_str(), &status);
  if (U_FAILURE(status) || collator_ == nullptr) {
    // ICU always has its root rules; a locale it cannot open at all gets
    // them.
    status = U_ZERO_ERROR;
    collator_ = ucol_open("", &status);
  }
  if (collator_ == nullptr) return;
  ucol_setStrength(collator_, UCOL_PRIMARY);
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

namespace {

int collate(void* arg, int a_size, const void* a, int b_size, const void* b) {
  const auto* collator = static_cast<const ListCollator*>(arg);
  return collator->compare(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(a_size)),
                           std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(b_size)));
}

void drop_collator(void* arg) { delete static_cast<ListCollator*>(arg); }

int register_collation(sqlite3* db, std::string_view locale) {
  auto* collator = new ListCollator(locale);
  // SQLite calls drop_collator itself when the call fails, when the
  // collation is replaced and when the connection closes.
  return sqlite3_create_collation_v2(db, kListCollation.data(), SQLITE_UTF8, collator, &collate, &drop_collator);
}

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
  static constexpr std::size_t kMostKept = 64;
  std::unordered_map<std::string, std::optional<std::int64_t>> answers;
};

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
  const std::int64_t lines = sqlite3_value_int64(argv[2]) != 0 ? kLayoutPrintsTotals : 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_int64(ctx, lines);
    return;
  }
  auto* memo = static_cast<LayoutPrintsMemo*>(sqlite3_user_data(ctx));
  std::string key(text_of(argv[1]));
  key += '\n';
  key += text_of(argv[0]);
  auto found = memo->answers.find(key);
  if (found == memo->answers.end()) {
    if (memo->answers.size() >= LayoutPrintsMemo::kMostKept) memo->answers.clear();
    const std::string_view layout = std::string_view(key).substr(key.find('\n') + 1);
    std::optional<std::int64_t> bits = layout_prints(layout, text_of(argv[1]));
    found = memo->answers.emplace(std::move(key), bits).first;
  }
  // A document with lines shows its total whatever its layout holds.
  sqlite3_result_int64(ctx, found->second.value_or(0) | lines);
}

void drop_memo(void* arg) { delete static_cast<LayoutPrintsMemo*>(arg); }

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

std::string list_collation_locale_of(const std::optional<std::string>& ui_locale_name) {
  if (!ui_locale_name) return "en_US";
  std::string name = *ui_locale_name;
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "en_US";
  return name;
}

DbResult<void> use_list_collation(Connection& db, std::string_view locale) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> recorded, recorded_locale(db));
  if (recorded == std::optional<std::string>(locale)) {
    if (const int rc = register_collation(db.handle(), locale); rc != SQLITE_OK) {
      return unexpected(DbError(db.engine_error(rc)));
    }
    return {};
  }
  if (db.read_only()) return use_recorded_list_collation(db);
  if (const int rc = register_collation(db.handle(), locale); rc != SQLITE_OK) {
    return unexpected(DbError(db.engine_error(rc)));
  }
  auto reordered = [&]() -> DbResult<void> {
    QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
    // REINDEX by collation passes over indexes on expressions, which all
    // of the list's are: each is named (those not made yet are made in the
    // new order when they are).
    for (const AccessIndex& index : document_list_indexes()) {
      QV_ASSIGN_OR_RETURN(Statement found,
                          db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?1"));
      QV_TRY(found.bind_all(index.name));
      QV_ASSIGN_OR_RETURN(const bool exists, found.step());
      if (exists) QV_TRY(db.execute("REINDEX " + std::string(index.name)));
    }
    QV_TRY(upsert_setting(db, kListCollationSetting, locale));
    QV_TRY(sp.release());
    return {};
  }();
  // Indexes left in their old order are read in their old locale.
  if (!reordered) (void)use_recorded_list_collation(db);
  return reordered;
}

DbResult<void> order_new_list_in(Connection& db, std::string_view locale) {
  if (const int rc = register_collation(db.handle(), locale); rc != SQLITE_OK) {
    return unexpected(DbError(db.engine_error(rc)));
  }
  return {};
}

DbResult<void> record_list_collation(Connection& db, std::string_view locale) {
  return upsert_setting(db, kListCollationSetting, locale);
}

DbResult<void> use_recorded_list_collation(Connection& db) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> recorded, recorded_locale(db));
  if (const int rc = register_collation(db.handle(), recorded.value_or("")); rc != SQLITE_OK) {
    return unexpected(DbError(db.engine_error(rc)));
  }
  return {};
}

}  // namespace quorvane
