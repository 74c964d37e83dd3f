#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_components.hpp"
#include "rulka/core/document/transform.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

struct SceneObject {
  Uuid id;
  std::string name;
  std::optional<SceneComponents> components;
  std::optional<Uuid> layer_id;
  Transform transform{};  // relative to the parent
  Vector3 pivot{};        // object space; rotation and scale act about it
  Mesh mesh;
  std::optional<Uuid> parent_id;
  std::vector<Uuid> children_ids;  // kept in agreement with parent_id
  bool is_visible = true;
  IdSet hidden_face_ids;
  std::uint8_t subdivision_level = 0;  // 0..3
  // Absent and empty are different states; both are stored.
  std::optional<std::vector<Uuid>> quick_palette_material_ids;
  bool is_quick_palette_locked = false;
  UvWorkspace uv_workspace;
  friend bool operator==(const SceneObject&, const SceneObject&) = default;
};

inline SceneObject clone_scene_object(const SceneObject& object) { return object; }

}  // namespace rulka
