#pragma once
// The document types of a profile: read, list, save, and complete with the
// built-in kinds added after the first release (letter, certificate).
//
// All are DbLock::Frame commands; all but the last name the storage function
// of db/types.h or db/profiles.h in their table line. None checks a layout
// beyond reading it: save_type stores the layout it is given (checking is
// `validate_layout`).

#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "db/profiles.h"
#include "db/types.h"
#include "model/doctype.h"
#include "model/doctype_json.h"

namespace quorvane {

// The argument `docType` of save_type: a DocType whose layout holds only
// finite numbers, so that nothing stored is written back as null.
struct DocTypeArg {
  using value_type = DocType;
  std::string_view key = "docType";
  json::JsonResult<DocType> decode(const json::Args& args) const { return decode_save_type_arg(args); }
};

// `get_type` (id): select_doc_type_by_id, the type, archived or not; "not
// found" when none.
//
// `save_type` (docType): save_doc_type, which updates the type with that id
// (its profile, built-in kind, archived flag and sort order stay) or inserts
// it as a custom type. A type whose profile does not exist is "refused:
// duplicate".
//
// `list_types` (profileId, includeArchived): select_doc_types_by_profile,
// the profile's types in their order; archived ones only when asked for. An
// unknown profile lists none.
//
// `missing_builtin_types` (profileId): select_missing_builtin_kinds, which of
// letter and certificate the profile's unarchived types lack, by kind or by a
// default name in any of the four languages. An unknown profile lacks both.

// `add_missing_builtin_types` (profileId): adds the missing ones in the
// current interface language and answers them; "not found" for an unknown
// profile. Either all of them are added or none.
CommandResult<std::vector<DocType>> add_missing_builtin_types_command(Connection& db, const std::string& profile_id);

}  // namespace quorvane
