#pragma once
// The table `profiles`, and the built-in document types every profile owns.
//
// Every function takes the open connection from a caller that holds the
// database lock. The two that write several rows together
// (create_profile_with_defaults, add_missing_builtin_types_tx) run inside
// one savepoint of their own, so they work alone or inside a caller's
// transaction alike, and a failure leaves nothing of their writes behind.
// The other writes are single statements.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/doctype.h"
#include "model/profile.h"

namespace quorvane {

// The columns every profile select reads, made from the one table of the
// profiles columns in profiles.cc (as are the insert and the row update).
extern const std::string_view kProfileColumns;
// The columns of `profiles` that the column table holds, in its order.
std::vector<std::string_view> profiles_column_names();

// The order in which a new profile receives its built-in types; the type
// list (sort order 0, one creation time, then row order) shows them so.
inline constexpr std::array<BuiltinType, 9> kNewProfileBuiltinOrder{
    BuiltinType::letter,          BuiltinType::certificate,    BuiltinType::invoice,
    BuiltinType::estimate,        BuiltinType::credit_note,    BuiltinType::delivery_note,
    BuiltinType::payment_receipt, BuiltinType::purchase_order, BuiltinType::blank};

// The only kinds ever reported missing: those added after the first
// release, which older profiles may lack.
inline constexpr std::array<BuiltinType, 2> kLaterBuiltinKinds{BuiltinType::letter,
                                                               BuiltinType::certificate};

// Inserts `profile` unarchived with `now` as created_at and updated_at,
// `edited_at` (else `now`) as the time the user last edited it, and no
// document types. An existing id or a NULL where the table requires a value
// is Duplicate; texts are stored unchanged.
DbResult<void> insert_profile_row(Connection& db, const Profile& profile, std::int64_t now,
                                  std::optional<std::int64_t> edited_at = std::nullopt);

// Maps the current row of a select of kProfileColumns. The paper, number
// style and date style are read first and must name a variant exactly
// (letter case included); a stored name this build does not know makes the
// profile unreadable rather than defaulted. Any failure is Sqlite naming
// the column.
DbResult<Profile> map_profile_row(const Statement& row);

// One profile, archived or not; NotFound when no row has the id.
DbResult<Profile> select_profile_by_id(Connection& db, std::string_view id);

// The profiles ordered by created_at; archived ones only when
// `include_archived`. The first row that fails to map fails the call.
DbResult<std::vector<Profile>> select_profiles(Connection& db, bool include_archived);

// Overwrites every profile column of the row of profile.id and sets
// updated_at, and edited_at to `edited_at` (else updated_at); archived,
// created_at and docs_folder_bookmark stay. An id with no row succeeds and
// changes nothing.
DbResult<void> update_profile_row(Connection& db, const Profile& profile, std::int64_t updated_at,
                                  std::optional<std::int64_t> edited_at = std::nullopt);

// Updates the profile when a row has its id (updated_at now), else inserts
// it (without document types).
DbResult<void> save_profile_row(Connection& db, const Profile& profile);

// Inserts the profile and its nine built-in types, named and laid out in
// the interface language `lang`, in the order of kNewProfileBuiltinOrder and
// with one time stamp. On any failure nothing of the profile or its types
// remains.
DbResult<void> create_profile_with_defaults(Connection& db, const Profile& profile,
                                            std::string_view lang);

// The built-in type of `kind` for a profile, built in memory (nothing is
// stored): a new id, the kind's label in `lang` as its name, the kind's
// prefix and purpose, next number 1, no yearly reset, no pad, no notes, no
// schedule, and the kind's built-in layout in `lang` with no paper set,
// fitted to the profile's `paper`: a Letter profile's pages get the Letter
// geometry (the foot raised, the content centred), while the paper itself
// stays the profile's to choose when a document is set.
DocType make_builtin_doc_type(std::string_view profile_id, BuiltinType kind, std::string_view lang,
                              Paper paper = Paper::A4);

// The built-in kind (NULL for a type the user made) and name of a type row.
struct BuiltinNameRow {
  std::optional<std::string> builtin{};
  std::string name{};

  bool operator==(const BuiltinNameRow&) const = default;
};

// Reads position 0 as an optional text and position 1 as a text.
DbResult<BuiltinNameRow> map_builtin_type_row(const Statement& row);

// Steps `stmt` to its end, mapping every row; the first failure is returned
// in place of the list.
DbResult<std::vector<BuiltinNameRow>> collect_builtin_name_rows(Statement& stmt);

// `text` with every Unicode white-space character removed and the rest
// given its full Unicode lower-case mapping: "Credit Note" -> "creditnote".
std::string fold_type_name(std::string_view text);

// The folded labels of `kind` in every interface language, in the language
// registry's order ("en", "ar", "es", "fr").
std::vector<std::string> collect_localized_type_names(BuiltinType kind);

// True when no row carries `kind` as its built-in kind and no row's folded
// name equals the kind's folded label in any interface language.
bool builtin_kind_is_missing(std::span<const BuiltinNameRow> rows, BuiltinType kind);

// The candidates for which builtin_kind_is_missing holds, in their order.
std::vector<BuiltinType> collect_missing_builtin_kinds(std::span<const BuiltinNameRow> rows,
                                                       std::span<const BuiltinType> candidates);

// Which of kLaterBuiltinKinds the profile's unarchived types lack. Does not
// check that the profile exists.
DbResult<std::vector<BuiltinType>> select_missing_builtin_kinds(Connection& db,
                                                                std::string_view profile_id);

// Adds a built-in type, in `lang`, for each kind select_missing_builtin_kinds
// reports, all with one time stamp, and answers the types made in that
// order (empty when none was missing). NotFound when the profile does not
// exist. On any failure none of the types remains.
DbResult<std::vector<DocType>> add_missing_builtin_types_tx(Connection& db,
                                                            std::string_view profile_id,
                                                            std::string_view lang);

}  // namespace quorvane
