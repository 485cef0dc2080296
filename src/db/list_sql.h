#pragma once
// What the records list sorts and filters by inside SQLite, registered on
// every connection as it opens (Connection::open), so that the triggers
// that keep `document_list` and the indexes that order it work whoever
// writes:
//
// - the collation `qv_list`: ICU's collation of one locale at primary
//   strength with numeric ordering and normalisation on, which is what the
//   page's Intl.Collator(undefined, {numeric: true, sensitivity: "base"})
//   does (case and accents ignored, INV-9 before INV-10). The page's
//   collator takes the web engine's default locale, which the engine reads
//   from the process's locale environment, as the system locale does
//   (list_collation_locale_of); WebKit links the system's ICU, so both
//   order from the same data. A connection starts with ICU's root rules;
//   use_list_collation gives it a locale's.
// - `qv_layout_prints(layout_json, purpose, has_lines)`: what a stored
//   layout prints for the list (kLayoutPrints* bits; one that does not
//   read, or of a purpose that does not, prints nothing but the total of a
//   document with lines). The answer is kept per distinct layout
//   text and purpose, so a fill of many documents sharing a few layouts
//   reads each layout once.
// - `qv_list_holds(needle, number_text, party_name, reference)`: 1 when the
//   search text `needle` (already trimmed and lower-cased) is found in
//   one of the texts as the document list's text filter finds it
//   (PreparedDocumentFilter::text_matches), else 0.
//
// Everything works on the connection's own thread, as the connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "db/error.h"

struct UCollator;

namespace quorvane {

class Connection;

inline constexpr std::string_view kListCollation = "qv_list";

inline constexpr std::int64_t kLayoutPrintsTotals = 1;
inline constexpr std::int64_t kLayoutPrintsValidUntil = 2;
inline constexpr std::int64_t kLayoutPrintsDueDate = 4;

// One locale's collation as `qv_list` orders texts. A locale ICU does not
// know falls back as ICU falls back (to its language, then to the root).
class ListCollator {
 public:
  explicit ListCollator(std::string_view locale);
  ~ListCollator();
  ListCollator(const ListCollator&) = delete;
  ListCollator& operator=(const ListCollator&) = delete;

  // -1, 0 or 1 as `a` orders before, with or after `b` (UTF-8 texts).
  int compare(std::string_view a, std::string_view b) const;

 private:
  UCollator* collator_ = nullptr;
};

// Registers the collation (root rules) and the two functions on a handle
// that has just opened; SQLite's result code.
int register_list_sql(sqlite3* db);

// The ICU locale the page's collator follows for a system locale name as
// the platform spells it ("fr_FR.UTF-8", "ar_EG", "C"): the name without
// its code set and modifier; "en_US" for none, "C" and "POSIX", as the web
// engine takes them.
std::string list_collation_locale_of(const std::optional<std::string>& ui_locale_name);

// The setting that names the locale the list's indexes are ordered in.
inline constexpr std::string_view kListCollationSetting = "list_collation";

// Makes the connection's collation follow `locale` (an ICU locale id; empty
// for the root rules). When the database's indexes were ordered in another
// locale they are ordered anew (REINDEX) and the setting records the new
// one; a connection that cannot write keeps the locale the indexes have,
// so that their order stays true.
DbResult<void> use_list_collation(Connection& db, std::string_view locale);

// Makes the connection's collation follow `locale` for a list not made
// yet, writing nothing: the migration that makes it then orders it so.
DbResult<void> order_new_list_in(Connection& db, std::string_view locale);

// Records `locale` as the one the list's indexes are ordered in.
DbResult<void> record_list_collation(Connection& db, std::string_view locale);

// Makes the connection's collation follow the locale the database's
// indexes were ordered in (the root rules when none was recorded), writing
// nothing: what a connection opened without a system locale uses.
DbResult<void> use_recorded_list_collation(Connection& db);

}  // namespace quorvane
