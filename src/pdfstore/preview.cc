/*
 * Gathers what a preview needs into a PreviewJob, then typesets that job into SVG pages, warnings
 * and block rectangles. prepare_preview_for_type picks the sample or a stored document, settles
 * its layout, check code, marks and view, and passes them to prepare_document_preview, which loads
 * the images and fills the job. typeset_preview then works from the job and the world alone.
 * Loading puts the images into the world, so both halves must be given the same one. The two
 * render functions run the halves back to back and stop at the first error.
 */
#include "pdfstore/preview.h"

#include <charconv>

#include "checkdoc/check_code.h"
#include "db/documents.h"
#include "db/profiles.h"
#include "db/types.h"
#include "docview/build_view.h"
#include "docview/sample_view.h"
#include "numbering/numbering.h"
#include "pdfstore/issue.h"
#include "pdfstore/marks.h"
#include "render/fit.h"
#include "render/typst_src/document.h"

namespace quorvane {

namespace {

// Finds the name with a space before it and =" after it, then reads the number up to the closing
// quote. The space keeps "width" from matching inside "stroke-width". A value of "12.5" gives
// 12.5; a missing attribute, text that is no number, or a number with anything after it, such as
// "50%", gives 0.
double attribute_number(std::string_view tag, std::string_view name) {
  std::string needle;
  needle.reserve(name.size() + 3);
  needle.push_back(' ');
  needle.append(name);
  needle.append("=\"");
  const std::size_t at = tag.find(needle);
  if (at == std::string_view::npos) return 0;
  const char* first = tag.data() + at + needle.size();
  const char* last = tag.data() + tag.size();
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  // The test against last comes before the read of *end, because a tag cut off right after the
  // digits leaves end one past the text.
  if (ec != std::errc() || end == last || *end != '"') return 0;
  return value;
}

// The page the issue will print on: a layout without a paper of its own
// takes its profile's.
Layout on_profile_paper(Layout layout, const Profile& profile) {
  // Only the by-value copy is changed, so the stored layout or the override keeps its empty paper.
  if (!layout.paper) layout.paper = profile.paper_size;
  return layout;
}

}  // namespace

std::pair<double, double> svg_page_size(std::string_view svg) {
  const std::size_t open = svg.find("<svg");
  if (open == std::string_view::npos) return {0, 0};
  // The first '>' after "<svg" ends the root tag, so the search for width and height cannot run on
  // into the elements inside it.
  const std::size_t close = svg.find('>', open);
  if (close == std::string_view::npos) return {0, 0};
  const std::string_view root = svg.substr(open, close - open);
  return {attribute_number(root, "width"), attribute_number(root, "height")};
}

PdfStoreResult<PreviewJob> prepare_document_preview(Connection& db, TypesettingWorld& world,
                                                    std::string_view profile_id, const DocumentView& view,
                                                    const Layout& layout, const std::optional<IssueMarks>& mark_ids,
                                                    const std::optional<std::string>& check_code,
                                                    PreviewPages pages) {
  MarkImages images;
  if (mark_ids) {
    // Chosen marks replace the profile's own set as a whole; the two sources are not mixed.
    QV_ASSIGN_OR_RETURN(images, load_signer_marks(db, world, profile_id, *mark_ids, ImageUse::Preview));
  } else {
    QV_ASSIGN_OR_RETURN(images.logo, load_profile_mark_asset(db, world, profile_id, "logo", ImageUse::Preview));
    QV_ASSIGN_OR_RETURN(images.stamp, load_profile_mark_asset(db, world, profile_id, "stamp", ImageUse::Preview));
    QV_ASSIGN_OR_RETURN(images.signature,
                        load_profile_mark_asset(db, world, profile_id, "signature", ImageUse::Preview));
    images.no_placeholders = true;
  }
  // The page is set as the issue sets it, archival: its language line and
  // the images' alternative texts are the issue's, so that an issue right
  // after the preview reuses the engine's work on the page.
  Layout archival = layout;
  archival.archival_pdf = true;
  // The job holds its own copies of the layout and view, so it can outlive the caller's. Its
  // findings and empty_fields keep their defaults here; prepare_preview_for_type changes them
  // afterwards for a stored document.
  return PreviewJob{.layout = std::move(archival),
                    .view = view,
                    .images = std::move(images),
                    .info = PdfDocumentInfo{.keywords = {}, .title = std::nullopt, .check_code = check_code},
                    .pages = pages};
}

PdfStoreResult<PreviewResult> typeset_preview(TypesettingWorld& world, const PreviewJob& job) {
  DocumentMarkup markup =
      generate_document_markup(job.layout, job.view, job.images, job.info, job.empty_fields);
  // Only the markup text is moved out; markup.issues stays whole and is read further down for the
  // warnings.
  Result<CompiledDocument, EngineMessages> compiled = compile_measured_markup(world, std::move(markup.markup));
  if (!compiled) return unexpected(PdfStoreError::typeset(std::move(compiled).error()));
  const CompiledDocument& doc = compiled.value();

  // The compile read the probes; the one drawing of the pages gives both the
  // SVG and the laid-out text for the missing-glyph check.
  Result<std::vector<BlockMeasurement>, EngineMessages> measured = read_block_measurements(doc);
  if (!measured) return unexpected(PdfStoreError::typeset(std::move(measured).error()));
  Result<RenderedPages, EngineMessages> rendered =
      render_pages_with_text(doc, job.pages == PreviewPages::First);
  if (!rendered) return unexpected(PdfStoreError::typeset(std::move(rendered).error()));

  PreviewResult result;
  // The job is const and its findings are copied, so the same job can be typeset again.
  result.warnings = job.findings;
  append_fit_warnings(result.warnings, std::move(markup.issues));
  append_fit_warnings(result.warnings, size_warnings(measured.value(), job.layout));
  // At most one such warning is added, for the first character without a glyph, however many there
  // are.
  if (auto c = first_missing_glyph(rendered->characters, world_book(world))) {
    result.warnings.push_back(missing_glyph_warning(*c));
  }
  result.block_rects = block_rects(measured.value(), job.layout);
  result.svg_pages = std::move(rendered->svg_pages);
  // The size test matters for an empty list too: resize(1) alone would add a blank string as a
  // page.
  if (job.pages == PreviewPages::First && result.svg_pages.size() > 1) result.svg_pages.resize(1);
  // Counted on the compiled document, not on the SVG list: a five-page document previewed with
  // First gives one SVG and a count of 5.
  result.page_count = static_cast<std::uint32_t>(doc.page_count());
  if (!result.svg_pages.empty()) {
    std::tie(result.page_w_pt, result.page_h_pt) = svg_page_size(result.svg_pages.front());
  }
  return result;
}

PdfStoreResult<PreviewResult> render_document_preview(Connection& db, TypesettingWorld& world,
                                                      std::string_view profile_id, const DocumentView& view,
                                                      const Layout& layout, const std::optional<IssueMarks>& mark_ids,
                                                      const std::optional<std::string>& check_code,
                                                      PreviewPages pages) {
  QV_ASSIGN_OR_RETURN(const PreviewJob job,
                      prepare_document_preview(db, world, profile_id, view, layout, mark_ids, check_code, pages));
  return typeset_preview(world, job);
}

PdfStoreResult<void> keep_receipt_rows_net(Connection& db, std::string_view type_id, DocumentView& view) {
  // A view already showing net rows needs no change, so the type is not looked up.
  if (!view.rows_include_tax) return {};
  DbResult<std::optional<BuiltinType>> kind = select_doc_type_builtin(db, type_id);
  if (!kind) return unexpected(PdfStoreError::db(std::move(kind).error()));
  // A type that is not built in has an empty kind, which equals no value, so its rows keep the
  // setting they came with.
  if (*kind == BuiltinType::payment_receipt) view.rows_include_tax = false;
  return {};
}

PdfStoreResult<PreviewJob> prepare_preview_for_type(Connection& db, TypesettingWorld& world,
                                                    std::string_view type_id,
                                                    const std::optional<std::string>& document_id,
                                                    const std::optional<Layout>& layout_override,
                                                    PreviewPages pages) {
  auto db_error = [](DbError e) { return unexpected(PdfStoreError::db(std::move(e))); };
  DbResult<DocType> doc_type = select_doc_type_by_id(db, type_id);
  if (!doc_type) return db_error(std::move(doc_type).error());
  DbResult<Profile> profile = select_profile_by_id(db, doc_type.value().profile_id);
  if (!profile) return db_error(std::move(profile).error());
  // The profile is the one the type belongs to; callers pass no profile of their own.
  const std::string& profile_id = profile.value().id;

  if (!document_id) {
    const Layout layout = on_profile_paper(layout_override ? *layout_override : doc_type.value().layout,
                                           profile.value());
    std::optional<std::string> code;
    if (layout.check_code) code = std::string(kPlaceholderCheckCode);
    DocumentView view = build_sample_document_view(profile.value(), doc_type.value());
    // This must run before the job is made, since the job takes a copy of the view.
    QV_TRY(keep_receipt_rows_net(db, type_id, view));
    QV_ASSIGN_OR_RETURN(const IssueMarks marks, load_document_marks(db, profile_id, std::nullopt, layout));
    // The sample leaves here with the default check of every empty field and with no findings of
    // its own.
    return prepare_document_preview(db, world, profile_id, view, layout, marks, code, pages);
  }

  DbResult<Document> loaded = select_document_by_id(db, *document_id);
  if (!loaded) return db_error(std::move(loaded).error());
  Document doc = std::move(loaded).value();
  // The override wins, then the layout stored with the document; the type's current layout plays
  // no part here.
  const Layout layout = on_profile_paper(layout_override ? *layout_override : doc.layout, profile.value());
  DbResult<std::optional<std::string>> code = preview_check_code(db, layout, &doc);
  if (!code) return db_error(std::move(code).error());
  // Stays empty for an issued document that has no frozen marks, and prepare_document_preview then
  // falls back to the profile's logo, stamp and signature.
  std::optional<IssueMarks> marks;
  if (doc.status == Status::draft) {
    QV_ASSIGN_OR_RETURN(marks, load_document_marks(db, profile_id, doc.signer_id, layout));
    // A draft is shown as issuing will print it: with the profile's issuer
    // details and the signer (name and title under the signature) that
    // issuing will take.
    IssuerSnap issuer = issuer_snap_from_profile(profile.value());
    issuer.marks = IssuedMarks{.logo = marks->logo, .stamp = marks->stamp, .signature = marks->signature};
    issuer.signer = marks->signer;
    // Changes the loaded copy only; the stored draft keeps its own issuer.
    doc.issuer = std::move(issuer);
  } else if (doc.issuer.marks) {
    marks = IssueMarks{.logo = doc.issuer.marks->logo,
                       .stamp = doc.issuer.marks->stamp,
                       .signature = doc.issuer.marks->signature,
                       .signer = std::nullopt};
  }
  // A draft's page prints the number row its issue will print, so that
  // every block below it stands where it will stand: the number the next
  // issue would take, read from the type's counter and not allocated.
  bool provisional = false;
  // A draft that already has a number keeps it and is not marked provisional.
  if (doc.status == Status::draft && !doc.number_text) {
    DbResult<std::string> next = peek_document_number(db, doc.id, doc.issue_date);
    if (!next) return db_error(std::move(next).error());
    doc.number_text = std::move(next).value();
    provisional = true;
  }
  // Built only after the issuer details and the number are filled in, because the view takes them
  // from doc.
  MoneyResult<DocumentView> view = build_document_view(profile.value(), doc_type.value(), doc);
  if (!view) return unexpected(PdfStoreError::money(std::move(view).error()));
  view.value().number_provisional = provisional;
  QV_TRY(keep_receipt_rows_net(db, doc.doc_type_id, view.value()));
  // A draft whose link its issue would refuse is shown as unlinked, with
  // the refusal's words; an issued document's link is fixed.
  std::optional<CreditRefusal> refused_link;
  if (doc.status == Status::draft) {
    QV_ASSIGN_OR_RETURN(refused_link, stored_credit_link_refusal(db, doc));
  }
  // A refused link counts as unlinked at once, and attaching is then skipped; otherwise
  // attach_corrected_document gives the answer and may fill in the view.
  bool unlinked = refused_link.has_value();
  if (!refused_link) {
    QV_ASSIGN_OR_RETURN(unlinked, attach_corrected_document(db, doc, profile.value(), view.value()));
  }
  QV_ASSIGN_OR_RETURN(PreviewJob job,
                      prepare_document_preview(db, world, profile_id, view.value(), layout, marks, code.value(), pages));
  // Replaces the default set for samples, and so has to follow the call that makes the job.
  job.empty_fields = EmptyFieldCheck::identity_fields;
  // A draft warns before it is issued; an issued document's link is fixed.
  if (unlinked && doc.status == Status::draft) {
    // A refusal gives its own finding; a draft unlinked for another reason gets the general one.
    job.findings.push_back(refused_link ? credit_link_finding(*refused_link)
                                        : LayoutIssue{.code = LayoutIssueCode::unlinked_credit_note});
  }
  // Lines that come to nothing would still take a number (a draft without
  // lines has its own finding).
  if (doc.status == Status::draft && doc.purpose == Purpose::sales && !doc.lines.empty() &&
      view.value().totals.gross == 0) {
    job.findings.push_back({.code = LayoutIssueCode::zero_total});
  }
  return job;
}

PdfStoreResult<PreviewResult> render_preview_for_type(Connection& db, TypesettingWorld& world,
                                                      std::string_view type_id,
                                                      const std::optional<std::string>& document_id,
                                                      const std::optional<Layout>& layout_override,
                                                      PreviewPages pages) {
  // Preparing reports a missing type, profile or document before any typesetting starts.
  QV_ASSIGN_OR_RETURN(const PreviewJob job,
                      prepare_preview_for_type(db, world, type_id, document_id, layout_override, pages));
  return typeset_preview(world, job);
}

}  // namespace quorvane
