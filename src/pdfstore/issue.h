#pragma once
// Issuing a draft: it gets the next number of its type, the issuer and the
// type's present layout are frozen into it, it is typeset as an archival
// PDF (plain when the engine cannot make it archival), the PDF is stored in
// the row and written into the documents folder, and the row becomes
// issued. All or nothing: on any failure up to the commit, the number, the
// counter and every row change are rolled back and the file written is
// deleted, so the next attempt allocates the same number.
//
// The file is crash-safe (pdfstore/issue_files.h): written and synced under
// a hidden name before the commit, given its final name after it. Nothing
// after the commit answers an error: a file that cannot be given its name
// leaves the issue standing, with a folder warning saying the file is put
// in place at the next start.
//
// What a failed issue may leave: a check-code secret made for the profile
// (made before the savepoint on purpose, so that it is not rolled back with
// the rest), images registered in the typesetting world and the profile's
// documents folder.
//
// The caller holds the database lock for the whole call; typesetting takes
// the compile lock inside it.

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "json/json.h"
#include "model/document.h"
#include "model/issuer_snap.h"
#include "model/layout.h"
#include "model/layout_issue.h"
#include "model/mark_images.h"
#include "model/view.h"
#include "numbering/numbering.h"
#include "pdfstore/error.h"
#include "pdfstore/issue_files.h"
#include "platform/files.h"
#include "render/typst_src/records.h"
#include "render/world.h"

namespace quorvane {

// The answer of issue_document: the document as stored after issuing, the
// PDF written, the fit warnings (empty when the pages fit) and a warning of
// the documents folder, left out when there is none.
struct IssueResult {
  Document document{};
  std::filesystem::path pdf_path{};
  std::vector<LayoutIssue> warnings{};
  std::optional<std::string> folder_warning{};

