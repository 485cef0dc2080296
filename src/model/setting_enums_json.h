#pragma once
// JSON names of the three enumerations that carry a profile's printing
// settings: paper size, number style and date style. Each is declared once
// beside its own records; this header gathers them for the records that hold
// a profile's settings.

#include "model/layout_enums.h"  // Paper, DateStyle
#include "model/line_json.h"     // NumberStyle
