/*
 * Builds the source data for the library merge tests: a small project with a parent and a child
 * object, and bare tracks and keys that tests fill or point elsewhere. The ids are fixed, so tests
 * can name any element directly.
 */
#include "scene/imports/library_fixtures.hpp"

#include "rulka/core/mesh/uv_maps.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

ObjectTransformTrack empty_track(const Uuid& id, const Uuid& target) {
  ObjectTransformTrack track;
  track.id = id;
  track.target_object_id = target;
  return track;
}

ScenePropertyKey bare_property_key(const Uuid& clip, std::int32_t frame) {
  ScenePropertyKey key;
  key.clip_id = clip;
  key.frame = frame;
  return key;
}

ProjectModel downloaded_project(ProjectUnit unit) {
  ProjectModel model;
  model.project_unit = unit;
  model.layers = default_layers();
  // The layer is hidden, so a test can tell whether visibility is carried over.
  model.layers.push_back(SceneLayer{id_of(kPropsLayerId), "Props", false});
  Material wood;
  wood.id = id_of(kWoodId);
  wood.name = "Wood";
  wood.color = {0.5f, 0.3f, 0.1f, 1};
  model.materials.push_back(wood);

  SceneObject chair = edit_test_object(id_of(kChairId), "Chair");
  chair.layer_id = id_of(kPropsLayerId);
  // Round thousands, so that converting millimetres to metres gives 1, 2 and 3.
  chair.transform.position = {1000, 2000, 3000};
  chair.pivot = {500, 0, 0};
  for (Face& face : chair.mesh.faces) face.material_id = wood.id;
  // The link is stored on both sides: here as a child, and below as the leg's parent_id.
  chair.children_ids = {id_of(kLegId)};
  SceneObject leg = edit_test_object(id_of(kLegId), "Leg", 1000.0f);
  leg.layer_id = kDefaultLayerId;
  leg.parent_id = chair.id;
  // The objects are copied here, so both must be complete by now.
  model.objects = {chair, leg};
  model.animation.schema_version = 2;
  return model;
}

}  // namespace rulka::test
