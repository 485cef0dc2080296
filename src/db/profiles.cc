#include "db/profiles.h"

#include <string>

#include "db/database.h"
#include "db/types.h"
#include "model/builtin_kinds.h"
#include "model/builtin_layouts.h"
#include "model/document.h"
#include "model/labels.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

// The column text of an enumeration: its JSON name.
template <class E>
DbResult<std::string_view> enum_column_text(E value) {
  const std::string_view name = enum_name(value);
  if (name.empty()) return unexpected(DbError::json("value is no variant of its enumeration"));
  return name;
}

struct EnumColumns {
  std::string_view paper;
  std::string_view number_style;
  std::string_view date_style;
};

DbResult<EnumColumns> profile_enum_columns(const Profile& p) {
  EnumColumns out;
  out.paper = p.paper_size == Paper::Letter ? "Letter" : "A4";
  QV_ASSIGN_OR_RETURN(out.number_style, enum_column_text(p.number_style));
  QV_ASSIGN_OR_RETURN(out.date_style, enum_column_text(p.date_style));
  return out;
}

template <class E>
DbResult<E> read_enum_column(const Statement& row, std::string_view name) {
  QV_ASSIGN_OR_RETURN(const int index, row.column_index(name));
  QV_ASSIGN_OR_RETURN(const std::string text, row.read_text(index));
  const auto value = enum_from_name<E>(text);
  if (!value) return unexpected(DbError(row.invalid_column_type(index)));
  return *value;
}

DbResult<std::vector<Profile>> collect_profiles(Statement& stmt) {
  std::vector<Profile> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(Profile p, map_profile_row(stmt));
    out.push_back(std::move(p));
  }
}

std::string profile_select(std::string_view tail) {
  std::string sql = "SELECT ";
  sql += kProfileColumns;
  sql += " FROM profiles";
  sql += tail;
  return sql;
}

}  // namespace

namespace {

// The insert and the update name the same columns at the same places: ?1 the
// id, ?2 to ?26 the profile's fields, ?27 the time written.
SqlResult<void> bind_profile_columns(Statement& stmt, const Profile& p, const EnumColumns& e,
                                    std::int64_t time) {
  const Address& a = p.address;
  return stmt.bind_all(p.id, p.display_name, p.legal_name, p.trading_name, p.is_company, a.line1,
                       a.line2, a.city, a.region, a.postcode, a.country, p.phone, p.email,
                       p.website, p.tax_id, p.tax_id_label, p.second_id, p.second_id_label,
                       p.default_tax_rate, p.prices_include_tax, p.payment_note, p.currency,
                       p.due_in_days, e.paper, e.number_style, e.date_style, time);
}

}  // namespace

DbResult<void> insert_profile_row(Connection& db, const Profile& p, std::int64_t now) {
  QV_ASSIGN_OR_RETURN(const EnumColumns e, profile_enum_columns(p));
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("INSERT INTO profiles(id, display_name, legal_name, trading_name, is_company, "
                 "addr1, addr2, city, region, postcode, country, phone, email, website, tax_id, "
                 "tax_id_label, second_id, second_id_label, default_tax_rate, prices_include_tax, "
                 "payment_note, currency, due_days, paper, number_style, date_style, archived, "
                 "created_at, updated_at)\n"
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                 "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, 0, ?27, ?27)"));
  QV_TRY(bind_profile_columns(stmt, p, e, now));
  QV_TRY(stmt.run());
  return {};
}

DbResult<Profile> map_profile_row(const Statement& row) {
  Profile p;
  QV_ASSIGN_OR_RETURN(p.paper_size, read_enum_column<Paper>(row, "paper"));
  QV_ASSIGN_OR_RETURN(p.number_style, read_enum_column<NumberStyle>(row, "number_style"));
  QV_ASSIGN_OR_RETURN(p.date_style, read_enum_column<DateStyle>(row, "date_style"));
  QV_TRY(row.read_into("id", p.id));
  QV_TRY(row.read_into("display_name", p.display_name));
  QV_TRY(row.read_into("legal_name", p.legal_name));
  QV_TRY(row.read_into("trading_name", p.trading_name));
  QV_TRY(row.read_into("is_company", p.is_company));
  QV_TRY(row.read_into("addr1", p.address.line1));
  QV_TRY(row.read_into("addr2", p.address.line2));
  QV_TRY(row.read_into("city", p.address.city));
  QV_TRY(row.read_into("region", p.address.region));
  QV_TRY(row.read_into("postcode", p.address.postcode));
  QV_TRY(row.read_into("country", p.address.country));
  QV_TRY(row.read_into("phone", p.phone));
  QV_TRY(row.read_into("email", p.email));
  QV_TRY(row.read_into("website", p.website));
  QV_TRY(row.read_into("tax_id", p.tax_id));
  QV_TRY(row.read_into("tax_id_label", p.tax_id_label));
  QV_TRY(row.read_into("second_id", p.second_id));
  QV_TRY(row.read_into("second_id_label", p.second_id_label));
  QV_TRY(row.read_into("default_tax_rate", p.default_tax_rate));
  QV_TRY(row.read_into("prices_include_tax", p.prices_include_tax));
  QV_TRY(row.read_into("payment_note", p.payment_note));
  QV_TRY(row.read_into("currency", p.currency));
  QV_TRY(row.read_into("due_days", p.due_in_days));
  return p;
}

