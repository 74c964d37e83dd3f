#pragma once
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"

namespace rulka {

struct SceneLayer {
  Uuid id;
  std::string name;
  bool is_visible = true;
  friend bool operator==(const SceneLayer&, const SceneLayer&) = default;
};

// Every new document's default layer has this same id.
inline constexpr Uuid kDefaultLayerId{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}};

// One visible layer "Default" with the fixed id above.
std::vector<SceneLayer> default_layers();

// `layers` when it holds at least one layer, else `default_layers()`.
std::vector<SceneLayer> layers_or_default(std::vector<SceneLayer> layers);

}  // namespace rulka
