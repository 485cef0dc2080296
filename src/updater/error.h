#pragma once
// UpdaterError: why a check, a download, an install or a restart did not
// happen. The page shows the text as it is and no caller decides by a kind,
// so the error is its text: each step names itself in it ("update check
// failed: ...", "release refused: ..."). Plain value; any thread.

#include <string>
#include <utility>

#include "util/result.h"
#include "util/text_error.h"

namespace quorvane::updater {

using UpdaterError = TextError<struct UpdaterErrorTag>;

template <class T>
using UpdaterResult = Result<T, UpdaterError>;

}  // namespace quorvane::updater
