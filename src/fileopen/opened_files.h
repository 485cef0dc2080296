#pragma once
// Files handed to the program to open: on its own command line, and on the
// command line of a second launch that forwards to the running instance.
// A ".cvpack" data pack is offered for restore and a ".pdf" for a check;
// everything else is dropped with one line on standard error.
//
// The functions here are pure apart from that line and the PendingOpens
// lock; any thread may call them.

#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

enum class OpenedFileKind : std::uint8_t { Restore, Check };

struct OpenedFile {
  OpenedFileKind kind = OpenedFileKind::Check;
  std::string path;
  bool operator==(const OpenedFile&) const = default;
};

// "restore" or "check".
std::string_view opened_file_kind_name(OpenedFileKind kind);

// {"kind":"check","path":"..."}: exactly these two members in this order.
std::string serialize_opened_file(const OpenedFile& file);

// A compact JSON array of the files' forms, "[]" when empty.
std::string serialize_opened_files(const std::vector<OpenedFile>& files);

// `bytes` as text: every byte sequence that is not well-formed UTF-8
// becomes U+FFFD, one replacement per malformed sequence.
std::string lossy_text(std::string_view bytes);

// The last path component ("" when the path has none), as the standard
// error line names it.
std::string_view opened_file_name(std::string_view path);

// The kind the path's extension gives ("cvpack": restore, "pdf": check,
// compared in ASCII lower case), carrying the whole path; nothing for any
// other extension and for a name without one (".pdf" has none).
std::optional<OpenedFile> opened_file_kind(std::string_view path);

// opened_file_kind, writing "quorvane: ignored an opened file this app does
// not open: {name}" and a line feed to `err` when it gives nothing.
std::optional<OpenedFile> classify_opened_arg(std::string_view path, std::ostream& err);

// The opened files of one launch's whole argument list (the program's own
// path first, which is skipped), in argument order: each argument trimmed
// of Unicode white space; empty ones and those starting with "-" skipped
// without a message; the rest classified.
std::vector<OpenedFile> collect_opened_files(const std::vector<std::string>& args, std::ostream& err);

// Files waiting for the page's first opened_files. One mutex guards both
// members; it is held only while a file is queued or handed back and while
// the queue is taken, never while a window is shown or an event emitted.
struct PendingOpens {
  std::mutex mutex;
  std::vector<OpenedFile> queued_files;  // arrival order
  bool page_ready = false;
};

// Queues `file` while the page is not ready and gives nothing; once it is,
// hands the file back for the caller to emit.
std::optional<OpenedFile> push_pending_open(PendingOpens& pending, OpenedFile file);

// Marks the page ready and takes every queued file, leaving none.
std::vector<OpenedFile> take_opened_files(PendingOpens& pending);

}  // namespace quorvane
