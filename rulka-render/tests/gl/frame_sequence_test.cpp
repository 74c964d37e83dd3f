// The renderer driven the way the application drives it each frame, on a
// new untitled document.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string_view>

#include "gl/gl_support.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/render/frame/frame_timing.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/gl/frame_memory.hpp"
#include "rulka/render/viewport/viewport_overlays.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

using testing::pixel_from_top;

constexpr std::uint32_t kWidth = 240;
constexpr std::uint32_t kHeight = 160;

// What the application keeps between frames for the renderer.
struct Shell {
  ViewportRenderer renderer;
  FrameTiming timing;
  std::uint64_t synced_revision = 0;
  bool synced_colours = true;
  ViewportRect last_rect{};
};

// What the interface hands the renderer in a frame.
struct FrameInput {
  Vector2 drag{};
  ShadingMode display_mode = ShadingMode::shaded;
  bool xray = false;
  bool pivots = false;
  bool grid = true;
};

// One frame in the renderer's call order; the GUI pass is a band painted
// over the top of the window after the viewport. True when the viewport's
// last picture stood and was only copied out.
bool run_frame(Shell& shell, const Document& document, unsigned window, ViewportRect rect,
               const FrameInput& input = {}) {
  ViewportRenderer& renderer = shell.renderer;
  frame_timing_track_wait(shell.timing, true);
  (void)camera_orientation_matrix(renderer);  // the interface's orientation widgets
  frame_timing_begin(shell.timing);
  renderer.component_xray = input.xray;
  renderer.show_pivots = input.pivots;
  renderer.material_colours = true;
  if (document.revision != shell.synced_revision || renderer.material_colours != shell.synced_colours) {
    sync_scene(renderer, document.model);
    shell.synced_revision = document.revision;
    shell.synced_colours = renderer.material_colours;
  }
  set_hover_target(renderer, ViewportPick{});
  sync_renderer_selection(renderer, document.selection);
  renderer.show_grid = input.grid;
  set_display_mode(renderer, input.display_mode);
  set_camera_projection(renderer, CameraProjection::perspective);
  camera_orbit_pan_zoom(renderer, input.drag, {}, 0, rect);
  prepare_viewport_frame(renderer, rect);
  GridInput grid;
  grid.labels = {"+X", "-X", "+Z", "-Z", "+Y", "-Y"};
  grid.spacing = 0.25f;
  grid.viewport_height = static_cast<float>(rect.height);
  update_grid(renderer, document.model, grid);
  build_viewport_overlays(renderer, rect);
  const bool stood = viewport_picture_current(renderer, rect);
  render_viewport(renderer, rect, window);
  // The GUI pass: the menu band over the window's top.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, static_cast<GLint>(kHeight - 20), static_cast<GLsizei>(kWidth), 20);
  glClearColor(27 / 255.0f, 29 / 255.0f, 33 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  frame_timing_end(shell.timing);
  glFinish();  // stands in for the buffer swap
  finish_path_preview_submit(renderer);
  frame_timing_read_back(shell.timing);
  (void)path_preview_progress(renderer);
  shell.last_rect = rect;
  return stood;
}

class FrameSequence : public testing::RenderGlTest {
  ScopedSeededIds ids_{99};
};

TEST_F(FrameSequence, NewDocumentShowsTheStarterBoxOnTheGrid) {
  Document document = create_editor(new_document());
  platform::OffscreenTarget window(static_cast<int>(kWidth), static_cast<int>(kHeight));
  Shell shell{create_renderer(document.model, kWidth, kHeight), create_frame_timing(), document.revision};
  const ViewportRect rect{0, 20, kWidth, kHeight - 20};
  run_frame(shell, document, window.framebuffer(), rect);
  std::vector<std::uint8_t> pixels = window.read_rgba8();

  // The menu band stays the GUI's; the rest is the viewport.
  EXPECT_EQ(pixel_from_top(pixels, kWidth, kHeight, 5, 5), (std::array<std::uint8_t, 4>{27, 29, 33, 255}));
  // The starter box's first material (Stone) shaded on its top face, at the
  // projection of the top face's centre.
  const ScreenPoint top = project_to_screen({0, 2, 0}, shell.renderer.camera, rect);
  const auto box = pixel_from_top(pixels, kWidth, kHeight, static_cast<int>(top.x) - 6, static_cast<int>(top.y));
  // Lit, and tinted gold as the selected object: red above blue.
  EXPECT_GT(box[0], 110);
  EXPECT_GT(box[0], box[2]);
  // The ground in front of the box shows grid lines brighter than the
  // background somewhere along a row.
  const ScreenPoint ground = project_to_screen({0, 0, 3}, shell.renderer.camera, rect);
  int brightest = 0;
  for (int x = 0; x < static_cast<int>(kWidth); ++x) {
    brightest = std::max<int>(brightest, pixel_from_top(pixels, kWidth, kHeight, x, static_cast<int>(ground.y))[0]);
  }
  EXPECT_GT(brightest, 60);

  // An edit raises the revision: the next frame synchronises and shows it.
  document.model.objects[0].transform.position = {3, 1, 0};
  ++document.revision;
  run_frame(shell, document, window.framebuffer(), rect);
  pixels = window.read_rgba8();
  const auto moved_away = pixel_from_top(pixels, kWidth, kHeight, static_cast<int>(top.x) - 6, static_cast<int>(top.y));
  EXPECT_LT(moved_away[0], 100);

  // Dragging turns the camera; the accumulation restarted.
  const ViewportCamera before = shell.renderer.camera;
  run_frame(shell, document, window.framebuffer(), rect, {.drag = {40, 0}});
  EXPECT_NE(shell.renderer.camera.yaw, before.yaw);
  // (without the studio renderer the count ends each frame at 1 and is
  // forced back to 0 before use)
  EXPECT_LE(shell.renderer.studio.accumulated_samples, 1u);
  EXPECT_FALSE(needs_redraw(shell.renderer));
}

// A frame that changes nothing the viewport shows copies the last picture
// out; each change draws anew.
TEST_F(FrameSequence, AStillFrameCopiesTheLastPicture) {
  Document document = create_editor(new_document());
  platform::OffscreenTarget window(static_cast<int>(kWidth), static_cast<int>(kHeight));
  Shell shell{create_renderer(document.model, kWidth, kHeight), create_frame_timing(), document.revision};
  ViewportRect rect{0, 20, kWidth, kHeight - 20};
  FrameInput input;
  const auto frame = [&](const FrameInput& in) {
    // The window loses its contents between frames, as after a swap.
    glBindFramebuffer(GL_FRAMEBUFFER, window.framebuffer());
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const bool stood = run_frame(shell, document, window.framebuffer(), rect, in);
    return std::pair{stood, window.read_rgba8()};
  };
  auto [stood, last] = frame(input);
  EXPECT_FALSE(stood);

  struct Case {
    const char* name;
    std::function<void()> change;
    bool shows = true;  // the change is visible in the picture
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"orbit",
       [&] {
         input.drag = {30, 0};
       }},
      {"wireframe", [&] { input.display_mode = ShadingMode::wireframe; }},
      {"x-ray", [&] { input.xray = true; }, false},
      {"grid off", [&] { input.grid = false; }},
      {"pivot axes", [&] { input.pivots = true; }},  // the overlays alone
      {"nothing selected", [&] { document.selection = SelectionState{}; }},
      {"edit",
       [&] {
         document.model.objects[0].transform.position = {1, 1, 0};
         ++document.revision;
       }},
      {"rectangle",
       [&] {
         rect = {10, 20, kWidth - 10, kHeight - 20};
       }},
  };
  for (const Case& c : cases) {
    c.change();
    const bool changed = std::string_view(c.name) != "nothing";
    auto [redrawn_stood, redrawn] = frame(input);
    EXPECT_EQ(redrawn_stood, !changed) << c.name;
    if (c.shows) {
      EXPECT_TRUE(redrawn != last) << c.name;
    }
    input.drag = {};
    // The same frame again stands, and the copy is the picture.
    auto [again_stood, again] = frame(input);
    EXPECT_TRUE(again_stood) << c.name;
    EXPECT_TRUE(again == redrawn) << c.name;
    last = again;
  }
}

