#pragma once
// The records that carry one command's answer to the page. Each is written
// once, compactly, as one JSON object whose members come in declaration
// order; none is ever read back. Members marked "or null" are always
// written, null when absent; other optional members are left out when
// absent.
//
// File paths (the PDF path of an issue, the register's path, a batch's PDF
// paths) are written as JSON strings; a path that is not valid UTF-8 cannot
// be, and its writer fails with "path contains invalid UTF-8 characters",
// which the command answers instead of its result. All functions are pure
// and may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/document.h"
#include "model/layout_issue.h"
#include "model/status.h"
#include "util/utf8.h"

namespace quorvane {

// The path's text, or the error "path contains invalid UTF-8 characters".
json::JsonResult<std::string> path_json_text(const std::filesystem::path& path);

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

// The answer of render_preview and preview_batch_row.
struct PreviewResult {
  std::vector<std::string> svg_pages{};  // one SVG per rendered page
  std::uint32_t page_count = 0;          // pages of the whole document
  std::vector<LayoutIssue> warnings{};
  double page_w_pt = 0;  // the first page's size; 0 without a page
  double page_h_pt = 0;
  std::vector<BlockRect> block_rects{};

  bool operator==(const PreviewResult&) const = default;
};

// The answer of duplicate_document: the new draft and the party row the
// copied document was linked to, left out when none.
struct DuplicateResult {
  Document document{};
  std::optional<std::string> party_id{};

  bool operator==(const DuplicateResult&) const = default;
};

// The answer of register_pdf.
struct RegisterResult {
  std::filesystem::path path{};  // the register PDF written
  std::uint64_t issued = 0;      // issued numbers listed
  std::uint64_t voided = 0;      // how many of those are void
  std::uint64_t gaps = 0;        // numbers in the sequence never issued

  bool operator==(const RegisterResult&) const = default;
};

json::JsonResult<std::string> write_register_result_json(const RegisterResult& r);

// One currency of the home summary; amounts in minor units of `code`.
struct HomeCurrencyRow {
  std::string code{};
  std::int64_t receivable_minor = 0;
  std::int64_t overdue_minor = 0;
  std::int64_t paid_this_month_minor = 0;

  bool operator==(const HomeCurrencyRow&) const = default;
};

// The answer of home_summary. last_export_days: or null.
struct HomeSummary {
  std::vector<HomeCurrencyRow> currencies{};
  std::vector<Document> open{};             // documents still waiting to be paid
  std::vector<Document> recurring_ready{};  // drafts made by the recurring sweep
  std::optional<std::int64_t> last_export_days{};

  bool operator==(const HomeSummary&) const = default;
};

// The answer of app_bootstrap. active_profile_id: or null.
struct BootstrapState {
  bool first_run = false;
  std::optional<std::string> active_profile_id = std::nullopt;
  bool locked = false;

  bool operator==(const BootstrapState&) const = default;
};

// The answer of security_state.
struct SecurityState {
  bool has_pin = false;
  bool locked = false;
  std::optional<std::int64_t> backoff_remaining_secs =
      std::nullopt;  // left out when no wait is in force
  bool biometric_available = false;
  bool biometric_enabled = false;
  std::string biometric_label{};

  bool operator==(const SecurityState&) const = default;
};

// The answer of document_balance.
struct DocumentBalance {
  std::int64_t balance_minor = 0;  // gross less payments and linked credit notes
  DerivedStatus derived_status = DerivedStatus::draft;

  bool operator==(const DocumentBalance&) const = default;
};

// The answer of import_image and import_signer_image.
struct ImageAsset {
  std::string asset_id{};
  std::int64_t w = 0;
  std::int64_t h = 0;
  std::int64_t bytes = 0;  // the stored image's size, not its content
  std::string mime{};

  bool operator==(const ImageAsset&) const = default;
};

// One currency of the range summary; amounts in minor units of `code`.
struct CurrencySummaryRow {
  std::string code{};
  std::int64_t count_issued = 0;
  std::int64_t net = 0;
  std::int64_t tax = 0;
  std::int64_t gross = 0;
  std::int64_t credit = 0;

  bool operator==(const CurrencySummaryRow&) const = default;
};

// One purchase order of the range summary. number_text: or null.
struct PurchaseOrderRow {
  std::optional<std::string> number_text = std::nullopt;
  std::string party_name{};
  std::string issue_date{};
  std::string currency{};
  std::int64_t gross = 0;

