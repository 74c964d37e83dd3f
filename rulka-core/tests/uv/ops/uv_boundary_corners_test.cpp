#include "rulka/core/uv/uv_boundary_corners.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/uv/uv_topology.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Faces given as vertex numbers (vertex k has id_of(k)); face k has
// id_of(1000 + k) unless `face_numbers` says otherwise. Coordinates per face
// go to the map; an empty list leaves the face out of the map.
struct Case {
  std::string name;
  std::vector<std::vector<int>> faces;
  std::vector<std::vector<Vector2>> coordinates;
  std::vector<std::pair<int, int>> seams;
  std::vector<int> face_numbers;
};

Mesh mesh_of(const Case& c) {
  Mesh mesh;
  for (std::size_t k = 0; k < c.faces.size(); ++k) {
    Face face;
    face.id = id_of(c.face_numbers.empty() ? 1000 + k : static_cast<std::uint64_t>(c.face_numbers[k]));
    for (const int v : c.faces[k]) face.vertex_ids.push_back(id_of(static_cast<std::uint64_t>(v)));
    mesh.faces.push_back(std::move(face));
  }
  return mesh;
}

UvMap map_of(const Case& c, const Mesh& mesh) {
  UvMap map;
  for (std::size_t k = 0; k < c.coordinates.size(); ++k) {
    if (!c.coordinates[k].empty()) map.face_coordinates[mesh.faces[k].id] = c.coordinates[k];
  }
  for (const auto& [a, b] : c.seams) {
    map.seam_edges.insert(make_uv_edge_key(id_of(static_cast<std::uint64_t>(a)), id_of(static_cast<std::uint64_t>(b))));
  }
  return map;
}

// Checks every corner against the id-keyed set, and every entry against the
// face's map coordinates; with `reused`, the result of a call that reuses it.
void expect_same_as_boundary_set(const Case& c, UvFaceCornerBoundaries* reused = nullptr) {
  SCOPED_TRACE(c.name);
  const Mesh mesh = mesh_of(c);
  const UvMap map = map_of(c, mesh);
  const std::set<UvEdgeKey> expected = collect_uv_boundary_edges(mesh, map);
  UvFaceCornerBoundaries fresh;
  UvFaceCornerBoundaries& flat = reused ? *reused : fresh;
  uv_face_corner_boundaries(mesh, map, flat);
  ASSERT_EQ(flat.boundary.size(), flat.face_start.back());
  ASSERT_EQ(flat.map_entries.size(), mesh.faces.size());
  std::size_t boundary_corners = 0;
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto& ids = mesh.faces[f].vertex_ids;
    ASSERT_EQ(flat.face_start[f + 1] - flat.face_start[f], ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const bool boundary = expected.contains(make_uv_edge_key(ids[i], ids[(i + 1) % ids.size()]));
      EXPECT_EQ(flat.is_boundary(f, i), boundary) << "face " << f << " corner " << i;
      boundary_corners += boundary ? 1 : 0;
    }
    const auto it = map.face_coordinates.find(mesh.faces[f].id);
    const bool complete = it != map.face_coordinates.end() && it->second.size() == ids.size();
    ASSERT_EQ(flat.map_entries[f] != nullptr, complete) << "face " << f;
    if (complete) {
      EXPECT_EQ(flat.map_entries[f], &it->second);
    }
    EXPECT_EQ(flat.entry_points[f], complete ? it->second.data() : nullptr) << "face " << f;
  }
  if (!expected.empty()) {
    EXPECT_GT(boundary_corners, 0u);
  }
}

