#pragma once
// The records that exist only for the data pack: the manifest that heads
// every pack, the five link records that carry what a Document does not
// hold (one per document or profile that has the value), and the answer of
// the two export commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "money/records.h"

namespace quorvane {

// "manifest.json". `kind` is free text: only the exact "pack" lets
// check-code secrets through on import.
struct Manifest {
  std::string product;            // the writer's bundle identifier
  std::uint32_t format = 0;       // the pack format; 1 is written
  std::string kind;               // "pack" or "setup"
  std::int64_t exported_at = 0;   // Unix seconds; 0 when the clock stood before 1970
  std::string app_version;
  std::vector<std::string> scope; // the exported profile ids, in the order asked

  bool operator==(const Manifest&) const = default;
};

// "document_parties.json": the document's link to a party record.
struct DocumentParty {
  std::string document_id;
  std::string party_id;

  bool operator==(const DocumentParty&) const = default;
};

// "document_recurring.json": the type whose schedule created the document.
struct DocumentRecurring {
  std::string document_id;
  std::string source_id;

  bool operator==(const DocumentRecurring&) const = default;
};

// "document_void_reasons.json".
struct DocumentVoidReason {
  std::string document_id;
  std::string reason;

  bool operator==(const DocumentVoidReason&) const = default;
};

// "document_totals.json": the totals frozen into the document.
struct DocumentTotals {
  std::string document_id;
  Totals totals;

  bool operator==(const DocumentTotals&) const = default;
};

// "check_codes.json": a profile's check-code secret as stored, 64 lower-case
// hexadecimal characters. Travels only in the full pack.
struct CheckCodeSecret {
  std::string profile_id;
  std::string secret_hex;

  bool operator==(const CheckCodeSecret&) const = default;
};

// How many records of each kind an export wrote. The setup export leaves the
// four optional counts absent; the full pack sets all of them, 0 included.
struct ExportCounts {
  std::uint64_t profiles = 0;
  std::uint64_t types = 0;
  std::uint64_t catalog_lines = 0;
  std::uint64_t assets = 0;
  std::optional<std::uint64_t> parties = std::nullopt;
  std::optional<std::uint64_t> documents = std::nullopt;
  std::optional<std::uint64_t> payments = std::nullopt;
  std::optional<std::uint64_t> pdfs = std::nullopt;

  bool operator==(const ExportCounts&) const = default;
};

// The answer of export_pack and export_setup. `path` is the destination the
// command was given, as text.
struct ExportResult {
  std::string path;
  ExportCounts counts;

  bool operator==(const ExportResult&) const = default;
};

}  // namespace quorvane
