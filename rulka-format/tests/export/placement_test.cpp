/*
 * Checks where exported vertices end up. The first test sends a nested scene through the STL,
 * textured OBJ and vertex-colour OBJ writers, reads the text back and compares it with the core's
 * world positions. The other two call export_placement directly, to see how it walks parent links
 * that are broken or cyclic and how it decides that a chain mirrors. Positions from the writers
 * are compared as printed text, so both sides pass through the same rounding.
 */
#include "rulka/format/export/placement.hpp"

#include <gtest/gtest.h>

#include <set>

#include "export/fixed_text.hpp"
#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/scene/world_placement.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/stl.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Goes through format_fixed6 for the expected positions as well as those read back, which turns a
// float comparison into a comparison of printed digits. The buffer can be reused because append
// copies it out before the next component overwrites it.
std::string triple_text(Vector3 p) {
  std::string out;
  char buffer[detail::kFixed6Capacity];
  for (const float c : {p.x, p.y, p.z}) {
    if (!out.empty()) out += ' ';
    out.append(buffer, detail::format_fixed6(c, buffer));
  }
  return out;
}

// A parent moved, rotated and scaled about a pivot, a child of it, and a
// grandchild: every level changes where the next one lands.
ProjectModel three_level_scene() {
  SceneObject root = object_with("Root", unit_cube_mesh());
  root.transform = {{1.5f, -2, 0.25f}, {0.3f, -0.7f, 1.1f}, {2, 0.5f, 1.25f}};
  // Off-origin pivots here and on the grandchild make rotation and scale shift the result, so
  // leaving the pivot out of the chain would show.
  root.pivot = {0.5f, 0.5f, 0};
  SceneObject child = object_with("Child", box_mesh({-1, 0, 0}, {0, 2, 1}));
  child.transform = {{0, 3, -1}, {0, 0, 0.8f}, {1, 1, 3}};
  child.parent_id = root.id;
  SceneObject grandchild = object_with("Grandchild", unit_cube_mesh());
  grandchild.transform = {{-4, 0, 2}, {1.2f, 0, 0}, {0.5f, 0.5f, 0.5f}};
  grandchild.pivot = {0, 1, 0};
  grandchild.parent_id = child.id;
  // The links go in both directions, and they must be complete before model_with receives its
  // copies of the three objects.
  root.children_ids = {child.id};
  child.children_ids = {grandchild.id};
  return model_with({root, child, grandchild});
}

// Each object's vertices at the core's world positions times `factor`, as
// the writers print them.
std::multiset<std::string> expected_positions(const ProjectModel& model, float factor) {
  // A multiset keeps the count of equal positions, so a vertex that is written twice or dropped is
  // noticed even when another vertex shares its place.
  std::multiset<std::string> expected;
  for (const SceneObject& object : model.objects) {
    for (const Vertex& v : object.mesh.vertices) {
      const auto world = world_position_of_object_point(model.objects, object.id, v.position);
      EXPECT_TRUE(world.has_value());
      expected.insert(triple_text(*world * factor));
    }
  }
  return expected;
}

TEST(ExportPlacement, ChildrenLandWhereTheCorePlacesThem) {
  ScopedSeededIds ids(1);
  const ProjectModel model = three_level_scene();
  for (const float factor : {1.0f, 25.4f}) {
    const std::multiset<std::string> expected = expected_positions(model, factor);

    const StlFile stl = *read_stl(text_of(*write_stl(model, "part", factor)));
    // STL has no shared vertices: a cube's 12 facets print 36 corners for 8 positions. Counts
    // therefore cannot match the stored vertices, and distinct positions are compared instead.
    std::set<std::string> stl_positions;
    for (const StlFacet& facet : stl.facets) {
      for (const Vector3 p : facet.corners) stl_positions.insert(triple_text(p));
    }
    EXPECT_EQ(stl_positions, std::set<std::string>(expected.begin(), expected.end())) << factor;

    const auto textured = write_obj_textured(model, "part", factor, "mm");
    ASSERT_TRUE(textured.has_value());
    const ObjFile obj = *read_obj(text_of(textured->front()));
    // OBJ lists one position per stored vertex, so here the counts have to agree too.
    std::multiset<std::string> obj_positions;
    for (const Vector3 p : obj.positions) obj_positions.insert(triple_text(p));
    EXPECT_EQ(obj_positions, expected) << factor;

    const auto coloured = write_obj_vertex_colors(model, "part", factor, "mm");
    ASSERT_TRUE(coloured.has_value());
    const ObjFile vertex_obj = *read_obj(text_of(*coloured));
    std::multiset<std::string> vertex_positions;
    for (const Vector3 p : vertex_obj.positions) vertex_positions.insert(triple_text(p));
    EXPECT_EQ(vertex_positions, expected) << factor;
  }
}

