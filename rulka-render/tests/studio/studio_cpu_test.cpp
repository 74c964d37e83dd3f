// The CPU side of the studio: lights and their shadow layers, the atlas
// layout, the scene extent, corner normals, accumulation weights, the
// mirrored projection and the glass order.
#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <span>

#include "rulka/base/float.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "rulka/render/scene/scene_geometry.hpp"
#include "rulka/render/studio/studio_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

SceneObject light_object(SceneLightKind kind, bool shadow, bool enabled = true) {
  SceneObject object = new_scene_object("Light");
  object.transform.position = {0, 3, 0};
  SceneComponents components;
  SceneLight light;
  light.kind = kind;
  light.casts_shadow = shadow;
  light.enabled = enabled;
  components.light = light;
  object.components = components;
  return object;
}

ProjectModel lit_model(std::vector<SceneObject> lights) {
  ProjectModel model = testing::empty_model();
  model.render_settings.is_studio_renderer_enabled = true;
  model.render_settings.uses_scene_lights = true;
  model.objects = std::move(lights);
  return model;
}

TEST(StudioLights, ShadowLayersFollowTheLightOrder) {
  ScopedSeededIds ids(1);
  ProjectModel model =
      lit_model({light_object(SceneLightKind::point, true), light_object(SceneLightKind::directional, true, false),
                 light_object(SceneLightKind::point, true), light_object(SceneLightKind::directional, true)});
  std::vector<SceneLightRecord> records = collect_scene_light_records(model);
  ASSERT_EQ(records.size(), 3u);  // the disabled light has no record
  const std::vector<Matrix4> matrices = build_scene_light_shadows(model, {}, records);
  EXPECT_EQ(matrices.size(), 13u);
  EXPECT_EQ(records[0].parameters[3], 1.0f);
  EXPECT_EQ(records[1].parameters[3], 7.0f);
  EXPECT_EQ(records[2].parameters[3], 13.0f);

  for (bool studio : {false, true}) {
    ProjectModel off = model;
    off.render_settings.is_studio_renderer_enabled = studio;
    off.render_settings.uses_scene_lights = !studio;
    std::vector<SceneLightRecord> plain = collect_scene_light_records(off);
    EXPECT_TRUE(build_scene_light_shadows(off, {}, plain).empty());
    for (const SceneLightRecord& r : plain) EXPECT_EQ(r.parameters[3], 0.0f);
  }
}

TEST(StudioLights, NothingThatIsNotANumberReachesTheRecord) {
  ScopedSeededIds ids(2);
  SceneObject object = light_object(SceneLightKind::spot, true);
  SceneLight& light = *object.components->light;
  light.range = NAN;
  light.width = NAN;
  light.height = -3;
  light.intensity = NAN;
  light.color = {NAN, -1, 0.5f};
  light.inner_angle = NAN;
  light.outer_angle = NAN;
  light.falloff_exponent = NAN;
  ProjectModel model = lit_model({object});
  std::vector<SceneLightRecord> records = collect_scene_light_records(model);
  const std::vector<Matrix4> matrices = build_scene_light_shadows(model, {}, records);
  ASSERT_EQ(records.size(), 1u);
  const SceneLightRecord& r = records[0];
  EXPECT_EQ(r.direction_range[3], 0.001f);
  EXPECT_EQ(r.right_width[3], 0.001f);
  EXPECT_EQ(r.up_height[3], 0.001f);
  EXPECT_EQ(r.color_intensity, (Lane{0, 0, 0.5f, 0}));
  for (const Lane* lane :
       {&r.position_kind, &r.direction_range, &r.color_intensity, &r.right_width, &r.up_height, &r.parameters}) {
    for (float v : *lane) EXPECT_TRUE(std::isfinite(v));
  }
  ASSERT_EQ(matrices.size(), 1u);
  for (float v : matrices[0]) EXPECT_TRUE(std::isfinite(v));
}

