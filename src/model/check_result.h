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

#include "model/layout_enums.h"

#include "model/status.h"

namespace quorvane {

// The document a file or code check found.
struct CheckedDocument {
  std::string document_id;
  std::string profile_id;
  std::string profile_name;
  std::string number_text;  // empty when the document has none
  std::string type_name;
  std::string issue_date;
  std::string recipient;    // the frozen party's name; empty when it cannot be read
  Status status = Status::issued;
  std::optional<std::string> valid_until = std::nullopt;

  bool operator==(const CheckedDocument&) const = default;
};

// The answer of check_document_file. `document` is set for issued and
// different, absent for not_issued.
struct FileCheckResult {
  enum class Verdict : std::uint8_t { issued, different, not_issued };

  Verdict verdict = Verdict::not_issued;
  std::optional<CheckedDocument> document = std::nullopt;

  static FileCheckResult issued(CheckedDocument d) { return {Verdict::issued, std::move(d)}; }
  static FileCheckResult different(CheckedDocument d) { return {Verdict::different, std::move(d)}; }
  static FileCheckResult not_issued() { return {Verdict::not_issued, std::nullopt}; }

  bool operator==(const FileCheckResult&) const = default;
};

// The answer of check_document_code. `document` is set for match;
// `number_text` for wrong_code, no_code_issued and unknown_number; malformed
// carries nothing.
struct CodeCheckResult {
  enum class Verdict : std::uint8_t { match, wrong_code, no_code_issued, unknown_number, malformed };

  Verdict verdict = Verdict::malformed;
  std::optional<CheckedDocument> document = std::nullopt;
  std::string number_text;

  static CodeCheckResult match(CheckedDocument d) { return {Verdict::match, std::move(d), {}}; }
  static CodeCheckResult wrong_code(std::string number) {
    return {Verdict::wrong_code, std::nullopt, std::move(number)};
  }
  static CodeCheckResult no_code_issued(std::string number) {
    return {Verdict::no_code_issued, std::nullopt, std::move(number)};
  }
  static CodeCheckResult unknown_number(std::string number) {
    return {Verdict::unknown_number, std::nullopt, std::move(number)};
  }
  static CodeCheckResult malformed() { return {Verdict::malformed, std::nullopt, {}}; }

  bool operator==(const CodeCheckResult&) const = default;
};

// What was found at the stored path of an issued document's PDF.
enum class OnDiskState : std::uint8_t { matches, differs, missing };

template <>
struct EnumNames<OnDiskState> {
  static constexpr std::array<std::string_view, 3> names{"matches", "differs", "missing"};
};

// The answer of check_issued_pdf.
struct IssuedPdfCheck {
  std::string path;         // the stored PDF path, as text
  std::string number_text;  // empty when the document has none
  OnDiskState on_disk = OnDiskState::missing;
  bool record_intact = false;

  bool operator==(const IssuedPdfCheck&) const = default;
};

}  // namespace quorvane
