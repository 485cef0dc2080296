#pragma once
// The JSON toolkit: the writers, the three readers, the value tree and the
// declaration of records and enumerations (see codec.h).

#include "json/args.h"    // IWYU pragma: export
#include "json/codec.h"   // IWYU pragma: export
#include "json/error.h"   // IWYU pragma: export
#include "json/value.h"   // IWYU pragma: export
#include "json/writer.h"  // IWYU pragma: export
