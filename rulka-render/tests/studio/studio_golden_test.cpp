// Pictures of the lit studio view through the viewport renderer on Mesa's
// software rasteriser, compared with tests/golden/studio_*.png, and the
// passes each kind of frame records.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/sphere_builder.hpp"
#include "rulka/render/environment/environment.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::pixel_from_top;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

Material material(std::string name, ColorRgba color, float roughness, float metallic, float transmission) {
  Material m;
  m.id = new_uuid();
  m.name = std::move(name);
  m.color = color;
  m.roughness = roughness;
  m.metallic = metallic;
  m.transmission = transmission;
  return m;
}

// A box with one painted (red) face and a glass sphere on a wide floor.
ProjectModel studio_scene() {
  ProjectModel model = testing::empty_model();
  model.materials = {material("Clay", {0.78f, 0.74f, 0.68f, 1}, 0.6f, 0, 0),
                     material("Red", {0.86f, 0.18f, 0.14f, 1}, 0.35f, 0, 0),
                     material("Glass", {0.85f, 0.93f, 1.0f, 1}, 0.05f, 0, 0.92f)};
  SceneObject floor = testing::object_with_mesh("Floor", testing::box_mesh(1));
  floor.transform.scale = {6, 0.1f, 6};
  floor.transform.position = {0, -0.05f, 0};
  SceneObject box = testing::object_with_mesh("Box", testing::box_mesh(1));
  box.transform.position = {-0.8f, 0.5f, 0};
  // Paint the face toward +z (all corners at z = +0.5), which the camera sees.
  for (Face& face : box.mesh.faces) {
    bool front = true;
    for (const Uuid& id : face.vertex_ids) {
      for (const Vertex& v : box.mesh.vertices) {
        if (v.id == id && v.position.z < 0.4f) front = false;
      }
    }
    if (front) face.material_id = model.materials[1].id;
  }
  SceneObject sphere = testing::object_with_mesh("Sphere", *build_sphere_mesh(16, false));
  sphere.transform.position = {0.8f, 0.5f, 0.3f};
  sphere.transform.scale = {0.5f, 0.5f, 0.5f};
  for (Face& face : sphere.mesh.faces) face.material_id = model.materials[2].id;
  model.objects = {std::move(floor), std::move(box), std::move(sphere)};
  model.render_settings.is_studio_renderer_enabled = true;
  model.render_settings.is_temporal_refinement_enabled = false;
  return model;
}

class StudioPictures : public testing::RenderGlTest {
 protected:
  // One frame of `model`; returns its pixels (bottom row first).
  // `before_render` runs between the preparation and the passes.
  std::vector<std::uint8_t> draw(const ProjectModel& model, const std::function<void(ViewportRenderer&)>& setup = {},
                                 const std::function<void(ViewportRenderer&)>& before_render = {}) {
    platform::OffscreenTarget window(kWidth, kHeight);
    // One renderer per test, given each model as a document change: the
    // lighting tables are built once.
    if (!renderer_) {
      renderer_.emplace(create_renderer(model, kWidth, kHeight));
    } else {
      sync_scene(*renderer_, model);
    }
    return next_frame(*renderer_, model, setup, before_render);
  }

  // One more frame of `renderer`, whose scene is `model`'s, with the view
  // of these pictures.
  static std::vector<std::uint8_t> next_frame(ViewportRenderer& renderer, const ProjectModel& model,
                                              const std::function<void(ViewportRenderer&)>& setup = {},
                                              const std::function<void(ViewportRenderer&)>& before_render = {}) {
    platform::OffscreenTarget window(kWidth, kHeight);
    set_display_mode(renderer, ShadingMode::shaded);
    const ViewportRect rect{0, 0, kWidth, kHeight};
    renderer.show_grid = false;
    camera_orbit_pan_zoom(renderer, {}, {}, 0, rect);
    renderer.camera.target = {0, 0.4f, 0};
    renderer.camera.distance = 4.5f;
    sync_renderer_selection(renderer, SelectionState{});
    if (setup) setup(renderer);
    prepare_viewport_frame(renderer, rect);
    update_grid(renderer, model, GridInput{});
    if (before_render) before_render(renderer);
    render_viewport(renderer, rect, window.framebuffer());
    return window.read_rgba8();
  }

  // The renderer's GL objects go before the context does.
  void TearDown() override {
    renderer_.reset();
    testing::RenderGlTest::TearDown();
  }

  ScopedSeededIds ids_{41};
  std::optional<ViewportRenderer> renderer_;
};