TEST(StudioLights, AtlasLayout) {
  struct Case {
    std::uint64_t layers;
    std::uint32_t limit;
    std::uint32_t columns;
    std::uint32_t pages;
  };
  for (const Case& c : {Case{0, 2048, 1, 1}, Case{1, 2048, 1, 1}, Case{256, 2048, 1, 256}, Case{300, 256, 2, 75},
                        Case{300, 2048, 2, 75}, Case{1025, 256, 3, 114}, Case{13, 4, 2, 4}}) {
    const AtlasLayout layout = light_shadow_atlas_layout(c.layers, c.limit);
    EXPECT_EQ(layout.columns, c.columns) << c.layers;
    EXPECT_EQ(layout.pages, c.pages) << c.layers;
  }
}

TEST(StudioScene, FloorDetection) {
  ScopedSeededIds ids(3);
  const auto scene = [](Mesh content, Vector3 plane_scale) {
    ProjectModel model = testing::empty_model();
    SceneObject plane = testing::object_with_mesh(
        "Plane", testing::mesh_of({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {{0, 3, 2, 1}, {0, 1, 2, 3}}));
    plane.transform.scale = plane_scale;
    SceneObject thing = testing::object_with_mesh("Thing", std::move(content));
    thing.transform.position = {0, 1, 0};
    model.objects = {std::move(plane), std::move(thing)};
    return model;
  };
  const auto extent_of = [](const ProjectModel& model) {
    return compute_scene_extent(model, build_draw_list(model, true, false));
  };
  // A sphere on a wide plane: the plane is the floor and casts no key shadow.
  const ProjectModel sphere = scene(*build_sphere_mesh(16, false), {4, 1, 4});
  const SceneExtent a = extent_of(sphere);
  ASSERT_TRUE(a.floor_found);
  EXPECT_EQ(a.floor_object_id, sphere.objects[0].id);
  EXPECT_FLOAT_EQ(a.floor_height, 0.0f);
  EXPECT_FALSE(a.key_shadow_casters.contains(sphere.objects[0].id));
  // A 6-face box on it: the plane still casts, and is still the floor.
  const ProjectModel box = scene(testing::box_mesh(1), {4, 1, 4});
  const SceneExtent b = extent_of(box);
  EXPECT_TRUE(b.key_shadow_casters.contains(box.objects[0].id));
  ASSERT_TRUE(b.floor_found);
  EXPECT_EQ(b.floor_object_id, box.objects[0].id);
  // A lone box at least 1 wide is its own floor, at its bottom; a narrow one is not.
  ProjectModel lone = testing::empty_model();
  lone.objects = {testing::object_with_mesh("Box", testing::box_mesh(2))};
  const SceneExtent c = extent_of(lone);
  ASSERT_TRUE(c.floor_found);
  EXPECT_FLOAT_EQ(c.floor_height, -1.0f);
  lone.objects[0].transform.scale = {0.4f, 1, 1};
  EXPECT_FALSE(extent_of(lone).floor_found);
  // Thirteen faces or more never make a floor.
  ProjectModel round = testing::empty_model();
  round.objects = {testing::object_with_mesh("Sphere", *build_sphere_mesh(16, false))};
  EXPECT_FALSE(extent_of(round).floor_found);
}

TEST(StudioScene, ReversedBoxFaceTurnsOutwardOthersKeepTheirWinding) {
  ScopedSeededIds ids(4);
  ProjectModel model = testing::empty_model();
  model.render_settings.is_studio_renderer_enabled = true;
  // A box with its top face reversed, and a loose triangle above it reversed.
  Mesh mesh = testing::box_mesh(2);
  for (Face& face : mesh.faces) {
    bool top = true;
    for (const Uuid& id : face.vertex_ids) {
      for (const Vertex& v : mesh.vertices) top = top && (v.id != id || v.position.y > 0.5f);
    }
    if (top) std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
  }
  model.objects = {testing::object_with_mesh("Box", mesh)};
  const DrawList records = build_draw_list(model, true, false);
  const std::vector<StudioObjectCpu> objects = build_studio_objects(model, model.render_settings, records, 4096);
  ASSERT_EQ(objects.size(), 1u);
  int top = 0;
  for_each_studio_triangle(objects[0], [&](const StudioTriangleView& tri) {
    if (tri.positions[0].y > 0.5f && tri.positions[1].y > 0.5f && tri.positions[2].y > 0.5f) {
      for (const std::uint32_t v : tri.vertices) EXPECT_GT(objects[0].normals[v].y, 0.99f);
      ++top;
    }
  });
  EXPECT_EQ(top, 2);
}

// The smoothing rule read directly: each corner sums, over every face of its
// vertex, the faces whose normal lies within the angle of its own face's. For
// fixtures where no face lies on a side of the object's box.
std::vector<std::array<Vector3, 3>> corner_normals_by_the_rule(std::span<const StudioTriangle> triangles,
                                                               std::span<const std::uint32_t> faces,
                                                               std::span<const std::array<std::uint32_t, 3>> vertices,
                                                               float angle_degrees) {
  std::map<std::uint32_t, Vector3> sum;
  std::map<std::uint32_t, float> area;
  std::map<std::uint32_t, std::set<std::uint32_t>> faces_of_vertex;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const auto& p = triangles[t].positions;
    const Vector3 c = cross(p[1] - p[0], p[2] - p[0]);
    sum[faces[t]] += c;
    area[faces[t]] += length_of(c) * 0.5f;
    for (const std::uint32_t v : vertices[t]) faces_of_vertex[v].insert(faces[t]);
  }
  std::map<std::uint32_t, Vector3> normal;
  for (const auto& [f, s] : sum) {
    const float l = length_of(s);
    normal[f] = l > kFloatEpsilon ? s / l : Vector3{};
  }
  const float threshold = std::cos(angle_degrees * 0.017453292f);
  std::vector<std::array<Vector3, 3>> out(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const Vector3 own = normal[faces[t]];
    for (std::size_t k = 0; k < 3; ++k) {
      Vector3 n{};
      for (const std::uint32_t g : faces_of_vertex[vertices[t][k]]) {
        if (dot(own, normal[g]) >= threshold) n += normal[g] * std::max(area[g], 0.0001f);
      }
      out[t][k] = dot(n, n) > 1e-12f ? n / length_of(n) : own;
    }
  }
  return out;
}

