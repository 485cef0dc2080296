/*
 * Reads and writes a profile's signers and keeps the profile's signature mark equal to the image
 * of the first signer in order. Reads share one column list and one row mapper, and whatever needs
 * the default signer takes the front of select_signers_by_profile. The operations that change
 * signers write their rows first, then call sync_profile_signature_mark, then release their
 * savepoint, so the mark is worked out from the new state and stands or falls with it.
 * insert_signer_for_signature is the exception: it leaves the mark to its caller.
 */
#include "db/signers.h"

#include <limits>

#include "db/database.h"
#include "db/deletions.h"
#include "money/decimal.h"

namespace quorvane {

namespace {

// Builds each signer query on kSignerColumns, so that the positions map_signer_row reads hold for
// all of them; `tail` brings the condition and the order.
std::string signer_select(std::string_view tail) {
  std::string sql = "SELECT ";
  sql += kSignerColumns;
  sql += " FROM signers ";
  sql += tail;
  return sql;
}

// One integer of a query that always answers one row (an aggregate).
DbResult<std::optional<std::int64_t>> query_optional_i64(Connection& db, std::string_view sql,
                                                         std::string_view param) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  QV_TRY(stmt.bind_all(param));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  // MAX and MIN over no rows still answer one row, holding NULL, which comes back as no value.
  QV_ASSIGN_OR_RETURN(std::optional<std::int64_t> value, stmt.read_optional_i64(0));
  return value;
}

}  // namespace

// Reads by position, so it has to change together with kSignerColumns. Only the title and the
// image may be NULL; a NULL elsewhere is an error.
DbResult<Signer> map_signer_row(const Statement& row) {
  Signer s;
  QV_ASSIGN_OR_RETURN(s.id, row.read_text(0));
  QV_ASSIGN_OR_RETURN(s.profile_id, row.read_text(1));
  QV_ASSIGN_OR_RETURN(s.name, row.read_text(2));
  QV_ASSIGN_OR_RETURN(s.title, row.read_optional_text(3));
  QV_ASSIGN_OR_RETURN(s.asset_id, row.read_optional_text(4));
  QV_ASSIGN_OR_RETURN(s.sort_order, row.read_i64(5));
  return s;
}

DbResult<std::vector<Signer>> collect_mapped_signer_rows(Statement& stmt) {
  std::vector<Signer> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    QV_ASSIGN_OR_RETURN(Signer s, map_signer_row(stmt));
    out.push_back(std::move(s));
  }
}

DbResult<std::vector<Signer>> select_signers_by_profile(Connection& db,
                                                        std::string_view profile_id) {
  // Created time and row id settle equal sort orders, so the same signer comes first on each read
  // and the default does not waver.
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(signer_select("WHERE profile_id = ?1 ORDER BY sort_order, created_at, rowid")));
  QV_TRY(stmt.bind_all(profile_id));
  return collect_mapped_signer_rows(stmt);
}

DbResult<Signer> select_signer_by_id(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(signer_select("WHERE id = ?1")));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  return map_signer_row(stmt);
}

// A blank title becomes absent while a blank name stays as an empty string: a name of two spaces
// is stored as '', a title of two spaces as NULL.
TrimmedSigner trim_signer_name_title(std::string_view name,
                                     const std::optional<std::string>& title) {
  TrimmedSigner out;
  out.name = std::string(trim_unicode_space(name));
  if (title) {
    const std::string_view t = trim_unicode_space(*title);
    if (!t.empty()) out.title = std::string(t);
  }
  return out;
}

SignerSnap make_signer_snapshot(const Signer& signer) { return signer_snap_from_signer(signer); }