TEST_F(StudioPictures, LitMaterials) {
  const auto pixels = draw(studio_scene());
  EXPECT_TRUE(testing::matches_golden("studio_lit", kWidth, kHeight, pixels));
}

// A renderer whose frames have had the studio off holds none of the
// studio's viewport-sized targets (a software driver backs each with
// process memory: about 140 MB at 1600 x 1000); turned on, it makes them
// and draws the picture of a renderer that had the studio on from the start.
TEST_F(StudioPictures, TheStudioTargetsComeWithTheFirstStudioFrame) {
  ProjectModel off = studio_scene();
  off.render_settings.is_studio_renderer_enabled = false;
  ViewportRenderer plain = create_renderer(off, kWidth, kHeight);
  (void)next_frame(plain, off);
  resize_renderer(plain, kWidth + 8, kHeight);
  resize_renderer(plain, kWidth, kHeight);
  (void)next_frame(plain, off);
  EXPECT_FALSE(plain.studio.targets.hdr_scene);
  EXPECT_FALSE(plain.studio.targets.kept_grade);
  EXPECT_FALSE(plain.studio.post.has_value());
  const ProjectModel on = studio_scene();
  sync_scene(plain, on);
  const auto turned_on = next_frame(plain, on);
  EXPECT_TRUE(plain.studio.targets.hdr_scene);
  EXPECT_TRUE(testing::matches_golden("studio_lit", kWidth, kHeight, turned_on));
  EXPECT_EQ(turned_on, draw(on));
}

// The first accumulated frame blends with weight 1: it is the graded frame,
// through the grade into its own target and the accumulation pass.
TEST_F(StudioPictures, FirstRefinedFrameIsTheGradedFrame) {
  ProjectModel model = studio_scene();
  model.render_settings.is_temporal_refinement_enabled = true;
  EXPECT_TRUE(testing::matches_golden("studio_lit", kWidth, kHeight, draw(model)));
}

// Bloom and occlusion are computed only where the grade reads them (about
// the surfaces, and as far as each blur reaches): no pixel differs from the
// frame whose effect passes cover the whole view. A glowing box and a
// subsurface sphere without the floor leave most of the view empty.
TEST_F(StudioPictures, EffectsOnlyWhereTheGradeReadsThem) {
  for (const float threshold : {1.35f, 0.2f}) {
    ProjectModel model = studio_scene();
    model.objects.erase(model.objects.begin());
    model.materials[1].emission_strength = 6;
    model.materials[2].transmission = 0;
    model.materials[2].subsurface = 0.8f;
    model.render_settings.bloom_threshold = threshold;
    const auto restricted = draw(model);
    const auto whole = draw(model, {}, [](ViewportRenderer& r) { r.studio.screen_bounds.everything = true; });
    EXPECT_EQ(restricted, whole) << threshold;
    EXPECT_NE(pixel_from_top(restricted, kWidth, kHeight, 2, 2), pixel_from_top(restricted, kWidth, kHeight, 50, 70));
  }
}

// The frames of an accumulation keep the surfaces, the reflection, the
// bloom and the grade's first half of the frame before: they draw only the
// occlusion, finish the grade and blend. Each is the frame the whole passes
// give, with glass or a subsurface sphere, with and without occlusion, and
// with refinement off, where a still view drawn again draws only the grade.
TEST_F(StudioPictures, AccumulatingFramesAreTheFramesDrawnWhole) {
  struct Case {
    const char* name;
    bool occlusion;
    bool subsurface;
    bool temporal;
  };
  for (const Case& c : {Case{"occlusion", true, false, true}, Case{"no occlusion", false, false, true},
                        Case{"subsurface", true, true, true}, Case{"direct", true, false, false}}) {
    ProjectModel model = studio_scene();
    model.render_settings.is_temporal_refinement_enabled = c.temporal;
    model.render_settings.is_ambient_occlusion_enabled = c.occlusion;
    if (c.subsurface) model.materials[2].subsurface = 0.7f;
    ViewportRenderer kept = create_renderer(model, kWidth, kHeight);
    ViewportRenderer whole = create_renderer(model, kWidth, kHeight);  // draws everything every frame
    // As changed overlays do, every frame asks for the studio's picture
    // anew, which refinement off would otherwise keep.
    const auto redraw = [](ViewportRenderer& r) { r.overlays_changed = true; };
    for (int frame = 0; frame < 4; ++frame) {
      const auto shown = next_frame(kept, model, redraw);
      const auto drawn = next_frame(whole, model, {}, [](ViewportRenderer& r) { r.studio.surfaces_changed = true; });
      EXPECT_EQ(shown, drawn) << c.name << ", frame " << frame;
      if (frame == 0) continue;
      // Only what changes with the sample count is drawn again.
      const std::vector<std::string_view>& labels = kept.studio.pass_labels;
      EXPECT_EQ(std::ranges::count(labels, "Rulka HDR materials"), 0) << c.name;
      EXPECT_EQ(std::ranges::count(labels, "Rulka bloom"), c.occlusion && c.temporal ? 1 : 0) << c.name;
    }
    // Refinement off ends every preparation at one sample, used as none.
    EXPECT_EQ(kept.studio.accumulated_samples, c.temporal ? 4u : 1u) << c.name;
  }
}

