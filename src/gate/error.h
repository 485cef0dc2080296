#pragma once
// GateError: why a piece of the self-test could not run at all (a sample
// that did not typeset, a folder that could not be made). The self-test
// prints the text in its report and decides nothing by a kind. Plain value;
// any thread.

#include <string>
#include <utility>

#include "util/result.h"
#include "util/text_error.h"

namespace quorvane {

using GateError = TextError<struct GateErrorTag>;

template <class T>
using GateResult = Result<T, GateError>;

}  // namespace quorvane