const std::vector<Vector2> kLeft{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::vector<Vector2> kRight{{1, 0}, {2, 0}, {2, 1}, {1, 1}};

// Vertex numbers chosen so that first-seen order and id order disagree.
std::vector<Case> small_cases() {
  const std::vector<std::vector<int>> two_quads{{9, 2, 5, 7}, {2, 3, 1, 5}};
  return {
      {"joined", two_quads, {kLeft, kRight}, {}, {}},
      {"jump at one end", two_quads, {kLeft, {{1, 0}, {2, 0}, {2, 1}, {1.01f, 1}}}, {}, {}},
      {"within tolerance", two_quads, {kLeft, {{1, 0}, {2, 0}, {2, 1}, {1.00005f, 1}}}, {}, {}},
      {"NaN never differs", two_quads, {kLeft, {{NAN, 0}, {2, 0}, {2, 1}, {1, 1}}}, {}, {}},
      {"seams, one of absent vertices", two_quads, {kLeft, kRight}, {{5, 2}, {9, 7}, {40, 41}, {9, 5}}, {}},
      {"short and missing entries", two_quads, {{{5, 5}}, {}}, {{3, 1}}, {}},
      {"reversed winding", {{9, 2, 5, 7}, {5, 2, 3, 1}}, {kLeft, {{1, 1}, {1, 0}, {2, 0}, {2, 1}}}, {}, {}},
      {"three faces on one edge",
       {{1, 2, 3}, {2, 1, 4}, {1, 2, 5}},
       {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {0, 0}, {0, -1}}, {{0, 0}, {1, 0.5f}, {1, 1}}},
       {},
       {}},
      {"shared face id", two_quads, {kLeft, kRight}, {}, {1000, 1000}},
      {"degenerate faces",
       {{1}, {1, 2}, {2, 1}, {3, 3, 4}, {}},
       {{{0, 0}}, {{0, 0}, {1, 0}}, {{1, 0.5f}, {0, 0}}, {{0, 0}, {1, 1}, {0, 1}}, {}},
       {{1, 1}, {3, 3}},
       {}},
  };
}

TEST(UvBoundaryCorners, MatchTheBoundarySetOnSmallMeshes) {
  for (const Case& c : small_cases()) expect_same_as_boundary_set(c);
}

TEST(UvBoundaryCorners, AReusedResultFollowsEveryChange) {
  // One result through every case in turn, then back to the first: faces
  // and corners that change in count, in ids at the same count (winding,
  // shared face id), or not at all while the map changes.
  std::vector<Case> cases = small_cases();
  // More faces than the loops look ahead, every third one empty.
  Case strip{"strip with empty faces", {}, {}, {{4, 5}}, {}};
  for (int k = 0; k < 30; ++k) {
    strip.faces.push_back(k % 3 == 0 ? std::vector<int>{} : std::vector<int>{k, k + 1, k + 2});
    strip.coordinates.push_back(k % 3 == 0 ? std::vector<Vector2>{}
                                           : std::vector<Vector2>{{0, 0}, {1, 0}, {static_cast<float>(k % 2), 1}});
  }
  cases.push_back(strip);
  cases.push_back(cases.front());
  UvFaceCornerBoundaries reused;
  for (const Case& c : cases) expect_same_as_boundary_set(c, &reused);
  // The map-only changes kept the numbering.
  EXPECT_LT(reused.work.numberings, cases.size());
  EXPECT_GE(reused.work.numberings, 6u);
}

TEST(UvBoundaryCorners, MatchTheBoundarySetOnAShuffledGrid) {
  // A 6 x 6 grid of quads with shuffled vertex numbers, every corner drawn
  // from a few values so some shared edges agree and some do not, and a few
  // seams.
  std::mt19937 random(7);
  std::vector<int> numbers(49);
  for (int i = 0; i < 49; ++i) numbers[static_cast<std::size_t>(i)] = 100 + i;
  std::shuffle(numbers.begin(), numbers.end(), random);
  Case c{"grid", {}, {}, {}, {}};
  std::uniform_int_distribution<int> pick(0, 3);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      const auto v = [&](int dx, int dy) { return numbers[static_cast<std::size_t>((y + dy) * 7 + x + dx)]; };
      c.faces.push_back({v(0, 0), v(1, 0), v(1, 1), v(0, 1)});
      std::vector<Vector2> uvs;
      for (int i = 0; i < 4; ++i) {
        const float jump = pick(random) == 0 ? 0.5f : 0.0f;
        uvs.push_back({static_cast<float>(x + (i == 1 || i == 2)) + jump, static_cast<float>(y + (i >= 2))});
      }
      c.coordinates.push_back(uvs);
    }
  }
  c.seams = {{numbers[0], numbers[1]}, {numbers[8], numbers[15]}, {numbers[20], numbers[27]}};
  expect_same_as_boundary_set(c);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
