#include "rulka/core/evaluation/flat_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

struct Shape {
  std::string name;
  Mesh mesh;
  IdSet hidden;
};

// The primitives, plain; with creases of 1 and 0.5 and two materials; and
// with a face hidden and one face whose coordinates do not fit its corners.
std::vector<Shape> shapes() {
  ScopedSeededIds ids(51);
  std::vector<Shape> out;
  const std::vector<std::pair<std::string, Mesh>> primitives{{"box", build_box_mesh(2)},
                                                             {"cylinder7", build_cylinder_mesh(7)},
                                                             {"cylinder12", build_cylinder_mesh(12)},
                                                             {"torus", build_torus_mesh(8, 0.3f)}};
  const Uuid red = new_uuid(), blue = new_uuid();
  for (const auto& [name, mesh] : primitives) {
    out.push_back({name, mesh, {}});
    Mesh creased = mesh;
    for (std::size_t e = 0; e < creased.edges.size(); e += 3) creased.edges[e].crease = e % 2 == 0 ? 1.0f : 0.5f;
    for (std::size_t f = 0; f < creased.faces.size(); f += 2) creased.faces[f].material_id = f % 4 == 0 ? red : blue;
    out.push_back({name + " creased", creased, {}});
    Mesh odd = creased;
    odd.faces.back().uvs.resize(2);
    out.push_back({name + " hidden", odd, {odd.faces[1].id}});
  }
  return out;
}

std::size_t count_of(const std::vector<std::uint32_t>& values, std::uint32_t value) {
  return static_cast<std::size_t>(std::count(values.begin(), values.end(), value));
}

// The direct form equals the flat form of evaluate_mesh's result, bit for
// bit, and every triangle names the stored face it comes from.
// Meshes of many faces are flattened in pieces on helper threads: the same
// flat form as the subdivision's own flattening gives (level 1), and the
// same faces as the file writers' form (level 0).
TEST(FlatMesh, LargeMeshesFlattenInPiecesAsTheyWouldWhole) {
  ScopedSeededIds ids(52);
  Mesh grid = test::grid_cube_mesh(40);  // 9,600 faces
  const Uuid red = new_uuid();
  for (std::size_t f = 0; f < grid.faces.size(); f += 5) grid.faces[f].material_id = red;
  grid.faces[7].uvs.resize(1);
  IdSet hidden;
  for (std::size_t f = 3; f < grid.faces.size(); f += 97) hidden.insert(grid.faces[f].id);
  // Level 1 makes 38,400 faces, flattened whole by the cage's walk and in
  // pieces by flatten_mesh.
  const FlatMesh direct = evaluate_flat_mesh(grid, 1, hidden);
  FlatMesh reference = flatten_mesh(evaluate_mesh(grid, 1, hidden));
  reference.triangle_source_faces = direct.triangle_source_faces;
  EXPECT_TRUE(direct == reference);
  // Level 0 in pieces against the faces of the cage's walk.
  const FlatMesh flat = evaluate_flat_mesh(grid, 0, hidden);
  const FlatFaces faces = evaluate_flat_faces(grid, 0, hidden);
  EXPECT_EQ(flat.corner_vertices, faces.corner_vertices);
  for (std::size_t c = 0; c < flat.positions.size(); ++c) {
    ASSERT_EQ(flat.positions[c], faces.vertex_positions[faces.corner_vertices[c]]);
  }
  std::vector<std::uint32_t> sources;
  for (const std::uint32_t t : flat.triangle_source_faces) {
    if (sources.empty() || sources.back() != t) sources.push_back(t);
  }
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, faces.source_faces);
}

