#pragma once
// Optional components that make a scene object a camera, a light, an item
// aiming at another object, or a carrier of animated camera/light settings.
// Member defaults are the values a stored record takes for absent keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/json_value.hpp"

namespace rulka {

enum class SceneCameraProjection : std::uint8_t { perspective = 0, orthographic = 1 };

struct SceneCamera {
  SceneCameraProjection projection = SceneCameraProjection::perspective;
  float field_of_view = 0.9599311f;  // radians (55 degrees)
  float orthographic_size = 4.5f;
  float near_clip = 0.01f;
  float far_clip = 1000.0f;
  friend bool operator==(const SceneCamera&, const SceneCamera&) = default;
};

enum class SceneLightKind : std::uint8_t { directional = 0, point = 1, spot = 2, area = 3 };

struct SceneLight {
  SceneLightKind kind = SceneLightKind::directional;
  bool enabled = true;
  Vector3 color{1, 1, 1};  // red, green, blue
  float intensity = 1.0f;
  float range = 10.0f;
  float inner_angle = 0.5235988f;  // radians
  float outer_angle = 0.7853982f;  // radians
  float width = 1.0f;
  float height = 1.0f;
  float falloff_exponent = 2.0f;
  bool casts_shadow = true;
  friend bool operator==(const SceneLight&, const SceneLight&) = default;
};

struct AimConstraint {
  Uuid target_id;
  friend bool operator==(const AimConstraint&, const AimConstraint&) = default;
};

// A named extension record, copied unchanged by the scene code.
struct SceneExtension {
  std::uint32_t version = 0;
  JsonValue payload;
  std::map<std::string, Uuid> node_references;  // ordered by name bytes
  friend bool operator==(const SceneExtension&, const SceneExtension&) = default;
};

struct ScenePropertyKey {
  Uuid clip_id;
  std::int32_t frame = 0;
  KeyInterpolation interpolation = KeyInterpolation::linear;
  std::optional<SceneCamera> camera;
  std::optional<SceneLight> light;
  friend bool operator==(const ScenePropertyKey&, const ScenePropertyKey&) = default;
};

struct SceneComponents {
  std::vector<ScenePropertyKey> property_keys;  // all clips, sorted by frame
  std::optional<SceneCamera> camera;
  std::optional<SceneLight> light;
  std::optional<AimConstraint> aim;
  std::map<std::string, SceneExtension> extensions;  // ordered by name bytes
  friend bool operator==(const SceneComponents&, const SceneComponents&) = default;
};

}  // namespace rulka