DbResult<Profile> select_profile_by_id(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(profile_select(" WHERE id = ?1")));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  return map_profile_row(stmt);
}

DbResult<std::vector<Profile>> select_profiles(Connection& db, bool include_archived) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(profile_select(include_archived ? " ORDER BY created_at"
                                                 : " WHERE archived = 0 ORDER BY created_at")));
  return collect_profiles(stmt);
}

DbResult<void> update_profile_row(Connection& db, const Profile& p, std::int64_t updated_at) {
  QV_ASSIGN_OR_RETURN(const EnumColumns e, profile_enum_columns(p));
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(
          "UPDATE profiles SET\n"
          "  display_name = ?2, legal_name = ?3, trading_name = ?4, is_company = ?5,\n"
          "  addr1 = ?6, addr2 = ?7, city = ?8, region = ?9, postcode = ?10, country = ?11,\n"
          "  phone = ?12, email = ?13, website = ?14, tax_id = ?15, tax_id_label = ?16,\n"
          "  second_id = ?17, second_id_label = ?18, default_tax_rate = ?19,\n"
          "  prices_include_tax = ?20, payment_note = ?21, currency = ?22, due_days = ?23,\n"
          "  paper = ?24, number_style = ?25, date_style = ?26, updated_at = ?27\n"
          "WHERE id = ?1"));
  QV_TRY(bind_profile_columns(stmt, p, e, updated_at));
  QV_TRY(stmt.run());
  return {};
}

DbResult<void> save_profile_row(Connection& db, const Profile& profile) {
  QV_ASSIGN_OR_RETURN(Statement probe, db.prepare("SELECT 1 FROM profiles WHERE id = ?1"));
  QV_TRY(probe.bind_all(profile.id));
  QV_ASSIGN_OR_RETURN(const bool exists, probe.step());
  probe = Statement();
  if (exists) return update_profile_row(db, profile, now_unix_secs(db));
  return insert_profile_row(db, profile, now_unix_secs(db));
}

DbResult<void> create_profile_with_defaults(Connection& db, const Profile& profile,
                                            std::string_view lang) {
  const std::int64_t now = now_unix_secs(db);
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(insert_profile_row(db, profile, now));
  for (const BuiltinType kind : kNewProfileBuiltinOrder) {
    QV_TRY(insert_doc_type_row(db, make_builtin_doc_type(profile.id, kind, lang), kind, now));
  }
  QV_TRY(sp.release());
  return {};
}

DocType make_builtin_doc_type(std::string_view profile_id, BuiltinType kind,
                              std::string_view lang) {
  const BuiltinKindInfo& row = builtin_kind_info(kind);
  DocType t;
  t.id = new_uuid_string();
  t.profile_id = std::string(profile_id);
  t.name = builtin_kind_label(kind, lang);
  t.number_prefix = std::string(row.prefix);
  t.next_number = 1;
  t.purpose = row.purpose;
  t.reset_yearly = false;
  t.layout = build_localized_builtin_layout(kind, std::nullopt, lang);
  return t;
}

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

std::string fold_type_name(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = decode_utf8_char(text, 0);
    if (!c.valid || !is_unicode_white_space(c.code_point)) kept.append(text.substr(0, c.size));
    text.remove_prefix(c.size);
  }
  return lower_case_full(kept);
}

std::vector<std::string> collect_localized_type_names(BuiltinType kind) {
  std::vector<std::string> names = builtin_kind_labels(kind);
  for (std::string& name : names) name = fold_type_name(name);
  return names;
}

bool builtin_kind_is_missing(std::span<const BuiltinNameRow> rows, BuiltinType kind) {
  const std::string_view name = enum_name(kind);
  const std::vector<std::string> labels = collect_localized_type_names(kind);
  for (const BuiltinNameRow& row : rows) {
    if (row.builtin && !name.empty() && *row.builtin == name) return false;
    const std::string folded = fold_type_name(row.name);
    for (const std::string& label : labels) {
      if (folded == label) return false;
    }
  }
  return true;
}

std::vector<BuiltinType> collect_missing_builtin_kinds(std::span<const BuiltinNameRow> rows,
                                                       std::span<const BuiltinType> candidates) {
  std::vector<BuiltinType> out;
  for (const BuiltinType kind : candidates) {
    if (builtin_kind_is_missing(rows, kind)) out.push_back(kind);
  }
  return out;
}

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
  QV_TRY(select_profile_by_id(db, profile_id));
  QV_ASSIGN_OR_RETURN(const std::vector<BuiltinType> missing,
                      select_missing_builtin_kinds(db, profile_id));
  const std::int64_t now = now_unix_secs(db);
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  std::vector<DocType> made;
  for (const BuiltinType kind : missing) {
    DocType type = make_builtin_doc_type(profile_id, kind, lang);
    QV_TRY(insert_doc_type_row(db, type, kind, now));
    made.push_back(std::move(type));
  }
  QV_TRY(sp.release());
  return made;
}

}  // namespace quorvane
