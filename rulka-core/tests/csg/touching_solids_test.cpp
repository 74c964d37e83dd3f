// Solids whose surfaces touch or lie in one plane besides crossing: a cutter
// turned a quarter turn in floats, whose faces miss the target's planes by
// rounding; dents centred on a sphere's surface; a cutter resting on the
// target's outside. Each cut is closed, clean and of the volume an
// independent measure gives; each refusal names its own cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/csg/exact_subtract.hpp"
#include "rulka/core/csg/subtract_mesh.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "rulka/core/scene/world_space_mesh.hpp"
#include "subtraction_scenes.hpp"
#include "support/mesh_checks.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka {
namespace RULKA_UNITY_ID {

void expect_clean_solid(const SubtractionResult& result, const std::string& name) {
  ASSERT_TRUE(result.changed) << name;
  // The volume's sign alone: a model scaled down holds under any fixed floor.
  EXPECT_TRUE(test::is_sound_mesh(result.mesh, {.closed = true, .euler = std::nullopt, .positive_volume = false}))
      << name;
  EXPECT_GT(test::signed_volume(result.mesh), 0) << name;
  EXPECT_EQ(test::coincident_vertex_count(result.mesh), 0u) << name;
  EXPECT_EQ(test::faces_with_zero_area_fan_triangle(result.mesh), 0u) << name;
}

// The mesh placed by the transform, as the command places it (32-bit
// rotations: a quarter turn leaves 1e-7 of noise in the coordinates).
Mesh placed(Mesh mesh, const Transform& transform) {
  SceneObject object;
  object.mesh = std::move(mesh);
  object.transform = transform;
  return world_space_object_mesh(object);
}

// The point turned as an object's rotation turns its vertices.
Vector3 turned(Vector3 point, EulerRotation rotation) {
  Mesh one;
  one.vertices.push_back({new_uuid(), point});
  Transform t;
  t.rotation = rotation;
  return placed(std::move(one), t).vertices[0].position;
}

// The 2-unit box minus the same box moved by one unit along x (half of it
// goes) or along x and y (a quarter), the cutter turned a quarter, half or
// three quarters about each axis, shifted by a hair, or the scene scaled or
// mirrored: each result is the plain box part, its area exact (a flap of
// no thickness would add to it) and no vertex beyond the cut.
TEST(TouchingSolids, FacesInOnePlaneAfterRoundingCutAsOnePlane) {
  ScopedSeededIds ids(302);
  struct Case {
    std::string name;
    Transform target, cutter;
    double volume, area, reach;  // reach: the result's largest x
  };
  std::vector<Case> cases;
  const float quarter = 1.5707964f;
  for (int axis = 0; axis < 3; ++axis) {
    for (int turns = 1; turns <= 3; ++turns) {
      for (const bool corner : {false, true}) {
        Transform cutter;
        cutter.position = {1, corner ? 1.0f : 0.0f, 0};
        (axis == 0 ? cutter.rotation.x : axis == 1 ? cutter.rotation.y : cutter.rotation.z) = quarter * turns;
        cases.push_back({"axis " + std::to_string(axis) + " turns " + std::to_string(turns) +
                             (corner ? " over the corner" : " over the side"),
                         {},
                         cutter,
                         corner ? 6.0 : 4.0,
                         corner ? 22.0 : 16.0,
                         corner ? 1.0 : 0.0});
      }
    }
  }
  for (const Vector3 shift : {Vector3{0, 1e-7f, 0}, Vector3{0, 0, -1e-7f}, Vector3{1e-7f, 1e-7f, 1e-7f}}) {
    Transform cutter;
    cutter.position = Vector3{1, 0, 0} + shift;
    cases.push_back({"shifted by a hair", {}, cutter, 4.0, 16.0, 0.0});
  }
  {
    // Scaled up and moved far out, turned about two axes; and mirrored.
    Transform target, cutter;
    target.scale = {1000, 1000, 1000};
    target.position = {5000, 0, 0};
    cutter.scale = {1000, 1000, 1000};
    cutter.position = {6000, 0, 0};
    cutter.rotation = {quarter, quarter * 2, 0};
    cases.push_back({"scaled up", target, cutter, 4e9, 16e6, 5000.0});
    Transform mirrored;
    mirrored.scale = {-1, 1, 1};
    mirrored.position = {1, 0, 0};
    mirrored.rotation.z = quarter;
    cases.push_back({"mirrored and turned", {}, mirrored, 4.0, 16.0, 0.0});
  }
  {
    // Target and cutter turned alike, at odd angles and Euler triples: the
    // half box, the quarter notch, the half box moved by a hair along the
    // turned y (the hair within the rounding), pockets lying along a face
    // and along an edge from inside, a square prism drilled through along
    // the turned z with a side in a face's plane, and the half box scaled
    // down and up. Their x is no
    // longer the cut's, so only volume and area tell.
    const float degree = 0.017453292f;
    const double anywhere = std::numeric_limits<double>::infinity();
    for (const EulerRotation turn :
         {EulerRotation{0, 0, 30 * degree}, EulerRotation{0, 45 * degree, 0}, EulerRotation{0, 7 * degree, 0},
          EulerRotation{0, 0, 60 * degree}, EulerRotation{30 * degree, 45 * degree, 60 * degree},
          EulerRotation{90 * degree, 90 * degree, 0}}) {
      const std::string name =
          "turned (" + std::to_string(turn.x) + ", " + std::to_string(turn.y) + ", " + std::to_string(turn.z) + ") ";
      const auto at = [&](Vector3 local, float scale = 1) {
        Transform t;
        t.rotation = turn;
        t.position = turned(local, turn);
        t.scale = {scale, scale, scale};
        return t;
      };
      const Transform target = at({});
      cases.push_back({name + "half", target, at({1, 0, 0}), 4.0, 16.0, anywhere});
      cases.push_back({name + "quarter", target, at({1, 1, 0}), 6.0, 22.0, anywhere});
      for (const float hair : {4e-7f, 1.5e-6f}) {
        cases.push_back(
            {name + "half moved by " + std::to_string(hair), target, at({1, hair, 0}), 4.0, 16.0, anywhere});
      }
      cases.push_back({name + "pocket along a face", target, at({0.5f, 0, 0}, 0.5f), 7.0, 28.0, anywhere});
      cases.push_back({name + "pocket along an edge", target, at({0.5f, 0.5f, 0}, 0.5f), 7.0, 26.0, anywhere});
      Transform drill = at({0.5f, 0, 0});
      drill.scale = {0.5f, 0.5f, 2};
      cases.push_back({name + "square prism drilled through along a face", target, drill, 6.0, 26.0, anywhere});
    }
    for (const float scale : {1e-3f, 1e3f}) {
      Transform target, cutter;
      target.rotation = cutter.rotation = {0, 0, 30 * degree};
      target.scale = cutter.scale = {scale, scale, scale};
      cutter.position = turned({scale, 0, 0}, target.rotation);
      const double s = scale;
      cases.push_back(
          {"turned half scaled by " + std::to_string(scale), target, cutter, 4 * s * s * s, 16 * s * s, anywhere});
    }
  }
  for (const Case& c : cases) {
    const Mesh target = placed(default_box_mesh(), c.target);
    Mesh cutter = placed(default_box_mesh(), c.cutter);
    if (c.cutter.scale.x < 0) {
      for (Face& face : cutter.faces) std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
    }
    const SubtractionResult result = subtract_mesh(target, cutter);
    expect_clean_solid(result, c.name);
    if (!result.changed) continue;
    const double size = std::cbrt(c.volume);
    EXPECT_NEAR(test::signed_volume(result.mesh), c.volume, 1e-6 * c.volume) << c.name;
    EXPECT_NEAR(test::surface_area(result.mesh), c.area, 1e-6 * c.area) << c.name;
    for (const Vertex& vertex : result.mesh.vertices) EXPECT_LE(vertex.position.x, c.reach + 1e-6 * size) << c.name;
  }
}

// A small sphere centred on a large one's surface, at heights where the cut
// leaves slivers that merge into neighbours which are slivers themselves.
// On a 256 x 128 sphere, the dent at azimuth 37 degrees, height 0.8 leaves
// a sliver whose normal rounds away when it starts at another corner.
TEST(TouchingSolids, DentsCentredOnASphereAreCutAtEveryHeight) {
  ScopedSeededIds ids(301);
  struct Row {
    float height, azimuth;
    bool fine_sphere;
  };
  std::vector<Row> rows;
  for (const float height : {0.03f, 0.046f, 0.05f, 0.056f}) {
    for (const float azimuth : {0.0f, 2.0f}) rows.push_back({height, azimuth, false});
  }
  rows.push_back({0.8f, 37 * 0.017453292f, true});
  const Mesh coarse = *build_sphere_mesh(220, false);
  const Mesh fine = test::uv_sphere_mesh(256, 128, 1.0);
  for (const Row& row : rows) {
    const Mesh& target = row.fine_sphere ? fine : coarse;
    const std::string name = "height " + std::to_string(row.height) + " azimuth " + std::to_string(row.azimuth);
    const float r = std::sqrt(1 - row.height * row.height);
    const Mesh dent =
        test::uv_sphere_mesh(24, 12, 0.08, {r * std::cos(row.azimuth), row.height, r * std::sin(row.azimuth)});
    const SubtractionResult result = subtract_mesh(target, dent);
    expect_clean_solid(result, name);
    const double removed = test::signed_volume(target) - test::signed_volume(result.mesh);
    EXPECT_NEAR(removed, test::shared_volume_by_rays(target, dent, row.fine_sphere ? 100 : 200), 1e-2 * removed)
        << name;
  }
}

// Refusals, each with its own cause and the target as it was: a cutter
// resting on the target from outside (on a face, along an edge, at a
// corner) takes nothing; a cylinder as wide as the box, standing or lying
// and as long as the box is wide, would leave four pieces meeting along
// lines.
TEST(TouchingSolids, RefusalsNameTheirCause) {
  ScopedSeededIds ids(303);
  struct Case {
    std::string name;
    Mesh cutter;
    SubtractionRefusal expected;
    Mesh target = default_box_mesh();
    // Where pieces meet at points and along lines, a corner there may
    // round onto another before the junction shows: either names it.
    std::optional<SubtractionRefusal> or_else = std::nullopt;
  };
  Transform lying;
  lying.rotation.z = 1.5707964f;
  const auto small_box_at = [](Vector3 at) {
    Transform t;
    t.position = at;
    t.scale = {0.5f, 0.5f, 0.5f};
    return placed(default_box_mesh(), t);
  };
  std::vector<Case> cases;
  cases.push_back({"resting on a face", small_box_at({1.5f, 0.2f, -0.1f}), SubtractionRefusal::cutter_misses_target});
  cases.push_back({"resting on an edge", small_box_at({1.5f, 1.5f, 0.3f}), SubtractionRefusal::cutter_misses_target});
  cases.push_back({"resting on a corner", small_box_at({1.5f, 1.5f, 1.5f}), SubtractionRefusal::cutter_misses_target});
  cases.push_back({"standing cylinder", build_cylinder_mesh(16), SubtractionRefusal::result_not_solid});
  cases.push_back({"lying cylinder", placed(build_cylinder_mesh(16), lying), SubtractionRefusal::result_not_solid});
  // The default torus around the default cylinder: its outer equator
  // touches the cylinder's sides, and what is left meets itself there.
  cases.push_back({"default torus around the default cylinder", build_torus_mesh(16, 0.28f),
                   SubtractionRefusal::result_not_solid, build_cylinder_mesh(16), SubtractionRefusal::result_too_fine});
  // A half-size box face to face with the turned box, turned alike.
  const float degree = 0.017453292f;
  for (const EulerRotation turn : {EulerRotation{0, 0, 7 * degree}, EulerRotation{0, 0, 30 * degree},
                                   EulerRotation{0, 0, 45 * degree}, EulerRotation{0, 30 * degree, 0}}) {
    Transform target_place, cutter_place;
    target_place.rotation = cutter_place.rotation = turn;
    cutter_place.position = turned({1.5f, 0, 0}, turn);
    cutter_place.scale = {0.5f, 0.5f, 0.5f};
    cases.push_back({"resting on a turned face " + std::to_string(turn.y + turn.z),
                     placed(default_box_mesh(), cutter_place), SubtractionRefusal::cutter_misses_target,
                     placed(default_box_mesh(), target_place)});
  }
  for (const Case& c : cases) {
    const Mesh& target = c.target;
    const SubtractionResult result = subtract_mesh(target, c.cutter);
    EXPECT_FALSE(result.changed) << c.name;
    EXPECT_EQ(result.mesh, target) << c.name;
    const SubtractionRefusal why = explain_subtraction_refusal(target, c.cutter, result.refusal);
    if (why != c.or_else) {
      EXPECT_EQ(why, c.expected) << c.name;
    }
  }
}

// Tori stacked along their axis (turned to lie along z, so that the
// line measure crosses the thin overlap): resting one on the other (top
// ring on bottom ring, and a coarse one on a fine one) takes nothing and is
// refused as a miss; sunk in by 0.001 the cut is a thin ring of the volume
// the line measure gives.
TEST(TouchingSolids, StackedToriRestingOrSunkInByAHair) {
  ScopedSeededIds ids(304);
  const double up = 1.5707963267948966;
  const Mesh target = test::torus_mesh(96, 48, 1.0, 0.35, up);
  for (const Mesh& resting :
       {test::torus_mesh(96, 48, 1.0, 0.35, up, {0, 0, 0.7f}), test::torus_mesh(40, 20, 1.0, 0.35, up, {0, 0, 0.7f})}) {
    const SubtractionResult result = subtract_mesh(target, resting);
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(explain_subtraction_refusal(target, resting, result.refusal), SubtractionRefusal::cutter_misses_target);
  }
  const Mesh sunk = test::torus_mesh(96, 48, 1.0, 0.35, up, {0, 0, 0.699f});
  const SubtractionResult result = subtract_mesh(target, sunk);
  expect_clean_solid(result, "sunk in");
  const double removed = test::signed_volume(target) - test::signed_volume(result.mesh);
  EXPECT_GT(removed, 0);
  EXPECT_NEAR(removed, test::shared_volume_by_rays(target, sunk, 400), 0.05 * removed);
}

// Cancel asked while a long cut runs ends it with WorkCancelled, wherever
// it is: the ring method's clipping and the exact cut's steps look for it.
TEST(TouchingSolids, CancelAskedDuringACutEndsIt) {
  ScopedSeededIds ids(305);
  const Mesh target = test::torus_mesh(160, 80, 1.0, 0.35);
  for (const float lift : {0.7f, 0.699f, 0.5f}) {
    const Mesh cutter = test::torus_mesh(160, 80, 1.0, 0.35, 0, {0, lift, 0});
    for (const float at : {0.02f, 0.09f, 0.3f, 0.7f}) {
      WorkProgress progress;
      std::atomic<bool> done{false};
      std::thread asker([&] {
        while (!done.load() && progress.fraction() < at) std::this_thread::yield();
        progress.request_cancel();
      });
      bool cancelled = false;
      try {
        const WorkScope scope(&progress);
        (void)subtract_mesh(target, cutter);
      } catch (const WorkCancelled&) {
        cancelled = true;
      }
      done = true;
      asker.join();
      // A cut that finished before the asker saw the fraction is no fault.
      if (!cancelled) {
        EXPECT_GE(progress.fraction(), at) << lift << " " << at;
      }
    }
  }
}

// A cutter equal to its target: the corefinement's search for crossings
// meets every face pair lying on each other and reports nothing of its own
// until its end, yet the bar must move meanwhile (and Cancel still acts,
// as above). The search runs from 0.19 of the whole (the ring method's
// tenth, then the exact cut's setup) to well before its splitting.
TEST(TouchingSolids, ProgressMovesWhileACutterEqualToItsTargetIsCut) {
  ScopedSeededIds ids(306);
  const Mesh target = test::torus_mesh(80, 40, 1.0, 0.35);
  const Mesh cutter = test::torus_mesh(80, 40, 1.0, 0.35);
  WorkProgress progress;
  std::atomic<bool> done{false};
  std::vector<float> seen;
  std::thread watcher([&] {
    float last = -1;
    while (!done.load()) {
      const float f = progress.fraction();
      if (f != last) seen.push_back(last = f);
      std::this_thread::yield();
    }
  });
  {
    const WorkScope scope(&progress);
    (void)subtract_mesh(target, cutter);
  }
  done = true;
  watcher.join();
  const auto searching = std::count_if(seen.begin(), seen.end(), [](float f) { return f > 0.191f && f < 0.5f; });
  EXPECT_GE(searching, 3);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka
