/*
 * Stores and reads profile rows and gives each profile its built-in document types. One column
 * table drives the select list, the insert, the update and the mapping back to a record, so the
 * SQL texts and the code that binds and reads them follow the same order. A new profile and its
 * starting types are written inside one savepoint. Later, the kinds a profile still lacks are
 * found by comparing its unarchived types, by stored kind or by folded name, with a list of
 * candidates, and those missing are built and inserted the same way.
 */
#include "db/profiles.h"

#include <string>

#include "db/column_table.h"
#include "db/database.h"
#include "db/types.h"
#include "model/builtin_kinds.h"
#include "model/builtin_layouts.h"
#include "model/document.h"
#include "model/labels.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

// What a profiles row is written from: the record and the time it counts
// as edited.
struct ProfileWrite {
  // A reference, not a copy: the profile has to outlive the write. The insert and update below
  // build this as a temporary around their own argument, which meets that.
  const Profile& record;
  std::int64_t edited_at = 0;
};

using columns::Fill;
using ProfileColumn = columns::Column<ProfileWrite, Profile>;

// Path is a chain of member pointers followed from the profile: one for a direct member, two for a
// nested one, so &Profile::address then &Address::line1 reaches the value kept in the flat column
// addr1.
template <auto... Path>
constexpr ProfileColumn member_column(std::string_view name) {
  return {.name = name,
          .updated = true,
          .bind = &columns::bind_member<ProfileWrite, Path...>,
          .read = &columns::read_member<Profile, Path...>};
}

// An enumeration written as its JSON name, which a value outside its
// variants lacks.
template <auto Member>
DbResult<void> bind_enum(Statement& stmt, int index, const ProfileWrite& w) {
  const std::string_view name = enum_name(w.record.*Member);
  // An unnamed value fails here, while the statement is still being bound, so no row is written
  // with an empty text in an enumeration column.
  if (name.empty()) return unexpected(DbError::json("value is no variant of its enumeration"));
  QV_TRY(stmt.bind(index, name));
  return {};
}

template <auto Member>
constexpr ProfileColumn enum_column(std::string_view name) {
  return {.name = name,
          .updated = true,
          .bind = &bind_enum<Member>,
          .read = &columns::read_enum_member<Profile, Member>,
          .read_first = true};
}

// The edit time comes from the write, not from the profile. Its column has no reader in the table,
// so mapping a row does not bring the time back.
DbResult<void> bind_edited_at(Statement& stmt, int index, const ProfileWrite& w) {
  QV_TRY(stmt.bind(index, w.edited_at));
  return {};
}

// Any value other than Letter is written as A4, so this binder, unlike bind_enum, has no failure
// for a value outside the variants.
DbResult<void> bind_paper(Statement& stmt, int index, const ProfileWrite& w) {
  QV_TRY(stmt.bind(index, w.record.paper_size == Paper::Letter ? "Letter" : "A4"));
  return {};
}

