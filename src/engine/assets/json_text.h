// engine/assets: JSON text of a content file, parsed with every error turned into an AssetError
// that names the file and the line and column.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace engine {

nlohmann::json ParseJsonText(std::string_view text, const std::string& file);

}  // namespace engine