// A vertex of thousands of faces (the apex of a ragged cone, faces of one or
// two triangles, some of them degenerate) gets the faces the rule names,
// whether all of them, an arc of them or scattered ones.
TEST(StudioScene, SmoothedNormalsAtAVertexOfManyFacesFollowTheRule) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
  for (const float height : {0.0f, 0.6f, 2.5f}) {
    constexpr std::uint32_t kRing = 500;
    std::vector<Vector3> ring(kRing);
    for (std::uint32_t i = 0; i < kRing; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kRing;
      const float r = height == 0.0f ? 1.0f : 1.0f + 0.4f * jitter(random);
      ring[i] = {r * std::cos(a), height == 0.0f ? 0.0f : 0.3f * jitter(random), r * std::sin(a)};
    }
    ring[10] = ring[11];  // a triangle without area
    const Vector3 apex{0.01f, height, -0.02f};
    std::vector<StudioTriangle> triangles;
    std::vector<std::uint32_t> faces;
    std::vector<std::array<std::uint32_t, 3>> vertices;
    for (std::uint32_t i = 0; i < kRing; ++i) {
      const std::uint32_t j = (i + 1) % kRing;
      StudioTriangle tri;
      tri.positions = {apex, ring[j], ring[i]};
      triangles.push_back(tri);
      faces.push_back(i / 2);  // two triangles a face, one apart from the rest
      vertices.push_back({kRing, j, i});
    }
    for (const float angle : {1.0f, 30.0f, 75.0f, 120.0f}) {
      const auto fast = compute_corner_normals(triangles, faces, vertices, true, angle);
      const auto rule = corner_normals_by_the_rule(triangles, faces, vertices, angle);
      ASSERT_EQ(fast.size(), rule.size());
      for (std::size_t t = 0; t < fast.size(); ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
          ASSERT_NEAR(fast[t][k].x, rule[t][k].x, 2e-5f) << "height " << height << " angle " << angle << " at " << t;
          ASSERT_NEAR(fast[t][k].y, rule[t][k].y, 2e-5f) << "height " << height << " angle " << angle << " at " << t;
          ASSERT_NEAR(fast[t][k].z, rule[t][k].z, 2e-5f) << "height " << height << " angle " << angle << " at " << t;
        }
      }
    }
  }
}

