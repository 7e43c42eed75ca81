#pragma once
// Parses JSON text into nlohmann::json while leaving out the object members a reader never
// looks at: a Kea configuration of thousands of subnets carries a dozen defaulted parameters
// per subnet, and building (then freeing) them costs more than reading the text.

#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

namespace Platform::Linux {

/// Decides whether an object member is kept: path holds the keys of the enclosing objects from
/// the outermost one (array levels add none), then the member's own key.
using JsonMemberFilter = std::function<bool(std::span<const std::string> path)>;

/// The document as json::parse gives it, without the members keep declines (and all they hold);
/// a discarded value when the text is not JSON.
nlohmann::json ParseJsonSubset(std::string_view text, const JsonMemberFilter& keep);

}  // namespace Platform::Linux
