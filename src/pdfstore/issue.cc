#include "pdfstore/issue.h"

#include <chrono>
#include <future>
#include <system_error>
#include <utility>

#include "checkdoc/check_code.h"
#include "db/document_briefs.h"
#include "db/documents.h"
#include "db/profiles.h"
#include "db/types.h"
#include "model/credit_link.h"
#include "money/currency.h"
#include "money/line.h"
#include "docview/build_view.h"
#include "json/json.h"
#include "model/path_json.h"
#include "locale/date.h"
#include "numbering/numbering.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue_files.h"
#include "pdfstore/marks.h"
#include "pdfstore/preview.h"
#include "render/fit.h"
#include "render/fonts.h"
#include "render/typst_src/document.h"
#include "util/sha256.h"

namespace quorvane {

namespace {

// One typesetting attempt: markup, one compile that also reads the probes
// and exports the PDF, the findings and size warnings. The compile failure
// and the export failure are told apart, since only the archival export may
// be retried.
struct Attempt {
  std::optional<CompiledDocument> compiled;
  std::vector<LayoutIssue> warnings;
  Result<Bytes, EngineMessages> pdf;
};

PdfStoreResult<Attempt> typeset_attempt(TypesettingWorld& world, const Layout& layout, const DocumentView& view,
                                        const MarkImages& images, const PdfDocumentInfo& info, PdfTimestamp timestamp,
                                        Archival archival, const std::shared_ptr<EngineHost>& helper) {
  DocumentMarkup markup =
      generate_document_markup(layout, view, images, info, EmptyFieldCheck::identity_fields);
  Result<MeasuredWithPdf, EngineMessages> compiled =
      compile_measured_markup_with_pdf(world, std::move(markup.markup), timestamp, archival, helper);
  if (!compiled) return unexpected(PdfStoreError::typeset(std::move(compiled).error()));
  Result<std::vector<BlockMeasurement>, EngineMessages> measured = read_block_measurements(compiled->doc);
  if (!measured) return unexpected(PdfStoreError::typeset(std::move(measured).error()));
  Attempt attempt{std::move(compiled->doc), std::move(markup.issues), std::move(compiled->pdf)};
  append_fit_warnings(attempt.warnings, size_warnings(measured.value(), layout));
  return attempt;
}

// Adds "missing_glyphs" when some laid-out character of the attempt has no
// glyph in the built-in fonts, reading the pages' text from the engine.
PdfStoreResult<void> add_glyph_warning(TypesettingWorld& world, Attempt& attempt) {
  Result<std::string, EngineMessages> characters = laid_out_characters(*attempt.compiled);
  if (!characters) return unexpected(PdfStoreError::typeset(std::move(characters).error()));
  if (auto c = first_missing_glyph(characters.value(), world_book(world))) {
    attempt.warnings.push_back(missing_glyph_warning(*c));
  }
  return {};
}

}  // namespace

PdfStoreResult<TypesetPdf> typeset_issue_pdf(TypesettingWorld& world, Layout& layout, const DocumentView& view,
                                             const MarkImages& images, const PdfDocumentInfo& info,
                                             std::string_view /*identifier*/, PdfTimestamp timestamp,
                                             const std::shared_ptr<EngineHost>& helper) {
  {
    QV_ASSIGN_OR_RETURN(Attempt archival,
                        typeset_attempt(world, layout, view, images, info, timestamp, Archival::Yes, helper));
    // Content that cannot fit even when its block grows would be cut from
    // the page: nothing is issued (the PDF made with the compile is dropped).
    if (std::optional<std::string> refusal = fit_refusal(archival.warnings)) {
      return unexpected(PdfStoreError::message(std::move(*refusal)));
    }
    if (archival.pdf) {
      // The archival standard refuses a character drawn without a glyph, so
      // the pages lack none, unless the engine drew nothing for a character
      // (an invisible mark the fonts do not cover). Only a markup holding a
      // character the fonts do not cover can lay one out, so only then are
      // the pages' characters read.
      if (has_missing_glyphs(archival.compiled->markup(), world_book(world))) {
        QV_TRY(add_glyph_warning(world, archival));
      }
      return TypesetPdf{std::move(archival.pdf).value(), std::move(archival.warnings)};
    }
  }
  layout.archival_pdf = false;
  QV_ASSIGN_OR_RETURN(Attempt plain,
                      typeset_attempt(world, layout, view, images, info, timestamp, Archival::No, helper));
  QV_TRY(add_glyph_warning(world, plain));
  if (!plain.pdf) return unexpected(PdfStoreError::typeset(std::move(plain.pdf).error()));
  return TypesetPdf{std::move(plain.pdf).value(), std::move(plain.warnings)};
}

namespace {

// Creates the empty hidden file and syncs its folder on a thread of its
// own; in place when no thread can be started. The caller makes no other
// file call until it has the answer, so the order of file calls stays one.
std::future<platform::FileResult<void>> create_hidden_file(platform::Files& files, const std::filesystem::path& path) {
  auto create = [&files, path] { return files.create_empty_synced(path); };
  try {
    return std::async(std::launch::async, create);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, create);
  }
}

// Undoes the savepoint's work and removes the hidden file issuing wrote; a
// file that cannot be removed is left for the next start, which removes it
// since its document is no issued one (the answer stays the first failure).
void undo_written_file(Savepoint& savepoint, platform::Files& files, const std::filesystem::path& path) {
  (void)savepoint.rollback();
  (void)files.remove(path);
}

}  // namespace