// Makes a single write on either path, so it opens no savepoint.
DbResult<void> insert_signer_for_signature(Connection& db, std::string_view profile_id,
                                           std::string_view asset_id, std::int64_t now,
                                           std::optional<std::int64_t> edited_at) {
  const std::int64_t edited = edited_at.value_or(now);
  QV_ASSIGN_OR_RETURN(const std::vector<Signer> signers, select_signers_by_profile(db, profile_id));
  if (!signers.empty()) {
    // The front of the list is the default signer, the one the mark follows. Its name, title and
    // order are left alone.
    QV_TRY(db.execute("UPDATE signers SET asset_id = ?2, updated_at = ?3, edited_at = ?4 WHERE id = ?1",
                      signers.front().id, asset_id, now, edited));
    return {};
  }
  QV_TRY(
      db.execute("INSERT INTO signers(id, profile_id, name, title, asset_id, sort_order, "
                 "created_at, updated_at, edited_at)\n"
                 "VALUES (?1, ?2, '', NULL, ?3, 0, ?4, ?4, ?5)",
                 new_uuid_string(), profile_id, asset_id, now, edited));
  return {};
}

DbResult<void> sync_profile_signature_mark(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(const std::vector<Signer> signers, select_signers_by_profile(db, profile_id));
  // Only the front signer is looked at; an image on a later one does not bring the mark into
  // being.
  if (!signers.empty() && signers.front().asset_id) {
    return upsert_profile_mark(db, profile_id, mark_kinds::kSignature, *signers.front().asset_id);
  }
  QV_TRY(db.execute("DELETE FROM profile_marks WHERE profile_id = ?1 AND kind = 'signature'",
                    profile_id));
  return {};
}

// Looks up the id first to choose between update and insert, then brings the mark into step and
// reads the row back, all in one savepoint.
DbResult<Signer> save_signer_row(Connection& db, const Signer& signer) {
  const TrimmedSigner trimmed = trim_signer_name_title(signer.name, signer.title);
  const std::int64_t now = now_unix_secs(db);
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_ASSIGN_OR_RETURN(Statement probe, db.prepare("SELECT profile_id FROM signers WHERE id = ?1"));
  QV_TRY(probe.bind_all(signer.id));
  QV_ASSIGN_OR_RETURN(const bool exists, probe.step());
  std::optional<std::string> stored_profile;
  if (exists) {
    QV_ASSIGN_OR_RETURN(stored_profile, probe.read_text(0));
  }
  // Gives up the finished query, so that it is not still open on the table while the row is
  // written and the savepoint released.
  probe = Statement();
  if (stored_profile) {
    // Checked before any write, so a signer of another profile is left untouched.
    if (*stored_profile != signer.profile_id) return unexpected(DbError::not_found());
    QV_TRY(db.execute("UPDATE signers SET name = ?2, title = ?3, updated_at = ?4, edited_at = ?4 WHERE id = ?1",
                      signer.id, trimmed.name, trimmed.title, now));
  } else {
    QV_ASSIGN_OR_RETURN(
        const std::optional<std::int64_t> highest,
        query_optional_i64(db, "SELECT MAX(sort_order) FROM signers WHERE profile_id = ?1",
                           signer.profile_id));
    // Orders are never renumbered, so the end of the range is refused
    // rather than wrapped round to the front.
    if (highest && *highest == std::numeric_limits<std::int64_t>::max()) {
      return unexpected(DbError(SqliteError::out_of_range(0, "sort_order", *highest)));
    }
    // With orders -1, 0 and 1 the new signer gets 2; with no signers it gets 0. The check above
    // keeps the addition within range.
    const std::int64_t order = highest ? *highest + 1 : 0;
    // The image is written as NULL whatever the argument carries; set_signer_image is the way to
    // give one.
    QV_TRY(
        db.execute("INSERT INTO signers(id, profile_id, name, title, asset_id, sort_order, "
                   "created_at, updated_at, edited_at)\n"
                   "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, ?6, ?6)",
                   signer.id, signer.profile_id, trimmed.name, trimmed.title, order, now));
  }
  QV_TRY(sync_profile_signature_mark(db, signer.profile_id));
  // Read back before the release, so that a failure to answer the stored
  // signer is not reported over a save that went through.
  QV_ASSIGN_OR_RETURN(Signer stored, select_signer_by_id(db, signer.id));
  QV_TRY(sp.release());
  return stored;
}