// An object large enough to be smoothed in pieces on helper threads gets
// the normals, bit for bit, that one thread gives it: a jittered grid of
// quads, two triangles each, over several pieces of faces, vertices and
// triangles, scattered quads of it raised onto the top of its box (whose
// normals face away from its centre).
TEST(StudioScene, SmoothedNormalsOfALargeObjectDoNotDependOnTheThreads) {
  constexpr std::uint32_t kSide = 260;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  std::vector<Vector3> points;
  for (std::uint32_t z = 0; z <= kSide; ++z) {
    for (std::uint32_t x = 0; x <= kSide; ++x) points.push_back({float(x), jitter(random), float(z)});
  }
  for (std::uint32_t z = 0; z < kSide; z += 37) {
    for (std::uint32_t x = 0; x < kSide; x += 41) {
      for (const std::uint32_t corner : {0u, 1u, kSide + 1, kSide + 2}) points[z * (kSide + 1) + x + corner].y = 0.5f;
    }
  }
  std::vector<StudioTriangle> triangles;
  std::vector<std::uint32_t> faces;
  std::vector<std::array<std::uint32_t, 3>> vertices;
  for (std::uint32_t z = 0; z < kSide; ++z) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const std::uint32_t a = z * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
      for (const std::array<std::uint32_t, 3> corners : {std::array{a, b, d}, std::array{a, d, c}}) {
        triangles.push_back({{points[corners[0]], points[corners[1]], points[corners[2]]}});
        faces.push_back(z * kSide + x);
        vertices.push_back(corners);
      }
    }
  }
  ASSERT_GT(faces.back(), 65536u);
  for (const float angle : {20.0f, 75.0f}) {
    // One usable core: no helpers.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const auto alone = compute_corner_normals(triangles, faces, vertices, true, angle);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    const auto shared = compute_corner_normals(triangles, faces, vertices, true, angle);
    ASSERT_EQ(alone.size(), shared.size());
    EXPECT_EQ(std::memcmp(alone.data(), shared.data(), alone.size() * sizeof alone[0]), 0) << "angle " << angle;
    // The raised quads (the grid's triangles face down) face up, in every piece.
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      const std::uint32_t z = faces[t] / kSide, x = faces[t] % kSide;
      if (z % 37 == 0 && x % 41 == 0) {
        ASSERT_GT(shared[t][0].y, 0.9f) << "face " << faces[t] << " angle " << angle;
      }
    }
    // A face's triangles apart (every second triangle moved to the end) give
    // the same normals: the incidences of faces drawn together are sorted
    // piece by piece, those of faces drawn apart all at once. Only the order
    // of a face's corners when its centre is taken may differ.
    std::vector<StudioTriangle> apart_triangles;
    std::vector<std::uint32_t> apart_faces;
    std::vector<std::array<std::uint32_t, 3>> apart_vertices;
    for (const std::size_t odd : {0u, 1u}) {
      for (std::size_t t = odd; t < triangles.size(); t += 2) {
        apart_triangles.push_back(triangles[t]);
        apart_faces.push_back(faces[t]);
        apart_vertices.push_back(vertices[t]);
      }
    }
    const auto apart = compute_corner_normals(apart_triangles, apart_faces, apart_vertices, true, angle);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      const std::size_t u = t % 2 == 0 ? t / 2 : triangles.size() / 2 + t / 2;
      for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_NEAR(apart[u][k].x, shared[t][k].x, 1e-5f) << t << " angle " << angle;
        ASSERT_NEAR(apart[u][k].y, shared[t][k].y, 1e-5f) << t << " angle " << angle;
        ASSERT_NEAR(apart[u][k].z, shared[t][k].z, 1e-5f) << t << " angle " << angle;
      }
    }
  }
}

