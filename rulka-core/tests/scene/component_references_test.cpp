/*
 * Checks three small scene helpers: replacing the object ids held by components, baking an
 * object's transform into its mesh, and starting a paint stroke. Remapping changes the components
 * in place, and its last argument decides whether ids without a mapping stay or go. The other two
 * return new values built from their input.
 */
#include <gtest/gtest.h>

#include "rulka/core/scene/component_references.hpp"
#include "rulka/core/scene/world_space_mesh.hpp"
#include "rulka/core/uv/paint_stroke_state.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Id 1 is used both by the aim and by "hand", id 2 only by "prop". The camera and the "empty"
// extension hold no references and should come through each remap untouched.
SceneComponents referencing() {
  SceneComponents c;
  c.aim = AimConstraint{id_of(1)};
  c.camera = SceneCamera{};
  c.extensions["rig"].node_references = {{"hand", id_of(1)}, {"prop", id_of(2)}};
  c.extensions["empty"].version = 3;
  return c;
}

TEST(RemapComponentReferences, MappedIdsAreReplaced) {
  SceneComponents c = referencing();
  remap_component_references(c, IdMap<Uuid>{{id_of(1), id_of(11)}}, true);
  EXPECT_EQ(c.aim->target_id, id_of(11));
  EXPECT_EQ(c.extensions["rig"].node_references.at("hand"), id_of(11));
  // Id 2 is not in the table, but the last argument is true, so it stays.
  EXPECT_EQ(c.extensions["rig"].node_references.at("prop"), id_of(2));
}

TEST(RemapComponentReferences, UnmappedIdsGoOnlyWhenNotKept) {
  SceneComponents kept = referencing();
  remap_component_references(kept, {}, true);
  EXPECT_EQ(kept, referencing());

  SceneComponents dropped = referencing();
  remap_component_references(dropped, {}, false);
  // The whole constraint is removed, since it would have no target.
  EXPECT_FALSE(dropped.aim);
  EXPECT_TRUE(dropped.extensions.at("rig").node_references.empty());
  // Only the references are erased. The extension "rig" remains as an entry, even with none left.
  EXPECT_EQ(dropped.extensions.size(), 2u);
  EXPECT_EQ(dropped.camera, referencing().camera);

  SceneComponents partly = referencing();
  // Only id 2 is mapped, so the aim and "hand" go while "prop" becomes 22.
  remap_component_references(partly, IdMap<Uuid>{{id_of(2), id_of(22)}}, false);
  EXPECT_FALSE(partly.aim);
  EXPECT_EQ(partly.extensions.at("rig").node_references, (std::map<std::string, Uuid>{{"prop", id_of(22)}}));
}

TEST(WorldSpaceObjectMesh, AppliesOnlyTheObjectsOwnTransform) {
  Transform parent;
  parent.position = {100, 0, 0};
  Transform own;
  own.position = {0, 0, 5};
  own.scale = {2, 2, 2};
  // The second object is a child of the first, whose offset of 100 must not show up in the baked
  // mesh.
  std::vector<SceneObject> objects{test::placed_object(1, parent), test::placed_object(2, own, {}, 1)};
  objects[1].mesh = test::quad_mesh();
  const Mesh baked = world_space_object_mesh(objects[1]);
  // The corner (1, 1, 0) is scaled to (2, 2, 0) and then moved by 5 along z. The parent's offset
  // would have given x = 102.
  EXPECT_EQ(baked.vertices[2].position, (Vector3{2, 2, 5}));
  EXPECT_EQ(baked.vertices[2].id, objects[1].mesh.vertices[2].id);
  EXPECT_EQ(baked.faces, objects[1].mesh.faces);
  EXPECT_EQ(mesh_in_world_space_if(objects[1], false), objects[1].mesh);
  EXPECT_EQ(mesh_in_world_space_if(objects[1], true), baked);
}

TEST(NewPaintStrokeState, StartsEmptyWithTheSelection) {
  SelectionState selection;
  selection.mode = ComponentSelectionMode::paint;
  selection.face_ids = {id_of(3), id_of(4)};
  selection.active_face_id = id_of(3);
  const PendingUvStroke stroke = new_paint_stroke_state(selection);
  EXPECT_TRUE(stroke.before_states.empty());
  EXPECT_TRUE(stroke.brush_state.empty());
  // The selection is stored with the stroke, while the two state tables start without entries.
  EXPECT_EQ(stroke.selection_at_start, selection);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
