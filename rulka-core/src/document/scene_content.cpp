#include "rulka/core/document/scene_content.hpp"

namespace rulka {

SceneContent clone_scene_content(const ProjectModel& model) {
  return SceneContent{model.objects, model.materials, model.layers, model.animation};
}

void replace_scene_content(const SceneContent& content, ProjectModel& model) {
  // Copy assignment keeps the lists' storage where it can.
  model.objects = content.objects;
  model.materials = content.materials;
  model.layers = content.layers;
  model.animation = content.animation;
}

}  // namespace rulka