// The vertices and indices draw the display's triangles in its order, each
// followed by its painted cells: a box with two materials (its flat form
// groups triangles by material, the display keeps face order), a face of
// it hidden, one painted, and a subdivided sphere beside it.
TEST(StudioScene, IndicesDrawTheDisplayTrianglesInOrder) {
  ScopedSeededIds ids(6);
  ProjectModel model = testing::empty_model();
  Material red;
  red.id = new_uuid();
  red.color = {1, 0, 0, 1};
  model.materials.push_back(red);
  SceneObject box = testing::object_with_mesh("Box", testing::box_mesh(2));
  box.mesh.faces[1].material_id = red.id;
  box.mesh.faces[4].material_id = red.id;
  box.hidden_face_ids.insert(box.mesh.faces[2].id);
  StoredGrid grid;
  grid.subdivisions = grid.columns = grid.rows = 2;
  grid.cells = {red.id, std::nullopt, std::nullopt, red.id};
  box.mesh.faces[3].paint_grid = grid;
  SceneObject sphere = testing::object_with_mesh("Sphere", *build_sphere_mesh(24, false));
  sphere.transform.position = {4, 0, 0};
  sphere.subdivision_level = 3;  // vertices in several pieces
  model.objects = {box, sphere};
  const DrawList records = build_draw_list(model, true, true);
  const std::vector<StudioObjectCpu> objects = build_studio_objects(model, model.render_settings, records, 4096);
  ASSERT_EQ(objects.size(), 2u);
  std::vector<std::array<Vector3, 3>> expected;
  for (const DrawnMesh& mesh : records.meshes) {
    for (std::size_t k = 0; k < mesh.triangle_count(); ++k) expected.push_back(triangle_world_corners(mesh, k));
  }
  ASSERT_TRUE(records.meshes[0].paint_grids);
  ASSERT_GE(objects[1].pieces.size(), 2u);
  std::vector<std::array<Vector3, 3>> drawn;
  for (const StudioObjectCpu& object : objects) {
    std::vector<Vector3> world(object.vertex_count);
    std::vector<StudioVertex> scratch;
    build_studio_vertices(object, SelectionState{}, nullptr, scratch,
                          [&](std::uint32_t first, std::span<const StudioVertex> piece) {
                            for (std::size_t i = 0; i < piece.size(); ++i) {
                              world[first + i] = {piece[i].world[0], piece[i].world[1], piece[i].world[2]};
                            }
                          });
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> index_scratch;
    build_studio_indices(object, index_scratch, [&](std::uint32_t first, std::span<const std::uint32_t> piece) {
      ASSERT_EQ(first, indices.size());
      indices.insert(indices.end(), piece.begin(), piece.end());
    });
    ASSERT_EQ(indices.size(), 3u * object.triangle_count);
    for (std::size_t i = 0; i < indices.size(); i += 3) {
      for (std::size_t c = 0; c < 3; ++c) ASSERT_LT(indices[i + c], object.vertex_count);
      drawn.push_back({world[indices[i]], world[indices[i + 1]], world[indices[i + 2]]});
    }
  }
  EXPECT_EQ(drawn, expected);
}

