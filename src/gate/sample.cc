/*
 * Supplies the self-test's fixed inputs and typesets samples from them. The fixture profile and a
 * transient preset type give a sample view, whose generated markup is compiled in the caller's
 * world; render_sample exports the result as PDF and SVG and writes both into a folder. The
 * fixture draft and the PDF timestamp use one literal date instead of the clock. The functions at
 * the end find the temporary root and remove scratch folders.
 */
#include "gate/sample.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "gate/embedded.h"
#include "docview/sample_view.h"
#include "model/builtin_kinds.h"
#include "model/builtin_layouts.h"
#include "pdfstore/issue.h"
#include "render/typst_src/document.h"
#include "util/text_join.h"

namespace quorvane {
namespace {

std::string_view preset_english_name(BuiltinType kind) {
  switch (kind) {
    case BuiltinType::invoice: return "Invoice";
    case BuiltinType::estimate: return "Estimate";
    case BuiltinType::credit_note: return "Credit Note";
    case BuiltinType::delivery_note: return "Delivery Note";
    case BuiltinType::payment_receipt: return "Payment Receipt";
    case BuiltinType::purchase_order: return "Purchase Order";
    case BuiltinType::blank: return "Blank";
    case BuiltinType::letter: return "Letter";
    case BuiltinType::certificate: return "Certificate";
  }
  // Reached only by a value that no case lists. Leaving out a default lets a compiler warn when an
  // enumerator is added without a name.
  return "Invoice";
}

// A view and not a copy: the text must stay alive and unchanged for as long as the span is used.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

Profile read_gate_fixture() {
  auto profile = read_profile_from_json_text(gate_texts::fixture_profile_json());
  if (!profile) {
    // Only a defective build gets here: the text is compiled in and a test
    // reads it.
    std::fprintf(stderr, "quorvane: internal error: fixtures/profile.json matches model::Profile: %s\n",
                 profile.error().message.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  return std::move(profile).value();
}

// Only the names that contain a space need a case of their own; the others read the same in both
// forms. A new kind of two words needs a case here too, or the space ends up in its type id.
std::string_view preset_kind_name(BuiltinType kind) {
  switch (kind) {
    case BuiltinType::credit_note: return "CreditNote";
    case BuiltinType::delivery_note: return "DeliveryNote";
    case BuiltinType::payment_receipt: return "PaymentReceipt";
    case BuiltinType::purchase_order: return "PurchaseOrder";
    default: return preset_english_name(kind);
  }
}

DocType preset_doc_type(BuiltinType kind, std::string_view profile_id) {
  DocType t;
  // For credit_note this gives the id "gate-CreditNote", while the name below stays "Credit Note".
  t.id = "gate-" + std::string(preset_kind_name(kind));
  t.profile_id = std::string(profile_id);
  t.name = std::string(preset_english_name(kind));
  t.number_prefix = "GATE-";
  t.next_number = 1;
  t.purpose = builtin_kind_info(kind).purpose;
  t.reset_yearly = false;
  t.layout = build_builtin_layout(kind, std::nullopt);
  return t;
}

Document gate_fixture_document(std::string_view profile_id, std::string_view currency,
                               std::string_view doc_type_id, const Layout& layout,
                               std::string_view id) {
  Document d;
  d.id = std::string(id);
  d.profile_id = std::string(profile_id);
  d.doc_type_id = std::string(doc_type_id);
  d.currency = std::string(currency);
  d.layout = layout;
  // Fixed to sales whatever type the layout belongs to, since only the type's id and layout are
  // passed in, not its purpose.
  d.purpose = Purpose::sales;
  d.status = Status::draft;
  d.issue_date = "2026-09-22";
  return d;
}

PdfTimestamp gate_pdf_timestamp() { return pdf_timestamp_for("2026-09-22"); }

GateResult<RenderedSample> render_preset_sample(GateEnv& env, BuiltinType kind, const Profile& profile) {
  const DocType type = preset_doc_type(kind, profile.id);
  DocumentView view = build_sample_document_view(profile, type);
  auto markup = generate_document_markup(type.layout, view, MarkImages{}, PdfDocumentInfo{});
  auto doc = compile_typst_markup(env.world, std::move(markup.markup));
  if (!doc) return unexpected(join_texts(doc.error(), "; "));
  // The view is moved only now, after the markup has been generated from it. It goes back with the
  // compiled document so that the caller can still see what was typeset.
  return RenderedSample{std::move(doc).value(), std::move(view)};
}

GateResult<void> render_sample(GateEnv& env, const std::string& folder) {
  const Profile profile = read_gate_fixture();
  auto sample = render_preset_sample(env, BuiltinType::invoice, profile);
  if (!sample) return unexpected(std::move(sample).error());
  auto pdf = export_pdf_bytes(sample->doc, "quorvane-gate-sample", gate_pdf_timestamp(), Archival::No);
  if (!pdf) return unexpected(join_texts(pdf.error(), "; "));
  auto svgs = render_pages_to_svg(sample->doc);
  if (!svgs) return unexpected(join_texts(svgs.error(), "; "));

  const std::filesystem::path dir(folder);
  if (auto made = env.files.create_folders(dir); !made) {
    return unexpected("create_dir_all " + folder + ": " + made.error().text());
  }
  if (auto w = env.files.write_atomic(dir / "sample.pdf", *pdf); !w) {
    return unexpected("write sample.pdf: " + w.error().text());
  }
  // front() on an empty list is undefined, so without pages the SVG is left out and the call still
  // succeeds. With several pages only the first is written.
  if (!svgs->empty()) {
    if (auto w = env.files.write_atomic(dir / "sample-page-1.svg", as_bytes(svgs->front())); !w) {
      return unexpected("write sample-page-1.svg: " + w.error().text());
    }
  }
  return {};
}

}  // namespace quorvane

namespace quorvane {

std::filesystem::path gate_temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  // The null test has to come before the character is read. An empty value counts as unset,
  // because a folder name appended to an empty path would be relative to the working directory.
  if (tmp != nullptr && *tmp != '\0') return std::filesystem::path(tmp);
  return std::filesystem::path("/tmp");
}

// The machine's own files, not the env's: a fault planted in the env's
// files by a fault test must not keep the scratch folder from going.
void remove_gate_folder(const std::filesystem::path& dir) noexcept {
  (void)platform::real_files().remove_tree(dir);
}

}  // namespace quorvane
