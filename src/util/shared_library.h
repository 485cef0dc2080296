#pragma once
// A library loaded when first needed rather than linked: its functions are
// looked up by name, all of them or none.

#include <optional>
#include <span>
#include <string>

namespace quorvane {

// Loads `soname` through the system's own search (never a path) and fills
// `symbols[i]` with the address of `names[i]`. Every name is looked up
// before any address is written, so a library missing one leaves `symbols`
// as it was. Nothing when it worked, the reason otherwise. The library is
// never unloaded: what it registers (GObject types, global state) lives as
// long as the process. `names` and `symbols` have the same length.
[[nodiscard]] std::optional<std::string> load_shared_library(const char* soname,
                                                             std::span<const char* const> names,
                                                             std::span<void*> symbols);

}  // namespace quorvane
