/*
 * Checks the command that adds a primitive to a document, from choosing a free name to refusing
 * bad requests. A successful call builds the mesh, appends one object, selects it and records an
 * undo step. A refused call returns an error and must leave the model, the revision and the undo
 * stack as they were. The name helper is tested alone first, since the command's results depend on
 * it.
 */
#include "rulka/core/command/create_primitive.hpp"

#include <gtest/gtest.h>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "support/edit_fixtures.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Takes the names by value so that each can be moved into its object.
std::vector<SceneObject> objects_named(std::vector<std::string> names) {
  std::vector<SceneObject> objects;
  for (std::string& name : names) objects.push_back(new_scene_object(std::move(name)));
  return objects;
}

TEST(UniqueObjectName, TakesTheFirstFreeCounterFromTwo) {
  struct Case {
    std::vector<std::string> taken;
    std::string base, expected;
  };
  // The bare name is tried first, then the counter from 2 upwards, so a gap is filled: with "Box"
  // and "Box 3" taken, the result is "Box 2". A number already in the base is not parsed, which is
  // why "Box 2" becomes "Box 2 2".
  const std::vector<Case> cases{
      {{}, "Box", "Box"},
      {{"Box"}, "Box", "Box 2"},
      {{"Box", "Box 2"}, "Box", "Box 3"},
      {{"Box 2"}, "Box", "Box"},
      {{"Box", "Box 3"}, "Box", "Box 2"},
      {{"box"}, "Box", "Box"},  // exact bytes: case matters
      {{"Box 2"}, "Box 2", "Box 2 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(unique_object_name(objects_named(c.taken), c.base), c.expected);
  }
}

TEST(CreatePrimitive, AppendsOneUniquelyNamedObjectAsItsOwnUndoStep) {
  Document document = test::document_with_objects(objects_named({"Box", "Box 2"}));
  // A key left by another kind of edit is set beforehand. The creations below must still be
  // recorded as steps of their own.
  document.last_coalescing_key = CoalescingKey::origin_move(new_uuid());
  // 99999 is far above the segment limit, yet the call succeeds because a box ignores the count.
  const auto first = create_primitive(document, PrimitiveKind::box, 99999, 0.3f, {1, 2, 3});
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->changed);
  ASSERT_EQ(document.model.objects.size(), 3u);
  // This reference points into the objects vector. The second creation below may reallocate it, so
  // box must not be read after that call.
  const SceneObject& box = document.model.objects.back();
  EXPECT_EQ(box.name, "Box 3");
  EXPECT_EQ(box.transform.position, (Vector3{1, 2, 3}));
  EXPECT_EQ(box.mesh.vertices.size(), 8u);  // the box takes no segment count
  EXPECT_EQ(box.uv_workspace.maps.size(), 1u);
  EXPECT_EQ(document.selection.object_ids, IdSet{box.id});
  EXPECT_EQ(document.selection.active_object_id, box.id);

  ASSERT_TRUE(create_primitive(document, PrimitiveKind::box, 16, 0.3f, {}));
  EXPECT_EQ(document.model.objects.back().name, "Box 4");
  // Two creations of the same kind in a row give two steps, so they are not coalesced with each
  // other either.
  EXPECT_EQ(document.undo_stack.size(), 2u);
}

TEST(CreatePrimitive, BuildsEachKindWithItsCount) {
  struct Case {
    PrimitiveKind kind;
    std::string name;
    std::size_t faces;
  };
  // With 16 segments the sphere and capsule have a 5 x 5 grid on each of six sides, 6 * 25 = 150
  // faces. The torus has 16 * 8 = 128. The cylinder is compared with its own builder, so its count
  // is not fixed here.
  const std::vector<Case> cases{{PrimitiveKind::cylinder, "Cylinder", build_cylinder_mesh(16).faces.size()},
                                {PrimitiveKind::sphere, "Sphere", 150},
                                {PrimitiveKind::capsule, "Capsule", 150},
                                {PrimitiveKind::torus, "Torus", 16 * 8}};
  // The document is shared by the four kinds. Their names still carry no counter, because each
  // kind has a different base name.
  Document document = test::document_with_objects({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(create_primitive(document, c.kind, 16, 0.3f, {}));
    const SceneObject& object = document.model.objects.back();
    EXPECT_EQ(object.name, c.name);
    EXPECT_EQ(object.mesh.faces.size(), c.faces);
    EXPECT_TRUE(test::is_closed_outward_mesh(object.mesh));
  }
}

TEST(CreatePrimitive, RefusesOversizedCountsAndUnknownKindsWithoutChangingTheDocument) {
  Document document = test::document_with_objects(objects_named({"Cylinder"}));
  // A full copy, against which the state is compared after all the refused calls.
  const Document before = document;
  // 65536 would wrap to 0 in 16 bits; 65532 would be a grid cylinder of over
  // half a billion vertices.
  for (const std::uint32_t segments : {kMaxSegmentCount + 1, 65532u, 65536u, 4000000000u}) {
    const auto result = create_primitive(document, PrimitiveKind::cylinder, segments, 0.3f, {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CreatePrimitiveError{MeshBuildError::too_many_segments});
    EXPECT_EQ(create_primitive_error_text(result.error()), "segment count above 256");
  }
  // 9 is no named kind, so this reaches the branch for values outside the enumeration. The segment
  // count is valid, which leaves the kind as the only reason to refuse.
  const auto unknown = create_primitive(document, static_cast<PrimitiveKind>(9), 16, 0.3f, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), CreatePrimitiveError{MeshBuildError::unknown_primitive});
  EXPECT_EQ(document.model, before.model);
  EXPECT_EQ(document.revision, before.revision);
  EXPECT_TRUE(document.undo_stack.empty());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
