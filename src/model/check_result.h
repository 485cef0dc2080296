#pragma once
// The answers of the three checks of issued documents: a PDF file, a typed
// number and check code, and the stored PDF of one issued document. How the
// checks are made belongs to issuing; these records only carry the verdict.
// Written only (compact), never read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "model/status.h"

namespace quorvane {

// The document a file or code check found.
struct CheckedDocument {
  std::string document_id{};
  std::string profile_id{};
  std::string profile_name{};
  std::string number_text{};  // empty when the document has none
  std::string type_name{};
  std::string issue_date{};
  std::string recipient{};  // the frozen party's name; empty when it cannot be read
  Status status = Status::issued;
  std::optional<std::string> valid_until = std::nullopt;

  bool operator==(const CheckedDocument&) const = default;
};

template <>
struct json::Record<CheckedDocument> {
  static constexpr std::string_view name = "CheckedDocument";
  static constexpr auto fields =
      std::make_tuple(json::field("document_id", &CheckedDocument::document_id),
                      json::field("profile_id", &CheckedDocument::profile_id),
                      json::field("profile_name", &CheckedDocument::profile_name),
                      json::field("number_text", &CheckedDocument::number_text),
                      json::field("type_name", &CheckedDocument::type_name),
                      json::field("issue_date", &CheckedDocument::issue_date),
                      json::field("recipient", &CheckedDocument::recipient),
                      json::field("status", &CheckedDocument::status),
                      json::optional("valid_until", &CheckedDocument::valid_until));
};

// The answer of check_document_file. `document` belongs to issued and
// different; not_issued (a check reference that names no document) and
// unidentified (no readable check reference at all: a file re-saved by
// another program or printed to PDF) carry nothing.
struct FileCheckResult {
  enum class Verdict : std::uint8_t { issued, different, not_issued, unidentified };

  Verdict verdict = Verdict::not_issued;
  CheckedDocument document{};

  static FileCheckResult issued(CheckedDocument d) { return {Verdict::issued, std::move(d)}; }
  static FileCheckResult different(CheckedDocument d) { return {Verdict::different, std::move(d)}; }
  static FileCheckResult not_issued() { return {Verdict::not_issued, {}}; }
  static FileCheckResult unidentified() { return {Verdict::unidentified, {}}; }

  bool operator==(const FileCheckResult&) const = default;
};

template <>
struct EnumTraits<FileCheckResult::Verdict> {
  using Verdict = FileCheckResult::Verdict;
  static constexpr std::array<std::pair<Verdict, std::string_view>, 4> names{{
      {Verdict::issued, "issued"},
      {Verdict::different, "different"},
      {Verdict::not_issued, "not_issued"},
      {Verdict::unidentified, "unidentified"},
  }};
};

// The answer of check_document_code. `document` belongs to match;
// `number_text` to wrong_code, no_code_issued and unknown_number (for
// unknown_number the typed number without surrounding white space, for the
// other two the number as stored); malformed carries nothing.
struct CodeCheckResult {
  enum class Verdict : std::uint8_t {
    match,
    wrong_code,
    no_code_issued,
    unknown_number,
    malformed
  };

  Verdict verdict = Verdict::malformed;
  CheckedDocument document{};
  std::string number_text{};

  static CodeCheckResult match(CheckedDocument d) { return {Verdict::match, std::move(d), {}}; }
  static CodeCheckResult wrong_code(std::string number) {
    return {Verdict::wrong_code, {}, std::move(number)};
  }
  static CodeCheckResult no_code_issued(std::string number) {
    return {Verdict::no_code_issued, {}, std::move(number)};
  }
  static CodeCheckResult unknown_number(std::string number) {
    return {Verdict::unknown_number, {}, std::move(number)};
  }
  static CodeCheckResult malformed() { return {Verdict::malformed, {}, {}}; }

  bool operator==(const CodeCheckResult&) const = default;
};

template <>
struct EnumTraits<CodeCheckResult::Verdict> {
  using Verdict = CodeCheckResult::Verdict;
  static constexpr std::array<std::pair<Verdict, std::string_view>, 5> names{{
      {Verdict::match, "match"},
      {Verdict::wrong_code, "wrong_code"},
      {Verdict::no_code_issued, "no_code_issued"},
      {Verdict::unknown_number, "unknown_number"},
      {Verdict::malformed, "malformed"},
  }};
};

// What was found at the stored path of an issued document's PDF.
enum class OnDiskState : std::uint8_t { matches, differs, missing };

template <>
struct EnumTraits<OnDiskState> {
  static constexpr std::array<std::pair<OnDiskState, std::string_view>, 3> names{{
      {OnDiskState::matches, "matches"},
      {OnDiskState::differs, "differs"},
      {OnDiskState::missing, "missing"},
  }};
};

// The answer of check_issued_pdf.
struct IssuedPdfCheck {
  std::string path{};         // the stored PDF path, as text
  std::string number_text{};  // empty when the document has none
  OnDiskState on_disk = OnDiskState::missing;
  bool record_intact = false;

  bool operator==(const IssuedPdfCheck&) const = default;
};

template <>
struct json::Record<IssuedPdfCheck> {
  static constexpr std::string_view name = "IssuedPdfCheck";
  static constexpr auto fields =
      std::make_tuple(json::field("path", &IssuedPdfCheck::path),
                      json::field("number_text", &IssuedPdfCheck::number_text),
                      json::field("on_disk", &IssuedPdfCheck::on_disk),
                      json::field("record_intact", &IssuedPdfCheck::record_intact));
};

// The compact answers of the three checks. The tagged results write
// "verdict" first, then the members of their case.
std::string write_file_check_result_json(const FileCheckResult& r);
std::string write_code_check_result_json(const CodeCheckResult& r);
std::string write_issued_pdf_check_json(const IssuedPdfCheck& r);

}  // namespace quorvane