// Frames whose camera alone moves send only the new clip positions: after an
// orbit the picture is the one a new renderer draws from scratch with that
// camera, with the studio off, and on over a floor that it mirrors.
TEST_F(FrameSequence, AnOrbitedViewIsTheViewDrawnAfresh) {
  for (const bool studio : {false, true}) {
    Document document = create_editor(new_document());
    document.model.render_settings.is_studio_renderer_enabled = studio;
    if (studio) {
      SceneObject floor = testing::object_with_mesh(
          "Floor", testing::mesh_of({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}, {{0, 3, 2, 1}}));
      floor.transform.scale = {6, 1, 6};
      floor.transform.position = {0, -1, 0};
      document.model.objects.push_back(std::move(floor));
    }
    platform::OffscreenTarget window(static_cast<int>(kWidth), static_cast<int>(kHeight));
    const ViewportRect rect{0, 0, kWidth, kHeight};
    Shell moved{create_renderer(document.model, kWidth, kHeight), create_frame_timing(), document.revision};
    run_frame(moved, document, window.framebuffer(), rect);
    for (int i = 0; i < 3; ++i) run_frame(moved, document, window.framebuffer(), rect, {.drag = {40, 15}});
    if (studio) {
      EXPECT_TRUE(moved.renderer.studio.reflection_active);
    }
    const std::vector<std::uint8_t> orbited = window.read_rgba8();

    Shell fresh{create_renderer(document.model, kWidth, kHeight), create_frame_timing(), document.revision};
    fresh.renderer.camera = moved.renderer.camera;
    run_frame(fresh, document, window.framebuffer(), rect);
    EXPECT_TRUE(window.read_rgba8() == orbited) << (studio ? "studio" : "plain");
  }
}

