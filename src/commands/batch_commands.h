#pragma once
// The commands of batch issue and the recurring sweep:
//
//   read_batch_list (task, no database)     path?, text? -> BatchList
//   check_batch (task, body lock)           rows, typeId? -> list of BatchProblem
//   preview_batch_row (blocking, body lock)  typeId, row, signerId? -> PreviewResult
//   issue_batch (blocking, frame lock)       typeId, rows, signerId? -> BatchOutcome
//
// The three that name a type refuse one a list cannot issue
// (batch_type_allowed) with BatchNeedsLines before anything else; check_batch
// reads the database only for that.
//   recurring_sweep (blocking, frame lock)   -> SweepResult
//
// The row preview holds the database lock while it reads, not while the
// engine works. The other blocking ones hold it for their whole body: a batch
// through every row's typesetting and file, the sweep from its first read
// to its commit. Files, time and the typesetting world come from the
// command's context, so the test tool's pinned clock fixes "today".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "commands/issuing_commands.h"
#include "model/batch.h"
#include "model/purpose.h"
#include "batch/recurring_sweep.h"

namespace quorvane {

// Batch rows carry no lines: only types whose documents need none (letters,
// certificates, other) are issued from a list. A sales or purchase type is
// paid or bought from, and a layout that prints a line table (an estimate's,
// a credit note's) would print an empty one with a total of nothing.
inline constexpr std::string_view kBatchNeedsLines = "Documents of this type need lines; a list cannot give them.";
bool batch_type_allowed(const DocType& type);

CommandResult<BatchList> read_batch_list_command(CommandContext& ctx, const std::optional<std::string>& path,
                                                 const std::optional<std::string>& text);
CommandResult<PreEncodedJson> check_batch_command(CommandContext& ctx, const std::vector<BatchRow>& rows,
                                                  const std::optional<std::string>& type_id);
CommandResult<PreviewResult> preview_batch_row_command(CommandContext& ctx, const std::string& type_id,
                                                       const BatchRow& row,
                                                       const std::optional<std::string>& signer_id);
CommandResult<PreEncodedJson> issue_batch_command(CommandContext& ctx, const std::string& type_id,
                                                  const std::vector<BatchRow>& rows,
                                                  const std::optional<std::string>& signer_id);
CommandResult<PreEncodedJson> recurring_sweep_command(CommandContext& ctx);

}  // namespace quorvane
