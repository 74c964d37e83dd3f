// A blob whose checksum the package holds is first read in its writer's
// layout, in one pass. That read must give exactly what the checking reader
// gives (mesh, repairs, paint budget, or the same error) for any bytes, and
// must take every blob this program writes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "package/full_project.hpp"
#include "package/mesh_blob_layout.hpp"
#include "package/mesh_blob_read.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Floats by their bits: a NaN read one way must be the NaN read the other.
bool same_float(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool same_mesh(const Mesh& a, const Mesh& b) {
  if (a.id != b.id || a.vertices.size() != b.vertices.size() || a.edges.size() != b.edges.size() ||
      a.faces.size() != b.faces.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const Vertex& x = a.vertices[i];
    const Vertex& y = b.vertices[i];
    if (x.id != y.id || !same_float(x.position.x, y.position.x) || !same_float(x.position.y, y.position.y) ||
        !same_float(x.position.z, y.position.z)) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.edges.size(); ++i) {
    const Edge& x = a.edges[i];
    const Edge& y = b.edges[i];
    if (x.id != y.id || x.vertex_ids != y.vertex_ids || !same_float(x.crease, y.crease)) return false;
  }
  for (std::size_t i = 0; i < a.faces.size(); ++i) {
    const Face& x = a.faces[i];
    const Face& y = b.faces[i];
    if (x.id != y.id || x.vertex_ids != y.vertex_ids || x.material_id != y.material_id ||
        x.paint_grid != y.paint_grid || x.uvs.size() != y.uvs.size()) {
      return false;
    }
    for (std::size_t k = 0; k < x.uvs.size(); ++k) {
      if (!same_float(x.uvs[k].x, y.uvs[k].x) || !same_float(x.uvs[k].y, y.uvs[k].y)) return false;
    }
  }
  return true;
}

// What reading one blob gives, through the load's own entry point.
struct Reading {
  std::expected<DecodedMesh, PackageError> result;
  std::uint64_t padding_left = 0;
};

Reading read_blob(std::span<const std::uint8_t> blob, BlobOrigin origin, std::uint64_t padding) {
  // Edges made again for a blob without them take fresh ids: the same ones
  // for both reads.
  const ScopedSeededIds ids(3);
  PaintCellBudget budget{padding};
  auto result = decode_mesh_blob(blob, budget, BlobThreads::One, origin);
  return Reading{std::move(result), budget.padding_left};
}

// Empty when the two readings agree; else what differs.
std::string difference(const Reading& layout, const Reading& checked) {
  if (layout.padding_left != checked.padding_left) return "paint budget";
  if (layout.result.has_value() != checked.result.has_value()) return "outcome";
  if (!checked.result) {
    return layout.result.error() == checked.result.error() ? "" : "error " + package_error_text(layout.result.error());
  }
  if (!same_mesh(layout.result->mesh, checked.result->mesh)) return "mesh";
  if (layout.result->repairs != checked.result->repairs) return "repairs";
  return "";
}

std::string difference_for(std::span<const std::uint8_t> blob, std::uint64_t padding = PaintCellBudget{}.padding_left) {
  return difference(read_blob(blob, BlobOrigin::Saved, padding), read_blob(blob, BlobOrigin::Unknown, padding));
}

// Whether the one-pass read takes the blob (the property list after the magic).
bool taken_in_one_pass(std::span<const std::uint8_t> blob) {
  PaintCellBudget budget;
  return read_written_mesh_layout(blob.subspan(kMeshBlobMagic.size()), budget).has_value();
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A closed torus of quads (the open benchmark's one big object, small).
Mesh torus(std::uint32_t rows, std::uint32_t columns) {
  Mesh mesh;
  mesh.id = test_id(5);
  const auto id = [&](std::uint32_t r, std::uint32_t c) {
    return test_id(100'000 + (r % rows) * columns + c % columns);
  };
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      const float a = 6.2831855f * static_cast<float>(r) / static_cast<float>(rows);
      const float b = 6.2831855f * static_cast<float>(c) / static_cast<float>(columns);
      mesh.vertices.push_back(
          Vertex{id(r, c), {std::cos(a) * (1 + 0.3f * std::cos(b)), 0.3f * std::sin(b), std::sin(a)}});
      mesh.faces.push_back(Face{
          test_id(200'000 + r * columns + c), {id(r, c), id(r, c + 1), id(r + 1, c + 1), id(r + 1, c)}, {}, {}, {}});
      mesh.edges.push_back(
          Edge{test_id(300'000 + 2 * (r * columns + c)), {id(r, c), id(r, c + 1)}, c % 7 == 0 ? 0.5f : 0});
      mesh.edges.push_back(Edge{test_id(300'001 + 2 * (r * columns + c)), {id(r, c), id(r + 1, c)}, 0});
    }
  }
  return mesh;
}

// The projects the benchmarks open and load, at test sizes, and one with
// every stored feature.
std::vector<std::pair<std::string, ProjectModel>> projects() {
  std::vector<std::pair<std::string, ProjectModel>> out;
  out.emplace_back("every feature", full_project());
  out.emplace_back("50 grids", grid_project(50, 40));
  out.emplace_back("many small objects", grid_project(300, 2));
  ProjectModel one = new_document();
  one.objects.front().mesh = torus(40, 70);
  out.emplace_back("one torus", std::move(one));
  // References and offsets of four bytes, as a big mesh's blob has them.
  ProjectModel big = new_document();
  big.objects.front().mesh = torus(100, 120);
  out.emplace_back("a torus of 12,000 faces", std::move(big));
  ProjectModel painted = new_document();
  painted.objects.front().mesh = large_mesh(2'000);
  out.emplace_back("painted grid", std::move(painted));
  ProjectModel sample = new_document();
  sample.objects.front().mesh = sample_mesh();
  out.emplace_back("sample", std::move(sample));
  return out;
}

TEST(WrittenLayout, EveryBlobThisProgramWritesIsReadInOnePassAsTheCheckingReaderReadsIt) {
  for (const auto& [name, model] : projects()) {
    SCOPED_TRACE(name);
    const PackageEntries entries = entries_of(*save_package(model));
    std::size_t blobs = 0;
    for (const auto& [path, blob] : entries) {
      if (!is_mesh_blob_path(path)) continue;
      SCOPED_TRACE(path);
      ++blobs;
      EXPECT_TRUE(taken_in_one_pass(blob));
      EXPECT_EQ(difference_for(blob), "");
    }
    EXPECT_EQ(blobs, model.objects.size());
  }
}

// The widths of a blob's offsets and references, from its list's trailer.
std::pair<std::size_t, std::size_t> trailer_widths(std::span<const std::uint8_t> blob) {
  const std::span<const std::uint8_t> trailer = blob.last(32);
  return {trailer[6], trailer[7]};
}

TEST(WrittenLayout, TheProjectsHoldBlobsOfNarrowAndOfFourByteReferences) {
  std::set<std::pair<std::size_t, std::size_t>> widths;
  for (const auto& [name, model] : projects()) {
    for (const auto& [path, blob] : entries_of(*save_package(model))) {
      if (is_mesh_blob_path(path)) widths.insert(trailer_widths(blob));
    }
  }
  EXPECT_TRUE(widths.contains({4, 4}));
  EXPECT_GT(widths.size(), 1u);
}

TEST(WrittenLayout, TheStoredPackagesReadTheSameBothWays) {
  const char* data = std::getenv("RULKA_TEST_DATA");
  ASSERT_NE(data, nullptr) << "RULKA_TEST_DATA is not set";
  std::size_t packages = 0;
  for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(data) / "packages")) {
    SCOPED_TRACE(file.path().filename().string());
    const Bytes bytes = read_file(file.path());
    auto entries = parse_container(bytes);
    if (!entries) continue;
    ++packages;
    for (const auto& [path, blob] : *entries) {
      if (!is_mesh_blob_path(path)) continue;
      SCOPED_TRACE(path);
      EXPECT_EQ(difference_for(blob), "");
      EXPECT_EQ(difference_for(blob, 3), "");  // little paint padding to spend
    }
  }
  EXPECT_GE(packages, 6u);
}

// Values the checking reader repairs, reports or refuses, as the writer
// stores them: the one-pass read must leave each to it.
TEST(WrittenLayout, WhatTheCheckingReaderRepairsItRepairsAlone) {
  const Mesh base = sample_mesh();
  struct Case {
    const char* name;
    void (*change)(Mesh&);
  };
  const Case cases[] = {
      {"crease above one", [](Mesh& m) { m.edges[0].crease = 1.5f; }},
      {"NaN crease", [](Mesh& m) { m.edges[0].crease = std::numeric_limits<float>::quiet_NaN(); }},
      {"NaN position", [](Mesh& m) { m.vertices[1].position.y = std::numeric_limits<float>::quiet_NaN(); }},
      {"infinite uv", [](Mesh& m) { m.faces[0].uvs[1].x = std::numeric_limits<float>::infinity(); }},
      {"a face naming a missing vertex", [](Mesh& m) { m.faces[0].vertex_ids[1] = test_id(555); }},
      {"a face of two corners", [](Mesh& m) { m.faces[1].vertex_ids.pop_back(); }},
      {"an edge of three ends", [](Mesh& m) { m.edges[2].vertex_ids.push_back(test_id(13)); }},
      {"two vertices under one id", [](Mesh& m) { m.vertices[3].id = m.vertices[0].id; }},
      {"a vertex under the mesh's id", [](Mesh& m) { m.vertices[2].id = m.id; }},
      {"a material under a vertex's id", [](Mesh& m) { m.faces[0].material_id = m.vertices[0].id; }},
      {"a grid missing cells", [](Mesh& m) { m.faces[1].paint_grid->cells.pop_back(); }},
      {"a grid with cells to spare", [](Mesh& m) { m.faces[1].paint_grid->cells.push_back(test_id(98)); }},
      {"a grid of too few subdivisions", [](Mesh& m) { m.faces[1].paint_grid->subdivisions = 1; }},
      {"a grid of no columns", [](Mesh& m) { m.faces[1].paint_grid->columns = 0; }},
      {"a grid too large",
       [](Mesh& m) {
         *m.faces[1].paint_grid = StoredGrid{5000, 5000, 5000, {}};
       }},
      {"no vertices", [](Mesh& m) { m.vertices.clear(); }},
      {"nothing",
       [](Mesh& m) {
         m = Mesh{m.id, {}, {}, {}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = base;
    c.change(mesh);
    const Bytes blob = *encode_mesh_blob(mesh);
    EXPECT_EQ(difference_for(blob), "");
    EXPECT_EQ(difference_for(blob, 0), "");
  }
}

// Every byte of a small blob damaged in turn, as a bad disk or a hand edit
// damages it: both reads give the same mesh, repairs or error.
TEST(WrittenLayout, ADamagedBlobReadsTheSameBothWays) {
  const Bytes clean = *encode_mesh_blob(sample_mesh());
  ASSERT_TRUE(taken_in_one_pass(clean));
  std::size_t taken = 0;
  for (std::size_t at = 0; at < clean.size(); ++at) {
    for (const std::uint8_t flip : {0x01, 0x02, 0x10, 0x80, 0xFF}) {
      Bytes damaged = clean;
      damaged[at] ^= flip;
      if (taken_in_one_pass(damaged)) ++taken;
      const std::string differs = difference_for(damaged);
      if (!differs.empty()) ADD_FAILURE() << "byte " << at << " ^ " << int{flip} << ": " << differs;
    }
  }
  // A flip in a stored number or id digit changes the mesh, not its layout.
  EXPECT_GT(taken, 0u);
  for (std::size_t size = 0; size < clean.size(); size += 7) {
    EXPECT_EQ(difference_for(std::span(clean).first(size)), "") << "cut to " << size;
  }
  Bytes longer = clean;
  longer.push_back(0);
  EXPECT_EQ(difference_for(longer), "");
}

// The whole open: a package loads to the same project, under both hash keys,
// whether its blobs are read in one pass (their checksums known) or by the
// checking reader (the checksums left out).
TEST(WrittenLayout, APackageOpensToTheSameProjectEitherWay) {
  for (const auto& [name, model] : projects()) {
    SCOPED_TRACE(name);
    const Bytes bytes = *save_package(model);
    auto fast = load_package_with_warnings(bytes);
    auto checked = load_package_with_warnings(without_checksums(bytes));
    ASSERT_TRUE(fast && checked);
    EXPECT_TRUE(fast->model == checked->model);
    EXPECT_EQ(project_hash(fast->model), project_hash(checked->model));
    EXPECT_EQ(fast->warnings.size(), checked->warnings.size());
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
