#pragma once
// The part of a project model that a project merge replaces as a whole.
#include <vector>

#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_layer.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

struct SceneContent {
  std::vector<SceneObject> objects;
  std::vector<Material> materials;
  std::vector<SceneLayer> layers;
  AnimationLibrary animation;
  friend bool operator==(const SceneContent&, const SceneContent&) = default;
};

// Copies of the model's objects, materials, layers and animation.
SceneContent clone_scene_content(const ProjectModel& model);

// Installs copies of the content's four lists in the model as they are:
// nothing is checked, normalised or repaired. Existing list storage is reused.
void replace_scene_content(const SceneContent& content, ProjectModel& model);

}  // namespace rulka
