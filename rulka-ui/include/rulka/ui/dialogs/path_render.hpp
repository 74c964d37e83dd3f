#pragma once
// The path-traced image render as the user drives it: the controls at the
// end of the renderer options (samples, size, Render Image), the window with
// progress, status, the image and Cancel / Save, and the hand-over of the
// finished image from the application shell.
//
// The interface writes `ShellRequests::path_render_request`; the overlays move it to the shell after the frame, and
// the shell writes back the progress fields and the image.
//
// States (completed / total, finished, failed = `path_render_no_image`):
//   idle 0/0 · requested 0/1 · rendering n/N · start failed 0/0 finished
//   failed · finished N/N · stopped n<N finished · failed n/N finished failed
#include <cstdint>
#include <span>

#include "rulka/ui/state/shell_requests.hpp"

struct ImGuiContext;

namespace rulka {
struct Localizer;
struct RenderSettingsWire;
}  // namespace rulka

namespace rulka::ui {

struct PathRenderState;

// Samples: even, 2 ... 1024 (1 -> 2, 3 -> 4, 1025 -> 1024).
std::uint32_t normalize_path_trace_samples(std::uint32_t samples);

// Samples, width and height edit the render-settings working copy; Render
// Image opens the window and, unless a render runs, asks the shell to start.
void show_path_render_controls(PathRenderState& state, RenderSettingsWire& settings, ShellRequests& shell,
                               const Localizer& localizer);

// The window "trace-render-image" (id path-render-image) while its flag is
// set; closing it during a render asks to cancel.
void show_path_render_overlay(PathRenderState& state, ShellRequests& shell, const Localizer& localizer);
void show_path_render_window(const PathRenderState& state, ShellRequests& shell, const Localizer& localizer);

// The job's progress as the shell reads it each frame; `total` 0 until the
// job knows it.
struct PathRenderJobProgress {
  std::uint64_t completed = 0;
  std::uint64_t total = 0;
  bool finished = false;
  bool failed = false;  // ended without an image
  bool cancelled = false;
};
void set_path_render_progress(PathRenderState& state, const PathRenderJobProgress& progress);

// Takes the finished image (the GL context current). A byte count other
// than width x height x 4 reads nothing and marks the render failed.
void set_path_render_result(PathRenderState& state, ImGuiContext& context, std::uint32_t width, std::uint32_t height,
                            std::span<const std::uint8_t> rgba);

// The status line of the window.
enum class PathRenderStatus : std::uint8_t { error = 0, progress = 1, stopped = 2, ready = 3 };
PathRenderStatus path_render_status(const PathRenderState& state);

}  // namespace rulka::ui