  bool operator==(const IssueResult&) const = default;
};

json::JsonResult<std::string> write_issue_result_json(const IssueResult& r);

// What issuing works with besides the database: the file system and the
// typesetting world.
struct PdfStoreEnv {
  platform::Files& files;
  TypesettingWorld& world;
};

// Issues the draft `document_id` into the documents folder under
// `docs_root`, in a savepoint of its own (so it may run inside the caller's
// transaction or savepoint). Answers the document as stored by the issue
// (read inside the savepoint), the path of the PDF and the fit warnings of
// the kept PDF; the folder warning only when the committed issue's file
// could not be given its name.
//
// When the savepoint is the outermost, its release is the commit and the
// file is moved to its name at once. Inside a caller's transaction the file
// keeps its hidden name: it is appended to `deferred` (when given) for the
// caller to move with move_pdf_into_place after its own commit, and the
// next start finishes it otherwise.
//
// Refusals, with nothing changed: "not found"; an issued or void document
// "InvalidTransition { from: Issued, to: Issued }" (or from Void); a sent
// one "refused: not a draft"; a missing profile or type "not found". Failures
// after the number: the storage error, the money error of a line, the
// engine's messages, the file error.
PdfStoreResult<IssueResult> issue_draft_document(Connection& db, const PdfStoreEnv& env,
                                                 const std::filesystem::path& docs_root,
                                                 std::string_view document_id,
                                                 std::vector<PendingPdfFile>* deferred = nullptr);

// The PDF issuing stores, and the warnings of the attempt that made it (the
// markup's findings, the size warnings, then "missing_glyphs" when a laid-out
// character has no glyph in the built-in fonts). Archival first; when the
// engine cannot make the document archival, `layout.archival_pdf` is set
// false and the changed markup is typeset again as a plain PDF. One compile
// per attempt; no page is drawn as SVG unless a glyph may be missing.
// Fails with the engine's messages of a compile, or of the plain export.
struct TypesetPdf {
  std::vector<std::uint8_t> pdf;
  std::vector<LayoutIssue> warnings;
};
// With `helper` (one of an EnginePool's), the compiles run on that helper
// (render/world.h), so that several documents may be typeset at once from
// as many threads.
PdfStoreResult<TypesetPdf> typeset_issue_pdf(TypesettingWorld& world, Layout& layout, const DocumentView& view,
                                             const MarkImages& images, const PdfDocumentInfo& info,
                                             std::string_view identifier, PdfTimestamp timestamp,
                                             const std::shared_ptr<EngineHost>& helper = nullptr);

// ---- An issue in stages, for a batch ----------------------------------------
//
// A batch typesets several documents at once while their numbers, files and
// rows follow the list's order: begin_batch_issue reads, checks and numbers
// one stored draft and starts making its hidden file; the caller typesets
// the job (typeset_issue_pdf on the job's layout, view, marks and
// information, from any thread); finish_batch_issue writes the file and
// marks the row issued. Neither stage opens a savepoint: the caller's one
// savepoint holds every row, and any failure is undone by rolling it back
// and deleting the files made. The refusals and failures are those of
// issue_draft_document.
struct BatchIssueJob {
  Document document;
  IssuerSnap issuer;
  Layout layout;
  MarkImages images;
  DocumentView view;
  PdfDocumentInfo info;
  PdfTimestamp timestamp;
  PendingPdfFile pending;
  // The hidden file, created and its name made durable while the job is
  // typeset.
  std::future<platform::FileResult<void>> naming;
  // A credit note that names no document it corrects, which the issue warns of.
  bool unlinked_credit_note = false;
  // The number taken and not yet in the row: written with the issued row,
  // so that the row is written once, or before by write_batch_number.
  std::optional<NumberAllocation> unwritten_number;
};
PdfStoreResult<BatchIssueJob> begin_batch_issue(Connection& db, const PdfStoreEnv& env,
                                                const std::filesystem::path& docs_root,
                                                std::string_view document_id);

// The row issued by finish_batch_issue, and the sync of its file's bytes,
// which the caller waits for before its commit (so that the syncs of
// several rows overlap).
struct FinishedBatchIssue {
  IssueResult result;
  platform::PendingSync sync;
};
// Writes the typeset PDF into the job's hidden file (its sync started) and
// marks the row issued; the file is appended to `deferred`, to be moved to
// its name after the caller's commit. On failure the hidden file is
// removed. The answer's document is the job's, as the row now holds it.
PdfStoreResult<FinishedBatchIssue> finish_batch_issue(Connection& db, const PdfStoreEnv& env, BatchIssueJob& job,
                                                      TypesetPdf typeset, std::vector<PendingPdfFile>& deferred);
// Writes the job's number into its row now, when it is not there yet: the
// numbers of the jobs begun are left out of their rows while their rows are
// of one issue date (take_counted_document_number), and are written so
// before a row of another date is numbered.
PdfStoreResult<void> write_batch_number(Connection& db, BatchIssueJob& job);

// The code printed on the document: derive_check_code over the allocated
// number, the document's issue date and its party's name.
std::string derive_issue_check_code(std::span<const std::uint8_t> secret, std::string_view number_text,
                                    const Document& document);

// Keywords "Quorvane" and the check reference, the number as title, and the
// printed code when there is one.
PdfDocumentInfo build_pdf_document_info(std::string_view profile_id, std::string_view number_text,
                                        std::optional<std::string> check_code);

// Moves the findings of `more` to the end of `target`, in order.
void append_fit_warnings(std::vector<LayoutIssue>& target, std::vector<LayoutIssue> more);

// Marks the row issued (inside the caller's savepoint): the issuer, layout
// and totals as compact JSON, the PDF with its SHA-256 and path, and
// `taken_number` when the number was taken without writing the row
// (take_document_number). "refused: not a draft" when the row is no draft
// any more.
PdfStoreResult<void> store_issued_document(Connection& db, std::string_view document_id,
                                           std::span<const std::uint8_t> pdf, const Totals& totals,
                                           const IssuerSnap& issuer, const Layout& layout,
                                           const std::filesystem::path& pdf_path,
                                           const std::optional<NumberAllocation>& taken_number = std::nullopt);

// Why the credit note `document` may not be issued with its stored link:
// the document it names is gone (missing_credit_target_refusal) or is none
// a credit note may correct (credit_target_refusal). Nothing for any other
// document, and for a credit note linked to nothing, which issues with the
// warning unlinked_credit_note. Issuing, singly and in a batch, refuses
// with it (PdfStoreError::credit_link) before anything is allocated; a
// preview names it in that warning (credit_link_finding). A storage failure
// other than a missing original fails.
PdfStoreResult<std::optional<CreditRefusal>> stored_credit_link_refusal(Connection& db, const Document& document);

// Why the credit note `document` may not be issued against the document its
// stored link names: with the gross of its lines (`prices_include_tax` as
// its profile keeps it) and the gross of the issued or sent credit notes
// already linked to it, it would pass that document's gross
// (credit_beyond_gross). Nothing for any other document, for a credit note
// linked to nothing and for one whose link is refused already
// (stored_credit_link_refusal, tested first). Issuing refuses with it
// (PdfStoreError::credit_cap) before anything is allocated.
PdfStoreResult<std::optional<CreditCap>> stored_credit_cap_refusal(Connection& db, const Document& document,
                                                                   bool prices_include_tax);

// The warning unlinked_credit_note saying why the stored link may not
// stand: the refusal's text as its message, its fault and document as
// `fault` and `document`.
LayoutIssue credit_link_finding(const CreditRefusal& refusal);

// Puts the original a credit note is linked to into its view (`corrects`),
// read from the stored link. Answers whether the document still needs a
// link: true for a credit note linked to no document, or to one that is gone
// or has no number yet; false for any other document. A storage failure
// other than a missing original fails.
PdfStoreResult<bool> attach_corrected_document(Connection& db, const Document& document,
                                               const Profile& profile, DocumentView& view);

// The PDF creation time of a document issued on `issue_date`: midnight UTC
// of that day, 1970-01-01 for a text that is no date.
PdfTimestamp pdf_timestamp_for(std::string_view issue_date);

}  // namespace quorvane