  bool operator==(const PurchaseOrderRow&) const = default;
};

// The answer of range_summary.
struct RangeSummary {
  std::string from{};
  std::string to{};
  std::vector<CurrencySummaryRow> currencies{};
  std::vector<PurchaseOrderRow> purchase_orders{};

  bool operator==(const RangeSummary&) const = default;
};

std::string write_range_summary_json(const RangeSummary& r);

// The answer of recurring_sweep: the ids of the documents made, in order.
struct SweepResult {
  std::vector<std::string> created{};

  bool operator==(const SweepResult&) const = default;
};

std::string write_sweep_result_json(const SweepResult& r);

// The answer of licences_text.
struct LicencesText {
  std::string fonts_text{};
  std::vector<std::string> font_families{};
  std::string libraries_text{};

  bool operator==(const LicencesText&) const = default;
};

// The answer of label_set. The maps are written with their keys in
// ascending byte order.
struct LabelSet {
  std::string lang{};
  std::map<std::string, std::string> types{};
  std::map<std::string, std::map<std::string, std::string>> labels{};
  std::string party_heading_purchase_order{};
  std::map<std::string, std::string> party_heading_overrides{};
  std::string footer{};

  bool operator==(const LabelSet&) const = default;
};

// The answer of update_check when a newer release is offered. notes: or
// null.
struct UpdateInfo {
  std::string version{};
  std::optional<std::string> notes = std::nullopt;

  bool operator==(const UpdateInfo&) const = default;
};

// The answer of load_sample_letterhead. The two document ids: or null.
struct SampleLetterheadResult {
  std::string profile_id{};
  std::string type_id{};
  std::optional<std::string> document_id = std::nullopt;
  std::optional<std::string> certificate_document_id = std::nullopt;
  bool created = false;

