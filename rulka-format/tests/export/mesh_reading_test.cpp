// What every writer reads of an object's mesh alike: its faces by their
// place in the mesh (an id names nothing a writer looks up), the corners
// where the evaluated mesh draws them, and nothing of a face it does not draw.
#include <gtest/gtest.h>

#include <functional>

#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/export/geometry.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/stl.hpp"
#include "rulka/format/export/texture.hpp"
#include "rulka/format/export/usdz.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Every file a writer makes, in order; an error as its kind alone.
using Files = std::vector<std::vector<std::uint8_t>>;
using Writer = std::function<Files(const ProjectModel&)>;

template <class Result>
Files files_of(const Result& result) {
  if (!result) return {{static_cast<std::uint8_t>(result.error().kind)}};
  if constexpr (std::is_same_v<std::decay_t<decltype(*result)>, ExportFile>) {
    return {result->bytes};
  } else {
    Files files;
    for (const ExportFile& file : *result) files.push_back(file.bytes);
    return files;
  }
}

const std::pair<const char*, Writer> kWriters[] = {
    {"STL", [](const ProjectModel& m) { return files_of(write_stl(m, "x", 1.0f)); }},
    {"textured OBJ", [](const ProjectModel& m) { return files_of(write_obj_textured(m, "x", 1.0f, "mm")); }},
    {"vertex-colour OBJ", [](const ProjectModel& m) { return files_of(write_obj_vertex_colors(m, "x", 1.0f, "mm")); }},
    {"GLB", [](const ProjectModel& m) { return files_of(write_glb(m, "x", 0.001f)); }},
    {"USDZ", [](const ProjectModel& m) { return files_of(write_usdz(m, "x", 0.001f)); }},
};

// Two painted cubes, the second beside the first; without a UV map, so the
// bake gives every face a cell of its own.
ProjectModel painted_cubes(bool share_ids) {
  ScopedSeededIds ids(7);
  const Material red = material_with({1, 0, 0, 1}), blue = material_with({0, 0, 1, 1});
  Mesh mesh = unit_cube_mesh();
  mesh.faces[0].paint_grid = StoredGrid{1, 2, 2, {red.id, blue.id, blue.id, red.id}};
  mesh.faces[1].material_id = blue.id;
  SceneObject first = object_with("First", mesh);
  first.uv_workspace = {};
  SceneObject second = first;
  second.id = new_uuid();
  second.name = "Second";
  second.transform.position = {3, 0, 0};
  for (Face& face : second.mesh.faces) face.id = new_uuid();
  if (share_ids) {
    // The first cube's ids again, and the painted face's also on a neighbour
    // its grid lines cut.
    for (std::size_t f = 0; f < second.mesh.faces.size(); ++f) second.mesh.faces[f].id = first.mesh.faces[f].id;
    second.mesh.faces[2].id = second.mesh.faces[0].id;
  }
  return model_with({first, second}, {red, blue});
}

// A face is written with its own coordinates, cuts and colours however many
// faces bear its id (a merged or damaged project): the files are those of
// the same scene with every id distinct.
TEST(ExportMeshReading, FacesThatShareAnIdAreWrittenAsTheirOwn) {
  const ProjectModel apart = painted_cubes(false), shared = painted_cubes(true);
  for (const auto& [name, write] : kWriters) {
    const Files expected = write(apart);
    ASSERT_GT(expected.front().size(), 1u) << name;
    EXPECT_TRUE(write(shared) == expected) << name;
  }
}

// A face without coordinates of its own takes the planar ones of its corners
// where it is drawn: a vertex id held by two records reads as the later one,
// as the geometry does. A face that is not drawn keeps its cell but gets no
// coordinates.
TEST(ExportMeshReading, PlanarCoordinatesFollowTheDrawnCorners) {
  ScopedSeededIds ids(8);
  Mesh mesh = polygon_mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2, 3}, {1, 4, 2}});
  mesh.faces[0].uvs.clear();
  mesh.vertices.push_back({mesh.vertices[0].id, {-1, -2, 0}});
  mesh.faces[1].uvs.clear();
  mesh.faces[1].vertex_ids[1] = new_uuid();  // names no vertex
  SceneObject object = object_with("Sheet", mesh);
  object.uv_workspace = {};
  const auto texture = bake_paint_texture(model_with({object}));
  ASSERT_TRUE(texture.has_value());
  // Two 20 x 20 cells on shelves 32 wide: 32 x 64.
  ASSERT_EQ(texture->width, 32u);
  ASSERT_EQ(texture->height, 64u);
  const std::vector<Vector3> drawn{{-1, -2, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::vector<Vector2> expected = tile_uvs_with_gutter(planar_face_uvs(drawn), 0, 0, 20, 20, 32, 64);
  const auto coordinates = texture->face_uvs.find(object.mesh.faces[0].id);
  ASSERT_TRUE(coordinates.has_value());
  EXPECT_EQ(std::vector<Vector2>(coordinates->begin(), coordinates->end()), expected);
  const auto undrawn = texture->face_uvs.find(object.mesh.faces[1].id);
  ASSERT_TRUE(undrawn.has_value());
  EXPECT_TRUE(undrawn->empty());

  // The textured writers write those coordinates at the drawn corners.
  const auto files = write_obj_textured(model_with({object}), "x", 1.0f, std::nullopt);
  ASSERT_TRUE(files.has_value());
  std::string error;
  const auto obj = read_obj(text_of(files->front()), &error);
  ASSERT_TRUE(obj.has_value()) << error;
  ASSERT_EQ(obj->triangles.size(), 2u);
  ASSERT_EQ(obj->uvs.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_TRUE(near({obj->uvs[k].x, obj->uvs[k].y, 0}, {expected[k].x, expected[k].y, 0}, 1e-6f));
  EXPECT_EQ(obj->positions[obj->triangles[0][0].vertex], (Vector3{-1, -2, 0}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
