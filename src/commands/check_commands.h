#pragma once
// The checks of issued documents as commands:
//   check_document_code (task, frame lock): a typed number and check code,
//     check_document_code_body of checkdoc/check_typed.h as it is;
//   check_document_file (task, body lock): a PDF file, read before the
//     database mutex is taken, so a slow or large file never holds it;
//   check_issued_pdf (blocking, frame lock): a document's stored PDF
//     against its file;
//   regenerate_pdf (blocking, frame lock): writes that file again from the
//     stored bytes.

#include <string>

#include "app/command.h"
#include "checkdoc/check_typed.h"
#include "json/codec.h"
#include "model/check_result.h"

namespace quorvane {

CommandResult<FileCheckResult> check_document_file_command(CommandContext& ctx, const std::string& path);
CommandResult<IssuedPdfCheck> check_issued_pdf_command(CommandContext& ctx, const std::string& id);
CommandResult<std::string> regenerate_pdf_command(CommandContext& ctx, const std::string& id);

}  // namespace quorvane

// The tagged answers are written by their own writers; they are never read.
template <>
struct quorvane::json::Codec<quorvane::CodeCheckResult> {
  static void write(Writer& w, const CodeCheckResult& r) { w.raw_value(write_code_check_result_json(r)); }
  static JsonResult<CodeCheckResult> from_value(const Value&, Road) {
    return unexpected(JsonError{"a check verdict is never read"});
  }
};

template <>
struct quorvane::json::Codec<quorvane::FileCheckResult> {
  static void write(Writer& w, const FileCheckResult& r) { w.raw_value(write_file_check_result_json(r)); }
  static JsonResult<FileCheckResult> from_value(const Value&, Road) {
    return unexpected(JsonError{"a check verdict is never read"});
  }
};