// The blurs and the grade's bloom run only when the threshold lets a texel
// through: a glowing box lights the floor beside it, and a view with
// nothing as bright as the threshold is the picture without bloom.
TEST_F(StudioPictures, BloomOnlyFromWhatPassesTheThreshold) {
  for (const bool glowing : {true, false}) {
    ProjectModel model = studio_scene();
    model.materials[1].emission_strength = glowing ? 6.0f : 0.0f;
    model.materials[2].transmission = 0;
    model.render_settings.bloom_intensity = 2;
    model.render_settings.bloom_threshold = glowing ? 1.35f : 8.0f;
    const auto bloom = draw(model);
    model.render_settings.is_bloom_enabled = false;
    const auto none = draw(model);
    if (glowing) {
      // The floor just below the red face.
      const auto lit = pixel_from_top(bloom, kWidth, kHeight, 48, 96);
      const auto plain = pixel_from_top(none, kWidth, kHeight, 48, 96);
      EXPECT_GT(lit[0], plain[0] + 8);
    } else {
      EXPECT_EQ(bloom, none);
    }
  }
}

// The paint overlay has a program of its own: a checker of painted cells
// over the box, lit.
// After an edit of one object only that object is built anew: the others
// keep their geometry and buffers, and the picture is the one a renderer
// that read the edited scene afresh draws, bit for bit (the floor's
// reflection, the glass and the selection tint included).
TEST_F(StudioPictures, AnEditOfOneObjectKeepsTheOthersAndDrawsAsAFreshRead) {
  ProjectModel model = studio_scene();
  ViewportRenderer kept = create_renderer(model, kWidth, kHeight);
  sync_scene(kept, model, 1);
  (void)next_frame(kept, model);
  const GLuint floor_buffer = kept.studio.objects[0].slices.at(0).vertex_buffer.id();
  const GLuint box_buffer = kept.studio.objects[1].slices.at(0).vertex_buffer.id();
  // The box moves; the floor and the sphere are as they were.
  model.objects[1].transform.position.y += 0.25f;
  sync_scene(kept, model, 2);
  ASSERT_EQ(kept.studio.objects.size(), 3u);
  EXPECT_TRUE(kept.studio.objects[0].cpu.kept);
  EXPECT_FALSE(kept.studio.objects[1].cpu.kept);
  EXPECT_TRUE(kept.studio.objects[2].cpu.kept);
  EXPECT_EQ(kept.studio.objects[0].slices.at(0).vertex_buffer.id(), floor_buffer);
  EXPECT_EQ(kept.studio.objects[1].slices.at(0).vertex_buffer.id(), box_buffer) << "a buffer that fits is taken over";
  const std::vector<std::uint8_t> after_edit = next_frame(kept, model);
  ViewportRenderer fresh = create_renderer(model, kWidth, kHeight);
  EXPECT_EQ(after_edit, next_frame(fresh, model));
}

// A grid of n x n quads over [-1, 1] in x and z, turned and tilted, its
// rows from `glass_from` on of the material `glass`.
SceneObject tilted_grid(int n, int glass_from, const Uuid& glass) {
  std::vector<Vector3> positions;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const float x = -1 + 2.0f * static_cast<float>(i) / static_cast<float>(n);
      const float z = -1 + 2.0f * static_cast<float>(j) / static_cast<float>(n);
      positions.push_back({x, 0.1f * std::sin(7 * x) * std::cos(5 * z), z});
    }
  }
  std::vector<std::vector<std::size_t>> faces;
  const auto at = [n](int i, int j) { return static_cast<std::size_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
  }
  SceneObject grid = testing::object_with_mesh("Grid", testing::mesh_of(positions, faces));
  for (std::size_t f = static_cast<std::size_t>(glass_from) * n; f < grid.mesh.faces.size(); ++f) {
    grid.mesh.faces[f].material_id = glass;
  }
  grid.transform.position = {0.1f, 0.9f, -0.4f};
  grid.transform.rotation = {0.54f, 0.4f, 0.3f};
  return grid;
}

