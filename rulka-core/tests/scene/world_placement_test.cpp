/*
 * Checks that the different routes from object space to world space and back agree with one
 * another. Hand-made lists pin exact numbers, and seeded random hierarchies compare point
 * functions, single-object matrices, the one-pass matrices of a whole list and the conversion of a
 * world matrix back to a parent-local transform. Broken input has its own cases: missing parents
 * and flat scales give an empty result, while parent cycles end after each object has been applied
 * once. Comparisons are exact where both routes should do the same arithmetic and use a tolerance
 * where rounding may differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/scene/object_frames.hpp"
#include "rulka/core/scene/object_world_transform.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;
using test::near_vector;
using test::placed_object;

Transform moved_by(Vector3 position) {
  Transform t;
  t.position = position;
  return t;
}

TEST(WorldPlacement, ChildOfATranslatedParentAndBack) {
  const std::vector<SceneObject> objects{placed_object(1, moved_by({5, 0, 0})), placed_object(2, {}, {}, 1)};
  EXPECT_EQ(world_position_of_object_point(objects, id_of(2), {0, 0, 0}), (Vector3{5, 0, 0}));
  EXPECT_EQ(object_local_position_of_world_point(objects, id_of(2), {5, 0, 0}), (Vector3{0, 0, 0}));
}

TEST(WorldPlacement, ParentCycleAppliesEachTransformOnce) {
  // From object 1 the walk adds (1, 0, 0), then (0, 10, 0) for object 2, and stops because the
  // next parent is object 1 again. Starting from object 2 visits the same two offsets in the other
  // order, so its matrix has the same translation.
  const std::vector<SceneObject> objects{placed_object(1, moved_by({1, 0, 0}), {}, 2),
                                         placed_object(2, moved_by({0, 10, 0}), {}, 1)};
  EXPECT_EQ(world_position_of_object_point(objects, id_of(1), {0, 0, 0}), (Vector3{1, 10, 0}));
  EXPECT_EQ(object_local_position_of_world_point(objects, id_of(1), {1, 10, 0}), (Vector3{0, 0, 0}));
  const auto matrix = object_world_matrix(objects, id_of(2));
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->t, (Vector3{1, 10, 0}));
}

// Every function that follows the parent chain reports a missing parent the
// same way: no result.
TEST(WorldPlacement, MissingParentGivesNoResultEverywhere) {
  // The broken link sits one step above the object being asked about: object 2 has a valid parent,
  // and that parent names 99, which is not in the list.
  std::vector<SceneObject> objects{placed_object(1, moved_by({1, 0, 0}), {}, 99), placed_object(2, {}, {}, 1)};
  // With a mesh on the child, the face and vertex queries below come back empty because of the
  // chain and not for want of geometry.
  objects[1].mesh = test::quad_mesh();
  objects[1].components = SceneComponents{};
  const Uuid child = id_of(2);
  const ObjectIndex index = index_objects_by_id(objects);
  // The error carries the id that could not be found, not the id of the child the walk began at.
  EXPECT_EQ(resolve_parent_chain(objects, child).error(), MissingObject{id_of(99)});
  EXPECT_FALSE(world_position_of_object_point(objects, child, {}));
  EXPECT_FALSE(object_local_position_of_world_point(objects, child, {}));
  EXPECT_FALSE(object_world_matrix(objects, child));
  EXPECT_FALSE(object_pivot_world_position(objects, child));
  EXPECT_FALSE(pivot_offset_in_world(objects, child, {}, {}, {1, 0, 0}));
  EXPECT_FALSE(world_transform_to_parent_local(objects, objects[1], Affine3{}, std::nullopt));
  EXPECT_FALSE(transform_object_point_to_world({}, objects[1], index));
  EXPECT_FALSE(transform_object_vector_to_world({1, 0, 0}, objects[1], index));
  EXPECT_FALSE(index_world_vertex_positions(objects[1].mesh.vertices, objects[1], index));
  EXPECT_FALSE(compute_object_world_transform(objects, child));
  EXPECT_FALSE(object_world_axes(objects, child));
  EXPECT_FALSE(face_world_frame(objects, child, objects[1].mesh.faces[0].id));
  EXPECT_FALSE(world_positions_of_vertices(objects, objects[1], std::vector<Uuid>{objects[1].mesh.vertices[0].id}));
  // Here the queried id itself is absent, which also gives no result.
  EXPECT_FALSE(world_position_of_object_point(objects, id_of(7), {}));
}

// A random hierarchy: every object's parent comes earlier in the list.
std::vector<SceneObject> random_hierarchy(std::mt19937& rng, int count, bool allow_negative) {
  std::vector<SceneObject> objects;
  for (int i = 0; i < count; ++i) {
    std::optional<std::uint64_t> parent;
    // For i = 3 the remainder is 0 to 2, so the parent id is 1, 2 or 3, all already in the list.
    // That rules out cycles and missing parents. The first object and about a quarter of the rest
    // are roots.
    if (i > 0 && rng() % 4 != 0) parent = 1 + rng() % static_cast<unsigned>(i);
    objects.push_back(
        placed_object(i + 1, test::random_transform(rng, allow_negative), test::random_point(rng, 1), parent));
  }
  return objects;
}

TEST(WorldPlacement, WorldToLocalRoundTripsOnRandomHierarchies) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 50; ++round) {
    const auto objects = random_hierarchy(rng, 6, true);
    for (const SceneObject& object : objects) {
      const Vector3 local = test::random_point(rng);
      const auto world = world_position_of_object_point(objects, object.id, local);
      ASSERT_TRUE(world);
      const auto back = object_local_position_of_world_point(objects, object.id, *world);
      ASSERT_TRUE(back);
      EXPECT_TRUE(near_vector(*back, local, 2e-3f)) << round;
      const auto matrix = object_world_matrix(objects, object.id);
      ASSERT_TRUE(matrix);
      // The matrix is a second route to the same point, and composing first rounds differently
      // from moving the point step by step, so the two are compared with a tolerance.
      EXPECT_TRUE(near_vector(transform_point(*matrix, local), *world, 1e-3f)) << round;
    }
  }
}

// Placing every object in one pass gives each object exactly its own
// chain's matrix, whatever the links: parents later in the list, cycles,
// objects hanging off a cycle, missing parents, repeated ids.
TEST(WorldMatricesOfObjects, AgreeWithEachObjectsOwnChainOnAnyHierarchy) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    std::vector<SceneObject> objects;
    const int count = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) {
      std::optional<std::uint64_t> parent;
      // Picks 0 to 6 link to an id from 1 to count, which may be the object's own or one later in
      // the list; 7 names the missing 99; 8 and 9 leave a root.
      const unsigned pick = rng() % 10;
      if (pick < 7) parent = 1 + rng() % static_cast<unsigned>(count);
      if (pick == 7) parent = 99;
      // About one object in eight draws its id at random, so an id can occur twice while another
      // is left out. A parent drawn from 1 to count can therefore be missing too.
      const std::uint64_t id =
          rng() % 8 == 0 ? 1 + rng() % static_cast<unsigned>(count) : static_cast<std::uint64_t>(i + 1);
      objects.push_back(placed_object(id, test::random_transform(rng, true), test::random_point(rng, 1), parent));
    }
    const auto world = world_matrices_of_objects(objects);
    ASSERT_EQ(world.size(), objects.size());
    const ObjectIndex index = index_objects_by_id(objects);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      // Results are matched by list position because ids may repeat. The chain starts from the
      // object itself, so a second holder of an id is checked against its own transform and not
      // that of the first.
      const auto chain = resolve_parent_chain_of(index, objects[i]);
      ASSERT_EQ(world[i].has_value(), chain.has_value()) << round << " object " << i;
      if (chain) {
        // Equality is exact here, where a chain holds at most 12 objects; the 40-object cycle in
        // the next test is compared with a tolerance.
        EXPECT_EQ(*world[i], chain_world_matrix(*chain)) << round << " object " << i;
      }
    }
  }
}

TEST(WorldMatricesOfObjects, LongCycleAgreesUpToRounding) {
  std::mt19937 rng(3);
  std::vector<SceneObject> objects;
  constexpr int kCount = 40;
  for (int i = 0; i < kCount; ++i) {
    // The link goes from id i + 1 to id i + 2: id 1 to 2, id 39 to 40. For i = 39 the remainder is
    // 0, so id 40 points back to id 1 and closes the ring.
    objects.push_back(placed_object(i + 1, test::random_transform(rng, false), test::random_point(rng, 1),
                                    static_cast<std::uint64_t>((i + 1) % kCount + 1)));
  }
  const auto world = world_matrices_of_objects(objects);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const auto expected = object_world_matrix(objects, objects[i].id);
    ASSERT_TRUE(expected && world[i]);
    const Vector3 p{0.3f, -0.2f, 0.5f};
    const Vector3 want = transform_point(*expected, p);
    // The allowed error grows with the distance from the origin: 1e-4 for a point within one unit,
    // 0.05 for one 500 units away.
    const float tolerance = 1e-4f * std::max(1.0f, std::sqrt(fused_length_squared(want)));
    EXPECT_TRUE(near_vector(transform_point(*world[i], p), want, tolerance)) << i;
  }
}

// A chain far deeper than any recursion could follow.
TEST(WorldMatricesOfObjects, DeepChainIsPlacedWithoutRecursion) {
  constexpr int kDepth = 100'000;
  std::vector<SceneObject> objects;
  objects.reserve(kDepth);
  // Listed leaf first, so every parent comes later.
  for (int i = kDepth; i >= 1; --i) {
    std::optional<std::uint64_t> parent;
    if (i > 1) parent = static_cast<std::uint64_t>(i - 1);
    objects.push_back(placed_object(static_cast<std::uint64_t>(i), moved_by({1, 0, 0}), {}, parent));
  }
  const auto world = world_matrices_of_objects(objects);
  ASSERT_TRUE(world.front() && world.back());
  // The front object is the leaf, id 100000, and each object in its chain adds 1 along x. Whole
  // numbers of this size are exact in a float, so the sum can be compared with equality. The back
  // object is the root and has just its own step.
  EXPECT_EQ(world.front()->t, (Vector3{kDepth, 0, 0}));
  EXPECT_EQ(world.back()->t, (Vector3{1, 0, 0}));
}

TEST(WorldPlacement, RendererFormsAgreeWithThePlacement) {
  std::mt19937 rng(5);
  const auto objects = random_hierarchy(rng, 8, false);
  const ObjectIndex index = index_objects_by_id(objects);
  for (const SceneObject& object : objects) {
    const Vector3 p = test::random_point(rng);
    EXPECT_EQ(transform_object_point_to_world(p, object, index), world_position_of_object_point(objects, object.id, p));
    // A direction must not pick up any translation, so it is compared with the difference of two
    // placed points, where the translation cancels. The subtraction rounds, hence the tolerance.
    const auto origin = world_position_of_object_point(objects, object.id, {0, 0, 0});
    const auto tip = world_position_of_object_point(objects, object.id, {0, 1, 0});
    const auto direction = transform_object_vector_to_world({0, 1, 0}, object, index);
    ASSERT_TRUE(direction);
    EXPECT_TRUE(near_vector(*direction, *tip - *origin, 1e-3f));
  }
}

TEST(WorldPlacement, ZeroScaleCannotBeUndone) {
  Transform flat;
  // Placing a point still works, because y simply becomes 0. Going back would need a division by
  // that zero, and this holds for the child as well, whose own scale is intact but whose parent is
  // flat.
  flat.scale = {1, 0, 1};
  const std::vector<SceneObject> objects{placed_object(1, flat), placed_object(2, {}, {}, 1)};
  EXPECT_TRUE(world_position_of_object_point(objects, id_of(2), {1, 1, 1}));
  EXPECT_FALSE(object_local_position_of_world_point(objects, id_of(1), {1, 1, 1}));
  EXPECT_FALSE(object_local_position_of_world_point(objects, id_of(2), {1, 0, 1}));
}

TEST(WorldTransformToParentLocal, RecoversTheTransformUnderRandomParents) {
  std::mt19937 rng(99);
  for (int round = 0; round < 100; ++round) {
    const auto objects = random_hierarchy(rng, 4, false);
    const SceneObject& object = objects.back();
    const auto world = object_world_matrix(objects, object.id);
    ASSERT_TRUE(world);
    const auto local = world_transform_to_parent_local(objects, object, *world, object.transform.rotation);
    if (!local) continue;  // a parent chain with shear may not decompose
    const auto placed = object_world_matrix(objects, object.id);
    std::vector<SceneObject> moved = objects;
    // The last object is nobody's parent, since parents come earlier in the list, so replacing its
    // transform moves nothing else in its chain.
    moved.back().transform = *local;
    const auto again = object_world_matrix(moved, object.id);
    ASSERT_TRUE(again);
    // The origin and the three unit points fix an affine map completely. Comparing where they land
    // accepts a different set of angles that describes the same placement.
    for (const Vector3 p : {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}}) {
      EXPECT_TRUE(near_vector(transform_point(*again, p), transform_point(*placed, p), 5e-3f)) << round;
    }
  }
}

TEST(WorldTransformToParentLocal, ReturnsTheObjectsOwnTransformUnderAUniformParent) {
  Transform parent;
  parent.position = {1, 2, 3};
  parent.rotation = {0.3f, -0.7f, 1.1f};
  // An equal scale on all three axes adds no shear, so the child's position, angles and scale can
  // be recovered number by number, even though its own scale is uneven.
  parent.scale = {2, 2, 2};
  Transform own;
  own.position = {-1, 0.5f, 4};
  own.rotation = {1.2f, 0.4f, -2.5f};
  own.scale = {1, 3, 0.5f};
  const std::vector<SceneObject> objects{placed_object(1, parent, {0.5f, 0, 0}), placed_object(2, own, {0, 1, 0}, 1)};
  const auto local =
      world_transform_to_parent_local(objects, objects[1], *object_world_matrix(objects, id_of(2)), own.rotation);
  ASSERT_TRUE(local);
  EXPECT_TRUE(near_vector(local->position, own.position, 1e-4f));
  EXPECT_TRUE(near_vector({local->rotation.x, local->rotation.y, local->rotation.z},
                          {own.rotation.x, own.rotation.y, own.rotation.z}, 1e-4f));
  EXPECT_TRUE(near_vector(local->scale, own.scale, 1e-4f));
}

TEST(WorldTransformToParentLocal, FlatParentCannotBeInverted) {
  Transform flat;
  // A zero on one axis of the parent is enough: no local transform can be solved for, whatever
  // world matrix is asked for.
  flat.scale = {0, 1, 1};
  const std::vector<SceneObject> objects{placed_object(1, flat), placed_object(2, {}, {}, 1)};
  EXPECT_FALSE(world_transform_to_parent_local(objects, objects[1], Affine3{}, std::nullopt));
}

TEST(PivotHelpers, PlaceThePivotAndOffsetsAroundIt) {
  Transform t;
  t.position = {10, 0, 0};
  t.rotation = {0, 0, kPi / 2};
  // The rotation turns about the pivot and so leaves it in place: position 10 plus pivot 1 gives x
  // = 11. The offset (2, 0, 0) does turn, by a quarter turn about z, and becomes (0, 2, 0).
  const std::vector<SceneObject> objects{placed_object(1, t, {1, 0, 0})};
  EXPECT_TRUE(near_vector(*object_pivot_world_position(objects, id_of(1)), {11, 0, 0}));
  EXPECT_TRUE(near_vector(*pivot_offset_in_world(objects, id_of(1), {1, 0, 0}, {11, 0, 0}, {2, 0, 0}), {0, 2, 0}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