TEST(FlatMesh, EqualsTheFlatFormOfTheEvaluatedMesh) {
  for (const Shape& shape : shapes()) {
    for (std::uint8_t level = 0; level <= 3; ++level) {
      SCOPED_TRACE(shape.name + " level " + std::to_string(level));
      const Mesh evaluated = evaluate_mesh(shape.mesh, level, shape.hidden);
      const FlatMesh direct = evaluate_flat_mesh(shape.mesh, level, shape.hidden);
      FlatMesh reference = flatten_mesh(evaluated);
      ASSERT_GT(direct.triangle_count(), 0u);
      reference.triangle_source_faces = direct.triangle_source_faces;
      EXPECT_TRUE(direct == reference);

      for (std::size_t f = 0; f < shape.mesh.faces.size(); ++f) {
        const Face& face = shape.mesh.faces[f];
        std::size_t expected = shape.hidden.contains(face.id) ? 0 : face.vertex_ids.size() - 2;
        if (level > 0 && expected > 0) expected = 2 * face.vertex_ids.size() << (2 * (level - 1));
        EXPECT_EQ(count_of(direct.triangle_source_faces, static_cast<std::uint32_t>(f)), expected);
      }
      for (std::size_t t = 0; t < direct.triangle_count(); ++t) {
        const Face& stored = shape.mesh.faces[direct.triangle_source_faces[t]];
        const Face& shown = evaluated.faces[direct.triangle_faces[t]];
        EXPECT_EQ(shown.material_id, stored.material_id);
        if (level == 0) {
          EXPECT_EQ(shown.id, stored.id);
        }
      }
    }
  }
}

TEST(FlatMesh, LayoutOfAQuad) {
  ScopedSeededIds ids(52);
  Mesh box = build_box_mesh(2);
  const Uuid red = new_uuid();
  box.faces[2].material_id = red;
  const FlatMesh flat = flatten_mesh(box);
  ASSERT_EQ(flat.positions.size(), 24u);
  ASSERT_EQ(flat.triangle_count(), 12u);
  // Faces without a material first (they come first), then face 2's.
  ASSERT_EQ(flat.material_ranges.size(), 2u);
  EXPECT_EQ(flat.material_ranges[0], (FlatMaterialRange{std::nullopt, 0, 10}));
  EXPECT_EQ(flat.material_ranges[1], (FlatMaterialRange{red, 10, 2}));
  EXPECT_EQ(flat.triangle_faces[10], 2u);
  EXPECT_EQ(flat.triangle_faces[11], 2u);
  // Face 2's fan: (0, 1, 2), (0, 2, 3) of its corners 8..11.
  const std::vector<std::uint32_t> fan(flat.indices.begin() + 30, flat.indices.end());
  EXPECT_EQ(fan, (std::vector<std::uint32_t>{8, 9, 10, 8, 10, 11}));
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(flat.uvs[8 + c], box.faces[2].uvs[c]);
  const Vector3 normal = flat.normals[8];
  EXPECT_FLOAT_EQ(std::abs(normal.x) + std::abs(normal.y) + std::abs(normal.z), 1.0f);
}

TEST(FlatMesh, MeshWithoutDrawableFacesIsEmpty) {
  Mesh mesh;
  mesh.vertices = {{test::id_of(1), {0, 0, 0}}, {test::id_of(2), {1, 0, 0}}};
  mesh.faces.push_back(Face{test::id_of(3), {test::id_of(1), test::id_of(2)}, std::nullopt, {}, std::nullopt});
  EXPECT_EQ(evaluate_flat_mesh(mesh, 2, {}), FlatMesh{});
}

// Every corner names its vertex in the evaluated mesh: the stored vertex at
// level 0 (the last of a repeated id, as the subdivision takes it), the
// evaluated one with subdivision.
TEST(FlatMesh, CornersNameTheirVertices) {
  ScopedSeededIds ids(54);
  Mesh box = build_box_mesh(2);
  box.vertices.push_back({box.vertices[3].id, {7, 7, 7}});  // a later vertex of the same id
  for (std::uint8_t level = 0; level <= 2; ++level) {
    SCOPED_TRACE(int(level));
    const FlatMesh flat = evaluate_flat_mesh(box, level, {});
    const Mesh evaluated = evaluate_mesh(box, level, {});
    ASSERT_EQ(flat.corner_vertices.size(), flat.positions.size());
    for (std::size_t c = 0; c < flat.positions.size(); ++c) {
      ASSERT_LT(flat.corner_vertices[c], evaluated.vertices.size());
      EXPECT_EQ(flat.positions[c], evaluated.vertices[flat.corner_vertices[c]].position);
      EXPECT_NE(flat.corner_vertices[c], 3u) << "the earlier vertex of a repeated id";
    }
  }
}

