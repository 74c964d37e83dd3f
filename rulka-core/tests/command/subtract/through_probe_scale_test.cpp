// The probe and cut through give the same answers whatever the size of the
// object and however far it lies from the origin: the same turned scenes
// at unit size, scaled up and down, and moved out to 1e4.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/command/cut_through.hpp"
#include "support/mesh_fixtures.hpp"
#include "through_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

struct Placement {
  std::string name;
  float scale;
  float offset;
};

// Coordinates rounded to 32-bit floats hold about seven digits: an object
// 0.002 across at 1e4 would be two or three ulps wide, so that pairing is
// left out.
const std::vector<Placement> kPlacements = {
    {"unit", 1, 0}, {"x1000", 1000, 0}, {"x0.001", 0.001f, 0}, {"at 1e4", 1, 1e4f}, {"x1000 at 1e4", 1000, 1e4f},
};

struct Scene {
  Mesh mesh;
  Uuid source;
  Uuid far_side;
};

// A 2-cube probed from its top: its bare top, an inner face of the top, or
// that inner face above two loose walls larger than it at z 1.5 and 0.5.
enum class SceneKind { bare_top, inner_face, inner_walls };

Scene make_scene(SceneKind kind) {
  Scene scene;
  if (kind == SceneKind::bare_top) {
    scene.mesh = test::cube_mesh(2);
    scene.source = test::face_at(scene.mesh, 2, 2);
  } else {
    scene.mesh = test::cube_with_inner_top_face(2, 0.5f, 1.5f, scene.source);
  }
  scene.far_side = test::face_at(scene.mesh, 2, 0);
  if (kind == SceneKind::inner_walls) {
    for (const float z : {1.5f, 0.5f}) {
      Face wall;
      wall.id = new_uuid();
      for (const Vector3 p :
           {Vector3{0.2f, 0.2f, z}, Vector3{1.8f, 0.2f, z}, Vector3{1.8f, 1.8f, z}, Vector3{0.2f, 1.8f, z}}) {
        scene.mesh.vertices.push_back({new_uuid(), p});
        wall.vertex_ids.push_back(scene.mesh.vertices.back().id);
      }
      scene.mesh.faces.push_back(wall);
    }
  }
  return scene;
}

// What must not depend on placement: volumes are given at unit size.
struct Answers {
  std::optional<Uuid> opposite;
  std::vector<std::pair<Uuid, std::uint64_t>> crossings;
  std::vector<float> crossing_ts;
  std::uint8_t status = 0;
  std::size_t tunnel_faces = 0;
  IdSet removed;
  double unit_volume = 0;
  bool closed = false;
};

Answers answers_for(SceneKind kind, const Placement& placement) {
  ScopedSeededIds ids(51);
  Scene scene = make_scene(kind);
  test::place_skewed(scene.mesh, placement.scale, {placement.offset, placement.offset, placement.offset});
  Answers out;
  const ThroughProbe probe = probe_through_face(scene.mesh, scene.source);
  out.opposite = probe.opposite_face;
  for (const TunnelCrossing& c : probe.crossings) {
    out.crossings.emplace_back(c.face_id, c.corner_index);
    out.crossing_ts.push_back(c.t);
  }
  if (kind == SceneKind::inner_walls) return out;
  const CutThroughResult result = cut_face_through(scene.mesh, scene.source);
  out.status = result.status;
  out.tunnel_faces = result.tunnel_face_ids.size();
  out.removed = result.removed_face_ids;
  if (result.status == kCutThroughSucceeded && kind == SceneKind::inner_face) {
    out.closed = test::is_closed(result.mesh) && test::is_consistently_wound(result.mesh);
    out.unit_volume = test::signed_volume(result.mesh) / std::pow(double(placement.scale), 3);
  }
  return out;
}

TEST(ThroughProbeScale, AnswersDoNotDependOnSizeOrPlace) {
  for (const SceneKind kind : {SceneKind::bare_top, SceneKind::inner_face, SceneKind::inner_walls}) {
    const Answers unit = answers_for(kind, kPlacements[0]);
    ScopedSeededIds ids(51);
    const Scene scene = make_scene(kind);
    // The unit row itself is what the scene should give.
    ASSERT_EQ(unit.opposite, std::optional<Uuid>{scene.far_side});
    switch (kind) {
      case SceneKind::bare_top:
        EXPECT_EQ(unit.status, kCutThroughSucceeded);
        EXPECT_EQ(unit.removed, (IdSet{scene.source, scene.far_side}));
        break;
      case SceneKind::inner_face:
        EXPECT_EQ(unit.status, kCutThroughSucceeded);
        EXPECT_EQ(unit.tunnel_faces, 4u);
        EXPECT_TRUE(unit.closed);
        EXPECT_NEAR(unit.unit_volume, 8.0 - 2.0, 1e-4);
        break;
      case SceneKind::inner_walls: EXPECT_EQ(unit.crossings.size(), 8u); break;
    }
    for (const Placement& placement : kPlacements) {
      SCOPED_TRACE(placement.name + " scene " + std::to_string(static_cast<int>(kind)));
      const Answers got = answers_for(kind, placement);
      EXPECT_EQ(got.opposite, unit.opposite);
      EXPECT_EQ(got.crossings, unit.crossings);
      for (std::size_t i = 0; i < got.crossing_ts.size() && i < unit.crossing_ts.size(); ++i) {
        EXPECT_NEAR(got.crossing_ts[i], unit.crossing_ts[i], 1e-3f);
      }
      EXPECT_EQ(got.status, unit.status);
      EXPECT_EQ(got.tunnel_faces, unit.tunnel_faces);
      EXPECT_EQ(got.removed.size(), unit.removed.size());
      EXPECT_EQ(got.closed, unit.closed);
      EXPECT_NEAR(got.unit_volume, unit.unit_volume, 5e-3);
    }
  }
}

// Meshes from 0.1 to about ten across near the origin keep the fixed
// tolerances exactly; smaller ones shrink them, larger coordinates grow them.
TEST(ThroughProbeScale, FixedTolerancesStandAtUnitScale) {
  ScopedSeededIds ids(53);
  for (const float size : {0.1f, 1.0f, 2.0f, 9.0f}) {
    const ThroughTolerances t = through_tolerances(test::cube_mesh(size));
    EXPECT_EQ(t.distance(0.001f), 0.001f) << size;
    EXPECT_EQ(t.distance(1e-4f), 1e-4f) << size;
    EXPECT_EQ(t.size, 1.0f) << size;
  }
  EXPECT_LT(hull_tolerance(test::cube_mesh(0.002f)), 0.0001f);
  EXPECT_GT(hull_tolerance(test::cube_mesh(2000)), 0.001f);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
