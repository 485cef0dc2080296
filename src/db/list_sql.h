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
// - `qv_list_key(text)`: the same collation's sort key of a text, a blob
//   whose byte order is the collation's order, so that the list's stored
//   keys and its indexes over them need nothing but SQLite to compare;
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
// The schema names none of them: its triggers only set the list's keys and
// printed bits to NULL when what they are made of changes, and the program
// fills them (fill_list_rows), so that any SQLite tool can read, check and
// write the file. Everything works on the connection's own thread, as the
// connection.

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
inline constexpr std::string_view kListKeyFunction = "qv_list_key";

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
  // The sort key of a UTF-8 text: two keys compare bytewise as their texts
  // compare.
  std::string sort_key(std::string_view text) const;
  // ICU's version of the collator's rules: keys made under another one
  // may order otherwise.
  std::string version() const;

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

// The setting that names the locale the list's keys are made in (the
// collator's version they were made with is kept in the one row of
// `document_list_collator`).
inline constexpr std::string_view kListCollationSetting = "list_collation";

// Makes the connection's collation follow `locale` (an ICU locale id; empty
// for the root rules). When the list's keys were made in another locale or
// by another version of the collator they are made anew and the settings
// record the new ones; a connection that cannot write keeps the locale the
// keys have, so that their order stays true.
DbResult<void> use_list_collation(Connection& db, std::string_view locale);

// Makes the connection's collation follow `locale` for a list not made
// yet, writing nothing: the migration that makes it then orders it so.
DbResult<void> order_new_list_in(Connection& db, std::string_view locale);

// Records `locale`, and the collator's version, as those the list's keys
// are made in (a list made by a migration, whose keys are made after it).
DbResult<void> record_list_collation(Connection& db, std::string_view locale);

// Makes the connection's collation follow the locale the database's
// keys were made in (the root rules when none was recorded), writing
// nothing: what a connection opened without a system locale uses.
DbResult<void> use_recorded_list_collation(Connection& db);

// A list row whose keys or printed bits are still to be filled (a row
// without a number has no number key).
inline constexpr std::string_view kListRowUnfilled =
    "printed IS NULL OR party_key IS NULL OR issue_key IS NULL OR due_key IS NULL OR valid_key IS NULL OR "
    "signer_key IS NULL OR (number_key IS NULL AND number_text IS NOT NULL)";

// The list rows whose keys or printed bits a trigger has cleared (or that
// another tool wrote), filled from their document; nothing to do is a
// read. Inside the caller's transaction when it holds one.
SqlResult<void> fill_list_rows(Connection& db);

// At open, before any list read: the keys made anew when the collator's
// version differs from the one they were made with, then every cleared
// row filled.
DbResult<void> bring_list_rows_up_to_date(Connection& db);

}  // namespace quorvane