// Every column of `profiles`, in the order the select lists them. The row
// update sets every column but the id, the archived flag, the creation time
// and the folder bookmark.
constexpr std::array kProfileTableColumns{
    ProfileColumn{.name = "id",
                  .bind = &columns::bind_member<ProfileWrite, &Profile::id>,
                  .read = &columns::read_member<Profile, &Profile::id>},
    member_column<&Profile::display_name>("display_name"),
    member_column<&Profile::legal_name>("legal_name"),
    member_column<&Profile::trading_name>("trading_name"),
    member_column<&Profile::is_company>("is_company"),
    member_column<&Profile::address, &Address::line1>("addr1"),
    member_column<&Profile::address, &Address::line2>("addr2"),
    member_column<&Profile::address, &Address::city>("city"),
    member_column<&Profile::address, &Address::region>("region"),
    member_column<&Profile::address, &Address::postcode>("postcode"),
    member_column<&Profile::address, &Address::country>("country"),
    member_column<&Profile::phone>("phone"),
    member_column<&Profile::email>("email"),
    member_column<&Profile::website>("website"),
    member_column<&Profile::tax_id>("tax_id"),
    member_column<&Profile::tax_id_label>("tax_id_label"),
    member_column<&Profile::second_id>("second_id"),
    member_column<&Profile::second_id_label>("second_id_label"),
    member_column<&Profile::default_tax_rate>("default_tax_rate"),
    member_column<&Profile::prices_include_tax>("prices_include_tax"),
    member_column<&Profile::payment_note>("payment_note"),
    member_column<&Profile::currency>("currency"),
    member_column<&Profile::due_in_days>("due_days"),
    ProfileColumn{.name = "paper",
                  .updated = true,
                  .bind = &bind_paper,
                  .read = &columns::read_enum_member<Profile, &Profile::paper_size>,
                  .read_first = true},
    enum_column<&Profile::number_style>("number_style"),
    enum_column<&Profile::date_style>("date_style"),
    ProfileColumn{.name = "docs_folder_bookmark", .insert = Fill::Null},
    ProfileColumn{.name = "archived", .insert = Fill::Zero},
    ProfileColumn{.name = "created_at", .insert = Fill::Time},
    ProfileColumn{.name = "updated_at", .insert = Fill::Time, .updated = true},
    ProfileColumn{.name = "edited_at", .updated = true, .bind = &bind_edited_at},
};
constexpr std::span<const ProfileColumn> kProfileTable{kProfileTableColumns};

// Built during compilation by a lambda called on the spot. The text lives in a constant of static
// storage, which keeps the view that kProfileColumns takes of it valid for the whole run.
constexpr auto kProfileColumnsText = [] {
  columns::SqlText<columns::kSqlCapacity> sql;
  columns::append_select_list(sql, kProfileTable, "");
  return sql;
}();
constexpr auto kInsertProfileText = columns::insert_sql("profiles", kProfileTable, false);
constexpr auto kUpdateProfileText = columns::update_sql("profiles", kProfileTable, "id");

// Expects a statement whose parameters are already bound and that selects kProfileColumns. The
// first step or row that fails ends the call with that error, and the profiles gathered until then
// are dropped.
DbResult<std::vector<Profile>> collect_profiles(Statement& stmt) {
  std::vector<Profile> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(Profile p, map_profile_row(stmt));
    out.push_back(std::move(p));
  }
}

// The tail is joined directly to the table name, so it must begin with a space, as " WHERE id =
// ?1" does.
std::string profile_select(std::string_view tail) {
  std::string sql = "SELECT ";
  sql += kProfileColumns;
  sql += " FROM profiles";
  sql += tail;
  return sql;
}

}  // namespace

// constinit makes the compiler refuse any initialisation at run time, so code running during
// static initialisation elsewhere can already read this view.
constinit const std::string_view kProfileColumns = kProfileColumnsText.view();

std::vector<std::string_view> profiles_column_names() { return columns::own_column_names(kProfileTable); }

// With now 100 and edited_at 40, created_at and updated_at get 100 and edited_at gets 40; without
// an edit time all three get 100. The table fills archived with zero and the folder bookmark with
// NULL, whatever the caller's profile was before, so a new row starts out active.
DbResult<void> insert_profile_row(Connection& db, const Profile& p, std::int64_t now,
                                  std::optional<std::int64_t> edited_at) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kInsertProfileText.view()));
  QV_TRY(columns::bind_insert(stmt, kProfileTable, ProfileWrite{p, edited_at.value_or(now)}, now, false));
  QV_TRY(stmt.run());
  return {};
}

// The row must come from a select of kProfileColumns, since values are taken by their position in
// the table. A column that fails to read fails the whole profile, and no partly filled record is
// returned.
DbResult<Profile> map_profile_row(const Statement& row) {
  Profile p;
  QV_TRY(columns::read_row(row, kProfileTable, p));
  return p;
}

