/*
 * Stores image assets and the per-profile marks that point at them, and reads both back.
 * store_profile_mark_image joins the smaller writes in one savepoint: the new asset goes in first,
 * then the mark that names it, then the profile's edit time and, for a signature, the signer.
 * Reading takes two steps: select_profile_mark_asset_id turns a profile and kind into an asset id,
 * and select_asset_by_id turns that id into the image.
 */
#include "db/assets.h"

#include "db/database.h"
#include "db/signers.h"

namespace quorvane {

DbResult<void> insert_asset_row(Connection& db, const AssetRow& a, std::int64_t created_at) {
  // Values bind by position, so their order must follow the column list. SqlBlob binds the bytes
  // as a blob, which is how select_asset_by_id reads them.
  QV_TRY(
      db.execute("INSERT INTO assets(id, profile_id, kind, bytes, mime, w, h, created_at)\n"
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                 a.id, a.profile_id, a.kind, SqlBlob{a.bytes}, a.mime, a.w, a.h, created_at));
  return {};
}

DbResult<void> insert_asset_now(Connection& db, const AssetRow& asset) {
  return insert_asset_row(db, asset, now_unix_secs(db));
}

DbResult<void> upsert_profile_mark(Connection& db, std::string_view profile_id,
                                   std::string_view kind, std::string_view asset_id) {
  // The conflict target is the pair of profile and kind: setting a logo to A and then to B leaves
  // one row holding B, and the profile's stamp row is untouched.
  QV_TRY(
      db.execute("INSERT INTO profile_marks(profile_id, kind, asset_id) VALUES (?1, ?2, ?3)\n"
                 "ON CONFLICT(profile_id, kind) DO UPDATE SET asset_id = excluded.asset_id",
                 profile_id, kind, asset_id));
  return {};
}

// Writes nothing. The id is made here, before any insert, so the caller can name the asset in
// later statements.
AssetRow new_asset_row(std::string_view profile_id, std::string_view kind, NormalisedImage image) {
  return AssetRow{.id = new_uuid_string(),
                  .profile_id = std::string(profile_id),
                  .kind = std::string(kind),
                  .bytes = std::move(image.bytes),
                  .mime = std::move(image.mime),
                  .w = image.w,
                  .h = image.h};
}

DbResult<AssetRow> store_profile_mark_image(Connection& db, std::string_view profile_id,
                                            std::string_view kind, NormalisedImage image) {
  AssetRow asset = new_asset_row(profile_id, kind, std::move(image));

  // The asset, the mark and the signer's image belong together: a mark
  // without its signer (or an asset nobody names) would leave the signature
  // mark out of step with the default signer.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  // Read once, so that the asset, the profile's edit and the signer all carry the same time.
  const std::int64_t now = now_unix_secs(db);
  QV_TRY(insert_asset_row(db, asset, now));
  QV_TRY(upsert_profile_mark(db, profile_id, kind, asset.id));
  // A new logo, stamp or signature changes the profile's letterhead as an
  // edit of the profile does, so that no older pack puts the old one back.
  QV_TRY(db.execute("UPDATE profiles SET edited_at = ?2 WHERE id = ?1", profile_id, now));
  if (kind == mark_kinds::kSignature) {
    QV_TRY(insert_signer_for_signature(db, profile_id, asset.id, now));
  }
  // Must stay the last write step: any earlier return leaves the savepoint unreleased, which
  // undoes the rows already written.
  QV_TRY(sp.release());
  return asset;
}

DbResult<std::optional<std::string>> select_profile_mark_asset_id(Connection& db,
                                                                  std::string_view profile_id,
                                                                  std::string_view kind) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("SELECT asset_id FROM profile_marks WHERE profile_id = ?1 AND kind = ?2"));
  QV_TRY(stmt.bind_all(profile_id, kind));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  // A missing mark is a normal answer here, while a missing asset in select_asset_by_id is an
  // error.
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
  return std::optional<std::string>(std::move(id));
}

DbResult<AssetRow> select_asset_by_id(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("SELECT id, profile_id, kind, bytes, mime, w, h FROM assets WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  AssetRow a;
  // The indexes 0 to 6 follow the SELECT list above; a column added in the middle shifts those
  // after it.
  QV_ASSIGN_OR_RETURN(a.id, stmt.read_text(0));
  QV_ASSIGN_OR_RETURN(a.profile_id, stmt.read_text(1));
  QV_ASSIGN_OR_RETURN(a.kind, stmt.read_text(2));
  QV_ASSIGN_OR_RETURN(a.bytes, stmt.read_blob(3));
  QV_ASSIGN_OR_RETURN(a.mime, stmt.read_text(4));
  QV_ASSIGN_OR_RETURN(a.w, stmt.read_i64(5));
  QV_ASSIGN_OR_RETURN(a.h, stmt.read_i64(6));
  return a;
}

}  // namespace quorvane