// A damaged face without subdivision: by default not drawn; keeping
// placeable triangles, the fan triangles whose corners are all known.
TEST(FlatMesh, PlaceableTrianglesOfADamagedFace) {
  ScopedSeededIds ids(55);
  std::vector<Vector3> ring;
  for (int i = 0; i < 5; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / 5.0f;
    ring.push_back({std::cos(a), std::sin(a), 0});
  }
  const Mesh pentagon = test::mesh_from_polygons(ring, {{0, 1, 2, 3, 4}});
  const FlatMeshOptions keep{.keep_placeable_triangles = true};
  struct Case {
    const char* what;
    int unknown;  // the corner made unknown, -1 none
    std::uint8_t level;
    std::vector<std::uint32_t> kept;  // the stored corners of the kept triangles
  };
  // clang-format off
  const Case cases[] = {
      {"whole", -1, 0, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {"a middle corner unknown", 3, 0, {0, 1, 2}},
      {"the last corner unknown", 4, 0, {0, 1, 2, 0, 2, 3}},
      {"the first corner unknown", 0, 0, {}},
      {"subdivided faces are whole or nothing", 3, 1, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh mesh = pentagon;
    if (c.unknown >= 0) mesh.faces[0].vertex_ids[static_cast<std::size_t>(c.unknown)] = new_uuid();
    if (c.unknown >= 0) {
      EXPECT_EQ(evaluate_flat_mesh(mesh, c.level, {}).triangle_count(), 0u);
    }
    const FlatMesh flat = evaluate_flat_mesh(mesh, c.level, {}, keep);
    std::vector<std::uint32_t> kept;
    for (const std::uint32_t index : flat.indices) {
      const std::uint32_t vertex = flat.corner_vertices[index];
      kept.push_back(vertex);
      EXPECT_EQ(flat.positions[index], mesh.vertices[vertex].position);
    }
    if (c.level == 0) {
      EXPECT_EQ(kept, c.kept);
    } else {
      EXPECT_EQ(flat.triangle_count(), c.unknown >= 0 ? 0u : 10u);
    }
    for (const std::uint32_t face : flat.triangle_source_faces) EXPECT_EQ(face, 0u);
  }
}

// Hidden faces without subdivision are left out in place: the others keep
// their stored indices, and their index in evaluate_mesh's result counts the
// faces before them that are shown.
TEST(FlatMesh, HiddenFacesWithoutSubdivision) {
  ScopedSeededIds ids(56);
  const Mesh box = build_box_mesh(2);
  const IdSet hidden{box.faces[1].id, box.faces[4].id};
  const FlatMesh flat = evaluate_flat_mesh(box, 0, hidden);
  ASSERT_EQ(flat.triangle_count(), 8u);
  const std::vector<std::uint32_t> stored{0, 0, 2, 2, 3, 3, 5, 5};
  const std::vector<std::uint32_t> shown{0, 0, 1, 1, 2, 2, 3, 3};
  EXPECT_EQ(flat.triangle_source_faces, stored);
  EXPECT_EQ(flat.triangle_faces, shown);
}

TEST(FlatMesh, CacheBuildsOncePerObjectAndRevision) {
  ScopedSeededIds ids(53);
  SceneObject object;
  object.id = new_uuid();
  object.mesh = build_box_mesh(2);
  object.subdivision_level = 1;
  FlatMeshCache cache;
  const auto first = cached_flat_mesh(cache, object, 7);
  EXPECT_EQ(cached_flat_mesh(cache, object, 7), first);
  EXPECT_EQ(first->triangle_count(), 48u);
  object.subdivision_level = 0;
  const auto second = cached_flat_mesh(cache, object, 8);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->triangle_count(), 12u);
  drop_stale_flat_meshes(cache, 8);
  EXPECT_EQ(cache.entries.size(), 1u);
  drop_stale_flat_meshes(cache, 9);
  EXPECT_TRUE(cache.entries.empty());
}

// Corners name the vertex of the evaluated mesh they stand on: the same
// index for every corner at a vertex, a different one for a vertex that
// only shares its position.
TEST(FlatMesh, CornersNameTheirEvaluatedVertex) {
  for (const Shape& shape : shapes()) {
    for (std::uint8_t level = 0; level <= 2; ++level) {
      SCOPED_TRACE(shape.name + " level " + std::to_string(level));
      const Mesh evaluated = evaluate_mesh(shape.mesh, level, shape.hidden);
      const FlatMesh flat = evaluate_flat_mesh(shape.mesh, level, shape.hidden);
      ASSERT_EQ(flat.corner_vertices.size(), flat.positions.size());
      for (std::size_t c = 0; c < flat.positions.size(); ++c) {
        ASSERT_LT(flat.corner_vertices[c], evaluated.vertices.size());
        EXPECT_EQ(flat.positions[c], evaluated.vertices[flat.corner_vertices[c]].position);
      }
    }
  }
  // A face moved onto a second vertex at the same point: its corner names
  // that vertex, the other faces' corners the first.
  ScopedSeededIds ids(54);
  Mesh split = build_box_mesh(2);
  const Uuid shared = split.faces[0].vertex_ids[0];
  const auto first = static_cast<std::uint32_t>(
      std::find_if(split.vertices.begin(), split.vertices.end(), [&](const Vertex& v) { return v.id == shared; }) -
      split.vertices.begin());
  const auto at = [](const FlatMesh& flat, std::uint32_t vertex) {
    return std::count(flat.corner_vertices.begin(), flat.corner_vertices.end(), vertex);
  };
  const auto corners_at_first = at(flatten_mesh(split), first);
  split.vertices.push_back({new_uuid(), split.vertices[first].position});
  split.faces[0].vertex_ids[0] = split.vertices.back().id;
  const FlatMesh flat = flatten_mesh(split);
  EXPECT_EQ(flat.corner_vertices[0], split.vertices.size() - 1);
  EXPECT_EQ(at(flat, first), corners_at_first - 1);
}

// The faces form holds the flat mesh's vertices face by face: every
// triangle is a fan triangle of one face, and names that face's source.
TEST(FlatMesh, FacesHoldTheFlatVerticesFaceByFace) {
  for (const Shape& shape : shapes()) {
    for (std::uint8_t level = 0; level <= 2; ++level) {
      SCOPED_TRACE(shape.name + " level " + std::to_string(level));
      const FlatMesh flat = evaluate_flat_mesh(shape.mesh, level, shape.hidden);
      const FlatFaces faces = evaluate_flat_faces(shape.mesh, level, shape.hidden);
      EXPECT_EQ(faces.corner_vertices, flat.corner_vertices);
      const Mesh evaluated = evaluate_mesh(shape.mesh, level, shape.hidden);
      ASSERT_EQ(faces.vertex_positions.size(), evaluated.vertices.size());
      for (std::size_t v = 0; v < evaluated.vertices.size(); ++v) {
        EXPECT_EQ(faces.vertex_positions[v], evaluated.vertices[v].position);
      }
      ASSERT_EQ(faces.face_first.size(), faces.face_count() + 1);
      EXPECT_EQ(faces.face_first.back(), flat.positions.size());
      for (std::size_t c = 0; c < flat.positions.size(); ++c) {
        EXPECT_EQ(faces.vertex_positions[faces.corner_vertices[c]], flat.positions[c]);
      }
      // Face of each flat vertex.
      std::vector<std::uint32_t> face_of(flat.positions.size());
      std::size_t fan_triangles = 0;
      for (std::uint32_t f = 0; f < faces.face_count(); ++f) {
        ASSERT_GE(faces.face_first[f + 1] - faces.face_first[f], 3u);
        fan_triangles += faces.face_first[f + 1] - faces.face_first[f] - 2;
        std::fill(face_of.begin() + faces.face_first[f], face_of.begin() + faces.face_first[f + 1], f);
      }
      ASSERT_EQ(fan_triangles, flat.triangle_count());
      for (std::size_t t = 0; t < flat.triangle_count(); ++t) {
        const std::uint32_t f = face_of[flat.indices[3 * t]];
        EXPECT_EQ(flat.indices[3 * t], faces.face_first[f]);
        EXPECT_EQ(face_of[flat.indices[3 * t + 2]], f);
        EXPECT_EQ(faces.source_faces[f], flat.triangle_source_faces[t]);
      }
    }
  }
  EXPECT_EQ(evaluate_flat_faces(Mesh{}, 1, {}), FlatFaces{});
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
