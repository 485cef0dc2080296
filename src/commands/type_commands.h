#pragma once
// The document types of a profile: read, list, save, and complete with the
// built-in kinds added after the first release (letter, certificate).
//
// All are DbLock::Frame commands. None checks a layout beyond reading it:
// save_type stores the layout it is given (checking is `validate_layout`).

#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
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

// `get_type` (id): the type, archived or not; "not found" when none.
CommandResult<DocType> get_type_command(CommandContext& ctx, const std::string& id);

// `save_type` (docType): updates the type with that id (its profile,
// built-in kind, archived flag and sort order stay) or inserts it as a
// custom type. A type whose profile does not exist is "refused: duplicate".
CommandResult<void> save_type_command(CommandContext& ctx, const DocType& type);

// `list_types` (profileId, includeArchived): the profile's types in their
// order; archived ones only when asked for. An unknown profile lists none.
CommandResult<std::vector<DocType>> list_types_command(CommandContext& ctx, const std::string& profile_id,
                                                       const bool& include_archived);

// `missing_builtin_types` (profileId): which of letter and certificate the
// profile's unarchived types lack, by kind or by a default name in any of
// the four languages. An unknown profile lacks both.
CommandResult<std::vector<BuiltinType>> missing_builtin_types_command(CommandContext& ctx,
                                                                      const std::string& profile_id);

// `add_missing_builtin_types` (profileId): adds the missing ones in the
// current interface language and answers them; "not found" for an unknown
// profile. Either all of them are added or none.
CommandResult<std::vector<DocType>> add_missing_builtin_types_command(CommandContext& ctx,
                                                                      const std::string& profile_id);

}  // namespace quorvane