// Temporal refinement draws every frame until it reaches its samples; the
// last picture then stands.
TEST_F(FrameSequence, RefinementDrawsUntilItsSamplesAreIn) {
  Document document = create_editor(new_document());
  document.model.render_settings.is_studio_renderer_enabled = true;
  document.model.render_settings.temporal_max_samples = 4;
  platform::OffscreenTarget window(static_cast<int>(kWidth), static_cast<int>(kHeight));
  Shell shell{create_renderer(document.model, kWidth, kHeight), create_frame_timing(), document.revision};
  const ViewportRect rect{0, 0, kWidth, kHeight};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(run_frame(shell, document, window.framebuffer(), rect)) << i;
    EXPECT_EQ(needs_redraw(shell.renderer), i < 4) << i;
  }
  // The fifth shows the history at weight 0; from then on nothing changes.
  EXPECT_FALSE(run_frame(shell, document, window.framebuffer(), rect));
  const std::vector<std::uint8_t> converged = window.read_rgba8();
  EXPECT_TRUE(run_frame(shell, document, window.framebuffer(), rect));
  EXPECT_TRUE(window.read_rgba8() == converged);
  // Moving the camera starts over.
  EXPECT_FALSE(run_frame(shell, document, window.framebuffer(), rect, {.drag = {10, 0}}));
  EXPECT_TRUE(needs_redraw(shell.renderer));
}

TEST_F(FrameSequence, GpuTimeArrivesAFrameLater) {
  Document document = create_editor(new_document());
  platform::OffscreenTarget window(static_cast<int>(kWidth), static_cast<int>(kHeight));
  Shell shell{create_renderer(document.model, kWidth, kHeight), create_frame_timing(), document.revision};
  ASSERT_TRUE(shell.timing.query_set);
  const ViewportRect rect{0, 0, kWidth, kHeight};
  run_frame(shell, document, window.framebuffer(), rect);
  EXPECT_TRUE(shell.timing.pending_readback);
  run_frame(shell, document, window.framebuffer(), rect);  // finished work: the result is there
  ASSERT_TRUE(shell.timing.gpu_ms);
  EXPECT_GE(*shell.timing.gpu_ms, 0.0);
}

