/*
 * Judges the mesh an algorithm returns by what its faces use. is_sound_mesh runs its checks in
 * sequence and returns the first failure, so the volume is measured after the surface has proved
 * closed and consistently wound. The Euler and open side counts read the faces alone and ignore
 * the stored edge list.
 */
#include "support/mesh_checks.hpp"

#include "rulka/base/id_hash.hpp"

#include "rulka/core/mesh/mesh_validity.hpp"
#include "support/mesh_comparisons.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::test {

long euler_characteristic(const Mesh& mesh) {
  IdSet used;
  EdgeKeySet sides;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) {
      used.insert(face.vertex_ids[i]);
      sides.insert(make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n]));
    }
  }
  return static_cast<long>(used.size()) - static_cast<long>(sides.size()) + static_cast<long>(mesh.faces.size());
}

std::size_t open_side_count(const Mesh& mesh) {
  EdgeKeyMap<int> uses;
  for (const Face& face : mesh.faces) {
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t i = 0; i < n; ++i) ++uses[make_edge_key(face.vertex_ids[i], face.vertex_ids[(i + 1) % n])];
  }
  std::size_t open = 0;
  // A lone quad has 4 open sides. A side shared by three faces is not open either and adds
  // nothing.
  for (const auto& [key, count] : uses) open += count == 1 ? 1 : 0;
  return open;
}

::testing::AssertionResult is_sound_mesh(const Mesh& mesh, MeshShape shape) {
  if (!validate_mesh(mesh)) return ::testing::AssertionFailure() << "a face is not valid";
  if (auto r = has_unique_ids(mesh); !r) return r;
  if (auto r = edges_match_wound_and_closed(mesh, shape.closed); !r) return r;
  if (shape.closed && shape.positive_volume) {
    if (const double v = signed_volume(mesh); !(v > 1e-6)) return ::testing::AssertionFailure() << "volume " << v;
  }
  // This runs for open results too, and the default expects 2. A lone quad gives 4 - 4 + 1 = 1, so
  // its caller must set 1 or clear the value.
  if (shape.euler) {
    if (const long chi = euler_characteristic(mesh); chi != *shape.euler) {
      return ::testing::AssertionFailure() << "Euler characteristic " << chi << ", expected " << *shape.euler;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rulka::test
