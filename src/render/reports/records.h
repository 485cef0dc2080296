#pragma once
// The rows the reports are built from: the statement of account's open items
// and currency groups, and the register's entries, rows and counts. Plain
// values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/status.h"

namespace quorvane {

// One open document of a statement; amounts in minor units of `currency`.
struct StatementItem {
  std::string issue_date{};
  std::string currency{};
  std::optional<std::string> number_text{};
  std::optional<std::string> due_date{};
  std::int64_t balance = 0;
  // What the party has to its credit rather than owes: a document paid or
  // credited beyond its gross (its balance below zero), or a credit note
  // that corrects no document (its gross taken off). Its balance is then
  // below zero or zero, and the total nets it.
  bool credit = false;

  bool operator==(const StatementItem&) const = default;
};

// The open items of one currency (`code` exactly as stored) and their sum.
struct StatementGroup {
  std::string code{};
  std::vector<StatementItem> items{};
  std::int64_t total = 0;

  bool operator==(const StatementGroup&) const = default;
};

struct PartyStatement {
  std::string party_name{};
  std::vector<StatementGroup> groups{};

  bool operator==(const PartyStatement&) const = default;
};

// One numbered document of the profile, as the register reads it.
struct RegisterEntry {
  std::string type_id{};
  std::string type_name{};
  std::string resolved_prefix{};  // the type's prefix, year tokens resolved for this document
  std::string number_text{};
  std::string issue_date{};
  std::string recipient{};
  std::optional<std::string> void_reason{};
  std::optional<std::string> valid_until{};
  std::optional<std::string> signer{};  // format_signer_name_and_title of the issuer's signer
  std::optional<std::uint32_t> type_pad{};
  std::uint64_t type_order = 0;  // the type's place in the profile's type listing
  Status status = Status::issued;

  bool operator==(const RegisterEntry&) const = default;
};

// One type section of the register.
struct RegisterSeries {
  std::string type_id{};
  std::uint64_t type_order = 0;
  std::string type_name{};

  bool operator==(const RegisterSeries&) const = default;
};

// A number text read as prefix, value and the zero-pad width it shows.
struct ParsedNumber {
  std::string prefix{};
  std::uint64_t value = 0;
  std::uint32_t pad = 0;

  bool operator==(const ParsedNumber&) const = default;
};

enum class RowKind : std::uint8_t {
  InRange,       // a document dated within the range
  DatedOutside,  // a document of the series dated outside it, between in-range numbers
  NeverIssued,   // a run of numbers no document carries
  SharedPrefix,  // another type's document whose number falls in a gap of this series
};

// A document's status, or `not_issued` for a never-issued run.
enum class RowStatus : std::uint8_t { draft, issued, sent, void_, not_issued };

RowStatus row_status_of(Status s);

struct RegisterRow {
  std::string section{};  // the type under which the row is listed
  std::string number{};   // the number text, or a run's first number
  std::optional<std::string> run_end{};
  std::optional<std::string> issue_date{};
  std::optional<std::string> recipient{};
  std::optional<std::string> void_reason{};
  std::optional<std::string> valid_until{};
  std::optional<std::string> signer{};
  std::optional<std::string> used_by{};
  std::uint64_t count = 1;
  RowKind kind = RowKind::InRange;
  RowStatus status = RowStatus::issued;

  bool operator==(const RegisterRow&) const = default;
};

struct RegisterData {
  std::string from{};
  std::string to{};
  std::vector<RegisterRow> rows{};
  std::optional<std::string> type_name{};
  std::uint64_t issued = 0;  // InRange rows, void ones included
  std::uint64_t voided = 0;  // InRange rows that are void
  std::uint64_t gaps = 0;    // the numbers of the NeverIssued rows

  bool operator==(const RegisterData&) const = default;
};

}  // namespace quorvane
