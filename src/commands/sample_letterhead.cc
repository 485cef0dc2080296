/*
 * Builds a sample profile when it is missing, then activates it and looks up its type and draft
 * ids. One savepoint spans the whole call. Creation goes in order through the profile, its marks,
 * the signer, the invoice type, the customer and the invoice draft, and ends with the certificate
 * type and its draft. The lookup afterwards reads everything back from the database, so a fresh
 * sample and one the user has edited take the same path.
 */
#include "commands/sample_letterhead.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "commands/draft_commands.h"
#include "commands/image_commands.h"
#include "commands/in_savepoint.h"
#include "commands/profile_commands.h"
#include "db/assets.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/parties.h"
#include "db/profiles.h"
#include "db/signers.h"
#include "db/types.h"
#include "image/images.h"
#include "model/document.h"

namespace quorvane {
namespace {

constexpr std::string_view kInvoiceName = "Invoice";
constexpr std::string_view kCertificateName = "Certificate";
constexpr std::string_view kCertificateNotes =
    "For completing the Sample Course in document issuing.\n"
    "This is a sample certificate; it certifies nothing.";

// Purpose and name must both match, so an invoice type that was renamed is no longer found. The
// answer points into the given vector and is valid only while that vector is unchanged.
const DocType* first_invoice_type(const std::vector<DocType>& types) {
  for (const auto& t : types) {
    if (t.purpose == Purpose::sales && t.name == kInvoiceName) return &t;
  }
  return nullptr;
}

// The name alone decides here; the purpose is not looked at.
const DocType* first_certificate_type(const std::vector<DocType>& types) {
  for (const auto& t : types) {
    if (t.name == kCertificateName) return &t;
  }
  return nullptr;
}

// The signature block an invoice layout gets when it has none.
Block sample_signature_block() {
  Block b;
  b.id = "b20";
  b.kind = BlockKind::signature;
  b.x = 400;
  b.y = 680;
  b.w = 159;
  b.h = 60;
  b.z = 10;
  b.repeat = Repeat::last;
  // The defaults must come before the alignment, since this assignment replaces all the
  // properties.
  b.props = default_block_props();
  b.props.align = Align::left;
  return b;
}

std::vector<Line> sample_invoice_lines() {
  const auto line = [](std::string_view description, std::int64_t qty, std::optional<std::string> unit,
                       std::int64_t unit_price) {
    Line l;
    l.id = new_uuid_string();
    l.description = std::string(description);
    l.qty = qty;
    l.unit = std::move(unit);
    l.unit_price = unit_price;
    l.tax_rate = 0;
    return l;
  };
  return {
      line("Sample consulting hours", 200, "hour", 100000000),
      line("Sample software licence", 100, std::nullopt, 250000000),
      line("Sample printed manual", 300, "copy", 12500000),
  };
}

// Works on the fixed sample profile, so create_sample calls it after creating that profile. Errors
// of normalising and of storing are both reported as mark_store errors.
CommandResult<void> store_mark(Connection& db, std::string_view kind, std::span<const std::uint8_t> png) {
  auto image = normalise_asset_image(png, WhiteTransparent::No);
  if (!image) return unexpected(CommandError::mark_store(image.error()));
  auto stored = store_profile_mark_image(db, kSampleProfileId, kind, std::move(image).value());
  if (!stored) return unexpected(CommandError::mark_store(stored.error()));
  return {};
}

// Steps that build the sample, in order; each failure ends the call. The
// caller runs them in one savepoint: a sample left half made would be found
// by the next call and answered as created, never completed.
CommandResult<void> create_sample(Connection& db) {
  const std::string profile_id(kSampleProfileId);
  // English names and layouts whatever the interface language: the sample's
  // texts are English.
  QV_TRY(create_profile_with_defaults(db, sample_profile(), "en"));
  QV_TRY(store_mark(db, "logo", sample_logo_png()));
  QV_TRY(store_mark(db, "signature", sample_signature_png()));

  QV_ASSIGN_OR_RETURN(auto signers, select_signers_by_profile(db, profile_id));
  if (!signers.empty()) {
    // The copy keeps the signer's id and other fields, so only name and title change. With no
    // signer stored, the step is skipped and none is added.
    Signer signer = signers.front();
    signer.name = "Sample Signatory";
    signer.title = "Director";
    QV_TRY(save_signer_row(db, signer));
  }

  QV_ASSIGN_OR_RETURN(auto types, select_doc_types_by_profile(db, profile_id, false));
  const DocType* found = first_invoice_type(types);
  if (found == nullptr) return unexpected(CommandError::not_found());
  // Copied at once, because found points into types, which is assigned again further down.
  DocType invoice_type = *found;
  const bool has_signature = std::any_of(invoice_type.layout.blocks.begin(), invoice_type.layout.blocks.end(),
                                         [](const Block& b) { return b.kind == BlockKind::signature; });
  // A signature block already in the layout is kept as it is, so the sample never adds a second
  // one.
  if (!has_signature) invoice_type.layout.blocks.push_back(sample_signature_block());
  // The draft is created from the type's id alone, so the changed layout has to be stored first.
  QV_TRY(save_doc_type(db, invoice_type));

  const Party customer = sample_customer(new_uuid_string());
  QV_TRY(save_party_row(db, customer));

  QV_ASSIGN_OR_RETURN(Document invoice, create_draft_document(db, profile_id, invoice_type.id));
  // The draft carries the customer as text, besides the id given to save_draft_body. The address
  // is written out here and has to be changed together with the one in sample_customer.
  invoice.party = PartySnap{.name = customer.name,
                            .address = "2 Placeholder Road, Exampleton, Sampleland",
                            .email = customer.email};
  invoice.lines = sample_invoice_lines();
  QV_TRY(save_draft_body(db, invoice, customer.id));

  QV_ASSIGN_OR_RETURN(types, select_doc_types_by_profile(db, profile_id, false));
  // Must be looked up anew: the assignment above left the old pointer without a valid target.
  found = first_certificate_type(types);
  if (found == nullptr) return unexpected(CommandError::not_found());
  DocType certificate_type = *found;
  certificate_type.default_notes = std::string(kCertificateNotes);
  QV_TRY(save_doc_type(db, certificate_type));

  QV_ASSIGN_OR_RETURN(Document certificate, create_draft_document(db, profile_id, certificate_type.id));
  // The certificate names a person only as text; no party record is made, hence no party id when
  // saving.
  certificate.party = PartySnap{.name = "Sam Sample"};
  QV_TRY(save_draft_body(db, certificate, std::nullopt));
  return {};
}

// The whole call: the sample made when missing, made active, its ids
// answered.
CommandResult<SampleLetterheadResult> load_sample_letterhead_steps(Connection& db) {
  SampleLetterheadResult result;
  result.profile_id = std::string(kSampleProfileId);
  // Any failure to read the profile counts as absent: the creation then
  // reports what is really wrong.
  result.created = !select_profile_by_id(db, kSampleProfileId).has_value();
  if (result.created) QV_TRY(create_sample(db));

  QV_TRY(set_active_profile_body(db, kSampleProfileId));

  QV_ASSIGN_OR_RETURN(const auto types, select_doc_types_by_profile(db, kSampleProfileId, false));
  if (types.empty()) return unexpected(CommandError::not_found());
  const DocType* invoice = first_invoice_type(types);
  // Without an "Invoice" type the first unarchived type is answered, so type_id is never empty for
  // want of that name.
  result.type_id = invoice != nullptr ? invoice->id : types.front().id;
  const DocType* certificate = first_certificate_type(types);

  QV_ASSIGN_OR_RETURN(const auto documents, select_documents_by_profile(db, kSampleProfileId));
  for (const auto& d : documents) {
    if (d.status != Status::draft) continue;
    // The first draft met wins, and an id stays null when no draft of its type is left. The two
    // checks are independent: if "Invoice" is gone and "Certificate" heads the list, both fields
    // name the same draft.
    if (!result.document_id && d.doc_type_id == result.type_id) result.document_id = d.id;
    if (!result.certificate_document_id && certificate != nullptr && d.doc_type_id == certificate->id) {
      result.certificate_document_id = d.id;
    }
  }
  return result;
}

}  // namespace

Profile sample_profile() {
  Profile p;
  // Later calls find the sample by this id; with another value they would create a second one.
  p.id = std::string(kSampleProfileId);
  p.display_name = "Sample Letterhead Co";
  p.legal_name = "Sample Letterhead Company Ltd";
  p.is_company = true;
  p.address = Address{.line1 = "1 Specimen Way", .city = "Exampleton", .country = "Sampleland"};
  p.phone = "+000 00 000 0000";
  p.email = "hello@sample-letterhead.example";
  p.tax_id = "SAMPLE-000000";
  p.tax_id_label = "Tax no.";
  p.default_tax_rate = 0;
  p.prices_include_tax = false;
  p.payment_note = "Sample data only. Nothing here is a real invoice.";
  p.currency = "USD";
  p.due_in_days = 30;
  p.paper_size = Paper::A4;
  p.number_style = NumberStyle::comma_thousands_period_decimal;
  p.date_style = DateStyle::ymd;
  return p;
}

// The caller supplies the id, as only the profile has a fixed one.
Party sample_customer(std::string id) {
  Party c;
  c.id = std::move(id);
  c.profile_id = std::string(kSampleProfileId);
  c.name = "Sample Customer Ltd";
  c.address = Address{.line1 = "2 Placeholder Road", .city = "Exampleton", .country = "Sampleland"};
  c.email = "accounts@sample-customer.example";
  c.archived = false;
  return c;
}

CommandResult<SampleLetterheadResult> load_sample_letterhead_body(Connection& db) {
  // The savepoint also covers the activation, so when the lookup after it fails, the previously
  // active profile stays active.
  return in_savepoint(db, [&] { return load_sample_letterhead_steps(db); });
}

}  // namespace quorvane