// A grid large enough for several slices (pieces of its vertices with
// buffers of their own), with glass across the slices' border, read beside
// the frame and its buffers made a slice at a time for a selection that
// tints it: it draws what one synchronisation with the grid in one slice
// draws.
TEST_F(StudioPictures, AnObjectInSlicesMadeOverSeveralCallsDrawsAsInOne) {
  ProjectModel model = studio_scene();
  model.objects.push_back(tilted_grid(140, 110, model.materials[2].id));
  SelectionState selection;
  selection.mode = SelectionMode::object;
  selection.object_ids = {model.objects.back().id};
  selection.active_object_id = model.objects.back().id;
  const auto select = [&selection](ViewportRenderer& renderer) { sync_renderer_selection(renderer, selection); };

  ViewportRenderer whole = create_renderer(model, kWidth, kHeight);
  const std::vector<std::uint8_t> expected = next_frame(whole, model, select);
  ASSERT_EQ(whole.studio.objects.size(), 4u);
  ASSERT_EQ(whole.studio.objects[3].slices.size(), 1u);

  ViewportRenderer sliced = create_renderer(studio_scene(), kWidth, kHeight);
  (void)next_frame(sliced, studio_scene());
  sliced.studio.slice_vertices = 1;  // each piece a slice
  PreparedScene scene = begin_prepared_scene(sliced, 5);
  prepare_scene(scene, model);
  ASSERT_TRUE(scene.studio);
  int calls = 1;
  while (!stage_studio_scene(sliced.studio, *scene.studio, selection, 1)) ++calls;
  install_prepared_scene(sliced, std::move(scene), model);
  ASSERT_EQ(sliced.studio.objects.size(), 4u);
  EXPECT_GE(sliced.studio.objects[3].slices.size(), 2u);
  EXPECT_EQ(calls, 3 + static_cast<int>(sliced.studio.objects[3].slices.size()));
  EXPECT_EQ(next_frame(sliced, model, select), expected);
}

// An edit that shrinks an object and its undo: the slices whose buffers
// the smaller scene let go are held and taken over when the object grows
// again, instead of fresh buffers, and the picture is a fresh read's.
TEST_F(StudioPictures, SlicesLetGoAreTakenOverByTheNextUpload) {
  ProjectModel large = studio_scene();
  large.objects.push_back(tilted_grid(140, 110, large.materials[2].id));
  ProjectModel small = large;
  small.objects.back().mesh = tilted_grid(3, 1, large.materials[2].id).mesh;
  ViewportRenderer renderer = create_renderer(studio_scene(), kWidth, kHeight);
  renderer.studio.slice_vertices = 1;  // each piece a slice
  sync_scene(renderer, large, 1);
  (void)next_frame(renderer, large);
  ASSERT_EQ(renderer.studio.objects.size(), 4u);
  const std::vector<StudioSlice>& grown = renderer.studio.objects[3].slices;
  ASSERT_GE(grown.size(), 2u);
  std::vector<GLuint> let_go;
  for (std::size_t s = 1; s < grown.size(); ++s) let_go.push_back(grown[s].vertex_buffer.id());

  sync_scene(renderer, small, 2);
  (void)next_frame(renderer, small);
  ASSERT_EQ(renderer.studio.objects[3].slices.size(), 1u);
  for (const GLuint id : let_go) EXPECT_TRUE(glIsBuffer(id)) << id;

  sync_scene(renderer, large, 3);
  const std::vector<std::uint8_t> regrown = next_frame(renderer, large);
  const std::vector<StudioSlice>& again = renderer.studio.objects[3].slices;
  ASSERT_EQ(again.size(), let_go.size() + 1);
  for (std::size_t s = 1; s < again.size(); ++s) EXPECT_EQ(again[s].vertex_buffer.id(), let_go[s - 1]) << s;
  ViewportRenderer fresh = create_renderer(large, kWidth, kHeight);
  EXPECT_EQ(regrown, next_frame(fresh, large));
}

