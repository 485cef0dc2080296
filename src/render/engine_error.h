#pragma once
// The two ways typesetting fails.
//
// EngineMessages is the ordinary failure of a compile or an export: one plain
// text per engine error, in the engine's order, without positions or hints.
//
// TypesettingFatal ends the operation that meets it (a broken world lock, a
// built-in font that cannot be read, a world that cannot be built). It is
// thrown, like a panic, and caught by the command wall that ran the work.

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane {

using EngineMessages = std::vector<std::string>;

class TypesettingFatal : public std::runtime_error {
 public:
  explicit TypesettingFatal(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane
