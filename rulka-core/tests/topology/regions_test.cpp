/*
 * Tests how faces are grouped into regions by shared sides, and how edges are grouped by shared
 * vertices. Small hand-numbered faces and edges fix the edge cases, and a separate flood fill over
 * grid cells serves as the reference on random subsets. Tests that compare regions as a collection
 * sort both sides first, whereas the edge tests check the order of the groups and of their members
 * as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "rulka/core/topology/regions.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/topology_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// Corner numbers are shifted by 1000, so face 3 and corner 3 (id 1003) never share an id in these
// small cases.
Face face_of(std::uint64_t id, std::vector<std::uint64_t> corners) {
  Face face;
  face.id = id_of(id);
  for (const auto c : corners) face.vertex_ids.push_back(id_of(1000 + c));
  return face;
}

// Takes a list of ends, not a pair, so that a test can build an edge with three ends.
Edge edge_of(std::uint64_t id, std::vector<std::uint64_t> ends) {
  Edge edge;
  edge.id = id_of(id);
  for (const auto e : ends) edge.vertex_ids.push_back(id_of(1000 + e));
  return edge;
}

// Puts regions in a fixed order by comparing their sorted ids, so two groupings that differ only
// in the order of regions compare equal.
std::vector<IdSet> sorted_regions(std::vector<IdSet> regions) {
  std::ranges::sort(regions, [](const IdSet& a, const IdSet& b) { return sorted_ids(a) < sorted_ids(b); });
  return regions;
}

TEST(GroupFacesIntoRegions, SidesJoinCornersDoNot) {
  // The two faces meet only at corner 3, which does not join them. In the next list they share the
  // side between 3 and 4, and that does.
  const std::vector<Face> corner_only{face_of(1, {1, 2, 3, 4}), face_of(2, {3, 5, 6, 7})};
  EXPECT_EQ(group_faces_into_regions(corner_only).size(), 2u);
  const std::vector<Face> side{face_of(1, {1, 2, 3, 4}), face_of(2, {4, 3, 5, 6})};
  EXPECT_EQ(group_faces_into_regions(side), (std::vector<IdSet>{{id_of(1), id_of(2)}}));
  const std::vector<Face> twice{face_of(1, {1, 2, 3}), face_of(1, {1, 2, 3})};
  EXPECT_EQ(group_faces_into_regions(twice), (std::vector<IdSet>{{id_of(1)}}));
}

TEST(GroupFacesIntoRegions, DegenerateFacesStandAlone) {
  // Face 4 has just two corners, but its side 2-1 is also a side of face 1, so they join. Faces 2
  // and 3 have no side to share and each form a region of their own.
  const std::vector<Face> faces{face_of(1, {1, 2, 3}), face_of(2, {1}), face_of(3, {}), face_of(4, {2, 1})};
  EXPECT_EQ(sorted_regions(group_faces_into_regions(faces)),
            sorted_regions({{id_of(1), id_of(4)}, {id_of(2)}, {id_of(3)}}));
}

TEST(GroupFacesIntoRegions, AgreesWithAFloodFillOnRandomGridSubsets) {
  std::mt19937 rng(3);
  const Mesh grid = test::quad_grid_mesh(12, 9);
  for (int round = 0; round < 20; ++round) {
    std::vector<Face> picked;
    std::vector<std::pair<int, int>> cells;
    for (int j = 0; j < 9; ++j) {
      for (int i = 0; i < 12; ++i) {
        if (rng() % 3 != 0) {
          // The index relies on the grid listing its faces row by row, 12 to a row. picked and
          // cells grow together, so one index serves both.
          picked.push_back(grid.faces[std::size_t(j * 12 + i)]);
          cells.emplace_back(i, j);
        }
      }
    }
    // Flood fill over grid cells that share a side.
    std::vector<int> label(cells.size(), -1);
    std::vector<IdSet> expected;
    for (std::size_t s = 0; s < cells.size(); ++s) {
      if (label[s] >= 0) continue;
      expected.emplace_back();
      std::vector<std::size_t> stack{s};
      // The region was appended just before, so labels start at 1 and -1 can mean unvisited. A
      // cell is labelled when pushed, not when popped, so it enters the stack only once.
      label[s] = int(expected.size());
      while (!stack.empty()) {
        const std::size_t c = stack.back();
        stack.pop_back();
        expected.back().insert(picked[c].id);
        for (std::size_t o = 0; o < cells.size(); ++o) {
          // The distance is 1 for cells that share a side and 2 for diagonal ones, which touch
          // only at a corner.
          const int d = std::abs(cells[o].first - cells[c].first) + std::abs(cells[o].second - cells[c].second);
          if (label[o] < 0 && d == 1) {
            label[o] = label[s];
            stack.push_back(o);
          }
        }
      }
    }
    EXPECT_EQ(sorted_regions(group_faces_into_regions(picked)), sorted_regions(expected)) << round;
  }
}

// Numbering regions on corner numbers (any numbering that is equal exactly
// where the ids are) gives the same numbers as hashing the ids.
TEST(NumberFaceRegions, CornerNumbersGiveTheNumbersIdsGive) {
  const Mesh grid = test::quad_grid_mesh(4, 3);
  const std::vector<std::vector<Face>> lists{
      {face_of(1, {1, 2, 3, 4}), face_of(2, {3, 5, 6, 7}), face_of(3, {4, 3, 5, 6})},
      {face_of(1, {1, 2, 3}), face_of(1, {1, 2, 3}), face_of(5, {7, 8, 9})},
      {face_of(1, {1, 2, 3}), face_of(2, {1}), face_of(3, {}), face_of(4, {2, 1}), face_of(6, {9, 8, 7})},
      {grid.faces[0], grid.faces[2], grid.faces[5], grid.faces[1], grid.faces[11], grid.faces[7]},
  };
  for (std::size_t l = 0; l < lists.size(); ++l) {
    std::vector<const Face*> faces;
    for (const Face& face : lists[l]) faces.push_back(&face);
    // Numbers in reverse order of first appearance, so they differ from any
    // numbering the id path makes.
    IdMap<std::uint32_t> number;
    // One flat list holds the corners of all faces in face order; a face without corners adds
    // nothing.
    std::vector<std::uint32_t> corners;
    for (const Face* face : faces) {
      for (const Uuid& id : face->vertex_ids) {
        // The size is read before the insertion, so the first new id gets 1000, the next 999, and
        // so on. An id seen before keeps its number.
        corners.push_back(number.try_emplace(id, 1000 - static_cast<std::uint32_t>(number.size())).first->second);
      }
    }
    std::uint32_t by_ids = 0, by_numbers = 0;
    const auto expected = number_face_regions(faces, by_ids);
    EXPECT_EQ(number_face_regions(faces, corners, by_numbers), expected) << l;
    EXPECT_EQ(by_numbers, by_ids) << l;
  }
}

TEST(GroupConnectedEdges, GroupsComeInListOrder) {
  // Edges 1 and 3 meet at vertex 2, and edge 2 stands apart. The repeated edge 1 must not add a
  // second entry to its group.
  const std::vector<Edge> edges{edge_of(1, {1, 2}), edge_of(2, {5, 6}), edge_of(3, {2, 3}), edge_of(1, {1, 2})};
  const auto groups = group_connected_edges(edges);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::vector<Uuid>{id_of(1), id_of(3)}));
  EXPECT_EQ(groups[1], (std::vector<Uuid>{id_of(2)}));
}

TEST(GroupConnectedEdges, BreadthFirstWithinAGroup) {
  // A chain 1-2-3-4 listed from the middle: the second edge's neighbours come
  // before the far end.
  const std::vector<Edge> edges{edge_of(10, {3, 4}), edge_of(11, {1, 2}), edge_of(12, {2, 3})};
  const auto groups = group_connected_edges(edges);
  ASSERT_EQ(groups.size(), 1u);
  // Edge 10 reaches 12 through vertex 3, and 12 reaches 11 through vertex 2, so list order gives
  // way to distance from the first edge.
  EXPECT_EQ(groups[0], (std::vector<Uuid>{id_of(10), id_of(12), id_of(11)}));
}

TEST(GroupConnectedEdges, OnlyTwoEndedEdgesAreReachable) {
  const std::vector<Edge> edges{edge_of(1, {1, 2}), edge_of(2, {2, 3, 4}), edge_of(3, {4, 5})};
  const auto groups = group_connected_edges(edges);
  // The three-ended edge is reached from nothing, but reaches edge 3 itself.
  EXPECT_EQ(groups, (std::vector<std::vector<Uuid>>{{id_of(1)}, {id_of(2), id_of(3)}}));
}

TEST(CollectConnectedEdges, ReachesEveryEdgeOfACube) {
  const Mesh cube = test::cube_mesh();
  EXPECT_EQ(collect_connected_edges(cube.edges[5].id, cube.edges).size(), 12u);
  // A seed edge that is not in the list gives an empty set. The face search below differs: an
  // unknown seed comes back as the only member.
  EXPECT_TRUE(collect_connected_edges(id_of(12345), cube.edges).empty());
}

TEST(CollectConnectedFaces, StaysOnTheSeedsPiece) {
  Mesh two = test::cube_mesh();
  const Mesh other = test::cube_mesh();
  two.vertices.insert(two.vertices.end(), other.vertices.begin(), other.vertices.end());
  two.faces.insert(two.faces.end(), other.faces.begin(), other.faces.end());
  // One face of each cube: the first in mesh order seeds the search.
  const IdSet result = collect_connected_faces(two, {two.faces[8].id, two.faces[2].id});
  IdSet first_cube;
  // Faces 0 to 5 came from the first cube, which holds seed 2. Seed 8 lies in the second cube and
  // adds nothing to the result.
  for (std::size_t i = 0; i < 6; ++i) first_cube.insert(two.faces[i].id);
  EXPECT_EQ(result, first_cube);
  EXPECT_TRUE(collect_connected_faces(two, {}).empty());
  EXPECT_EQ(collect_connected_faces(two, {id_of(7)}), (IdSet{id_of(7)}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
