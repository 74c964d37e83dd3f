/*
 * Carries requests from the path render window to the renderer and brings progress and the
 * finished image back. A start request fills `host.job`; poll_path_render, run each frame, then
 * mirrors that job into `ui.path_render` and takes its image a single time. Saving works from
 * `host.image` alone, so it has nothing to write until a poll has seen the job finish.
 */
#include "path_render_host.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "documents.hpp"
#include "error_output.hpp"
#include "interchange.hpp"
#include "rulka/format/export/export_file.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/platform/offscreen_gl.hpp"
#include "rulka/ui/dialogs/path_render.hpp"

namespace rulka::app {

namespace {

// A start that the renderer refused ends at once without an image.
void fail_start(ui::UiState& ui) {
  ui::set_path_render_progress(ui.path_render, {.completed = 0, .total = 0, .finished = true, .failed = true});
}

}  // namespace

std::shared_ptr<void> make_path_render_context() {
  auto context = platform::OffscreenGlContext::create(false);
  if (!context) return nullptr;
  // The typed shared_ptr is made first and then converted, so the void holder still destroys a
  // whole OffscreenGlContext when the last copy goes.
  return std::shared_ptr<platform::OffscreenGlContext>(std::move(*context));
}

void carry_out_path_render_request(PathRenderHost& host, ui::UiState& ui, ui::PathRenderAction request,
                                   const render::ViewportCamera& camera, render::GlContextMaker make_context,
                                   const platform::Dialogs& dialogs) {
  switch (request) {
    case ui::PathRenderAction::start: {
      // A render still running is cancelled and joined before the next.
      if (host.job) render::cancel_path_render(*host.job);
      host.job.reset();
      host.image.reset();
      // Goes with the dropped image: were the flag left true from the last render,
      // poll_path_render would never fetch the new job's image.
      host.image_taken = false;
      host.job = render::start_path_render(ui.document().model, camera, render::query_path_render_limits(),
                                           std::move(make_context));
      // Without a job poll_path_render returns before it touches the interface, so the refusal has
      // to be reported here.
      if (!host.job) fail_start(ui);
      break;
    }
    case ui::PathRenderAction::cancel:
      // The job stays in the host after the cancel, so later polls still pass on its final state.
      if (host.job) render::cancel_path_render(*host.job);
      break;
    case ui::PathRenderAction::save:
      if (host.image) save_render_png(*host.image, dialogs);
      break;
  }
}

bool poll_path_render(PathRenderHost& host, ui::UiState& ui, ImGuiContext& context) {
  if (!host.job) return false;
  const render::PathRenderProgress progress = render::path_render_progress(*host.job);
  // Until the job knows its total the window keeps the "requested" state,
  // so a second Render Image click only reopens it.
  ui::set_path_render_progress(
      ui.path_render, {.completed = progress.completed,
                       .total = progress.finished ? progress.total : std::max<std::uint32_t>(progress.total, 1),
                       .finished = progress.finished,
                       .failed = progress.failed,
                       .cancelled = progress.cancelled});
  if (!progress.finished) return true;
  // A finished job stays in `host.job` and is polled again on later frames; the flag keeps its
  // image from being handed over twice.
  if (!host.image_taken) {
    host.image_taken = true;
    host.image = render::take_path_render_result(*host.job);
    if (host.image) {
      ui::set_path_render_result(ui.path_render, context, host.image->width, host.image->height, host.image->pixels);
    } else {
      ui::set_path_render_progress(ui.path_render, {.completed = progress.completed,
                                                    .total = progress.total,
                                                    .finished = true,
                                                    .failed = true,
                                                    .cancelled = progress.cancelled});
    }
  }
  return false;
}

void save_render_png(const render::PathRenderImage& image, const platform::Dialogs& dialogs) {
  const Localizer& localizer = *english_localizer();
  if (!dialogs.save_file) return;
  const platform::FileChoice choice =
      dialogs.save_file({.title = tr(localizer, "trace-save-png"),
                         .filter = platform::FileFilter{tr(localizer, "export-file-png"), {"png"}},
                         .file_name = "AstevaRulkaRender.png",
                         .folder = std::nullopt});
  // The result has two layers: an error means the dialog itself failed, while an empty choice
  // inside means the user backed out, which ends without a message.
  if (!choice) {
    print_error_line("File dialog failed: ", choice.error().message);
    show_error_dialog(localizer, "trace-save-png", "export-error-write", dialogs);
    return;
  }
  if (!*choice) return;  // cancelled
  const auto bytes = format::encode_png_rgba(image.pixels, image.width, image.height);
  // An encoding failure and a write failure end in the same box.
  if (!bytes || !write_bytes_file(**choice, *bytes)) {
    show_error_dialog(localizer, "trace-save-png", "export-error-write", dialogs);
  }
}

}  // namespace rulka::app
