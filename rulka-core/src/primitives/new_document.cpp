/*
 * Builds the starting project from material presets, default layers and render settings, plus one
 * box object that is completed before it is moved into the model.
 */
#include "rulka/core/primitives/new_document.hpp"

#include <utility>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/render_settings.hpp"
#include "rulka/core/document/scene_layer.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"

namespace rulka {

SceneObject new_scene_object(std::string name) {
  SceneObject object;
  object.id = new_uuid();
  object.name = std::move(name);
  object.mesh = build_box_mesh(2.0f);
  // Made from the mesh, so the mesh has to be in place first.
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

ProjectModel new_document() {
  SceneObject box = new_scene_object("Box");
  // The box spans -1 to 1 about its own origin, so raising it by 1 puts its underside at y = 0.
  box.transform.position = {0, 1, 0};  // resting on the ground plane

  ProjectModel model;
  model.metadata = new_project_metadata();
  model.layers = default_layers();
  model.id = new_uuid();
  model.animation = AnimationLibrary{2, {}};
  model.title = "Untitled";
  model.render_settings = default_render_settings();
  model.objects.push_back(std::move(box));
  model.materials = material_presets();
  model.project_unit = ProjectUnit::centimeters;
  return model;
}

}  // namespace rulka
