#pragma once
// The commands of the data pack:
//
//   export_pack (blocking, frame lock)     profileIds: [id], dest -> ExportResult
//   export_setup (blocking, frame lock)    profileIds: [id] or "all", dest -> ExportResult
//   inspect_import (blocking, body lock)   path -> ImportReport
//   apply_import (blocking, body lock)     path, resolutions -> ImportSummary
//
// An export holds the database lock from the first read until the file is
// in place and the setting stored. An import reads the pack (and decodes
// its images) first, without the lock, and holds it from its first query
// to the commit. Files and time come from the command's context.
//
// The inspection remembers the file it read (its size, modification time
// and the digest of its central directory); an apply of that path that
// finds the file otherwise is refused with PackChanged before it writes
// anything, since the plan the user chose from was another file's.
//
// While they run they tell the page how far they have got, with the event
// kPackProgressEvent (at most four times a second, and whenever a phase
// begins or ends), whose payload is
//   {"operation": "export" | "inspect" | "import",
//    "phase": "collecting" | "reading" | "writing", "done": n, "total": m}
// (bytes of the pack written or read, or documents stored; both 0 while
// the phase cannot tell). Every other command that needs the database waits
// meanwhile; the page says so.

#include <map>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/page_events.h"
#include "commands/issuing_commands.h"
#include "import/apply.h"
#include "import/errors.h"
#include "import/pack_export.h"
#include "model/pack.h"
#include "model/status.h"

namespace quorvane {

// The command error of an export failure: the system's text for a file
// failure, the export error's own text otherwise.
CommandError command_error_from_export(const ExportError& e);

// Builds the full pack of `ids`, writes it to `dest` and then stores today
// (the context's clock) as last_export_at. A failed build or write leaves the
// setting as it was; a failed setting write is answered although the pack
// is in place.
CommandResult<ExportResult> export_pack_to_file(CommandContext& ctx, Connection& db,
                                                const std::vector<std::string>& ids, const std::string& dest);
// Builds the setup pack of the selection and writes it; stores nothing.
CommandResult<ExportResult> export_setup_to_file(CommandContext& ctx, Connection& db,
                                                 const ProfileSelection& selection, const std::string& dest);

CommandResult<ExportResult> export_pack_command(CommandContext& ctx, const std::vector<std::string>& profile_ids,
                                                const std::string& dest);
CommandResult<ExportResult> export_setup_command(CommandContext& ctx, const ProfileSelection& profile_ids,
                                                 const std::string& dest);
CommandResult<PreEncodedJson> inspect_import_command(CommandContext& ctx, const std::string& path);
CommandResult<ImportSummary> apply_import_command(CommandContext& ctx, const std::string& path,
                                                  const std::map<std::string, NumberingResolution>& resolutions);

}  // namespace quorvane