TEST(ExportPlacement, MissingParentKeepsTheOwnTransform) {
  ScopedSeededIds ids(2);
  SceneObject orphan = object_with("Orphan", unit_cube_mesh());
  orphan.transform.position = {10, 0, 0};
  // A fresh id that belongs to no object in the model, so looking up the parent finds nothing.
  orphan.parent_id = new_uuid();
  const ProjectModel model = model_with({orphan});
  const ExportPlacement placement = export_placement(index_objects_by_id(model.objects), model.objects[0], 2.0f);
  // The chain holds the object itself and ends at the parent that is not found.
  EXPECT_EQ(placement.chain.size(), 1u);
  // The export factor applies after the object's own move: (1 + 10) * 2 = 22 in x, and 1 * 2 = 2
  // in y and z.
  EXPECT_EQ(to_export_space(placement, {1, 1, 1}), (Vector3{22, 2, 2}));
  // A parent cycle ends the chain where it closes.
  SceneObject a = object_with("A", unit_cube_mesh());
  SceneObject b = object_with("B", unit_cube_mesh());
  a.parent_id = b.id;
  b.parent_id = a.id;
  b.transform.position = {0, 5, 0};
  const ProjectModel cycle = model_with({a, b});
  const ExportPlacement through = export_placement(index_objects_by_id(cycle.objects), cycle.objects[0], 1.0f);
  // The walk goes from A to B and stops when B's parent turns out to be A again, so both links
  // count once and B's shift of 5 is applied once.
  EXPECT_EQ(through.chain.size(), 2u);
  EXPECT_EQ(to_export_space(through, {0, 0, 0}), (Vector3{0, 5, 0}));
}

// Mirroring is the sign of the whole chain's determinant, for chains walked
// step by step and for deep ones placed through their world matrix alike.
TEST(ExportPlacement, MirroringFollowsTheChainsDeterminant) {
  struct Case {
    const char* name;
    std::vector<Vector3> scales;  // the object's first, then each ancestor's
    bool mirrors;
  };
  std::vector<Vector3> deep(24, Vector3{1, 1, 1});
  deep[17] = {1, 1, -1};
  // Copied after the first mirror is set, so this chain holds both: -1 at index 17 and -2 at index
  // 3, whose product is positive.
  std::vector<Vector3> deep_twice = deep;
  deep_twice[3] = {-2, 1, 1};
  // The sign is that of the product of the scale factors along the chain: 1 * -3 mirrors, -1 * -3
  // does not. A zero factor makes the product zero and a NaN makes it NaN; neither is below zero,
  // so neither counts as mirrored.
  const Case cases[] = {
      {"plain", {{1, 1, 1}}, false},
      {"one negative factor", {{-1, 1, 1}}, true},
      {"two negative factors", {{-1, -1, 1}}, false},
      {"three negative factors", {{-1, -1, -1}}, true},
      {"a mirroring parent", {{1, 1, 1}, {1, -3, 1}}, true},
      {"mirrored under a mirroring parent", {{-1, 1, 1}, {1, -3, 1}}, false},
      {"flat", {{-1, 0, 1}}, false},
      {"NaN", {{-1, NAN, 1}}, false},
      {"a deep chain with one mirror", deep, true},
      {"a deep chain with two", deep_twice, false},
  };
  for (const Case& c : cases) {
    std::vector<SceneObject> objects;
    for (std::size_t i = 0; i < c.scales.size(); ++i) {
      SceneObject object = object_with("Link", unit_cube_mesh());
      // Rotations have determinant 1 and translations do not enter it, so varying them per link
      // must leave the expected answer unchanged.
      object.transform = {
          {0.1f * static_cast<float>(i), 0, 0}, {0.2f, 0.1f * static_cast<float>(i), 0.3f}, c.scales[i]};
      // Objects run from the leaf upwards, so the new object becomes the parent of the one before
      // it. This has to precede push_back, after which back() would be the new object itself.
      if (i > 0) objects.back().parent_id = object.id;
      objects.push_back(std::move(object));
    }
    const ProjectModel model = model_with(objects);
    const ObjectIndex index = index_objects_by_id(model.objects);
    // The same chain is placed through a ScenePlacer and through the plain index, and the two
    // overloads must agree.
    ScenePlacer placer(model.objects, index);
    EXPECT_EQ(placement_mirrors(export_placement(placer, model.objects[0], 1.0f)), c.mirrors) << c.name;
    EXPECT_EQ(placement_mirrors(export_placement(index, model.objects[0], 1.0f)), c.mirrors) << c.name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
