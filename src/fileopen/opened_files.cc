/*
 * Sorts command line arguments into files to restore or check, writes them as JSON, and holds them
 * until the page can take them. Collecting runs each argument through trimming, the option test
 * and the extension test, in that order. The pending queue starts closed to direct delivery; the
 * first take opens it for good, and later pushes hand their file straight back to the caller.
 */
#include "fileopen/opened_files.h"

#include <utility>

#include "json/writer.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace quorvane {

std::string_view opened_file_kind_name(OpenedFileKind kind) {
  return kind == OpenedFileKind::Restore ? "restore" : "check";
}

namespace {

void write_opened_file(json::Writer& w, const OpenedFile& file) {
  w.begin_object();
  w.key("kind");
  w.string(opened_file_kind_name(file.kind));
  w.key("path");
  w.string(file.path);
  w.end_object();
}

}  // namespace

std::string serialize_opened_file(const OpenedFile& file) {
  std::string out;
  json::Writer w(out);
  write_opened_file(w, file);
  return out;
}

std::string serialize_opened_files(const std::vector<OpenedFile>& files) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const auto& f : files) write_opened_file(w, f);
  w.end_array();
  return out;
}

std::string lossy_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = decode_utf8_char(bytes, i);
    if (c.valid) {
      out.append(bytes.substr(i, c.size));
    } else {
      // These three bytes are U+FFFD in UTF-8, so one malformed byte can grow to three and the
      // result can be longer than the input.
      out.append("\xEF\xBF\xBD");
    }
    i += c.size;
  }
  return out;
}

std::string_view opened_file_name(std::string_view path) {
  // Trailing separators name no component of their own ("a/b/" is "b").
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  // A path without a separator is its own name. For "/" the part after the slash is empty, so the
  // root has no name.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "." || name == ".." || name == "/") return {};
  return name;
}

std::optional<OpenedFile> opened_file_kind(std::string_view path) {
  const std::string_view name = opened_file_name(path);
  const auto dot = name.rfind('.');
  // No dot, or only a leading one (".pdf"), means no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  // Only the part after the last dot counts: "a.pdf.txt" gives "txt" and is dropped, while
  // "a.b.PDF" is a check.
  const std::string_view ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return std::nullopt;
  if (ascii_equal_ignoring_case(ext, "cvpack"))
    return OpenedFile{OpenedFileKind::Restore, std::string(path)};
  if (ascii_equal_ignoring_case(ext, "pdf"))
    return OpenedFile{OpenedFileKind::Check, std::string(path)};
  return std::nullopt;
}

std::optional<OpenedFile> classify_opened_arg(std::string_view path, std::ostream& err) {
  auto file = opened_file_kind(path);
  if (!file) err << "quorvane: ignored an opened file this app does not open: " << opened_file_name(path) << '\n';
  return file;
}

std::vector<OpenedFile> collect_opened_files(const std::vector<std::string>& args, std::ostream& err) {
  std::vector<OpenedFile> files;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = trim_unicode_space(args[i]);
    // The test runs after trimming, so " -x" is skipped as an option too. A file whose name starts
    // with '-' is taken only when given with a folder, as in "./-a.pdf".
    if (arg.empty() || arg.front() == '-') continue;
    if (auto f = classify_opened_arg(arg, err)) files.push_back(std::move(*f));
  }
  return files;
}

std::optional<OpenedFile> push_pending_open(PendingOpens& pending, OpenedFile file) {
  const std::lock_guard lock(pending.mutex);
  // The flag is read under the same lock that guards the queue. Otherwise a take could run between
  // the test and the push, leaving the file in a queue already emptied.
  if (pending.page_ready) return file;
  pending.queued_files.push_back(std::move(file));
  return std::nullopt;
}

std::vector<OpenedFile> take_opened_files(PendingOpens& pending) {
  const std::lock_guard lock(pending.mutex);
  // Set even when nothing is queued, since from here on new files go to the caller instead of the
  // queue.
  pending.page_ready = true;
  return std::exchange(pending.queued_files, {});
}

}  // namespace quorvane
