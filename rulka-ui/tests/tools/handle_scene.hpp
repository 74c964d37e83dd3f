/*
 * Sets up a document, tool options and a view that a test can adjust and pass straight to a
 * placement function. The constructor leaves the box as the one object, active and in face mode
 * with no face chosen. Tests pick a face by its direction and compare the resulting segments with
 * world points projected through the same camera.
 */
#pragma once
// The 2-unit box at (0.5, 0, 0) seen from an orbit camera on a 400 x 300
// viewport, for the tools' handle placements.
#include <cmath>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui::testing {

class HandleScene {
 public:
  HandleScene() {
    ProjectModel model = new_document();
    model.objects.clear();
    model.objects.push_back(new_scene_object("Box"));
    model.objects[0].transform.position = {0.5f, 0, 0};
    document = create_editor(std::move(model));
    view.camera.yaw = 0.6f;
    view.camera.pitch = 0.3f;
    view.camera.aspect = 4.0f / 3.0f;
    view.camera.target = {0, 0, 0};
    view.camera.distance = 5;
    view.camera.orthographic_scale = 4;
    view.rect = render::ViewportRect{0, 0, 400, 300};
    view.scene_drawn = true;
    SelectionState& selection = document.selection;
    selection.mode = SelectionMode::face;
    selection.object_ids.insert(box().id);
    selection.active_object_id = box().id;
  }

  const SceneObject& box() const { return document.model.objects[0]; }
  // The box face whose outward normal is `normal`.
  const Face& face_towards(Vector3 normal) const {
    for (const Face& face : box().mesh.faces) {
      Vector3 sum{};
      for (const Uuid& id : face.vertex_ids) {
        for (const Vertex& v : box().mesh.vertices) {
          if (v.id == id) sum += v.position;
        }
      }
      // Positions are the box's own, without its transform. The four corners of the matching face
      // sum to 4 along the normal, those of a neighbouring face to 0 and of the opposite face to
      // -4.
      if (dot(sum, normal) > 3.5f) return face;
    }
    return box().mesh.faces[0];
  }
  // A world point on the screen, in points.
  std::array<float, 2> screen(Vector3 p) const {
    const render::ScreenPoint s = render::project_to_screen(p, view.camera, view.rect);
    return {s.x / view.pixels_per_point, s.y / view.pixels_per_point};
  }
  static float length(const std::array<float, 4>& segment) {
    return std::hypot(segment[2] - segment[0], segment[3] - segment[1]);
  }

  // Declared first, so it exists before the constructor's body creates the document's ids, and is
  // destroyed last.
  ScopedSeededIds ids{81};
  Document document;
  ToolOptions tools;
  HandleView view;
};

}  // namespace rulka::ui::testing