std::string derive_issue_check_code(std::span<const std::uint8_t> secret, std::string_view number_text,
                                    const Document& document) {
  return derive_check_code(secret, number_text, document.issue_date, document.party.name);
}

PdfDocumentInfo build_pdf_document_info(std::string_view profile_id, std::string_view number_text,
                                        std::optional<std::string> check_code) {
  return PdfDocumentInfo{.keywords = {"Quorvane", format_check_ref(profile_id, number_text)},
                         .title = std::string(number_text),
                         .check_code = std::move(check_code)};
}

void append_fit_warnings(std::vector<LayoutIssue>& target, std::vector<LayoutIssue> more) {
  target.insert(target.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

PdfStoreResult<void> store_issued_document(Connection& db, std::string_view document_id,
                                           std::span<const std::uint8_t> pdf, const Totals& totals,
                                           const IssuerSnap& issuer, const Layout& layout,
                                           const std::filesystem::path& pdf_path,
                                           const std::optional<NumberAllocation>& taken_number) {
  DocumentIssueRecord record{.issuer_json = json::to_json(issuer),
                             .layout_json = json::to_json(layout),
                             .totals_json = json::to_json(totals),
                             .pdf_bytes = {pdf.begin(), pdf.end()},
                             .pdf_sha256 = sha256_hex(pdf),
                             .pdf_path = path_to_text(pdf_path)};
  if (taken_number) {
    record.number = taken_number->number;
    record.number_text = taken_number->number_text;
  }
  DbResult<void> marked = mark_document_issued_row(db, document_id, record);
  if (!marked) return unexpected(PdfStoreError::db(std::move(marked).error()));
  return {};
}

PdfStoreResult<bool> attach_corrected_document(Connection& db, const Document& document,
                                               const Profile& profile, DocumentView& view) {
  if (document.purpose != Purpose::credit) return false;
  if (!document.original_doc_id) return true;
  DbResult<Document> original = select_document_by_id(db, *document.original_doc_id);
  if (!original) {
    if (original.error().kind() == DbError::Kind::NotFound) return true;
    return unexpected(PdfStoreError::db(std::move(original).error()));
  }
  view.corrects = corrected_document(original.value(), profile.date_style);
  return !view.corrects.has_value();
}

PdfStoreResult<std::optional<CreditRefusal>> stored_credit_link_refusal(Connection& db, const Document& document) {
  using Refusal = std::optional<CreditRefusal>;
  if (document.purpose != Purpose::credit || !document.original_doc_id) return Refusal{};
  DbResult<Document> original = select_document_by_id(db, *document.original_doc_id);
  if (!original && original.error().kind() == DbError::Kind::NotFound) return Refusal(missing_credit_target_refusal());
  if (!original) return unexpected(PdfStoreError::db(std::move(original).error()));
  DbResult<std::optional<BuiltinType>> kind = select_doc_type_builtin(db, original->doc_type_id);
  if (!kind) return unexpected(PdfStoreError::db(std::move(kind).error()));
  return credit_target_refusal(document, original.value(), kind.value());
}

PdfStoreResult<std::optional<CreditCap>> stored_credit_cap_refusal(Connection& db, const Document& document,
                                                                   bool prices_include_tax) {
  using Cap = std::optional<CreditCap>;
  if (document.purpose != Purpose::credit || !document.original_doc_id) return Cap{};
  auto db_error = [](DbError e) { return unexpected(PdfStoreError::db(std::move(e))); };
  const std::string& original_id = *document.original_doc_id;
  DbResult<Document> original = select_document_by_id(db, original_id);
  if (!original) return db_error(std::move(original).error());
  DbResult<std::optional<Totals>> original_totals = select_document_totals(db, original_id);
  if (!original_totals) return db_error(std::move(original_totals).error());
  MoneyResult<Totals> own = compute_totals(document.lines, prices_include_tax ? PricesIncludeTax::Yes
                                                                              : PricesIncludeTax::No);
  if (!own) return unexpected(PdfStoreError::money(own.error()));
  DbResult<std::vector<DocumentBrief>> linked = select_document_briefs(
      db, BriefScope{.profile_id = original->profile_id, .issued_or_sent_only = true, .credited_doc_id = original_id});
  if (!linked) return db_error(std::move(linked).error());
  std::vector<CountedCredit> counted;
  for (const DocumentBrief& note : *linked) {
    if (note.id == document.id) continue;
    counted.push_back({.number = note.number_text.value_or(""), .gross = note.totals ? note.totals->gross : 0});
  }
  const std::int64_t gross = original_totals->has_value() ? (*original_totals)->gross : 0;
  return credit_beyond_gross(original->number_text.value_or(""), currency_digits_or_default(original->currency),
                             gross, counted, own->gross);
}

LayoutIssue credit_link_finding(const CreditRefusal& refusal) {
  LayoutIssue finding{.code = LayoutIssueCode::unlinked_credit_note};
  finding.message = refusal.text();
  finding.fault = std::string(credit_fault_name(refusal.fault));
  finding.document = refusal.document;
  return finding;
}

PdfTimestamp pdf_timestamp_for(std::string_view issue_date) {
  const CalendarDate d = parse_iso_date(issue_date);
  const std::chrono::year_month_day ymd{std::chrono::year(d.year), std::chrono::month(d.month),
                                        std::chrono::day(d.day)};
  const auto days = std::chrono::sys_days(ymd).time_since_epoch();
  return PdfTimestamp{std::chrono::duration_cast<std::chrono::seconds>(days).count()};
}

namespace {

// What an issue reads before its savepoint: the draft, checked; its profile
// and type; the frozen issuer and layout; the marks; the check-code secret.
struct LoadedIssue {
  Document doc;
  Profile profile;
  DocType doc_type;
  IssuerSnap issuer;
  Layout layout;
  MarkImages images;
  std::optional<CheckSecret> secret;
};

PdfStoreResult<LoadedIssue> load_issue(Connection& db, const PdfStoreEnv& env, std::string_view document_id) {
  auto db_error = [](DbError e) { return unexpected(PdfStoreError::db(std::move(e))); };

  DbResult<Document> loaded = select_document_by_id(db, document_id);
  if (!loaded) return db_error(std::move(loaded).error());
  Document doc = std::move(loaded).value();
  switch (doc.status) {
    case Status::draft:
      break;
    case Status::sent:
      return db_error(DbError::not_draft());
    case Status::issued:
    case Status::void_:
      return unexpected(PdfStoreError::transition(StatusTransitionError::invalid_transition(doc.status, Status::issued)));
  }

  DbResult<Profile> profile = select_profile_by_id(db, doc.profile_id);
  if (!profile) return db_error(std::move(profile).error());
  DbResult<DocType> doc_type = select_doc_type_by_id(db, doc.doc_type_id);
  if (!doc_type) return db_error(std::move(doc_type).error());

  // The type's present layout is frozen, not the draft's copy; only the
  // draft's second-language texts are its own.
  IssuerSnap issuer = issuer_snap_from_profile(profile.value());
  Layout layout = doc_type.value().layout;
  // A type without a paper of its own prints on its profile's paper, and the
  // frozen copy says which paper that was.
  if (!layout.paper) layout.paper = profile.value().paper_size;
  layout.second_texts = std::move(doc.layout.second_texts);
  layout.archival_pdf = true;
  layout.printed_check_code.reset();

  // A credit note names on its page the document it corrects: a stored
  // link that may no longer stand is refused before a number is taken, so
  // that the user picks again.
  QV_ASSIGN_OR_RETURN(std::optional<CreditRefusal> refused_link, stored_credit_link_refusal(db, doc));
  if (refused_link) return unexpected(PdfStoreError::credit_link(std::move(*refused_link)));
  // What was issued against a document never credits more than its gross.
  QV_ASSIGN_OR_RETURN(std::optional<CreditCap> beyond,
                      stored_credit_cap_refusal(db, doc, profile.value().prices_include_tax));
  if (beyond) return unexpected(PdfStoreError::credit_cap(std::move(*beyond)));

  QV_ASSIGN_OR_RETURN(const IssueMarks marks, load_document_marks(db, doc.profile_id, doc.signer_id, layout));
  QV_ASSIGN_OR_RETURN(MarkImages images, load_signer_marks(db, env.world, doc.profile_id, marks, ImageUse::Issue));
  issuer.marks = IssuedMarks{.logo = marks.logo, .stamp = marks.stamp, .signature = marks.signature};
  issuer.signer = marks.signer;
  doc.issuer = issuer;
  doc.layout = layout;

  std::optional<CheckSecret> secret;
  if (layout.check_code) {
    DbResult<CheckSecret> ensured = ensure_check_code_secret(db, doc.profile_id);
    if (!ensured) return db_error(std::move(ensured).error());
    secret = std::move(ensured).value();
  }
  return LoadedIssue{.doc = std::move(doc),
                     .profile = std::move(profile).value(),
                     .doc_type = std::move(doc_type).value(),
                     .issuer = std::move(issuer),
                     .layout = std::move(layout),
                     .images = std::move(images),
                     .secret = std::move(secret)};
}

// Where an issue's number is written: with the issued row itself, so that
// the row and what it keeps beside it are written once (a single issue), or
// so where a counter holds it and into the row at once otherwise (a batch's
// rows, numbered ahead of their issue: take_counted_document_number).
enum class NumberRow { WithIssue, WithIssueWhereCounted };

// The number and what follows from it: the view, the printed code and the
// PDF's information. Inside the caller's savepoint.
struct NumberedIssue {
  std::string number_text;
  // The number still to be written with the issued row (NumberRow::WithIssue).
  std::optional<NumberAllocation> unwritten;
  DocumentView view;
  PdfDocumentInfo info;
  // A credit note that names no document it corrects, which the issue warns of.
  bool unlinked_credit_note = false;
};

PdfStoreResult<NumberedIssue> number_issue(Connection& db, LoadedIssue& issue, NumberRow row) {
  DbResult<TakenNumber> number = TakenNumber{};
  if (row == NumberRow::WithIssueWhereCounted) {
    number = take_counted_document_number(db, issue.doc.id, issue.doc.issue_date);
  } else if (DbResult<NumberAllocation> taken = take_document_number(db, issue.doc.id, issue.doc.issue_date)) {
    number->allocation = std::move(taken).value();
  } else {
    number = unexpected(std::move(taken).error());
  }
  if (!number) return unexpected(PdfStoreError::db(std::move(number).error()));
  const std::string number_text = number.value().allocation.number_text;
  issue.doc.number_text = number_text;

  MoneyResult<DocumentView> view = build_document_view(issue.profile, issue.doc_type, issue.doc);
  if (!view) return unexpected(PdfStoreError::money(std::move(view).error()));
  QV_TRY(keep_receipt_rows_net(db, issue.doc.doc_type_id, view.value()));
  QV_ASSIGN_OR_RETURN(const bool unlinked,
                      attach_corrected_document(db, issue.doc, issue.profile, view.value()));

  std::optional<std::string> code;
  if (issue.secret) code = derive_issue_check_code(*issue.secret, number_text, issue.doc);
  issue.layout.printed_check_code = code;
  return NumberedIssue{.number_text = number_text,
                       .unwritten = number->written ? std::nullopt : std::optional(std::move(number->allocation)),
                       .view = std::move(view).value(),
                       .info = build_pdf_document_info(issue.doc.profile_id, number_text, code),
                       .unlinked_credit_note = unlinked};
}

// The file an issue plans: its hidden name in the profile's folder, and the
// final name free there now.
PdfStoreResult<PendingPdfFile> plan_issue_file(const PdfStoreEnv& env, const std::filesystem::path& docs_root,
                                               const LoadedIssue& issue, std::string_view number_text) {
  platform::FileResult<std::filesystem::path> folder =
      ensure_profile_docs_folder(env.files, docs_root, profile_folder_name(issue.profile));
  if (!folder) return unexpected(PdfStoreError::io(std::move(folder).error()));
  platform::FileResult<std::filesystem::path> planned =
      plan_pdf_file_path(env.files, folder.value(), number_text, issue.doc.party.name);
  if (!planned) return unexpected(PdfStoreError::io(std::move(planned).error()));
  return PendingPdfFile{.document_id = issue.doc.id,
                        .temporary = folder.value() / pdf_temporary_name(issue.doc.id),
                        .destination = std::move(planned).value()};
}

// Typesets the issue while its hidden name is made durable, so that only
// the sync of the bytes lies between the typesetting and the commit. On
// failure the hidden name is gone again.
PdfStoreResult<TypesetPdf> typeset_beside_hidden_name(const PdfStoreEnv& env, LoadedIssue& issue,
                                                      const NumberedIssue& numbered, const PendingPdfFile& pending) {
  std::future<platform::FileResult<void>> naming = create_hidden_file(env.files, pending.temporary);
  PdfStoreResult<TypesetPdf> typeset =
      typeset_issue_pdf(env.world, issue.layout, numbered.view, issue.images, numbered.info,
                        "quorvane-" + issue.doc.id, pdf_timestamp_for(issue.doc.issue_date));
  platform::FileResult<void> named = naming.get();
  if (!typeset || !named) {
    if (named) (void)env.files.remove(pending.temporary);
    if (!typeset) return unexpected(std::move(typeset).error());
    return unexpected(PdfStoreError::io(std::move(named).error()));
  }
  return typeset;
}

// Writes the PDF under its hidden name and the issue's rows inside the
// savepoint, and answers the document as stored. The file is synced before
// the commit, as its name was: a committed row always finds its whole file,
// under its final name or (until the next start) under the hidden one. The
// rows are written while the bytes reach the disk. On failure the hidden
// file is removed and the savepoint rolled back.
PdfStoreResult<Document> write_issued_file_and_rows(Connection& db, const PdfStoreEnv& env, Savepoint& savepoint,
                                                    const LoadedIssue& issue, const NumberedIssue& numbered,
                                                    const PendingPdfFile& pending, const TypesetPdf& typeset) {
  auto db_error = [](DbError e) { return unexpected(PdfStoreError::db(std::move(e))); };
  platform::FileResult<platform::PendingSync> writing =
      env.files.overwrite_sync_started(pending.temporary, typeset.pdf);
  if (!writing) {
    (void)env.files.remove(pending.temporary);
    return unexpected(PdfStoreError::io(std::move(writing).error()));
  }
  auto undo = [&] {
    (void)writing->wait();
    undo_written_file(savepoint, env.files, pending.temporary);
  };

  const std::string& id = issue.doc.id;
  PdfStoreResult<void> stored = store_issued_document(db, id, typeset.pdf, numbered.view.totals, issue.issuer,
                                                      issue.layout, pending.destination, numbered.unwritten);
  if (!stored) {
    undo();
    return unexpected(std::move(stored).error());
  }
  // Committed with the issue: until the file has its name, the next start
  // puts it in place, from the row's bytes should the hidden file be lost.
  if (DbResult<void> recorded = record_pdf_move(db, id); !recorded) {
    undo();
    return db_error(std::move(recorded).error());
  }
  // Read inside the savepoint: once it is released nothing may fail but the
  // file's move, which the answer reports beside the issue that stands.
  DbResult<Document> reread = select_document_by_id(db, id);
  if (!reread) {
    undo();
    return db_error(std::move(reread).error());
  }
  if (platform::FileResult<void> synced = writing->wait(); !synced) {
    undo_written_file(savepoint, env.files, pending.temporary);
    return unexpected(PdfStoreError::io(std::move(synced).error()));
  }
  return std::move(reread).value();
}

// After the commit: the file given its final name and its record cleared,
// or, when the move fails, the issue answered with the warning that says so.
void place_issued_file(Connection& db, platform::Files& files, PendingPdfFile& pending, IssueResult& result) {
  PdfStoreResult<std::filesystem::path> placed = move_pdf_into_place(db, files, pending);
  if (placed) {
    result.pdf_path = std::move(placed).value();
    clear_pdf_moves(db, std::span(&pending.document_id, 1));
  } else {
    result.pdf_path = pending.destination;
    const std::string name = pending.destination.filename().string();
    result.folder_warning = pdf_move_warning(placed.error().text(), std::span(&name, 1));
  }
}

}  // namespace

PdfStoreResult<IssueResult> issue_draft_document(Connection& db, const PdfStoreEnv& env,
                                                 const std::filesystem::path& docs_root,
                                                 std::string_view document_id,
                                                 std::vector<PendingPdfFile>* deferred) {
  QV_ASSIGN_OR_RETURN(LoadedIssue loaded, load_issue(db, env, document_id));

  const bool outermost = !db.in_transaction();
  SqlResult<Savepoint> opened = Savepoint::open(db);
  if (!opened) return unexpected(PdfStoreError::db(DbError(std::move(opened).error())));
  Savepoint savepoint = std::move(opened).value();
  // From here every early return rolls the savepoint back (its destructor).

  QV_ASSIGN_OR_RETURN(const NumberedIssue numbered, number_issue(db, loaded, NumberRow::WithIssue));
  QV_ASSIGN_OR_RETURN(PendingPdfFile pending, plan_issue_file(env, docs_root, loaded, numbered.number_text));
  QV_ASSIGN_OR_RETURN(TypesetPdf typeset, typeset_beside_hidden_name(env, loaded, numbered, pending));
  QV_ASSIGN_OR_RETURN(Document stored,
                      write_issued_file_and_rows(db, env, savepoint, loaded, numbered, pending, typeset));
  SqlResult<void> released = savepoint.release();
  if (!released) {
    // When the commit's outcome is unknown, or even the undo fails, the
    // hidden file stays, and the next start finishes or removes it by what
    // the database holds.
    const bool unknown = released.error().commit_outcome_unknown;
    if (savepoint.rollback() && !unknown) (void)env.files.remove(pending.temporary);
    return unexpected(PdfStoreError::db(DbError(std::move(released).error())));
  }

  IssueResult result{.document = std::move(stored),
                     .pdf_path = pending.destination,
                     .warnings = std::move(typeset.warnings),
                     .folder_warning = std::nullopt};
  if (numbered.unlinked_credit_note) result.warnings.push_back({.code = LayoutIssueCode::unlinked_credit_note});
  if (!outermost) {
    // The caller's commit is still to come; until it, the file keeps its
    // hidden name.
    if (deferred != nullptr) deferred->push_back(std::move(pending));
    return result;
  }
  place_issued_file(db, env.files, pending, result);
  return result;
}

PdfStoreResult<BatchIssueJob> begin_batch_issue(Connection& db, const PdfStoreEnv& env,
                                                const std::filesystem::path& docs_root,
                                                std::string_view document_id) {
  QV_ASSIGN_OR_RETURN(LoadedIssue loaded, load_issue(db, env, document_id));
  QV_ASSIGN_OR_RETURN(NumberedIssue numbered, number_issue(db, loaded, NumberRow::WithIssueWhereCounted));
  QV_ASSIGN_OR_RETURN(PendingPdfFile pending, plan_issue_file(env, docs_root, loaded, numbered.number_text));
  BatchIssueJob job{.document = std::move(loaded.doc),
                    .issuer = std::move(loaded.issuer),
                    .layout = std::move(loaded.layout),
                    .images = std::move(loaded.images),
                    .view = std::move(numbered.view),
                    .info = std::move(numbered.info),
                    .timestamp = {},
                    .pending = {},
                    .naming = {},
                    .unlinked_credit_note = numbered.unlinked_credit_note,
                    .unwritten_number = std::move(numbered.unwritten)};
  job.timestamp = pdf_timestamp_for(job.document.issue_date);
  job.pending = std::move(pending);
  job.naming = create_hidden_file(env.files, job.pending.temporary);
  return job;
}

PdfStoreResult<FinishedBatchIssue> finish_batch_issue(Connection& db, const PdfStoreEnv& env, BatchIssueJob& job,
                                                      TypesetPdf typeset, std::vector<PendingPdfFile>& deferred) {
  if (platform::FileResult<void> named = job.naming.get(); !named) {
    return unexpected(PdfStoreError::io(std::move(named).error()));
  }
  platform::FileResult<platform::PendingSync> writing =
      env.files.overwrite_sync_started(job.pending.temporary, typeset.pdf);
  if (!writing) {
    (void)env.files.remove(job.pending.temporary);
    return unexpected(PdfStoreError::io(std::move(writing).error()));
  }
  PdfStoreResult<void> stored = store_issued_document(db, job.document.id, typeset.pdf, job.view.totals, job.issuer,
                                                      job.layout, job.pending.destination, job.unwritten_number);
  // Committed with the batch, as a single issue's: until the file has its
  // name, the next start puts it in place.
  if (stored) {
    if (DbResult<void> recorded = record_pdf_move(db, job.document.id); !recorded) {
      stored = unexpected(PdfStoreError::db(std::move(recorded).error()));
    }
  }
  if (!stored) {
    (void)writing->wait();
    (void)env.files.remove(job.pending.temporary);
    return unexpected(std::move(stored).error());
  }
  job.document.status = Status::issued;
  job.document.issuer = job.issuer;
  job.document.layout = job.layout;
  IssueResult result{.document = job.document,
                     .pdf_path = job.pending.destination,
                     .warnings = std::move(typeset.warnings),
                     .folder_warning = std::nullopt};
  if (job.unlinked_credit_note) result.warnings.push_back({.code = LayoutIssueCode::unlinked_credit_note});
  deferred.push_back(job.pending);
  return FinishedBatchIssue{.result = std::move(result), .sync = std::move(writing).value()};
}

PdfStoreResult<void> write_batch_number(Connection& db, BatchIssueJob& job) {
  if (!job.unwritten_number) return {};
  if (DbResult<void> written = write_document_number(db, job.document.id, *job.unwritten_number); !written) {
    return unexpected(PdfStoreError::db(std::move(written).error()));
  }
  job.unwritten_number.reset();
  return {};
}

json::JsonResult<std::string> write_issue_result_json(const IssueResult& r) {
  QV_ASSIGN_OR_RETURN(const std::string path, path_json_text(r.pdf_path));
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("document");
  json::write(w, r.document);
  w.key("pdf_path");
  w.string(path);
  w.key("warnings");
  json::write(w, r.warnings);
  if (r.folder_warning) {
    w.key("folder_warning");
    w.string(*r.folder_warning);
  }
  w.end_object();
  return out;
}

}  // namespace quorvane
