#pragma once
// The commands of issuing and the preview, and the check code of a stored
// document:
//
//   issue_document (blocking, frame lock)      id -> IssueResult
//   render_preview (blocking, body lock)       typeId, documentId?, layoutOverride?, pages
//                                              -> PreviewResult
//   document_check_code (task, frame lock)     documentId -> code text or null
//                                              (document_check_code_body as it is)
//
// Issuing holds the database lock through typesetting and file writing, so
// no other command changes the document meanwhile (its number is printed on
// the page). The preview holds it only while it reads what it typesets: it
// shows the document as it was read, and other commands are answered while
// the engine works. Files and time come from the command's context.

#include <optional>
#include <string>

#include "app/command.h"
#include "checkdoc/check_code.h"
#include "json/json.h"
#include "model/layout.h"
#include "pdfstore/error.h"
#include "pdfstore/preview.h"

namespace quorvane {

// The command error of a failure of issuing, the preview or the documents
// folder: the lower error's kind and text kept.
CommandError command_error_from_pdfstore(const PdfStoreError& e);

// The command error of a refused credit link, in its text: another profile
// or currency keeps its kind (LinkOtherProfile, LinkOtherCurrency); any other
// fault is CreditTarget, naming the fault and the document as its detail.
CommandError credit_refusal_error(const CreditRefusal& e);
// The refusal CreditBeyondGross of a credit note that would credit its
// document beyond its gross, with the cap's figures as its detail.
CommandError credit_cap_error(const CreditCap& cap);

// A result already written as JSON (the issue answer, whose path must be
// checked while it is written).
struct PreEncodedJson {
  std::string text;
};

template <>
struct json::Codec<PreEncodedJson> {
  static void write(Writer& w, const PreEncodedJson& v) { w.raw_value(v.text); }
  // Answers are written only; reading one is refused.
  static JsonResult<PreEncodedJson> from_value(const Value& v, Road road);
};

CommandResult<PreEncodedJson> issue_document_command(CommandContext& ctx, const std::string& id);
CommandResult<PreviewResult> render_preview_command(CommandContext& ctx, const std::string& type_id,
                                                    const std::optional<std::string>& document_id,
                                                    const std::optional<Layout>& layout_override,
                                                    const std::string& pages);

}  // namespace quorvane