DbResult<void> delete_signer_row(Connection& db, std::string_view id) {
  return delete_signer_row_at(db, id, now_unix_secs(db));
}

DbResult<void> delete_signer_row_at(Connection& db, std::string_view id, std::int64_t deleted_at) {
  // Read before the delete, both to refuse an unknown id and because the profile is needed for the
  // mark once the row is gone.
  QV_ASSIGN_OR_RETURN(const Signer signer, select_signer_by_id(db, id));
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  // Only drafts let go of the signer; a document with any other status keeps the id.
  QV_TRY(db.execute(
      "UPDATE documents SET signer_id = NULL WHERE signer_id = ?1 AND status = 'draft'", id));
  QV_TRY(record_deletion(db, DeletedKind::signer, id, deleted_at));
  QV_TRY(db.execute("DELETE FROM signers WHERE id = ?1", id));
  // Has to follow the delete, since the next signer may now be the default. If the deleted signer
  // came first, the mark moves to the next one's image, or goes when that one has none.
  QV_TRY(sync_profile_signature_mark(db, signer.profile_id));
  QV_TRY(sp.release());
  return {};
}

// Moves one signer to the front without touching the others' orders: with 0, 1 and 2, the chosen
// one gets -1. Doing it again to the same signer gives -2 and changes nothing in the order.
DbResult<void> make_signer_default(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(const Signer signer, select_signer_by_id(db, id));
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_ASSIGN_OR_RETURN(
      const std::optional<std::int64_t> lowest,
      query_optional_i64(db, "SELECT MIN(sort_order) FROM signers WHERE profile_id = ?1",
                         signer.profile_id));
  const std::int64_t min = lowest.value_or(0);
  // Taking one from the smallest 64-bit value would overflow, which is undefined for signed
  // integers, so it is refused first.
  if (min == std::numeric_limits<std::int64_t>::min()) {
    return unexpected(DbError(SqliteError::out_of_range(0, "sort_order", min)));
  }
  QV_TRY(db.execute("UPDATE signers SET sort_order = ?2, updated_at = ?3, edited_at = ?3 WHERE id = ?1", id,
                    min - 1, now_unix_secs(db)));
  QV_TRY(sync_profile_signature_mark(db, signer.profile_id));
  QV_TRY(sp.release());
  return {};
}

DbResult<AssetRow> set_signer_image(Connection& db, std::string_view signer_id, NormalisedImage image) {
  QV_ASSIGN_OR_RETURN(const Signer signer, select_signer_by_id(db, signer_id));
  // The asset is made for the signer's own profile, and its id is what the signer's row is pointed
  // at below.
  AssetRow asset = new_asset_row(signer.profile_id, mark_kinds::kSignature, std::move(image));
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  const std::int64_t now = now_unix_secs(db);
  // The asset is stored before the signer names it, so the signer's row does not point at an image
  // that is not there yet.
  QV_TRY(insert_asset_row(db, asset, now));
  QV_TRY(db.execute("UPDATE signers SET asset_id = ?2, updated_at = ?3, edited_at = ?3 WHERE id = ?1", signer_id,
                    asset.id, now));
  QV_TRY(sync_profile_signature_mark(db, signer.profile_id));
  QV_TRY(sp.release());
  return asset;
}

DbResult<std::optional<Signer>> resolve_document_signer(
    Connection& db, std::string_view profile_id, const std::optional<std::string>& signer_id) {
  QV_ASSIGN_OR_RETURN(const std::vector<Signer> signers, select_signers_by_profile(db, profile_id));
  const Signer* chosen = choose_signer(signers, signer_id);
  if (chosen == nullptr) return std::optional<Signer>();
  // Copied out, so that the answer does not depend on the list, which ends with this call.
  return std::optional<Signer>(*chosen);
}

}  // namespace quorvane