TEST(StudioScene, ShortAtlasIsPaddedAndAnOversizedOneShowsUnpainted) {
  ScopedSeededIds ids(5);
  ProjectModel model = testing::empty_model();
  SceneObject object = testing::object_with_mesh("Box", testing::box_mesh(1));
  MaterialAtlas atlas;
  atlas.width = 4;
  atlas.height = 2;
  atlas.texels = {0, 1, 2};  // 3 of 8
  atlas.material_ids = {model.materials[0].id, new_uuid()};
  object.uv_workspace.material_atlas = atlas;
  model.objects = {object};
  const DrawList records = build_draw_list(model, true, false);
  std::vector<StudioObjectCpu> objects = build_studio_objects(model, model.render_settings, records, 4096);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_TRUE(objects[0].overlay);
  // The overlay draws the base pass's triangles again: no vertex of its own.
  EXPECT_EQ(objects[0].vertex_count, 24u);
  EXPECT_EQ(objects[0].triangle_count, 12u);
  EXPECT_EQ(objects[0].atlas_indices, (std::vector<std::uint32_t>{0, 1, 2, 65535, 65535, 65535, 65535, 65535}));
  ASSERT_EQ(objects[0].palette.size(), 2u);
  EXPECT_EQ(objects[0].palette[1].color[3], 0.0f);  // unknown material: transparent
  objects = build_studio_objects(model, model.render_settings, records, 2);
  EXPECT_FALSE(objects[0].overlay);
  EXPECT_EQ(objects[0].atlas_indices, std::vector<std::uint32_t>{65535});
}

// The palette colour the paint texture holds at a frame point of a face,
// through the corners' coordinates of the triangle of the face that holds
// it (none for an unpainted texel); nothing when no triangle holds it.
std::optional<std::optional<Lane>> paint_at(const StudioObjectCpu& object, const DrawnMesh& mesh, std::uint32_t face,
                                            const PolygonFrame& frame, Vector2 point) {
  const FlatMesh& flat = *mesh.placed->flat;
  const std::vector<Vector2>& uvs = object.runs[0].paint_uvs;
  for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
    const std::uint32_t t = mesh.flat_triangle(k);
    if (flat.triangle_source_faces[t] != face) continue;
    std::array<Vector2, 3> a{};
    std::array<Vector2, 3> uv{};
    for (std::size_t c = 0; c < 3; ++c) {
      a[c] = paint_frame_coordinates(frame, flat.positions[flat.indices[3 * t + c]]);
      uv[c] = uvs[flat.indices[3 * t + c]];
    }
    const float det = (a[1].y - a[2].y) * (a[0].x - a[2].x) + (a[2].x - a[1].x) * (a[0].y - a[2].y);
    const float w0 = ((a[1].y - a[2].y) * (point.x - a[2].x) + (a[2].x - a[1].x) * (point.y - a[2].y)) / det;
    const float w1 = ((a[2].y - a[0].y) * (point.x - a[2].x) + (a[0].x - a[2].x) * (point.y - a[2].y)) / det;
    const float w2 = 1 - w0 - w1;
    if (w0 < -1e-5f || w1 < -1e-5f || w2 < -1e-5f) continue;
    const Vector2 at = uv[0] * w0 + uv[1] * w1 + uv[2] * w2;
    const auto x = static_cast<std::uint32_t>(at.x * static_cast<float>(object.atlas_width));
    const auto y = static_cast<std::uint32_t>((1 - at.y) * static_cast<float>(object.atlas_height));
    if (x >= object.atlas_width || y >= object.atlas_height) return std::optional<Lane>();
    const std::uint32_t index = object.atlas_indices[static_cast<std::size_t>(y) * object.atlas_width + x];
    if (index >= object.palette.size()) return std::optional<Lane>();
    return std::optional<Lane>(object.palette[index].color);
  }
  return std::nullopt;
}

