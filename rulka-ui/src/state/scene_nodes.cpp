/*
 * Builds scene objects that carry a camera, a light or neither instead of visible geometry. A
 * common helper makes a named box object, then make_scene_node swaps in an empty mesh, places the
 * node and attaches its components.
 */
#include "rulka/ui/state/scene_nodes.hpp"

#include <utility>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"

namespace rulka::ui {

namespace {
// A box named `name` with a fresh id, at the origin, visible, with no
// components.
SceneObject new_node_object(std::string name) {
  SceneObject object;
  object.name = std::move(name);
  object.id = new_uuid();
  object.mesh = default_box_mesh();
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}
}  // namespace

SceneObject make_scene_node(const Localizer& localizer, std::string_view kind_name, std::uint8_t light_kind) {
  SceneComponents components;
  if (kind_name == "camera") components.camera = SceneCamera{};
  // 255 means no light; other values are cast to the light kind unchecked.
  if (light_kind != 255) {
    SceneLight light;
    light.kind = static_cast<SceneLightKind>(light_kind);
    components.light = light;
  }
  SceneObject object = new_node_object(tr(localizer, "scene-node-" + std::string(kind_name)));
  object.mesh = new_empty_mesh();
  // The workspace was built from the box mesh, so it is rebuilt to match the empty one.
  object.uv_workspace = new_uv_workspace(object.mesh);
  // A camera's position wins if both components are set; with neither, the node stays at the
  // origin.
  if (components.camera) {
    object.transform.position = Vector3{0.0f, 2.0f, 6.0f};
  } else if (components.light) {
    object.transform.position = Vector3{0.0f, 3.0f, 3.0f};
  }
  object.components = std::move(components);
  return object;
}

}  // namespace rulka::ui
