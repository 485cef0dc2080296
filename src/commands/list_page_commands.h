#pragma once
// The records screen's list a page at a time: the back end sorts, filters
// and counts the profile's documents from the kept list rows
// (db/document_list.h), so a page of a list of a hundred thousand
// documents costs its own rows, whatever its sort and however far down it
// stands.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/error.h"
#include "commands/draft_commands.h"
#include "commands/page_answer.h"
#include "db/document_list.h"
#include "db/sqlite.h"
#include "json/record.h"
#include "model/status.h"

namespace quorvane {

// What list_document_page is asked for: the filters of list_document_rows
// (query, status) and the screen's chips (issuedOnly: no drafts;
// expiringUntil: only issued or sent documents whose own layout prints a
// valid-until date from today to that "YYYY-MM-DD" day), the sort (a
// column and a direction; none: newest first), the text the screen shows
// for a document without a number (`draftNumber`, which it sorts by), and
// which rows: `limit` of them from `offset` on, counted from the list's
// end when `fromEnd`.
struct DocumentPageRequest {
  std::optional<std::string> query{};
  std::optional<DerivedStatus> status{};
  bool issued_only = false;
  std::optional<std::string> expiring_until{};
  std::optional<ListColumn> sort{};
  ListDirection direction = ListDirection::asc;
  std::string draft_number{};
  std::uint32_t offset = 0;
  std::uint32_t limit = 0;
  bool from_end = false;

  bool operator==(const DocumentPageRequest&) const = default;
};

template <>
struct json::Record<DocumentPageRequest> {
  static constexpr std::string_view name = "DocumentPageRequest";
  static constexpr auto fields = std::make_tuple(
      json::optional("query", &DocumentPageRequest::query), json::optional("status", &DocumentPageRequest::status),
      json::defaulted("issuedOnly", &DocumentPageRequest::issued_only),
      json::optional("expiringUntil", &DocumentPageRequest::expiring_until),
      json::optional("sort", &DocumentPageRequest::sort), json::defaulted("direction", &DocumentPageRequest::direction),
      json::defaulted("draftNumber", &DocumentPageRequest::draft_number),
      json::defaulted("offset", &DocumentPageRequest::offset), json::field("limit", &DocumentPageRequest::limit),
      json::defaulted("fromEnd", &DocumentPageRequest::from_end));
};

// The answer of list_document_page: the page's rows in
// list_document_rows' form.
using DocumentPageAnswer = PageAnswer<DocumentRowsAnswer>;

// The page `request` asks for of the profile's list, with today's derived
// statuses. A profile one of whose documents the kept rows cannot stand
// for (figures or snapshots that do not read) fails as list_document_rows
// fails for it. An expiringUntil that is no date is refused.
CommandResult<DocumentPageAnswer> list_document_page_body(Connection& db, std::string_view profile_id,
                                                          const DocumentPageRequest& request);

// The table line names this body (DbLock::Frame): `list_document_page`
// (profileId, page).

}  // namespace quorvane
