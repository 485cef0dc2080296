#pragma once
// Declaring a type's JSON form once, and the five operations it gives:
//   to_json, to_pretty_json      compact or pretty text (to_json.h);
//   from_json_text, from_json_bytes  one T from text in one pass (from_text.h);
//   from_value                   one T from a parsed value (from_value.h).
// How a type declares its form is written in record.h. This header
// gathers the parts; a file that needs only one of them may include it
// alone.
//
// All operations are pure and may run on any thread.

#include "json/from_text.h"   // IWYU pragma: export
#include "json/from_value.h"  // IWYU pragma: export
#include "json/record.h"      // IWYU pragma: export
#include "json/to_json.h"     // IWYU pragma: export
