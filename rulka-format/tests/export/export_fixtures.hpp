#pragma once
// Scenes, readers and checks shared by the export tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format::testing {

// A mesh from positions and faces of vertex indices; fresh ids, quads with
// UVs (0,0), (1,0), (1,1), (0,1), other faces the circle layout.
Mesh polygon_mesh(const std::vector<Vector3>& positions, const std::vector<std::vector<int>>& faces);

// The unit cube from (0,0,0) to (1,1,1), six outward quads (or inward ones).
Mesh unit_cube_mesh(bool inward = false);

// The axis-aligned box from lo to hi, outward.
Mesh box_mesh(Vector3 lo, Vector3 hi);

// One quad in z = 0 from (0,0) to (1,1), counter-clockwise seen from +z.
Mesh unit_quad_mesh();

// A visible object with a fresh id, the mesh, and a UV workspace made from
// the mesh's face UVs.
SceneObject object_with(std::string name, Mesh mesh);

// A model holding `objects`, no materials unless given.
ProjectModel model_with(std::vector<SceneObject> objects, std::vector<Material> materials = {});

Material material_with(ColorRgba colour, float roughness = 0.5f, float metallic = 0.0f, float emission = 0.0f);

std::string text_of(const ExportFile& file);

// --- readers ------------------------------------------------------------

struct StlFacet {
  Vector3 normal;
  std::array<Vector3, 3> corners;
};

struct StlFile {
  std::string name;
  std::vector<StlFacet> facets;
};

// Strict ASCII STL as our writer lays it out (indentation, six decimals);
// an error message names the line.
std::optional<StlFile> read_stl(std::string_view text, std::string* error = nullptr);

struct ObjCorner {
  std::size_t vertex = 0;  // 0-based
  std::optional<std::size_t> uv;
};

struct ObjFile {
  std::vector<std::string> comments;
  std::vector<std::string> object_names;
  std::optional<std::string> material_library;
  std::vector<Vector3> positions;
  std::vector<std::array<float, 3>> colours;  // one per position when the file has them
  std::vector<Vector2> uvs;
  std::vector<std::array<ObjCorner, 3>> triangles;
  std::size_t usemtl_lines = 0;
};

// Strict OBJ of both our writers: "v" with 3 or 6 numbers of six decimals,
// "vt", triangle-only "f" with in-range 1-based numbers.
std::optional<ObjFile> read_obj(std::string_view text, std::string* error = nullptr);

// --- checks -------------------------------------------------------------

// Every undirected edge used by exactly two triangles, once in each
// direction.
::testing::AssertionResult is_closed(const std::vector<std::array<std::size_t, 3>>& triangles);

// The STL's corners welded by exact coordinates.
std::vector<std::array<std::size_t, 3>> stl_triangles(const StlFile& stl, std::vector<Vector3>* positions = nullptr);
std::vector<std::array<std::size_t, 3>> obj_triangles(const ObjFile& obj);

// Signed volume of indexed triangles.
double signed_volume(const std::vector<std::array<std::size_t, 3>>& triangles, const std::vector<Vector3>& positions);

// PNG bytes decoded (stb) to RGBA8, or nothing.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};
std::optional<DecodedImage> decode_png(std::span<const std::uint8_t> png);

::testing::AssertionResult near(Vector3 a, Vector3 b, float tolerance);

// A USDZ archive read through its central directory, every entry checked:
// stored, data on a multiple of 64, CRC and sizes matching.
struct ZipEntryRead {
  std::string name;
  std::size_t data_offset = 0;
  std::vector<std::uint8_t> data;
};
std::vector<ZipEntryRead> read_zip_entries(std::span<const std::uint8_t> zip);

// A project of tests/data/packages; a failed load fails the test and gives
// an empty model.
ProjectModel load_test_package(std::string_view name);

// The fan (c0, ci, ci+1) of every face, as indices into the mesh's vertices.
std::vector<std::array<std::uint64_t, 3>> fan_triangles(const Mesh& mesh);

}  // namespace rulka::format::testing