// Cell paint is drawn through the paint texture on the faces' own corners:
// no vertex of its own, and every cell's centre and every corner of a face
// (where rounding would reach a neighbour's block) reads that face's cell,
// at odd scales and angles.
TEST(StudioScene, PaintGridsAreReadThroughTheFacesOwnCorners) {
  ScopedSeededIds ids(7);
  for (const float scale : {1e-3f, 1.0f, 1e3f}) {
    SCOPED_TRACE(scale);
    ProjectModel model = testing::empty_model();
    const Uuid red = model.materials[0].id;
    Material blue;
    blue.id = new_uuid();
    blue.color = {0, 0, 1, 0.25f};
    model.materials.push_back(blue);
    SceneObject box = testing::object_with_mesh("Box", testing::box_mesh(2 * scale));
    box.transform.rotation = {0.3f, 0.5f, -0.1f};
    // The box itself turned at odd angles: its faces' frames are not its axes.
    for (Vertex& v : box.mesh.vertices) {
      const Vector3 p = v.position;
      const float c = std::cos(0.7f), s = std::sin(0.7f);
      const Vector3 q{c * p.x - s * p.y, s * p.x + c * p.y, p.z};
      const float c2 = std::cos(0.4f), s2 = std::sin(0.4f);
      v.position = {q.x, c2 * q.y - s2 * q.z, s2 * q.y + c2 * q.z};
    }
    for (std::size_t f = 0; f < box.mesh.faces.size(); ++f) {
      StoredGrid grid;
      grid.subdivisions = grid.columns = 3;
      grid.rows = 2;
      for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t pick = (i + f) % 3;
        grid.cells.push_back(pick == 0   ? std::optional<Uuid>(red)
                             : pick == 1 ? std::optional<Uuid>(blue.id)
                                         : std::nullopt);
      }
      box.mesh.faces[f].paint_grid = grid;
    }
    model.objects = {box};
    const DrawList records = build_draw_list(model, true, true);
    const std::vector<StudioObjectCpu> objects = build_studio_objects(model, model.render_settings, records, 4096);
    ASSERT_EQ(objects.size(), 1u);
    const StudioObjectCpu& object = objects[0];
    ASSERT_TRUE(object.overlay);
    EXPECT_EQ(object.vertex_count, 24u);
    EXPECT_EQ(object.triangle_count, 12u);
    const Mesh& mesh = model.objects[0].mesh;
    for (std::uint32_t f = 0; f < mesh.faces.size(); ++f) {
      std::vector<Vector3> corners;
      for (const Uuid& id : mesh.faces[f].vertex_ids) {
        for (const Vertex& v : mesh.vertices) {
          if (v.id == id) corners.push_back(v.position);
        }
      }
      const std::optional<PolygonFrame> frame = compute_polygon_frame(corners);
      ASSERT_TRUE(frame);
      const StoredGrid& grid = *mesh.faces[f].paint_grid;
      // The cell a frame point lies in, a point on the grid's edge in the
      // edge's cells.
      const auto cell_of = [&](Vector2 point) {
        const auto column = static_cast<std::size_t>(std::clamp(std::floor(point.x * 3), 0.0f, 2.0f));
        const auto row = static_cast<std::size_t>(std::clamp(std::floor(point.y * 2), 0.0f, 1.0f));
        return row * 3 + column;
      };
      std::size_t inside = 0;
      const auto expect_cell = [&](Vector2 point) {
        const auto got = paint_at(object, records.meshes[0], f, *frame, point);
        if (!got) return;
        ++inside;
        const std::optional<Uuid>& want = grid.cells[cell_of(point)];
        SCOPED_TRACE("face " + std::to_string(f) + " at " + std::to_string(point.x) + ", " + std::to_string(point.y));
        if (!want) {
          EXPECT_FALSE(*got);
          return;
        }
        ASSERT_TRUE(*got);
        const ColorRgba colour = *want == blue.id ? blue.color : model.materials[0].color;
        EXPECT_EQ(**got, (Lane{colour.r, colour.g, colour.b, colour.a}));
      };
      for (float y = 0.05f; y < 1; y += 0.1f) {
        for (float x = 0.05f; x < 1; x += 0.1f) expect_cell({x, y});
      }
      // The corners and their midpoints lie on the face's edge.
      for (std::size_t c = 0; c < corners.size(); ++c) {
        const Vector2 a = paint_frame_coordinates(*frame, corners[c]);
        const Vector2 b = paint_frame_coordinates(*frame, corners[(c + 1) % corners.size()]);
        expect_cell(a);
        expect_cell((a + b) * 0.5f);
      }
      EXPECT_GT(inside, 50u);
    }
  }
}