// Finds archived profiles too, as the query does not test the flag. The text is built on the first
// call and reused, so each call asks for the cached statement with identical SQL.
DbResult<Profile> select_profile_by_id(Connection& db, std::string_view id) {
  // Cached: a batch reads its profile for every row it makes and issues.
  static const std::string kSql = profile_select(" WHERE id = ?1");
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kSql));
  QV_TRY(stmt->bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError::not_found());
  return map_profile_row(*stmt);
}

// Oldest first; profiles created in the same second come in whatever order SQLite gives.
DbResult<std::vector<Profile>> select_profiles(Connection& db, bool include_archived) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(profile_select(include_archived ? " ORDER BY created_at"
                                                 : " WHERE archived = 0 ORDER BY created_at")));
  return collect_profiles(stmt);
}

// Leaves created_at, archived and the folder bookmark as stored. The number of rows changed is not
// looked at, so an id without a row is not reported here; save_profile_row probes for the row
// before choosing this path.
DbResult<void> update_profile_row(Connection& db, const Profile& p, std::int64_t updated_at,
                                  std::optional<std::int64_t> edited_at) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kUpdateProfileText.view()));
  QV_TRY(columns::bind_update(stmt, kProfileTable, "id", ProfileWrite{p, edited_at.value_or(updated_at)},
                              updated_at));
  QV_TRY(stmt.run());
  return {};
}

DbResult<void> save_profile_row(Connection& db, const Profile& profile) {
  QV_ASSIGN_OR_RETURN(Statement probe, db.prepare("SELECT 1 FROM profiles WHERE id = ?1"));
  QV_TRY(probe.bind_all(profile.id));
  QV_ASSIGN_OR_RETURN(const bool exists, probe.step());
  // The probe has stopped on its row without being run to the end. Replacing it with an empty
  // statement lets go of that read before the write to the same table starts.
  probe = Statement();
  if (exists) return update_profile_row(db, profile, now_unix_secs(db));
  return insert_profile_row(db, profile, now_unix_secs(db));
}

DbResult<void> create_profile_with_defaults(Connection& db, const Profile& profile,
                                            std::string_view lang) {
  // Read once, so the profile and all its starting types carry the same time.
  const std::int64_t now = now_unix_secs(db);
  // A failed insert returns before the release, so the profile and its types are kept together or
  // not at all.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(insert_profile_row(db, profile, now));
  for (const BuiltinType kind : kNewProfileBuiltinOrder) {
    QV_TRY(insert_doc_type_row(db, make_builtin_doc_type(profile.id, kind, lang, profile.paper_size), kind, now));
  }
  QV_TRY(sp.release());
  return {};
}

// Builds the record only; storing it is the caller's step. Each call makes a fresh id, so two
// calls for the same kind give two distinct types, each numbering from 1.
DocType make_builtin_doc_type(std::string_view profile_id, BuiltinType kind,
                              std::string_view lang, Paper paper) {
  const BuiltinKindInfo& row = builtin_kind_info(kind);
  DocType t;
  t.id = new_uuid_string();
  t.profile_id = std::string(profile_id);
  t.name = builtin_kind_label(kind, lang);
  t.number_prefix = std::string(row.prefix);
  t.next_number = 1;
  t.purpose = row.purpose;
  t.reset_yearly = false;
  t.layout = build_localized_builtin_layout(kind, paper, lang);
  // The paper size shapes the layout while it is built, then is cleared, so the stored type names
  // no paper of its own.
  t.layout.paper.reset();
  return t;
}

// Reads by position: the kind's name first, which may be NULL, then the type's name, which may
// not. A select feeding this must list them in that order.
DbResult<BuiltinNameRow> map_builtin_type_row(const Statement& row) {
  BuiltinNameRow out;
  QV_ASSIGN_OR_RETURN(out.builtin, row.read_optional_text(0));
  QV_ASSIGN_OR_RETURN(out.name, row.read_text(1));
  return out;
}