  bool operator==(const SampleLetterheadResult&) const = default;
};

// ---- JSON declarations (write side; json::to_json gives each answer)

template <>
struct json::Record<HomeCurrencyRow> {
  static constexpr std::string_view name = "HomeCurrencyRow";
  static constexpr auto fields = std::make_tuple(
      json::field("code", &HomeCurrencyRow::code),
      json::field("receivable_minor", &HomeCurrencyRow::receivable_minor),
      json::field("overdue_minor", &HomeCurrencyRow::overdue_minor),
      json::field("paid_this_month_minor", &HomeCurrencyRow::paid_this_month_minor));
};

template <>
struct json::Record<HomeSummary> {
  static constexpr std::string_view name = "HomeSummary";
  static constexpr auto fields = std::make_tuple(
      json::field("currencies", &HomeSummary::currencies), json::field("open", &HomeSummary::open),
      json::field("recurring_ready", &HomeSummary::recurring_ready),
      json::optional_null("last_export_days", &HomeSummary::last_export_days));
};

template <>
struct json::Record<PreviewResult> {
  static constexpr std::string_view name = "PreviewResult";
  static constexpr auto fields =
      std::make_tuple(json::field("svg_pages", &PreviewResult::svg_pages),
                      json::field("page_count", &PreviewResult::page_count),
                      json::field("warnings", &PreviewResult::warnings),
                      json::field("page_w_pt", &PreviewResult::page_w_pt),
                      json::field("page_h_pt", &PreviewResult::page_h_pt),
                      json::field("block_rects", &PreviewResult::block_rects));
};

template <>
struct json::Record<DuplicateResult> {
  static constexpr std::string_view name = "DuplicateResult";
  static constexpr auto fields =
      std::make_tuple(json::field("document", &DuplicateResult::document),
                      json::optional("party_id", &DuplicateResult::party_id));
};

template <>
struct json::Record<BootstrapState> {
  static constexpr std::string_view name = "BootstrapState";
  static constexpr auto fields =
      std::make_tuple(json::field("first_run", &BootstrapState::first_run),
                      json::optional_null("active_profile_id", &BootstrapState::active_profile_id),
                      json::field("locked", &BootstrapState::locked));
};

template <>
struct json::Record<SecurityState> {
  static constexpr std::string_view name = "SecurityState";
  static constexpr auto fields = std::make_tuple(
      json::field("has_pin", &SecurityState::has_pin),
      json::field("locked", &SecurityState::locked),
      json::optional("backoff_remaining_secs", &SecurityState::backoff_remaining_secs),
      json::field("biometric_available", &SecurityState::biometric_available),
      json::field("biometric_enabled", &SecurityState::biometric_enabled),
      json::field("biometric_label", &SecurityState::biometric_label));
};

template <>
struct json::Record<DocumentBalance> {
  static constexpr std::string_view name = "DocumentBalance";
  static constexpr auto fields =
      std::make_tuple(json::field("balance_minor", &DocumentBalance::balance_minor),
                      json::field("derived_status", &DocumentBalance::derived_status));
};

template <>
struct json::Record<ImageAsset> {
  static constexpr std::string_view name = "ImageAsset";
  static constexpr auto fields = std::make_tuple(
      json::field("asset_id", &ImageAsset::asset_id), json::field("w", &ImageAsset::w),
      json::field("h", &ImageAsset::h), json::field("bytes", &ImageAsset::bytes),
      json::field("mime", &ImageAsset::mime));
};

template <>
struct json::Record<CurrencySummaryRow> {
  static constexpr std::string_view name = "CurrencySummaryRow";
  static constexpr auto fields = std::make_tuple(
      json::field("code", &CurrencySummaryRow::code),
      json::field("count_issued", &CurrencySummaryRow::count_issued),
      json::field("net", &CurrencySummaryRow::net), json::field("tax", &CurrencySummaryRow::tax),
      json::field("gross", &CurrencySummaryRow::gross),
      json::field("credit", &CurrencySummaryRow::credit));
};

template <>
struct json::Record<PurchaseOrderRow> {
  static constexpr std::string_view name = "PurchaseOrderRow";
  static constexpr auto fields =
      std::make_tuple(json::optional_null("number_text", &PurchaseOrderRow::number_text),
                      json::field("party_name", &PurchaseOrderRow::party_name),
                      json::field("issue_date", &PurchaseOrderRow::issue_date),
                      json::field("currency", &PurchaseOrderRow::currency),
                      json::field("gross", &PurchaseOrderRow::gross));
};

template <>
struct json::Record<RangeSummary> {
  static constexpr std::string_view name = "RangeSummary";
  static constexpr auto fields = std::make_tuple(
      json::field("from", &RangeSummary::from), json::field("to", &RangeSummary::to),
      json::field("currencies", &RangeSummary::currencies),
      json::field("purchase_orders", &RangeSummary::purchase_orders));
};

template <>
struct json::Record<SweepResult> {
  static constexpr std::string_view name = "SweepResult";
  static constexpr auto fields = std::make_tuple(json::field("created", &SweepResult::created));
};

template <>
struct json::Record<LicencesText> {
  static constexpr std::string_view name = "LicencesText";
  static constexpr auto fields =
      std::make_tuple(json::field("fonts_text", &LicencesText::fonts_text),
                      json::field("font_families", &LicencesText::font_families),
                      json::field("libraries_text", &LicencesText::libraries_text));
};

template <>
struct json::Record<LabelSet> {
  static constexpr std::string_view name = "LabelSet";
  static constexpr auto fields = std::make_tuple(
      json::field("lang", &LabelSet::lang), json::field("types", &LabelSet::types),
      json::field("labels", &LabelSet::labels),
      json::field("party_heading_purchase_order", &LabelSet::party_heading_purchase_order),
      json::field("party_heading_overrides", &LabelSet::party_heading_overrides),
      json::field("footer", &LabelSet::footer));
};

template <>
struct json::Record<UpdateInfo> {
  static constexpr std::string_view name = "UpdateInfo";
  static constexpr auto fields = std::make_tuple(json::field("version", &UpdateInfo::version),
                                                 json::optional_null("notes", &UpdateInfo::notes));
};

template <>
struct json::Record<SampleLetterheadResult> {
  static constexpr std::string_view name = "SampleLetterheadResult";
  static constexpr auto fields =
      std::make_tuple(json::field("profile_id", &SampleLetterheadResult::profile_id),
                      json::field("type_id", &SampleLetterheadResult::type_id),
                      json::optional_null("document_id", &SampleLetterheadResult::document_id),
                      json::optional_null("certificate_document_id",
                                          &SampleLetterheadResult::certificate_document_id),
                      json::field("created", &SampleLetterheadResult::created));
};

}  // namespace quorvane
