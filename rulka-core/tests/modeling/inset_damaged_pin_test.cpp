// Pins inset's exact output on damaged input (repeated face or vertex ids,
// corners without a vertex, two-corner faces, selected ids that name no
// face), where its flat look-up tables fall back to other paths. Recorded
// from the id-keyed code; the digest includes the next id drawn after the
// call, so a failing call must consume the same ids as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/inset_faces.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

Mesh damaged_pin_grid(std::size_t side, bool bumpy) { return test::pin_grid_mesh(side, bumpy, false); }

struct DamageCase {
  const char* name;
  std::function<void(Mesh&)> damage;
  std::uint64_t expected[4];  // flat per face, flat region, bumpy per face, bumpy region
};

TEST(InsetDamagedPin, DamagedInputGivesTheSameBitsAsBefore) {
  const DamageCase cases[] = {
      {"repeated face id",
       [](Mesh& m) { m.faces[3].id = m.faces[0].id; },
       {0x4a2b143705892ef9, 0x6668178d0eb63573, 0x181c8d3d0ca6f717, 0x6668178d0eb63573}},
      {"selected face id repeated on an unselected face",
       [](Mesh& m) { m.faces[12].id = m.faces[14].id; },
       {0x4285b31b06511992, 0xc3a1ab258091d003, 0xa85dcd0cec38090d, 0xc3a1ab258091d003}},
      {"corner without a vertex",
       [](Mesh& m) { m.faces[1].vertex_ids[1] = new_uuid(); },
       {0x648019b57b721a8a, 0xe5e94a45b82d0bdc, 0xf270e536fe3eff97, 0xe5e94a45b82d0bdc}},
      {"repeated vertex id, later one moved",
       [](Mesh& m) {
         Vertex copy = m.vertices[6];
         copy.position.z += 0.25f;
         m.vertices.push_back(copy);
       },
       {0x0f8557061c37d4b6, 0x7cd4c04b1c965e42, 0xef914fd46a4dcae0, 0x7cd4c04b1c965e42}},
      {"two-corner face",
       [](Mesh& m) { m.faces[4].vertex_ids.resize(2); },
       {0x5869dde81c2962e2, 0x6668178d0eb63573, 0x91c6271101d33801, 0x6668178d0eb63573}},
      {"undamaged", [](Mesh&) {}, {0x9dc00a021266f6cb, 0x352694df5647ce56, 0x80960862befb6d46, 0xad5863ddf904371f}},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int variant = 0; variant < 4; ++variant) {
      SCOPED_TRACE(variant);
      const bool bumpy = variant >= 2;
      const bool region = variant % 2 == 1;
      ScopedSeededIds seeded(7);
      Mesh mesh = damaged_pin_grid(4, bumpy);
      c.damage(mesh);
      // Two square regions touching at a corner, and an id that names no
      // face.
      IdSet selected{new_uuid()};
      for (const std::size_t f : {0, 1, 4, 5, 10, 11, 14, 15}) selected.insert(mesh.faces[f].id);
      const auto result = inset_faces(mesh, selected, 0.2f, region);
      test::Fnv digest;
      digest.u32(result ? 1 : 0);
      if (result) {
        const std::uint64_t mesh_digest = test::mesh_fingerprint(result->mesh);
        digest.u32(static_cast<std::uint32_t>(mesh_digest));
        digest.u32(static_cast<std::uint32_t>(mesh_digest >> 32));
        digest.ids(sorted_ids(result->element_ids));
      }
      digest.id(new_uuid());
      EXPECT_EQ(digest.h, c.expected[variant]) << std::hex << "0x" << digest.h;
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
