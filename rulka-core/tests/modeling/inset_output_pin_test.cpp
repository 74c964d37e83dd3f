// Pins the exact output of inset (ids, float bits, order) on small grids, so
// that reworking its inner loops for speed cannot change a single bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/modeling/inset_faces.hpp"
#include "support/mesh_fingerprint.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

Mesh grid(std::size_t side, bool bumpy) { return test::pin_grid_mesh(side, bumpy, true); }

struct PinCase {
  const char* name;
  bool bumpy;
  bool region;
  bool two_regions;  // lower rows and a separate block on top
  std::uint64_t expected;
};

TEST(InsetOutputPin, GridsGiveTheSameBitsAsBefore) {
  const PinCase cases[] = {
      {"flat region", false, true, false, 0xc87efc12d8767a81},
      {"bumpy region", true, true, false, 0xced95ff5d82a3d7e},
      {"flat, two regions", false, true, true, 0x4cf9136f92c8184f},
      {"bumpy, two regions", true, true, true, 0xd57f03aabdee7ccc},
      {"bumpy, per face", true, false, false, 0xe6eb83d6f3be1f37},
  };
  for (const PinCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSeededIds seeded(5);
    const Mesh mesh = grid(8, c.bumpy);
    IdSet selected;
    for (std::size_t f = 0; f < 24; ++f) selected.insert(mesh.faces[f].id);
    if (c.two_regions) {
      for (std::size_t f : {50, 51, 58, 59}) selected.insert(mesh.faces[f].id);
    }
    const auto result = inset_faces(mesh, selected, 0.2f, c.region);
    ASSERT_TRUE(result);
    std::vector<Uuid> inner(result->element_ids.begin(), result->element_ids.end());
    std::sort(inner.begin(), inner.end());
    test::Fnv whole;
    whole.u32(static_cast<std::uint32_t>(test::mesh_fingerprint(result->mesh)));
    whole.u32(static_cast<std::uint32_t>(test::mesh_fingerprint(result->mesh) >> 32));
    whole.ids(inner);
    EXPECT_EQ(whole.h, c.expected) << std::hex << whole.h;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
