#include "rulka/core/mesh/vertex_lookup.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

using test::id_of;

// A damaged mesh that repeats a vertex id reads as its later vertex, in every
// map made over a list and in every map a list is added to.
TEST(VertexLookup, ARepeatedIdTakesTheLaterPosition) {
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    IdMap<Vector3> want;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"ids once", {{id_of(1), {1, 0, 0}}, {id_of(2), {2, 0, 0}}}, {{id_of(1), {1, 0, 0}}, {id_of(2), {2, 0, 0}}}},
      {"repeated next to each other", {{id_of(1), {1, 0, 0}}, {id_of(1), {5, 0, 0}}}, {{id_of(1), {5, 0, 0}}}},
      {"repeated with another between",
       {{id_of(1), {1, 0, 0}}, {id_of(2), {2, 0, 0}}, {id_of(1), {5, 0, 0}}},
       {{id_of(1), {5, 0, 0}}, {id_of(2), {2, 0, 0}}}},
      {"three times", {{id_of(3), {1, 1, 1}}, {id_of(3), {2, 2, 2}}, {id_of(3), {3, 3, 3}}}, {{id_of(3), {3, 3, 3}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index_vertex_positions(c.vertices), c.want) << c.name;
    IdMap<Vector3> added;
    add_vertex_positions(added, c.vertices);
    EXPECT_EQ(added, c.want) << c.name;
  }
}

TEST(VertexLookup, AddedVerticesReplaceWhatTheMapHeld) {
  IdMap<Vector3> positions = index_vertex_positions(std::vector<Vertex>{{id_of(1), {1, 0, 0}}, {id_of(2), {2, 0, 0}}});
  add_vertex_positions(positions, std::vector<Vertex>{{id_of(2), {7, 0, 0}}, {id_of(3), {3, 0, 0}}});
  EXPECT_EQ(positions, (IdMap<Vector3>{{id_of(1), {1, 0, 0}}, {id_of(2), {7, 0, 0}}, {id_of(3), {3, 0, 0}}}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
