#include "commands/pdf_action_commands.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "app/db_lock.h"
#include "commands/partial_writes.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/start_moves.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// The copy of a PDF is held whole in memory; nothing the program issues
// comes near this, and a path to something huge is refused, not read.
constexpr std::size_t kMaxCopiedPdfBytes = std::size_t{1} << 30;

// Takes the database mutex and lets it go once the file at `path` is in
// place, when the start still had it to put there: a poisoned mutex is
// answered as every command answers it, and no lock is held afterwards.
// Answers the path the file has (its row's, should a taken name have moved
// it on).
CommandResult<std::string> pass_database_lock(CommandContext& ctx, const std::string& path) {
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  if (!ctx.env().pdf_moves) return path;
  return ctx.env().pdf_moves->finish_for_path(guard.connection(), ctx.files(), path);
}

std::optional<platform::FileStat> stat_of(CommandContext& ctx, const fs::path& path) {
  auto st = ctx.files().stat(path);
  if (!st) return std::nullopt;
  return *st;
}

bool is_regular_file(CommandContext& ctx, const fs::path& path) {
  const auto st = stat_of(ctx, path);
  return st && st->kind == platform::FileKind::Regular;
}

std::string os_text(const std::error_code& ec) { return CommandError::io(ec).text(); }

// Opens a file or folder after looking at it again: the system's text when
// it is gone or cannot be looked at, else the opener's.
platform::OpenerResult open_path_with_shell(CommandContext& ctx, const fs::path& path) {
  auto st = ctx.files().stat(path);
  if (!st) return unexpected(platform::OpenError(os_text(st.error().code)));
  if (!*st) return unexpected(platform::OpenError(os_text(std::make_error_code(std::errc::no_such_file_or_directory))));
  return ctx.opener().open_path(path);
}

CommandError folder_error(const PdfStoreError& e) {
  if (const DbError* db = e.db_error()) return CommandError::db(*db);
  if (const platform::FileError* file = e.file_error()) return CommandError::io(file->code);
  return CommandError::message_of(e);
}

}  // namespace

CommandResult<std::string> print_pdf_command(CommandContext& ctx, const std::string& sent, const std::string&) {
  QV_ASSIGN_OR_RETURN(const std::string path, pass_database_lock(ctx, sent));
  if (!is_regular_file(ctx, path)) return unexpected(CommandError::not_found());
  auto printed = ctx.opener().print_file(path);
  if (printed) return std::string("printing");
  const std::string line = std::string(kPrintFallbackLine) + printed.error().text() + "\n";
  std::fputs(line.c_str(), stderr);
  auto opened = open_path_with_shell(ctx, path);
  if (!opened) return unexpected(CommandError::message("could not open the file either: " + opened.error().text()));
  return std::string("opened");
}

CommandResult<void> open_pdf_command(CommandContext& ctx, const std::string& sent) {
  QV_ASSIGN_OR_RETURN(const std::string path, pass_database_lock(ctx, sent));
  if (!stat_of(ctx, path)) return unexpected(CommandError::not_found());
  auto opened = open_path_with_shell(ctx, path);
  if (!opened) return unexpected(CommandError::message(opened.error().text()));
  return {};
}

CommandResult<std::string> reveal_pdf_command(CommandContext& ctx, const std::string& sent) {
  QV_ASSIGN_OR_RETURN(const std::string path, pass_database_lock(ctx, sent));
  if (!stat_of(ctx, path)) return unexpected(CommandError::not_found());
  auto shown = ctx.opener().reveal_item(path);
  if (!shown) return unexpected(CommandError::message(shown.error().text()));
  return path;
}

CommandResult<std::string> save_pdf_as_command(CommandContext& ctx, const std::string& sent,
                                               const std::string& dest) {
  const std::string source =
      ctx.env().pdf_moves ? ctx.env().pdf_moves->finish_for_path(ctx.db(), ctx.files(), sent) : sent;
  const auto missing = [&] { return CommandError::message("source PDF does not exist: " + source); };
  if (!is_regular_file(ctx, source)) return unexpected(missing());
  const fs::path to(dest);
  // A copy that meets a full disk leaves the target as it was: the answer
  // names the folder and says so.
  const auto write_error = [&](const std::error_code& code) {
    if (platform::is_disk_full(code)) return CommandError::io_text(platform::full_disk_text(destination_folder(to)));
    return CommandError::io(code);
  };
  if (to.has_parent_path()) {
    auto made = ctx.files().create_folders(to.parent_path());
    if (!made) return unexpected(write_error(made.error().code));
  }
  auto read = ctx.files().read_bounded(source, kMaxCopiedPdfBytes);
  if (!read) return unexpected(CommandError::io(read.error().code));
  switch (read->kind) {
    case platform::BoundedRead::Kind::Read: break;
    case platform::BoundedRead::Kind::NotRegular: return unexpected(missing());
    case platform::BoundedRead::Kind::TooLarge:
      return unexpected(CommandError::io(std::make_error_code(std::errc::file_too_large)));
  }
  // Written beside the target and renamed over it: the target is the old
  // file or the whole copy, never a half, and a copy onto itself reads the
  // source whole before anything is replaced.
  // Recorded, so that a kill during the write leaves no hidden file that
  // nothing removes; read-only books record nothing.
  auto in_progress = WriteInProgress::begin(ctx.db(), to, !ctx.state().read_only_refusal.has_value());
  if (!in_progress) return unexpected(CommandError::db(in_progress.error()));
  auto written = ctx.files().write_atomic(to, read->bytes);
  if (!written) return unexpected(write_error(written.error().code));
  return dest;
}

CommandResult<std::string> share_pdf_command(CommandContext& ctx, const std::string& sent,
                                             const std::string& title) {
  QV_ASSIGN_OR_RETURN(const std::string path, pass_database_lock(ctx, sent));
  if (!is_regular_file(ctx, path)) return unexpected(CommandError::not_found());
  // The sheet's own failure is not the user's concern: the file is shown in
  // its folder instead.
  if (ctx.opener().share_file(path, title)) return std::string("shared");
  auto shown = ctx.opener().reveal_item(path);
  if (!shown) return unexpected(CommandError::message("could not reveal the file either: " + shown.error().text()));
  return std::string("revealed");
}

CommandResult<void> open_docs_folder_command(CommandContext& ctx, const std::string& profile_id) {
  fs::path folder;
  {
    QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
    auto root = resolve_docs_folder(guard.connection(), ctx.env().docs_root);
    if (!root) return unexpected(CommandError::message_of(root.error()));
    auto made = resolve_profile_docs_folder(guard.connection(), ctx.files(), *root, profile_id);
    if (!made) return unexpected(folder_error(made.error()));
    folder = std::move(made).value();
  }
  auto opened = open_path_with_shell(ctx, folder);
  if (!opened) return unexpected(CommandError::message(opened.error().text()));
  return {};
}

CommandResult<void> choose_docs_folder_command(CommandContext&) {
  return unexpected(CommandError::message("no folder panel off macOS"));
}

}  // namespace quorvane