TEST_F(StudioPictures, PaintedCells) {
  ProjectModel model = studio_scene();
  for (Face& face : model.objects[1].mesh.faces) {
    StoredGrid grid;
    grid.subdivisions = 4;
    grid.columns = 4;
    grid.rows = 4;
    for (std::size_t i = 0; i < 16; ++i) {
      const bool odd = ((i / 4) + (i % 4)) % 2 == 1;
      grid.cells.push_back(odd ? std::optional<Uuid>(model.materials[1].id) : std::nullopt);
    }
    face.paint_grid = grid;
  }
  EXPECT_TRUE(testing::matches_golden("studio_painted_cells", kWidth, kHeight, draw(model)));
}

// The grade leaves out refraction and the subsurface blur when nothing
// drawn has them, judged by the materials the faces and their paint cells
// show: glass and wax reached only through painted cells are graded as
// when the grade keeps both parts, and materials the document holds but
// nothing shows leave the picture as it is.
TEST_F(StudioPictures, GradeKeepsWhatThePaintShows) {
  ProjectModel painted = studio_scene();
  painted.objects.erase(painted.objects.begin() + 2);  // no glass sphere
  painted.materials[2].subsurface = 0.6f;
  Material wax = material("Wax", {0.9f, 0.8f, 0.6f, 1}, 0.5f, 0, 0);
  wax.subsurface = 0.8f;
  painted.materials.push_back(wax);
  ProjectModel unused = painted;
  for (Face& face : painted.objects[1].mesh.faces) {
    StoredGrid grid;
    grid.subdivisions = 2;
    grid.columns = 2;
    grid.rows = 2;
    grid.cells = {painted.materials[2].id, std::nullopt, painted.materials[3].id, std::nullopt};
    face.paint_grid = grid;
  }
  const auto both = [](ViewportRenderer& r) {
    r.studio.has_transmission = true;
    r.studio.has_subsurface = true;
  };
  for (const ProjectModel* model : {&painted, &unused}) {
    const auto judged = draw(*model);
    EXPECT_TRUE(renderer_->studio.has_transmission == (model == &painted));
    EXPECT_EQ(judged, draw(*model, {}, both));
  }
}

TEST_F(StudioPictures, ClayPreview) {
  ProjectModel model = studio_scene();
  model.render_settings.material_preview_style = MaterialPreviewStyle::clay;
  EXPECT_TRUE(testing::matches_golden("studio_clay", kWidth, kHeight, draw(model)));
}

TEST_F(StudioPictures, FaceOrientation) {
  ProjectModel model = studio_scene();
  model.render_settings.is_studio_renderer_enabled = false;
  const auto pixels = draw(model, [](ViewportRenderer& r) { set_display_mode(r, ShadingMode::normals); });
  EXPECT_TRUE(testing::matches_golden("studio_orientation", kWidth, kHeight, pixels));
}

TEST_F(StudioPictures, UnderEachBuiltinEnvironment) {
  if (builtin_environment_file(kBuiltinEnvironments[0]).empty()) GTEST_SKIP() << "built without the environments";
  for (std::string_view name : kBuiltinEnvironments) {
    ProjectModel model = studio_scene();
    model.render_settings.is_environment_enabled = true;
    model.render_settings.are_hdr_reflections_enabled = true;
    model.render_settings.environment_map = std::string(name);
    EXPECT_TRUE(testing::matches_golden("studio_env_" + std::string(name), kWidth, kHeight, draw(model)));
  }
}

TEST_F(StudioPictures, BackgroundIsNeverGraded) {
  struct Case {
    float exposure;
    float bloom;
    ToneMapper tone;
    float vignette;
  };
  for (const Case& c : {Case{4, 3, ToneMapper::reinhard, 1}, Case{0.1f, 0, ToneMapper::aces, 0},
                        Case{2, 1, ToneMapper::filmic, 0.5f}, Case{1, 0.55f, ToneMapper::linear, 1}}) {
    ProjectModel model = studio_scene();
    model.render_settings.exposure = c.exposure;
    model.render_settings.bloom_intensity = c.bloom;
    model.render_settings.tone_mapper = c.tone;
    model.render_settings.vignette_strength = c.vignette;
    model.render_settings.is_temporal_refinement_enabled = true;
    const auto pixels = draw(model);
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{kWidth - 2, 1}, std::pair{kWidth / 2, 2}}) {
      const auto p = pixel_from_top(pixels, kWidth, kHeight, x, y);
      EXPECT_NEAR(p[0], 26, 1);
      EXPECT_NEAR(p[1], 33, 1);
      EXPECT_NEAR(p[2], 43, 1);
    }
  }
}

