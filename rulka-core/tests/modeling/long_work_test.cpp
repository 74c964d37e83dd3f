// Edits that take long on large meshes check for a cancel and report
// progress in their outer loops, and a bound run gives the unbound run's
// mesh.
#include <gtest/gtest.h>

#include "rulka/core/modeling/extrude_faces.hpp"
#include "rulka/core/modeling/inset_faces.hpp"
#include "rulka/core/modeling/loop_cut.hpp"
#include "rulka/core/modeling/mirror.hpp"
#include "rulka/core/modeling/solidify.hpp"
#include "rulka/core/modeling/subdivide_faces.hpp"
#include "rulka/core/modeling/symmetrize.hpp"
#include "rulka/core/modeling/weld.hpp"
#include "rulka/core/topology/triangulation.hpp"
#include "support/long_work_checks.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

// Turns an edit's result into one comparable number. An empty result is recorded as a test failure
// and gives 0; EXPECT_TRUE is used because gtest's ASSERT macros cannot return from a function
// with a value.
std::uint64_t digest(const std::optional<Mesh>& mesh) {
  EXPECT_TRUE(mesh);
  return mesh ? test::mesh_fingerprint(*mesh) : 0;
}

// The torus shifted along x, so that the plane x = 0 cuts it off centre.
Mesh shifted_torus() {
  Mesh torus = test::quad_torus_mesh(48, 48);
  for (Vertex& v : torus.vertices) v.position.x += 0.7f;
  return torus;
}

// Each callback builds its own input and returns a fingerprint of the edited mesh, so calling it
// again starts from a new mesh and leaves a number to compare.
TEST(ModelingLongWork, EditsHonourTheBoundProgress) {
  test::expect_honours_work_progress("subdivide", [] {
    const Mesh torus = test::quad_torus_mesh(48, 48);
    IdSet all;
    for (const Face& face : torus.faces) all.insert(face.id);
    const auto result = subdivide_faces(torus, all);
    EXPECT_TRUE(result);
    return result ? test::mesh_fingerprint(result->mesh) : 0;
  });
  test::expect_honours_work_progress("weld", [] {
    Mesh torus = test::quad_torus_mesh(48, 48);
    // The count is taken before the loop because the loop grows the same vector; testing against
    // size() would never end.
    const std::size_t n = torus.vertices.size();
    // Every vertex gets a twin at distance 0 under a new id, so the weld finds a partner for each
    // one. The new vertex is complete before push_back can reallocate, so reading from the same
    // vector is fine.
    for (std::size_t i = 0; i < n; ++i) torus.vertices.push_back({new_uuid(), torus.vertices[i].position});
    return digest(weld_coincident_vertices_mesh(torus, {}, 1e-4f));
  });
  test::expect_honours_work_progress("symmetrize",
                                     [] { return digest(symmetrize_mesh(shifted_torus(), 0, true, 1e-4f)); });
  test::expect_honours_work_progress("mirror", [] { return digest(mirror_mesh(shifted_torus(), 0, 1e-4f)); });
}

// Face edits of half a 64 x 64 grid (loop cut: of one ring).
TEST(ModelingLongWork, FaceEditsHonourTheBoundProgress) {
  using Edit = std::optional<MeshEditResult> (*)(const Mesh&, const IdSet&);
  // One row of the table: a label for failure messages and the edit to run. The edit is a plain
  // function pointer, so the lambdas below may capture nothing and must spell out their amounts
  // and flags themselves.
  struct Case {
    const char* name;
    Edit edit;
  };
  const Case cases[] = {
      {"extrude region", [](const Mesh& m, const IdSet& f) { return extrude_faces(m, f, 0.1f, false); }},
      {"extrude each face", [](const Mesh& m, const IdSet& f) { return extrude_faces(m, f, 0.1f, true); }},
      {"inset region", [](const Mesh& m, const IdSet& f) { return inset_faces(m, f, 0.01f, true); }},
      {"inset each face", [](const Mesh& m, const IdSet& f) { return inset_faces(m, f, 0.01f, false); }},
      {"solidify", [](const Mesh& m, const IdSet& f) { return solidify_faces(m, f, 0.05f, false); }},
      {"loop cut", [](const Mesh& m, const IdSet&) { return loop_cut(m, IdSet{m.edges[0].id}, 0.5f, false); }},
      {"triangulate",
       [](const Mesh& m, const IdSet& f) -> std::optional<MeshEditResult> {
         // triangulate_faces returns its own result type, so its mesh and triangle ids are moved
         // into a MeshEditResult to fit the shared signature.
         auto result = triangulate_faces(m, f);
         if (!result) return std::nullopt;
         return MeshEditResult{std::move(result->mesh), std::move(result->triangle_ids)};
       }},
  };
  for (const Case& c : cases) {
    // Capturing c by reference works because it names an element of `cases`, which lives until the
    // test ends.
    test::expect_honours_work_progress(c.name, [&c] {
      const Mesh grid = test::pin_grid_mesh(64, false, false);
      IdSet half;
      // Takes the first 2048 of the 4096 faces in storage order. The selection therefore borders
      // untouched faces, which the edits must keep joined or leave alone. The loop cut ignores
      // this set and starts from the grid's first edge.
      for (std::size_t f = 0; f < grid.faces.size() / 2; ++f) half.insert(grid.faces[f].id);
      const auto result = c.edit(grid, half);
      EXPECT_TRUE(result);
      // A refused edit has already been recorded as a failure above; 0 merely avoids reading an
      // empty optional.
      return result ? test::mesh_fingerprint(result->mesh) : 0;
    });
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