DbResult<std::vector<BuiltinNameRow>> collect_builtin_name_rows(Statement& stmt) {
  std::vector<BuiltinNameRow> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(BuiltinNameRow r, map_builtin_type_row(stmt));
    out.push_back(std::move(r));
  }
}

// Gives type names a common form for comparison: white space is dropped everywhere, not just at
// the ends, and the rest is lower-cased, so "Credit  Note" and "creditnote" both become
// "creditnote".
std::string fold_type_name(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = decode_utf8_char(text, 0);
    // Bytes that do not decode are kept as they are, so a malformed name still differs from the
    // same name without them.
    if (!c.valid || !is_unicode_white_space(c.code_point)) kept.append(text.substr(0, c.size));
    text.remove_prefix(c.size);
  }
  return lower_case_full(kept);
}

// The labels go through the same folding as the stored names, which lets the caller compare the
// two with plain equality.
std::vector<std::string> collect_localized_type_names(BuiltinType kind) {
  std::vector<std::string> names = builtin_kind_labels(kind);
  for (std::string& name : names) name = fold_type_name(name);
  return names;
}

// One matching row is enough, by either test. A type the user renamed still counts through its
// stored kind, and a row whose kind is NULL counts when its folded name equals one of the labels.
// With no rows every kind is missing.
bool builtin_kind_is_missing(std::span<const BuiltinNameRow> rows, BuiltinType kind) {
  const std::string_view name = enum_name(kind);
  const std::vector<std::string> labels = collect_localized_type_names(kind);
  for (const BuiltinNameRow& row : rows) {
    // The check for an empty name keeps a kind without a name from matching a row that stores an
    // empty text.
    if (row.builtin && !name.empty() && *row.builtin == name) return false;
    const std::string folded = fold_type_name(row.name);
    for (const std::string& label : labels) {
      if (folded == label) return false;
    }
  }
  return true;
}

// Keeps the order of the candidates, which is also the order in which add_missing_builtin_types_tx
// creates the types.
std::vector<BuiltinType> collect_missing_builtin_kinds(std::span<const BuiltinNameRow> rows,
                                                       std::span<const BuiltinType> candidates) {
  std::vector<BuiltinType> out;
  for (const BuiltinType kind : candidates) {
    if (builtin_kind_is_missing(rows, kind)) out.push_back(kind);
  }
  return out;
}

// Archived types are left out of the rows, so a kind whose only type is archived is reported as
// missing. Only kinds in kLaterBuiltinKinds are considered.
DbResult<std::vector<BuiltinType>> select_missing_builtin_kinds(Connection& db,
                                                                std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("SELECT builtin, name FROM doc_types WHERE profile_id = ?1 AND archived = 0"));
  QV_TRY(stmt.bind_all(profile_id));
  QV_ASSIGN_OR_RETURN(const std::vector<BuiltinNameRow> rows, collect_builtin_name_rows(stmt));
  return collect_missing_builtin_kinds(rows, kLaterBuiltinKinds);
}

DbResult<std::vector<DocType>> add_missing_builtin_types_tx(Connection& db,
                                                            std::string_view profile_id,
                                                            std::string_view lang) {
  // Read first for two reasons: an unknown profile ends the call with NotFound before anything is
  // written, and the new layouts need its paper size.
  QV_ASSIGN_OR_RETURN(const Profile profile, select_profile_by_id(db, profile_id));
  QV_ASSIGN_OR_RETURN(const std::vector<BuiltinType> missing,
                      select_missing_builtin_kinds(db, profile_id));
  const std::int64_t now = now_unix_secs(db);
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  std::vector<DocType> made;
  for (const BuiltinType kind : missing) {
    DocType type = make_builtin_doc_type(profile_id, kind, lang, profile.paper_size);
    // The row is written before the type is moved into the result, since the move leaves the local
    // record unfit for the insert.
    QV_TRY(insert_doc_type_row(db, type, kind, now));
    made.push_back(std::move(type));
  }
  QV_TRY(sp.release());
  return made;
}

}  // namespace quorvane