TEST(StudioFrame, TemporalWeights) {
  std::uint32_t stored = 0;
  for (std::uint32_t frame = 1; frame <= 70; ++frame) {
    const TemporalStep step = temporal_step(stored, true, 200);
    if (frame <= 64) {
      EXPECT_FLOAT_EQ(step.weight, 1.0f / static_cast<float>(frame)) << frame;
    } else {
      EXPECT_EQ(step.weight, 0.0f) << frame;
    }
    stored = step.next_count;
  }
  EXPECT_EQ(stored, 64u);
  const TemporalStep off = temporal_step(17, false, 64);
  EXPECT_EQ(off.samples, 0.0f);
  EXPECT_EQ(off.weight, 1.0f);
  EXPECT_EQ(off.next_count, 1u);
}

TEST(StudioFrame, MirroredProjectionIsTheCameraOfTheMirrorImage) {
  for (std::uint8_t projection : {std::uint8_t{0}, std::uint8_t{1}}) {
    ViewportCamera camera;
    camera.projection = static_cast<CameraProjection>(projection);
    const float h = 0.25f;
    const Matrix4 m = mirrored_projection(camera, h);
    for (const Vector3& p : {Vector3{0, 0, 0}, Vector3{1.5f, 0.7f, -2}, Vector3{-3, 2, 1}}) {
      const ClipPoint expected = studio_clip({p.x, 2 * h - p.y, p.z}, camera);
      const float got[4] = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14],
                            m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]};
      EXPECT_NEAR(got[0], expected.x, 1e-4f);
      EXPECT_NEAR(got[1], expected.y, 1e-4f);
      EXPECT_NEAR(got[2], expected.z, 1e-4f);
      EXPECT_NEAR(got[3], expected.w, 1e-4f);
    }
  }
}

TEST(StudioFrame, StudioDepthIsTheOverlayDepth) {
  // A model 500 units away stays inside the clip volume, as the overlays do.
  ViewportCamera camera;
  camera.distance = 500;
  const ClipPoint clip = studio_clip(camera.target, camera);
  EXPECT_GT(clip.z, 0.0f);
  EXPECT_LT(clip.z, clip.w);
  const NdcPoint ndc = camera_view_to_ndc(camera_world_to_view(camera.target, camera), camera);
  EXPECT_NEAR(clip.z / clip.w, ndc.depth, 1e-5f);
}

TEST(StudioFrame, GlassDrawsBackToFrontStably) {
  std::vector<TransparentDraw> draws{{0, 0, 1.0f}, {0, 3, 5.0f}, {1, 0, 1.0f}, {1, 3, -2.0f}, {2, 0, 5.0f}};
  sort_transparent_draws(draws);
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> order{{0, 3}, {2, 0}, {0, 0}, {1, 0}, {1, 3}};
  for (std::size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i].record, order[i].first);
    EXPECT_EQ(draws[i].first_index, order[i].second);
  }
}

TEST(StudioFrame, PackedSettingsLanes) {
  RenderSettingsWire settings = default_render_settings();
  settings.uses_scene_lights = true;
  settings.are_textures_enabled = false;
  SceneExtent extent;
  StudioFrameInputs inputs{&settings, 3, &extent, {10, 20, 300, 200}, ShadingMode::normals};
  bool reflection = true;
  const StudioSettingsUniform u = pack_studio_settings(inputs, ViewportCamera{}, reflection);
  EXPECT_FALSE(reflection);  // no floor
  EXPECT_EQ(u.scene_lighting, (std::array<std::uint32_t, 4>{1, 3, 0, 0}));
  EXPECT_EQ(u.camera[3], 1.0f);
  EXPECT_EQ(u.renderer[0], 1.0f);
  EXPECT_EQ(u.viewport, (Lane{10, 20, 300, 200}));
  EXPECT_EQ(u.planar, (Lane{}));
  EXPECT_EQ(u.temporal, (Lane{}));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
