#pragma once
// The application's side of the path-traced image render: starts a job on
// the interface's request (cancelling and joining one still running),
// cancels, saves the finished image as PNG, and copies the job's progress
// and its image into the interface each frame. The job renders on its own
// thread in a GL context of its own; dropping the host cancels and joins.
#include <cstdint>
#include <memory>
#include <optional>

#include "rulka/platform/dialogs.hpp"
#include "rulka/render/frame/viewport_camera.hpp"
#include "rulka/render/path/path_render.hpp"
#include "rulka/ui/state/ui_state.hpp"

struct ImGuiContext;

namespace rulka::app {

struct PathRenderHost {
  std::optional<render::PathRenderJob> job;
  // The image handed to the interface, kept for saving.
  std::shared_ptr<const render::PathRenderImage> image;
  bool image_taken = false;
};

// A surfaceless OpenGL 4.5 core context (EGL, Mesa) current on the calling
// thread while the holder lives; null when none can be made.
std::shared_ptr<void> make_path_render_context();

// Acts on the path render window's request. Start needs the main GL
// context current (it reads the device limits).
void carry_out_path_render_request(PathRenderHost& host, ui::UiState& ui, ui::PathRenderAction request,
                                   const render::ViewportCamera& camera, render::GlContextMaker make_context,
                                   const platform::Dialogs& dialogs);

// Copies the job's progress into the interface and, once it has finished,
// hands its image over (GL context current). True while the job runs, so
// the caller keeps drawing frames.
bool poll_path_render(PathRenderHost& host, ui::UiState& ui, ImGuiContext& context);

// Asks for a file and writes the image as PNG; a failure shows
// "export-error-write" and keeps the image.
void save_render_png(const render::PathRenderImage& image, const platform::Dialogs& dialogs);

}  // namespace rulka::app