TEST_F(FrameSequence, CreationAndResizeSizeTheTargets) {
  const ProjectModel empty = testing::empty_model();
  ViewportRenderer renderer = create_renderer(empty, 0, 0);
  EXPECT_EQ(renderer.overlay_vertex_capacity, 262u);
  GLint64 bytes = 0;
  glGetNamedBufferParameteri64v(renderer.overlay_buffer.buffer.id(), GL_BUFFER_SIZE, &bytes);
  EXPECT_EQ(bytes, 7336);
  EXPECT_EQ(renderer.surface.width, 1u);  // a zero surface gets a 1 x 1 target
  EXPECT_EQ(renderer.studio.target_width, 0u);

  resize_renderer(renderer, 64, 48);
  const unsigned depth = renderer.surface.depth.id();
  EXPECT_EQ(renderer.surface.width, 64u);
  resize_renderer(renderer, 64, 48);  // same size: the target stays
  EXPECT_EQ(renderer.surface.depth.id(), depth);
  EXPECT_EQ(renderer.studio.target_height, 48u);

  // A zero-sized rectangle records nothing; the window keeps its contents.
  platform::OffscreenTarget window(64, 48);
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  render_viewport(renderer, {0, 0, 0, 48}, window.framebuffer());
  EXPECT_EQ(pixel_from_top(window.read_rgba8(), 64, 48, 10, 10), (std::array<std::uint8_t, 4>{255, 0, 255, 255}));

  // The GUI image view holds the same bytes as the copy.
  ProjectModel model = new_document();
  ViewportRenderer drawn = create_renderer(model, 64, 48);
  const ViewportRect rect{0, 0, 64, 48};
  prepare_viewport_frame(drawn, rect);
  render_viewport(drawn, rect, window.framebuffer());
  std::vector<std::uint8_t> image(64 * 48 * 4);
  glGetTextureImage(viewport_gui_texture(drawn), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.size()),
                    image.data());
  EXPECT_EQ(image, window.read_rgba8());
  EXPECT_EQ(viewport_gui_uv(drawn, {0, 0, 32, 24}), (std::array<float, 4>{0, 1, 0.5f, 0.5f}));
}

// GL storage the driver refuses (asked at a size no driver gives) throws as
// running out of memory does, before anything is written to the buffer, and
// the stream keeps the buffer it had: the next frame draws the grid from it.
TEST_F(FrameSequence, StorageTheDriverRefusesLeavesTheStreamAsItWas) {
  Document document = create_editor(new_document());
  platform::OffscreenTarget window(static_cast<int>(kWidth), static_cast<int>(kHeight));
  Shell shell{create_renderer(document.model, kWidth, kHeight), create_frame_timing(), document.revision};
  const ViewportRect rect{0, 20, kWidth, kHeight - 20};
  run_frame(shell, document, window.framebuffer(), rect);
  const std::vector<std::uint8_t> drawn = window.read_rgba8();
  GlVertexStream& stream = shell.renderer.grid.vertex_buffer;
  const unsigned buffer = stream.buffer.id();
  const std::uint64_t size = stream.size_bytes;
  ASSERT_GT(size, 0u);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  fail_next_gpu_storage();
  glDisable(GL_DEBUG_OUTPUT);  // the fixture fails on every GL error it is told of
  EXPECT_THROW(detail::replace_stream_buffer(stream, 2 * size, "Rulka world grid vertices"), std::bad_alloc);
  glEnable(GL_DEBUG_OUTPUT);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(stream.buffer.id(), buffer);
  EXPECT_EQ(stream.size_bytes, size);
  GLint64 held = 0;
  glGetNamedBufferParameteri64v(stream.buffer.id(), GL_BUFFER_SIZE, &held);
  EXPECT_EQ(held, static_cast<GLint64>(size));

  // Asked again, it is given.
  detail::replace_stream_buffer(stream, 2 * size, "Rulka world grid vertices");
  EXPECT_EQ(stream.size_bytes, 2 * size);
  shell.renderer.grid.changed = true;  // its vertices go into the new buffer at the next change
  shell.renderer.grid.uploaded.clear();
  run_frame(shell, document, window.framebuffer(), rect);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(window.read_rgba8() == drawn);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
