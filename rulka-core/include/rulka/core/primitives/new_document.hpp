#pragma once
// The starting content of new projects and objects: both begin with the
// 2-unit box.
#include <string>

#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_object.hpp"

namespace rulka {

// A visible object named `name` at the origin with a fresh id, the 2-unit box
// mesh and its default UV workspace; no layer, parent, children or components.
SceneObject new_scene_object(std::string name);

// A new untitled project: the starter box "Box" at (0, 1, 0), the default
// layer, the 32 material presets, default render settings.
ProjectModel new_document();

}  // namespace rulka
