/*
 * Checks the path-traced preview in two parts: its CPU helpers on plain values, then whole renders
 * on the GPU. The CPU tests feed small models and hand-made draw records through tile ordering,
 * settings lanes, triangle collection, normal packing, paint tables, camera setup and environment
 * cells. The GPU tests share a fixture with a 32 x 32 target: they create a preview, hand it a
 * scene with update_path_preview_scene and run frames of step, composite and watch, in that order,
 * until no work is left. The hierarchy is built on a worker thread, so early frames only wait for
 * it. The accumulated film is then read back, and its raw sums and sample counts are compared with
 * computed or relative expectations.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "rulka/base/id_source.hpp"
#include "rulka/render/path/path_preview.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/pick_scenes.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using Origins = std::vector<std::array<std::uint32_t, 2>>;

// Origins are pixel positions of 128-pixel tiles. For 300 x 200 there are 3 columns and 2 rows, so
// the walk starts at tile (1, 1), steps to x + 1 and spirals on; positions outside the grid are
// passed over without an entry. An empty size still yields one tile.
TEST(SpiralTileOrder, VisitsTilesOutwardFromTheCentre) {
  struct Case {
    std::uint32_t width, height;
    Origins order;
  };
  const std::vector<Case> cases = {
      {1, 1, {{0, 0}}},
      {0, 0, {{0, 0}}},
      {300, 200, {{128, 128}, {256, 128}, {0, 128}, {0, 0}, {128, 0}, {256, 0}}},
      {128, 384, {{0, 128}, {0, 256}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(spiral_tile_order(c.width, c.height), c.order);
  }
  // 1920 / 128 is exactly 15 columns and 1080 / 128 = 8.4 rounds up to 9 rows. Comparing the set's
  // size with the list's shows that no tile is visited twice, which would give its pixels extra
  // samples.
  const Origins big = spiral_tile_order(1920, 1080);
  EXPECT_EQ(big.size(), 15u * 9u);
  std::set<std::array<std::uint32_t, 2>> distinct(big.begin(), big.end());
  EXPECT_EQ(distinct.size(), big.size());
}

TEST(PathScene, SampleCapAndLanes) {
  // The cap stays within 2 to 1024, and the odd requests here go up to an even number: 3 becomes 4
  // and 1023 becomes 1024. An even cap can be filled exactly by dispatches of two samples.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> caps = {{0, 2},     {1, 2},       {2, 2},      {3, 4},
                                                                     {128, 128}, {1023, 1024}, {5000, 1024}};
  for (const auto& [samples, cap] : caps) EXPECT_EQ(path_trace_sample_cap(samples), cap) << samples;

  RenderSettingsWire settings;
  settings.exposure = 10.0f;
  settings.tone_mapper = ToneMapper::reinhard;
  settings.path_trace_samples = 3;
  // The lane holds the exposure clamped to at most 4, the tone mapper as a number, and the sample
  // cap rather than the requested count, so 3 samples appear as 4.
  EXPECT_EQ(path_presentation_lane(settings), (TraceVec4{4.0f, 2.0f, 4.0f, 0.0f}));
  settings.exposure = 0.01f;
  EXPECT_EQ(path_presentation_lane(settings)[0], 0.1f);
  // NaN compares false with both limits, so a plain std::clamp would hand it through unchanged.
  // The lane has to land on the lower limit instead.
  settings.exposure = std::nanf("");
  EXPECT_EQ(path_presentation_lane(settings)[0], 0.1f) << "no NaN reaches the GPU";

  // Turning the environment off zeroes both the intensity and the flag in the third slot, whatever
  // intensity is set, while the rotation is still converted to radians. Turned on with a negative
  // intensity, the flag is 1 but the intensity is held at 0.
  settings.is_environment_enabled = false;
  settings.environment_intensity = 2.0f;
  settings.environment_rotation_degrees = 90.0f;
  EXPECT_EQ(path_environment_lane(settings), (TraceVec4{0.0f, 90.0f * 0.0174532924f, 0.0f, 0.0f}));
  settings.is_environment_enabled = true;
  settings.environment_intensity = -1.0f;
  EXPECT_EQ(path_environment_lane(settings)[0], 0.0f);
  EXPECT_EQ(path_environment_lane(settings)[2], 1.0f);
}

Material material(std::string name, ColorRgba color) {
  Material m;
  m.id = new_uuid();
  m.name = std::move(name);
  m.color = color;
  return m;
}

// World and local positions are the same, which amounts to an object with no transform. Without a
// material id the triangle takes the model's first material, or the built-in default when the
// model has none.
DrawRecord record(Uuid object, Uuid face, std::array<Vector3, 3> p, std::optional<Uuid> material = std::nullopt) {
  DrawRecord r;
  r.positions = p;
  r.local_positions = p;
  r.object_id = object;
  r.face_id = face;
  r.material_id = material;
  return r;
}

TEST(PathScene, TrianglesTakeTheirMaterialOrTheDefaultAndDropDegenerateOnes) {
  ScopedSeededIds seeded(7);
  ProjectModel model = testing::empty_model();
  model.materials.clear();
  const Uuid object = new_uuid();
  const std::array<Vector3, 3> good = {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}};
  // The three corners lie on one line, so the cross product of the edges is zero and no normal can
  // be derived. The NaN triangle below must go too, since a comparison with NaN is false and a
  // carelessly written area test could let it pass.
  const std::array<Vector3, 3> flat = {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{2, 0, 0}};
  const std::array<Vector3, 3> nan = {Vector3{std::nanf(""), 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}};
  std::vector<DrawRecord> records = {record(object, new_uuid(), good), record(object, new_uuid(), flat),
                                     record(object, new_uuid(), nan)};
  const PaintTables tables = build_paint_tables(model, DrawList{}, true);
  // The position given here comes back as the triangle's volume id, so the 3 is arbitrary and only
  // has to survive the trip.
  IdMap<std::uint32_t> positions = {{object, 3}};
  std::vector<TraceTriangle> out = collect_trace_triangles(testing::list_of_records(records), model, tables, positions);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].a[3], 0.55f) << "default roughness";
  EXPECT_FLOAT_EQ(out[0].color[0], srgb_to_linear(0.78f));
  EXPECT_EQ(trace_volume_id(out[0]), 3u);

  Material glass = material("Glass", {1, 1, 1, 1});
  glass.roughness = 0.0f;
  glass.transmission = 2.0f;
  Material red = material("Red", {1, 0, 0, 1});
  red.roughness = 0.3f;
  red.emission_strength = -4;
  // Red comes first on purpose: the second record names an id the model does not have, and the
  // fallback is the first material, not the built-in default used above when the list was empty.
  model.materials = {red, glass};
  const std::vector<DrawRecord> materials{record(object, new_uuid(), good, glass.id),
                                          record(object, new_uuid(), good, new_uuid())};
  out = collect_trace_triangles(testing::list_of_records(materials), model, tables, positions);
  ASSERT_EQ(out.size(), 2u);
  // Roughness 0 is raised to 0.045 and transmission 2 is cut to 1, so out-of-range material values
  // do not reach the tracer.
  EXPECT_FLOAT_EQ(out[0].a[3], 0.045f);
  EXPECT_FLOAT_EQ(out[0].c[3], 1.0f);
  EXPECT_FLOAT_EQ(out[1].color[0], 1.0f) << "an unknown material falls back to the first";
  EXPECT_FLOAT_EQ(out[1].color[3], 0.0f) << "emission is never negative";
}

// The inputs cover both signs of z, axis directions, general directions and one almost on an axis.
// Each is normalized first, because the error is measured against a unit vector. The zero vector
// has no direction and packs to plain 0.
TEST(PathScene, PackedNormalsReadBackWithinTheirPrecision) {
  const std::vector<std::array<float, 3>> normals = {
      {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0.6f, -0.48f, 0.64f}, {-0.36f, 0.48f, -0.8f}, {-1e-4f, 1, 1e-4f}};
  for (std::array<float, 3> n : normals) {
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n) c /= length;
    const std::array<float, 3> back = unpack_trace_normal(pack_trace_normal(n));
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(back[c], n[c], 1e-4f) << n[0] << " " << n[1] << " " << n[2];
  }
  EXPECT_EQ(pack_trace_normal({0, 0, 0}), 0u);
}

// The tracer shades a subdivided box, smooth as a ball, with the normals the
// studio gives its corners: smooth across the triangles where the flat
// normals step.
TEST(PathScene, SmoothSurfacesAreTracedWithTheStudiosNormals) {
  ScopedSeededIds seeded(12);
  // Unturned, the middle of each side has a normal along an axis.
  for (const float size : {2e-3f, 2.0f, 2e3f, 1.0f}) {
    ProjectModel model = testing::empty_model();
    SceneObject ball = testing::object_with_mesh("Ball", testing::box_mesh(size));
    // Level 2 subdivision rounds the box, so neighbouring triangles differ in direction and smooth
    // normals can be told from flat ones.
    ball.subdivision_level = 2;
    // Only the box of size 1 stays unturned, giving exact axis normals; the others are turned so
    // that the normals have three nonzero parts.
    if (size != 1.0f) ball.transform.rotation = {0.4f, -1.1f, 0.27f};
    model.objects.push_back(ball);
    ViewportRenderer renderer;
    sync_scene_snapshot(renderer, model);
    const DrawList& display = renderer.display;
    ASSERT_EQ(display.meshes.size(), 1u);
    const std::vector<StudioObjectCpu> studio =
        build_studio_objects(model, sanitize_render_settings(model.render_settings), display, 0);
    ASSERT_EQ(studio.size(), 1u);
    const std::vector<TraceTriangle> traced =
        collect_trace_triangles(display, model, PaintTables{}, index_object_positions(model.objects));
    const DrawnMesh& mesh = display.meshes[0];
    // From here on k indexes both the traced triangles and the mesh's, which holds only if none
    // was dropped. The box of size 2e-3 makes this a real check, since its tiny triangles must not
    // be taken for degenerate ones.
    ASSERT_EQ(traced.size(), mesh.triangle_count()) << size;
    const FlatMesh& flat = *mesh.placed->flat;
    float largest_step = 0;
    for (std::size_t k = 0; k < traced.size(); ++k) {
      const TraceTriangle& t = traced[k];
      // The fourth entry is a flag: 1 says the three packed corner normals are to be used, 0
      // leaves the triangle flat. A later test clears it to trace the same ball with facets.
      ASSERT_EQ(t.normals[3], 1u) << size;
      const std::array<Vector3, 3> corners = triangle_world_corners(mesh, k);
      const Vector3 across = cross(corners[1] - corners[0], corners[2] - corners[0]);
      const Vector3 face = across * (1.0f / length_of(across));
      for (std::size_t c = 0; c < 3; ++c) {
        // The studio stores one normal per flat vertex, so the corner is looked up through the
        // index list. The drawn triangle k is first mapped to its flat triangle, because the two
        // numberings need not agree.
        const Vector3 expected = studio[0].normals[flat.indices[3 * mesh.flat_triangle(k) + c]];
        const std::array<float, 3> n = unpack_trace_normal(t.normals[c]);
        EXPECT_NEAR(n[0], expected.x, 1e-4f);
        EXPECT_NEAR(n[1], expected.y, 1e-4f);
        EXPECT_NEAR(n[2], expected.z, 1e-4f);
        // Rounding can lift the dot product of two unit vectors just above 1, where acos gives
        // NaN, and std::max would then silently keep the old value. The largest angle proves that
        // the normals really leave the flat faces, which matching the studio alone would not show.
        largest_step = std::max(largest_step, std::acos(std::min(1.0f, dot(face, Vector3{n[0], n[1], n[2]}))));
      }
    }
    // Level 2 turns a quarter turn over 4 faces: corner normals lie up to
    // some degrees off their flat triangles.
    EXPECT_GT(largest_step, 0.05f) << size;
  }
}

TEST(PathScene, FacePaintGridsAddTheirCellsFromIndexOne) {
  ScopedSeededIds seeded(11);
  ProjectModel model = testing::empty_model();
  const Material paint = material("Paint", {0, 0, 1, 1});
  model.materials.push_back(paint);
  Mesh mesh = testing::box_mesh(2.0f);
  StoredGrid grid;
  grid.subdivisions = 4;
  grid.columns = 4;
  grid.rows = 3;
  // Four columns by three rows make 12 cells, and an empty optional is an unpainted cell.
  grid.cells.assign(12, std::nullopt);
  grid.cells[5] = paint.id;
  grid.cells[6] = new_uuid();  // not in the document: unpainted
  mesh.faces[0].paint_grid = grid;
  model.objects.push_back(testing::object_with_mesh("Box", mesh));

  const DrawList records = build_draw_list(model, true, false);
  const PaintTables tables = build_paint_tables(model, records, true);
  EXPECT_FALSE(tables.unusable);
  // Slot 0 is kept for "no paint" and the grid's 12 cells follow from index 1, which makes 13. The
  // entry's first three numbers below are that start index, 4 columns and 3 rows.
  ASSERT_EQ(tables.indices.size(), 13u);
  ASSERT_EQ(tables.faces.size(), 1u);
  const FacePaint& face = tables.faces[0];
  EXPECT_EQ(face.entry, (PaintEntry{1, 4, 3, 2}));
  // Cells store the material's position plus one, leaving 0 free for unpainted. The paint was
  // appended last, so its position plus one equals the size of the material list. Cell 6 names an
  // unknown id and therefore stores 0.
  EXPECT_EQ(tables.indices[1 + 5], model.materials.size());
  EXPECT_EQ(tables.indices[1 + 6], 0u);
  // The painted face's triangles find it by their stored face.
  const DrawnMesh& run = records.meshes[0];
  std::size_t painted = 0;
  for (std::size_t k = 0; k < run.triangle_count(); ++k) {
    const DrawTriangle t = draw_triangle(run, k);
    const PaintLookup lookup = paint_lookup_for_triangle(tables, 0, run, t);
    // A painted triangle's lookup carries the 2 from its face's entry in the last slot, and a
    // triangle of an unpainted face carries 0 there.
    EXPECT_EQ(lookup.paint[3], t.source_face == 0 ? 2u : 0u);
    painted += t.source_face == 0 ? 1 : 0;
  }
  // The painted side is a quad drawn as two triangles. Without this count the loop would also pass
  // if no triangle led back to face 0.
  EXPECT_EQ(painted, 2u);

  // With textures off only the reserved slot 0 remains, so the table is never empty even when
  // nothing is painted.
  model.render_settings.are_textures_enabled = false;
  const PaintTables off = build_paint_tables(model, records, true);
  EXPECT_EQ(off.indices.size(), 1u);
  EXPECT_TRUE(off.faces.empty());
}

TEST(PathCamera, ParallelOrbitOriginsSitOnThePlaneBehindTheTarget) {
  ViewportCamera camera;
  camera.projection = CameraProjection::isometric;
  camera.distance = 1.0f;
  camera.orthographic_scale = 3.0f;
  camera.yaw = 0.3f;
  camera.pitch = 0.2f;
  TraceParams params;
  set_trace_camera(params, camera, 200, 100);
  const Vector3 origin{params.origin[0], params.origin[1], params.origin[2]};
  const Vector3 forward{params.direction[0], params.direction[1], params.direction[2]};
  // The origin lies 6 behind the target although the orbit distance is 1, so a parallel view does
  // not start its rays at the orbit distance. The result is -6 only if the direction is a unit
  // vector.
  EXPECT_NEAR(dot(origin - camera.target, forward), -6.0f, 1e-5f);
  EXPECT_NEAR(std::sqrt(dot(Vector3{params.oy[0], params.oy[1], params.oy[2]},
                            Vector3{params.oy[0], params.oy[1], params.oy[2]})),
              3.0f, 1e-5f);
  // Parallel rays share one direction, so it does not change across the image; the origin moves
  // instead. Its vertical span oy has the length of the orthographic scale, 3, over the full
  // height.
  EXPECT_EQ(params.dx, (TraceVec4{}));

  camera.projection = CameraProjection::perspective;
  // The same params are filled again, so this also checks that the origin spans left by the
  // parallel view are cleared. In perspective each ray starts at the eye and only the direction
  // varies.
  set_trace_camera(params, camera, 200, 100);
  EXPECT_EQ(params.ox, (TraceVec4{}));
  // The centre ray runs along the view direction.
  const Vector3 centre{params.direction[0] + 0.5f * (params.dx[0] + params.dy[0]),
                       params.direction[1] + 0.5f * (params.dx[1] + params.dy[1]),
                       params.direction[2] + 0.5f * (params.dx[2] + params.dy[2])};
  const Vector3 eye{params.origin[0], params.origin[1], params.origin[2]};
  const Vector3 to_target = camera.target - eye;
  // Dividing by both lengths leaves the cosine of the angle between the two rays, so neither has
  // to be a unit vector; 1 means they point the same way.
  EXPECT_NEAR(dot(centre, to_target) / std::sqrt(dot(centre, centre) * dot(to_target, to_target)), 1.0f, 1e-5f);
}

TEST(EnvironmentCells, CumulativeProbabilityRisesToExactlyOne) {
  const std::vector<TraceVec4> cells = build_environment_cells("no-such-environment");
  ASSERT_EQ(cells.size(), kEnvironmentCells);
  EXPECT_EQ(cells.front()[0], 0.7f) << "the fallback sky";
  // The fourth component is the running sum of the cells' probabilities. Strict growth means that
  // each cell can be picked, and ending at exactly 1 means that a random number below 1 always
  // finds one.
  for (std::size_t i = 1; i < cells.size(); ++i) ASSERT_GT(cells[i][3], cells[i - 1][3]) << i;
  EXPECT_EQ(cells.back()[3], 1.0f);
  // A uniform sky is sampled by solid angle: the first cell's share is its band's.
  const double band = 1.0 - std::cos(3.14159265358979 / 128.0);
  // The first band spans a polar angle of pi / 128 and covers (1 - cos) / 2 of the sphere. Split
  // over 256 columns that is (1 - cos) / 512, about 5.9e-7 for one cell, which is why the
  // tolerance is as small as 1e-9.
  EXPECT_NEAR(cells.front()[3], band / 512.0, 1e-9);
}

// ---- on the GPU --------------------------------------------------------------

class PathPreviewGl : public testing::RenderGlTest {
 protected:
  // The base class comes first, because the GL calls that follow need its context. The film is
  // read from its own buffer, so this texture only serves as a place to composite to.
  void SetUp() override {
    testing::RenderGlTest::SetUp();
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    texture_ = GlObject(GlObjectKind::texture, texture);
    glTextureStorage2D(texture, 1, GL_SRGB8_ALPHA8, kSize, kSize);
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    framebuffer_ = GlObject(GlObjectKind::framebuffer, framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
  }
  // The objects are released before the base class tears down. Left to the members' destructors,
  // they would be deleted after TearDown, when the context may no longer be there.
  void TearDown() override {
    framebuffer_.reset();
    texture_.reset();
    testing::RenderGlTest::TearDown();
  }

  // One frame as the viewport renderer runs it.
  void frame(PathPreview& preview, const ViewportCamera& camera) {
    // The order matters: step takes in camera and scene changes, composite is where a tile pass
    // gets dispatched, and watch comes last so that it sees that submission. The next dispatch
    // waits until the watched one is done.
    step_path_preview(preview, camera, rect_);
    composite_path_preview(preview, target(), rect_);
    watch_path_preview_submission(preview);
  }

  // Frames until the hierarchy is uploaded and the film holds the cap.
  void run_to_cap(PathPreview& preview, const ViewportCamera& camera) {
    // Before the upload the loop waits for the worker thread, so it sleeps rather than spins;
    // afterwards glFinish completes the dispatch, letting the next frame issue another. The bound
    // turns a preview that never settles into a failure instead of a hang.
    for (int i = 0; i < 100000 && path_preview_has_work(preview); ++i) {
      frame(preview, camera);
      if (!preview.scene_uploaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      else
        glFinish();
    }
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_FALSE(path_preview_has_work(preview));
  }

  SurfaceTarget target() const { return {framebuffer_.id(), kSize, kSize}; }

  // The film as the GPU holds it: rgb sums, samples x 2048 + hits.
  static std::vector<float> read_film(const PathPreview& preview) {
    // Four floats a pixel. The fourth packs two counts: 64 samples that all hit give 64 x 2048 +
    // 64 = 131136, from which floor(w / 2048) returns 64 samples and the remainder 64 hits. At the
    // largest cap of 1024 the hits stay below 2048 and the number is still exact in a float.
    std::vector<float> film(kSize * kSize * 4);
    glGetNamedBufferSubData(preview.film_buffer.id(), 0, static_cast<GLsizeiptr>(film.size() * sizeof(float)),
                            film.data());
    return film;
  }

  static constexpr std::uint32_t kSize = 32;
  ViewportRect rect_{0, 0, kSize, kSize};
  GlObject texture_;
  GlObject framebuffer_;
};

// Settings for the path preview: the studio on, the fixed sun or the
// scene's lights, the environment (intensity 1) on or off, `samples` a pixel.
void trace_with(RenderSettingsWire& s, bool scene_lights, bool environment, std::uint32_t samples) {
  s.is_studio_renderer_enabled = true;
  s.is_diffuse_path_preview_enabled = true;
  s.uses_scene_lights = scene_lights;
  s.is_environment_enabled = environment;
  s.environment_intensity = 1.0f;
  s.path_trace_samples = samples;
}

// A square of side 20 on z = 0 facing +z, seen straight on by a parallel
// scene camera: every primary ray hits it.
struct FurnaceScene {
  ProjectModel model;
  DrawList records;
  ViewportCamera camera;
};

// Nothing but the flat square is in the scene, so light reflected off it goes straight to the sky
// and the expected value needs a single bounce only. The records carry no material id and take
// grey as the first material.
FurnaceScene furnace_scene(float roughness, float emission, bool environment = false) {
  ScopedSeededIds seeded(3);
  FurnaceScene scene;
  scene.model = testing::empty_model();
  Material grey = material("Grey", {0.5f, 0.5f, 0.5f, 1});
  grey.roughness = roughness;
  grey.emission_strength = emission;
  scene.model.materials = {grey};
  trace_with(scene.model.render_settings, true, environment, 64);  // and no lights: no sun either
  // An environment that cannot be loaded is the uniform fallback sky.
  scene.model.render_settings.environment_map = "no-such-environment";
  const Uuid object = new_uuid();
  const Vector3 a{-10, -10, 0}, b{10, -10, 0}, c{10, 10, 0}, d{-10, 10, 0};
  const std::vector<DrawRecord> records{record(object, new_uuid(), {a, b, c}), record(object, new_uuid(), {a, c, d})};
  scene.records = testing::list_of_records(records);
  SceneCameraView view;
  view.position = {0, 0, 5};
  view.right = {1, 0, 0};
  view.up = {0, 1, 0};
  view.forward = {0, 0, -1};
  view.orthographic_size = 2.0f;
  view.projection = SceneCameraProjection::orthographic;
  scene.camera.scene_view = view;
  return scene;
}

// The directional albedo at normal view of the tracer's opaque surface
// (metallic 0, base colour c), by quadrature over the polar angle.
double normal_view_albedo(double c, double roughness) {
  const double pi = 3.14159265358979;
  const double alpha = std::clamp(roughness, 0.045, 1.0) * std::clamp(roughness, 0.045, 1.0);
  const double a2 = alpha * alpha;
  // The Smith masking term for one direction. It is used once for the view, where the cosine is 1,
  // and once for the light.
  auto g1 = [&](double x) { return 2 * x / (x + std::sqrt(a2 + (1 - a2) * x * x)); };
  const int steps = 200000;
  double sum = 0;
  for (int i = 0; i < steps; ++i) {
    // Midpoints keep theta below pi / 2, so nl never reaches 0 and the division by it below stays
    // finite.
    const double theta = (i + 0.5) / steps * (pi / 2);
    const double nl = std::cos(theta);
    // The view runs along the normal, so the half vector lies at half the light's angle from both,
    // and vh equals nh.
    const double nh = std::cos(theta / 2);  // h halfway between n (= v) and l
    const double vh = std::max(nh, 1e-6);
    const double dd = std::max(0.0, 1 - nh * nh) + a2 * nh * nh;
    const double d = a2 / (pi * dd * dd);
    const double f = 0.04 + 0.96 * std::pow(1 - vh, 5);
    const double brdf = (1 - f) * c / pi + f * d * g1(1.0) * g1(nl) / (4 * nl);
    sum += brdf * nl * std::sin(theta);
  }
  // The sum is scaled by the step width in theta and by 2 pi for the azimuth, on which nothing
  // depends when the view is along the normal.
  return sum * (pi / 2) / steps * 2 * pi;
}

TEST_F(PathPreviewGl, WhiteFurnaceGivesTheSkyTimesTheAlbedoAndEmissionAddsExactly) {
  struct Case {
    float roughness;
    float emission;
    bool environment;
  };
  for (const Case& c :
       {Case{0.8f, 0.0f, false}, Case{0.3f, 0.0f, false}, Case{0.8f, 2.0f, false}, Case{0.5f, 0.0f, true}}) {
    SCOPED_TRACE(::testing::Message() << "roughness " << c.roughness << ", emission " << c.emission
                                      << (c.environment ? ", uniform environment" : ", grey sky"));
    const FurnaceScene scene = furnace_scene(c.roughness, c.emission, c.environment);
    std::optional<PathPreview> preview = create_path_preview();
    ASSERT_TRUE(preview.has_value());
    update_path_preview_scene(*preview, true, scene.records, scene.model);
    run_to_cap(*preview, scene.camera);
    ASSERT_TRUE(preview->scene_uploaded);

    const std::vector<float> film = read_film(*preview);
    double radiance = 0, hits = 0;
    for (std::size_t i = 0; i < kSize * kSize; ++i) {
      const float w = film[i * 4 + 3];
      // A sample count other than 64 would mean a tile was skipped or traced past the cap. The
      // hits must also equal the samples, because the square fills the view.
      EXPECT_EQ(std::floor(w / 2048), 64.0f) << "every pixel at the cap";
      hits += w - 2048 * std::floor(w / 2048);
      radiance += film[i * 4];
    }
    ASSERT_EQ(hits, 64.0 * kSize * kSize);
    const double c_linear = srgb_to_linear(0.5f);
    const double sky = c.environment ? 0.7 : 0.18;  // red of the fallback sky, or the grey sky
    // Emission is multiplied by the linear base colour: sRGB 0.5 is about 0.214, so a strength of
    // 2 adds about 0.43 to the reflected sky.
    const double expected = sky * normal_view_albedo(c_linear, c.roughness) + c_linear * c.emission;
    EXPECT_NEAR(radiance / hits, expected, 0.02 * expected);
  }
}

TEST_F(PathPreviewGl, TilesGetCapOverTwoDispatchesAndChangesRestart) {
  FurnaceScene scene = furnace_scene(0.5f, 0.0f);
  scene.model.render_settings.path_trace_samples = 2;
  std::optional<PathPreview> preview = create_path_preview();
  ASSERT_TRUE(preview.has_value());
  update_path_preview_scene(*preview, true, scene.records, scene.model);
  int dispatches = 0;
  for (int i = 0; i < 100000 && path_preview_has_work(*preview); ++i) {
    step_path_preview(*preview, scene.camera, rect_);
    // Read after the step, which may restart the accumulation and reset the counter, so that a
    // change can only come from the composite.
    const std::uint32_t before = preview->completed_tile_passes;
    composite_path_preview(*preview, target(), rect_);
    if (preview->completed_tile_passes != before) {
      ++dispatches;
      // Nothing more is dispatched while that one is in flight.
      step_path_preview(*preview, scene.camera, rect_);
      composite_path_preview(*preview, target(), rect_);
      EXPECT_EQ(preview->completed_tile_passes, before + 1);
    }
    watch_path_preview_submission(*preview);
    if (!preview->scene_uploaded)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else
      glFinish();
  }
  // The 32 x 32 view fits in one tile and a dispatch adds two samples, so a cap of 2 is reached
  // with the first one.
  EXPECT_EQ(dispatches, 1) << "cap 2: one dispatch per tile";
  EXPECT_EQ(path_preview_progress_of(&*preview), (PathPreviewProgress{2, 2, 0}));

  // A camera move restarts the accumulation.
  ViewportCamera moved = scene.camera;
  // Half a unit sideways leaves the square filling the view, so only the camera, and not the
  // scene, gives a reason to start over.
  moved.scene_view->position.x += 0.5f;
  step_path_preview(*preview, moved, rect_);
  EXPECT_EQ(preview->completed_tile_passes, 0u);
  EXPECT_TRUE(path_preview_has_work(*preview));

  // A scene update whose hierarchy arrives after a newer update is dropped:
  // only the newest generation is uploaded.
  update_path_preview_scene(*preview, true, scene.records, scene.model);
  step_path_preview(*preview, moved, rect_);  // starts the first worker
  // An empty draw list makes the two updates easy to tell apart: had the older hierarchy been
  // accepted, scene_uploaded would be true at the end.
  update_path_preview_scene(*preview, true, {}, scene.model);
  run_to_cap(*preview, moved);
  EXPECT_FALSE(preview->scene_uploaded) << "the newest scene is empty";
}

// An open floor in the sun with the environment on. Seen along the sun's
// direction, every view ray runs along the sun, and the half vector of a
// light straight along the view once rounded v . h above 1: pow(1 - vh, 5)
// of a negative number is NaN, and a NaN sample blackens its pixel for good
// (environment samples along the view did the same now and then, leaving
// isolated black pixels). A grazing view is the other case of the report.
TEST_F(PathPreviewGl, NoPixelOfASunlitOpenFloorIsBlack) {
  ScopedSeededIds seeded(4);
  ProjectModel model = testing::empty_model();
  Material grey = material("Grey", {0.6f, 0.6f, 0.6f, 1});
  grey.roughness = 0.4f;
  model.materials = {grey};
  trace_with(model.render_settings, false, true, 8);  // the fixed sun
  const Uuid object = new_uuid();
  const Vector3 a{-50, 0, -50}, b{50, 0, -50}, c{50, 0, 50}, d{-50, 0, 50};
  // Wound to face up: an open floor, one sheet of two triangles.
  const DrawList records = testing::list_of_records(
      std::vector<DrawRecord>{record(object, new_uuid(), {a, c, b}), record(object, new_uuid(), {a, d, c})});

  // The squares 0.16 + 0.64 + 0.09 add up to 0.89, so this is a unit vector.
  const Vector3 sun = Vector3{0.4f, 0.8f, 0.3f} * (1.0f / std::sqrt(0.89f));
  SceneCameraView along_sun;
  along_sun.position = sun * 10.0f;
  along_sun.forward = -sun;
  const Vector3 side = cross(along_sun.forward, Vector3{0, 1, 0});
  along_sun.right = side * (1.0f / std::sqrt(dot(side, side)));
  along_sun.up = cross(along_sun.right, along_sun.forward);
  along_sun.orthographic_size = 4.0f;
  along_sun.projection = SceneCameraProjection::orthographic;
  SceneCameraView grazing;
  grazing.position = {0, 0.5f, 0};
  grazing.right = {1, 0, 0};
  // Tilted 0.08 radians, about 4.6 degrees, below the horizon from a height of 0.5, the centre ray
  // meets the floor some 6.2 units away, well inside its edge at 50. The up vector is turned by
  // the same angle to stay perpendicular.
  grazing.forward = {0, -std::sin(0.08f), -std::cos(0.08f)};
  grazing.up = {0, std::cos(0.08f), -std::sin(0.08f)};
  grazing.projection = SceneCameraProjection::perspective;

  for (const char* environment : {"studio_small_01_1k", "farmland_overcast_1k"}) {
    for (const auto& [name, view] : {std::pair{"along the sun", along_sun}, std::pair{"grazing", grazing}}) {
      SCOPED_TRACE(::testing::Message() << environment << ", " << name);
      model.render_settings.environment_map = environment;
      ViewportCamera camera;
      camera.scene_view = view;
      std::optional<PathPreview> preview = create_path_preview();
      ASSERT_TRUE(preview.has_value());
      update_path_preview_scene(*preview, true, records, model);
      run_to_cap(*preview, camera);
      const std::vector<float> film = read_film(*preview);
      std::size_t lit = 0;
      for (std::size_t i = 0; i < kSize * kSize; ++i) {
        const float w = film[i * 4 + 3];
        // The remainder is the number of samples that hit the floor. A pixel without any shows the
        // background and says nothing about the floor's shading.
        if (w - 2048 * std::floor(w / 2048) == 0) continue;  // the sky
        const float sum = film[i * 4] + film[i * 4 + 1] + film[i * 4 + 2];
        ASSERT_TRUE(std::isfinite(sum) && sum > 0) << "pixel " << i % kSize << ", " << i / kSize << ": " << sum;
        ++lit;
      }
      // Without this count the loop would pass on a picture in which each pixel had been skipped
      // as sky.
      EXPECT_GT(lit, kSize * kSize / 2) << "the floor fills most of the view";
    }
  }
}

// A subdivided box, round as a ball, in the fixed sun: traced with the
// studio's smooth normals its shade runs on without the steps of its flat
// triangles. The steps are told by second differences along the rows, the
// same picture traced flat (the triangles' normals dropped) the measure.
TEST_F(PathPreviewGl, ASmoothBallIsTracedWithoutFacetSteps) {
  ScopedSeededIds seeded(8);
  ProjectModel model = testing::empty_model();
  Material grey = material("Grey", {0.7f, 0.7f, 0.7f, 1});
  grey.roughness = 1.0f;
  model.materials = {grey};
  trace_with(model.render_settings, false, false, 256);  // the fixed sun
  SceneObject ball = testing::object_with_mesh("Ball", testing::box_mesh(2));
  ball.subdivision_level = 2;
  ball.transform.rotation = {0.3f, 0.7f, 0.1f};
  model.objects.push_back(ball);
  ViewportRenderer renderer;
  sync_scene_snapshot(renderer, model);
  SceneCameraView view;
  view.position = {0, 0, 6};
  view.right = {1, 0, 0};
  view.up = {0, 1, 0};
  view.forward = {0, 0, -1};
  view.orthographic_size = 1.6f;
  view.projection = SceneCameraProjection::orthographic;
  ViewportCamera camera;
  camera.scene_view = view;

  const auto roughness = [&](bool smooth) {
    std::optional<PathPreview> preview = create_path_preview();
    // EXPECT and a return by hand, because a failed ASSERT returns no value and would not compile
    // in a lambda that returns a double.
    EXPECT_TRUE(preview.has_value());
    if (!preview) return 0.0;
    update_path_preview_scene(*preview, true, renderer.display, model);
    EXPECT_TRUE(preview->pending.has_value());
    // The triangles can be changed only now: the update leaves them pending, and the first step
    // hands them to the worker. Clearing the flag keeps geometry, light and sample count the same,
    // so the two pictures differ in their normals alone.
    for (TraceTriangle& t : *preview->pending) {
      if (smooth) {
        EXPECT_EQ(t.normals[3], 1u);
      } else {
        t.normals[3] = 0;
      }
    }
    run_to_cap(*preview, camera);
    const std::vector<float> film = read_film(*preview);
    const auto shade = [&](std::size_t x, std::size_t y) {
      const float* f = &film[(y * kSize + x) * 4];
      // The film holds sums, so they are divided by the sample count from the fourth channel.
      return (f[0] + f[1] + f[2]) / std::floor(f[3] / 2048);
    };
    // The middle of the picture lies on the ball.
    double sum = 0;
    for (std::size_t y = 10; y < 22; ++y) {
      // A second difference is zero on an even ramp and large at a kink: shades 1, 2, 3 give 0,
      // while 1, 1, 2 give 1. The bound on x + 2 keeps the three pixels inside the 12 x 12 window.
      for (std::size_t x = 10; x + 2 < 22; ++x) sum += std::abs(shade(x, y) - 2 * shade(x + 1, y) + shade(x + 2, y));
    }
    return sum;
  };
  const double flat = roughness(false);
  const double smooth = roughness(true);
  // Sampling noise and the ball's own curvature add to both sums, so the smooth one cannot be
  // zero; it has to stay under half the flat one.
  EXPECT_LT(smooth, 0.5 * flat) << smooth << " " << flat;
}

// A floor lit only by a small, very bright panel out of view: the few
// bounces that find the panel would each stand out as a white speckle;
// light found after the first hit is held to 4 a channel per sample.
TEST_F(PathPreviewGl, LightFoundByABounceIsHeldBelowSpeckles) {
  ScopedSeededIds seeded(9);
  ProjectModel model = testing::empty_model();
  Material grey = material("Grey", {0.8f, 0.8f, 0.8f, 1});
  grey.roughness = 1.0f;
  Material panel = material("Panel", {1, 1, 1, 1});
  // A diffuse bounce that reaches the panel would bring back about 0.6 x 1000. Averaged over 8
  // samples that is still some 75 in one pixel, far above the limit checked below.
  panel.emission_strength = 1000;
  model.materials = {grey, panel};
  trace_with(model.render_settings, true, false, 8);  // and no lights: no sun either
  const Uuid object = new_uuid();
  const Vector3 a{-4, 0, -4}, b{4, 0, -4}, c{4, 0, 4}, d{-4, 0, 4};
  const Vector3 p{2.2f, 1.2f, -0.3f}, q{2.2f, 1.2f, 0.3f}, r{2.2f, 1.8f, 0};
  const DrawList records = testing::list_of_records(std::vector<DrawRecord>{
      record(object, new_uuid(), {a, c, b}, grey.id), record(object, new_uuid(), {a, d, c}, grey.id),
      record(new_uuid(), new_uuid(), {p, r, q}, panel.id)});
  SceneCameraView down;
  down.position = {0, 3, 0};
  down.forward = {0, -1, 0};
  down.right = {1, 0, 0};
  down.up = {0, 0, -1};
  down.orthographic_size = 2.0f;
  down.projection = SceneCameraProjection::orthographic;
  ViewportCamera camera;
  camera.scene_view = down;
  std::optional<PathPreview> preview = create_path_preview();
  ASSERT_TRUE(preview.has_value());
  update_path_preview_scene(*preview, true, records, model);
  run_to_cap(*preview, camera);
  const std::vector<float> film = read_film(*preview);
  float brightest = 0;
  float total = 0;
  for (std::size_t i = 0; i < kSize * kSize; ++i) {
    const float samples = std::floor(film[i * 4 + 3] / 2048);
    ASSERT_EQ(samples, 8.0f);
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // Each sample contributes at most 4 a channel, so the mean is bounded by 4 as well, however
      // many of the 8 samples find the panel. The small margin at the check allows for rounding in
      // the sums.
      brightest = std::max(brightest, film[i * 4 + channel] / samples);
      total += film[i * 4 + channel];
    }
  }
  EXPECT_LE(brightest, 4.0f + 1e-3f);
  // A black film would meet the upper limit too, so some light has to have arrived.
  EXPECT_GT(total, 0.0f) << "the floor is lit";
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