TEST_F(StudioPictures, PassLabels) {
  using Labels = std::vector<std::string_view>;
  struct Case {
    const char* name;
    std::function<void(ProjectModel&)> edit;
    std::uint8_t display_mode;
    Labels expected;
  };
  const auto lights = [](bool shadow) {
    return [shadow](ProjectModel& m) {
      m.render_settings.uses_scene_lights = true;
      SceneObject lamp = new_scene_object("Lamp");
      lamp.transform.position = {0, 3, 0};
      SceneComponents components;
      SceneLight light;
      light.kind = SceneLightKind::spot;
      light.casts_shadow = shadow;
      components.light = light;
      lamp.components = components;
      m.objects.push_back(std::move(lamp));
    };
  };
  const Case cases[] = {
      // With the studio off the grade would be the identity: the surfaces
      // go straight into the viewport, and no other pass runs.
      {"studio off",
       [](ProjectModel& m) { m.render_settings.is_studio_renderer_enabled = false; },
       0,
       {"Rulka plain surfaces"}},
      {"wireframe",
       [](ProjectModel& m) { m.render_settings.is_studio_renderer_enabled = false; },
       1,
       {"Rulka plain surfaces"}},
      {"studio, glass",
       [](ProjectModel&) {},
       0,
       {"Rulka Studio key shadow", "Rulka planar reflection", "Rulka HDR materials", "Rulka transparent materials",
        "Rulka bloom", "Rulka bloom", "Rulka bloom", "Rulka bloom", "Rulka bloom", "Rulka bloom",
        "Rulka direct grade"}},
      {"lights without shadows",
       [&](ProjectModel& m) {
         lights(false)(m);
         m.render_settings.is_bloom_enabled = false;
         m.render_settings.is_ambient_occlusion_enabled = false;
       },
       0,
       {"Rulka Studio key shadow", "Rulka planar reflection", "Rulka HDR materials", "Rulka transparent materials",
        "Rulka direct grade"}},
      {"lights with shadows",
       [&](ProjectModel& m) {
         lights(true)(m);
         m.render_settings.is_bloom_enabled = false;
         m.render_settings.is_ambient_occlusion_enabled = false;
       },
       0,
       {"Rulka scene light shadow", "Rulka Studio key shadow", "Rulka planar reflection", "Rulka HDR materials",
        "Rulka transparent materials", "Rulka direct grade"}},
      {"temporal",
       [](ProjectModel& m) {
         m.render_settings.is_temporal_refinement_enabled = true;
         m.render_settings.is_bloom_enabled = false;
         m.render_settings.is_ambient_occlusion_enabled = false;
       },
       0,
       {"Rulka Studio key shadow", "Rulka planar reflection", "Rulka HDR materials", "Rulka transparent materials",
        "Rulka Studio grade", "Rulka idle accumulation"}},
  };
  for (const Case& c : cases) {
    ProjectModel model = studio_scene();
    c.edit(model);
    const auto mode = static_cast<ShadingMode>(c.display_mode);
    draw(model, [mode](ViewportRenderer& r) { set_display_mode(r, mode); });
    EXPECT_EQ(renderer_->studio.pass_labels, c.expected) << c.name;
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render

#include "rulka/render/viewport/studio_png.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

TEST_F(StudioPictures, PngRenderAtFixedSize) {
  ProjectModel model = studio_scene();
  draw(model);
  ViewportRenderer& renderer = *renderer_;
  SelectionState selected;
  selected.object_ids.insert(model.objects[1].id);
  selected.active_object_id = model.objects[1].id;
  const ViewportCamera camera = renderer.camera;
  const auto plain = render_png_image(renderer);
  sync_renderer_selection(renderer, selected);
  const auto image = render_png_image(renderer);
  ASSERT_TRUE(image && plain);
  EXPECT_EQ(image->size(), 7'680'000u);
  EXPECT_EQ(*image, *plain);  // no selection tint
  // Top row first: the background above, the floor below.
  EXPECT_NEAR((*image)[0], 26, 1);
  EXPECT_NEAR((*image)[2], 43, 1);
  const std::size_t last = image->size() - 4 * 800;
  EXPECT_GT((*image)[last], 100);
  // The viewport is as it was.
  EXPECT_EQ(renderer.camera, camera);
  EXPECT_EQ(renderer.studio.target_width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(renderer.studio.target_height, static_cast<std::uint32_t>(kHeight));
  EXPECT_EQ(renderer.studio.accumulated_samples, 0u);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
