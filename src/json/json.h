#pragma once
// The JSON toolkit: the writer, the readers from text and from a parsed
// value, the value tree, the command arguments and the declaration of
// records and enumerations (see codec.h). The reader of long lists one
// element at a time (each.h) is included only where a list is read so.

#include "json/args.h"    // IWYU pragma: export
#include "json/codec.h"   // IWYU pragma: export
#include "json/error.h"   // IWYU pragma: export
#include "json/value.h"   // IWYU pragma: export
#include "json/writer.h"  // IWYU pragma: export
