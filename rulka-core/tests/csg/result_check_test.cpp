// The last look at a subtraction's result: what a reader of its exported
// triangles would reject is named, a sound solid passes.
#include "csg/result_check.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/mesh_validity.hpp"
#include "subtraction_scenes.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// The unit cube with its top face (z = 1) split in two along x = 0.5 and
// the point `middle` as the split's end on the edge y = 0; with `threaded`
// the front face (y = 0) has it as a corner too.
Mesh split_top(Vector3 middle, bool threaded) {
  const std::vector<Vector3> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1},
                                  {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, middle,    {0.5f, 1, 1}};
  std::vector<std::vector<int>> faces = {{0, 3, 2, 1}, {1, 2, 6, 5}, {2, 3, 7, 6},
                                         {3, 0, 4, 7}, {4, 8, 9, 7}, {8, 5, 6, 9}};
  faces.push_back(threaded ? std::vector<int>{0, 1, 5, 8, 4} : std::vector<int>{0, 1, 5, 4});
  // The back face gains the split's far end either way.
  faces[2] = {2, 3, 7, 9, 6};
  return test::mesh_from_polygons(p, faces);
}

TEST(ResultCheck, NamesWhatAnExportedReaderWouldReject) {
  ScopedSeededIds ids(401);
  struct Case {
    std::string name;
    Mesh mesh;
    std::optional<SubtractionRefusal> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"cube", test::box_between({0, 0, 0}, {1, 1, 1}), std::nullopt});
  cases.push_back({"split top, threaded", split_top({0.5f, 0, 1}, true), std::nullopt});
  // Closed by ids only once the vertex on the front face's top side counts.
  cases.push_back({"split top, T-junction", split_top({0.5f, 0, 1}, false), SubtractionRefusal::result_not_solid});
  // The split's end a hair inside the front face's top side, and a hair
  // from the cube's corner.
  cases.push_back(
      {"T-junction a hair off the side", split_top({0.5f, 1e-7f, 1}, false), SubtractionRefusal::result_not_solid});
  cases.push_back({"corner a hair from another", split_top({1e-7f, 0, 1}, true), SubtractionRefusal::result_too_fine});
  {
    // A face repeating a corner next to itself: its side from the corner to
    // itself is matched by nothing.
    Mesh repeated = test::box_between({0, 0, 0}, {1, 1, 1});
    Face& face = repeated.faces[0];
    face.vertex_ids.insert(face.vertex_ids.begin() + 1, face.vertex_ids[1]);
    face.uvs.clear();
    EXPECT_FALSE(validate_mesh(repeated));
    cases.push_back({"face repeating a corner next to itself", repeated, SubtractionRefusal::result_not_solid});
  }
  {
    Mesh open = test::box_between({0, 0, 0}, {1, 1, 1});
    open.faces.pop_back();
    cases.push_back({"open", open, SubtractionRefusal::result_not_solid});
  }
  for (const Case& c : cases) EXPECT_EQ(csg_detail::result_fault(c.mesh, true), c.expected) << c.name;
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
