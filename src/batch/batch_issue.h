#pragma once
// Batch preview and issue: one document of a chosen type for each row of a
// list. A row supplies the recipient and a few document fields; everything
// else comes from the type and its profile through the same draft-making
// step as a new document made by hand (handed in by the command layer,
// which owns it).
//
// Issuing is all or nothing: the rows are checked first (check_batch_rows)
// and the batch refused when anything is wrong; then every row is made into
// a draft, stored and issued inside the one savepoint kBatchSavepointName.
// When a row, the release or the undo fails, everything the batch wrote is
// undone and every PDF file it wrote is deleted, so no number stays used and
// no file of the batch remains. The files are written under hidden names
// and all moved to their names after the batch's one commit; a file that
// cannot be moved then leaves the batch issued, with a folder warning.
//
// The documents are typeset side by side on a pool of engine helpers
// (render/world.h, EnginePool: as many as the machine's processors and
// memory allow, up to four); everything else of a row (its draft, number,
// file and row) is done on the caller's thread in list order, so the
// numbers follow the list as they would one row after another, and a
// failure answers the first failing row in list order.
//
// The caller holds the database lock for the whole call, typesetting and
// file writing included; the pool's helpers take no compile lock (the
// world's own helper takes it as every compile does).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "model/batch.h"
#include "batch/recurring_sweep.h"
#include "model/document.h"
#include "model/party.h"
#include "pdfstore/error.h"
#include "pdfstore/issue.h"
#include "pdfstore/preview.h"
#include "render/world.h"

namespace quorvane {

inline constexpr std::string_view kBatchSavepointName = "quorvane_batch";

// Makes the new, unstored draft of a type for its profile, as the page gets
// one for a new document (issued today, the type's default notes).
using BatchDraftMaker =
    std::function<PdfStoreResult<Document>(Connection& db, std::string_view profile_id, std::string_view type_id)>;

// The draft filled from the row, every text trimmed of Unicode white space
// and a blank one taken as not given: the party snapshot (an empty name
// when none), reference, due and valid-until dates (absent when not given),
// and the issue date and notes only when given (the draft's stay
// otherwise). Date texts are not checked here.
Document apply_batch_row(Document draft, const BatchRow& row);

// The party a row's document is linked to: the one party among `parties`
// that is not archived and whose name, trimmed and lower-cased (full
// Unicode), equals the row's name likewise; none when no party or several
// match, or the row has no name.
std::optional<std::string> find_batch_party_link(const std::vector<Party>& parties,
                                                 const std::optional<std::string>& party_name);

// The document the row would give, typeset with only its first page drawn
// (page count and warnings cover every page): "not found" for a type or
// profile that is not there; the draft, view, marks, check code and
// typesetting failures otherwise. The rows are not checked; nothing is
// stored, numbered or written.
PdfStoreResult<PreviewResult> preview_batch_document(Connection& db, TypesettingWorld& world,
                                                     std::string_view type_id, const BatchRow& row,
                                                     const std::optional<std::string>& signer_id,
                                                     const BatchDraftMaker& make_draft);
// What preview_batch_document typesets, read from storage (same failures
// but the typesetting's); typeset_preview makes the preview of it without
// the connection.
PdfStoreResult<PreviewJob> prepare_batch_preview(Connection& db, TypesettingWorld& world, std::string_view type_id,
                                                 const BatchRow& row, const std::optional<std::string>& signer_id,
                                                 const BatchDraftMaker& make_draft);

// Issues every row as a document of `type_id` into the documents folder
// under `docs_root`. Answers "refused" with the findings when the check
// finds anything (nothing written); "rolled_back" with the row (from 1) and
// its error text when a row could not be made, stored or issued (every
// write undone, every PDF of the batch deleted); "issued" with the
// documents in row order and the count of those issued with layout
// warnings (and a folder warning when a committed file could not be given
// its name: it is put in place at the next start). Fails with "not found" for an unknown type, the storage error of
// the party read or of opening the savepoint (nothing written), and the
// storage error of a failed release or undo (everything undone as far as
// the database lets it, every PDF of the batch deleted, and the savepoint
// no longer open on the connection when it began the transaction).
PdfStoreResult<BatchOutcome> issue_batch_rows(Connection& db, const PdfStoreEnv& env,
                                              const std::filesystem::path& docs_root, std::string_view type_id,
                                              const std::vector<BatchRow>& rows,
                                              const std::optional<std::string>& signer_id,
                                              const BatchDraftMaker& make_draft);

}  // namespace quorvane
