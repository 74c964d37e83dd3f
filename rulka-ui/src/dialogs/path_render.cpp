/*
 * Runs the user's side of a still-image render: size and sample settings, the start button, and a
 * window with progress, result and save. The buttons only push actions to the shell; progress and
 * pixels come back through the two setters, which write the same state the window reads on its
 * next frame. The status shown is derived from that state's flags and counters each time, not
 * stored.
 */
#include "rulka/ui/dialogs/path_render.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "rulka/localization/localizer.hpp"
#include "rulka/ui/base/repaint.hpp"
#include "rulka/ui/dialogs/gui_texture.hpp"
#include "rulka/ui/dialogs/overlay_dialogs.hpp"
#include "rulka/ui/state/ui_areas.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

namespace {

// A drag field over an unsigned value within [minimum, maximum]; true when
// the user changed it.
bool drag_u32(const char* id, std::uint32_t& value, std::uint32_t minimum, std::uint32_t maximum, float width) {
  ImGui::SetNextItemWidth(width);
  // The widget edits a copy, so a stored value outside the range stays as it is until the user
  // drags or types.
  std::uint32_t edited = value;
  const bool changed =
      ImGui::DragScalar(id, ImGuiDataType_U32, &edited, 1.0f, &minimum, &maximum, "%u", ImGuiSliderFlags_AlwaysClamp);
  if (changed) value = std::clamp(edited, minimum, maximum);
  return changed;
}

// A total of 0 means no render is under way, which is why the start button sets the total to 1 at
// once.
bool rendering(const PathRenderState& state) { return state.path_render_total != 0 && !state.path_render_finished; }

}  // namespace

// Maps a sample count to an even number from 2 to 1024: 0 and 1 give 2, 7 gives 8, 1023 gives 1024
// and 5000 gives 1024. Adding the lowest bit cannot pass the upper limit, since larger values have
// already returned.
std::uint32_t normalize_path_trace_samples(std::uint32_t samples) {
  if (samples < 3) return 2;
  if (samples > 1024) return 1024;
  return samples + (samples & 1u);
}

namespace {
void show_trace_samples_row(RenderSettingsWire& settings, const Localizer& localizer) {
  ImGui::TextUnformatted(tr(localizer, "trace-samples").c_str());
  ImGui::SameLine();
  std::uint32_t& samples = settings.path_trace_samples;
  // Normalised on the user's change only: drawing never edits the copy.
  if (drag_u32("##trace_samples", samples, 2, 1024, -FLT_MIN)) samples = normalize_path_trace_samples(samples);
}

// Both sides are held to 64 ... 8192 by drag_u32 and need no further normalising, so its result is
// dropped.
void show_trace_size_row(RenderSettingsWire& settings, const Localizer& localizer) {
  ImGui::TextUnformatted(tr(localizer, "trace-width").c_str());
  ImGui::SameLine();
  (void)drag_u32("##trace_width", settings.path_trace_width, 64, 8192, 70.0f);
  ImGui::SameLine();
  ImGui::TextUnformatted(tr(localizer, "trace-height").c_str());
  ImGui::SameLine();
  (void)drag_u32("##trace_height", settings.path_trace_height, 64, 8192, 70.0f);
}
}  // namespace

void show_path_render_controls(PathRenderState& state, RenderSettingsWire& settings, ShellRequests& shell,
                               const Localizer& localizer) {
  show_trace_samples_row(settings, localizer);
  show_trace_size_row(settings, localizer);
  const bool clicked = ImGui::Button(tr(localizer, "trace-render-image").c_str());
  const ItemResponse response = attach_hover_help(last_item_response(clicked), tr(localizer, "trace-render-help"));
  // Acts on the response returned by attach_hover_help rather than on the raw button result, so
  // that function has the last word on whether this was a click.
  if (!response.clicked) return;
  state.path_render_window_open = true;
  if (rendering(state)) return;  // only reopens the window
  // Clears the last render's image and flags before the start action goes out, so the window
  // cannot show an old picture or error beside the new bar. With the total at 1 and finished
  // false, rendering() already holds before the first progress report, and a second click only
  // reopens the window.
  state.path_render_image.reset();
  state.path_render_progress = 0;
  state.path_render_total = 1;
  state.path_render_finished = false;
  state.path_render_no_image = false;
  state.path_render_cancelled = false;
  shell.push(PathRenderAction::start);
}

// The order of the tests decides: a finished, cancelled render counts as stopped even when it has
// no image, and a missing image is an error even before the finished flag is set.
PathRenderStatus path_render_status(const PathRenderState& state) {
  // Cancelled before its scene was built, a render ends at 0 of 0 with
  // nothing (or only the background) to show: it stopped, it did not fail.
  if (state.path_render_finished && state.path_render_cancelled) return PathRenderStatus::stopped;
  if (state.path_render_no_image) return PathRenderStatus::error;
  if (!state.path_render_finished) return PathRenderStatus::progress;
  // A render that finished short of its total, say 40 of 100, was stopped early; equal counts mean
  // it is ready.
  if (state.path_render_progress < state.path_render_total) return PathRenderStatus::stopped;
  return PathRenderStatus::ready;
}

namespace {
// While a render is unfinished, cancel is offered and save is shown greyed out; afterwards only
// save remains, enabled once there is an image. A stopped render can therefore still be saved if
// it left one.
void show_path_render_buttons(const PathRenderState& state, ShellRequests& shell, const Localizer& localizer) {
  if (!state.path_render_finished) {
    if (ImGui::Button(tr(localizer, "trace-render-cancel").c_str())) shell.push(PathRenderAction::cancel);
    ImGui::SameLine();
    ImGui::BeginDisabled(true);
    (void)ImGui::Button(tr(localizer, "trace-save-png").c_str());
    ImGui::EndDisabled();
    return;
  }
  const bool can_save = !state.path_render_no_image && state.path_render_image.has_value();
  ImGui::BeginDisabled(!can_save);
  if (ImGui::Button(tr(localizer, "trace-save-png").c_str()) && can_save) shell.push(PathRenderAction::save);
  ImGui::EndDisabled();
}
}  // namespace

void show_path_render_window(const PathRenderState& state, ShellRequests& shell, const Localizer& localizer) {
  switch (path_render_status(state)) {
    case PathRenderStatus::error: ImGui::TextWrapped("%s", tr(localizer, "trace-render-error").c_str()); break;
    case PathRenderStatus::progress: {
      // A total of 0 is possible here, so it is raised to 1 to avoid dividing by zero.
      const double total = static_cast<double>(std::max<std::uint64_t>(state.path_render_total, 1));
      const float fraction = static_cast<float>(static_cast<double>(state.path_render_progress) / total);
      ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), ImVec2(-FLT_MIN, 0.0f));
      // Asks for another frame within a tenth of a second so the bar moves without any user input;
      // the other states need no such request.
      request_repaint(*ImGui::GetCurrentContext(), 0.1);
      break;
    }
    case PathRenderStatus::stopped: ImGui::TextWrapped("%s", tr(localizer, "trace-render-stopped").c_str()); break;
    case PathRenderStatus::ready: ImGui::TextUnformatted(tr(localizer, "trace-render-ready").c_str()); break;
  }
  // The picture is drawn whatever the status is, so a partial image can appear under the bar or
  // the stopped message.
  if (state.path_render_image && state.path_render_image->image.width > 0 &&
      state.path_render_image->image.height > 0) {
    const GuiImage& image = state.path_render_image->image;
    const float available = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float aspect = static_cast<float>(image.width) / static_cast<float>(image.height);
    // At most 500 high, and short enough that the buttons below stay in
    // the window without scrolling.
    const float room = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing();
    const float tallest = std::clamp(room, 32.0f, 500.0f);
    float width = available;
    float height = width / aspect;
    // Fits the width first, then the height. A 1600 x 800 image with 600 points across is 300
    // high; if only 200 fit, it becomes 400 x 200, keeping the aspect of 2.
    if (height > tallest) {
      height = tallest;
      width = height * aspect;
    }
    ImGui::Image(gui_texture_id(image), ImVec2(width, height));
  }
  show_path_render_buttons(state, shell, localizer);
}

void show_path_render_overlay(PathRenderState& state, ShellRequests& shell, const Localizer& localizer) {
  if (!state.path_render_window_open) return;
  bool open = true;
  // ImGui takes the window's identity from the part after ###, so a change of language alters the
  // title but not the window.
  const std::string title = tr(localizer, "trace-render-image") + "###path-render-image";
  ImGui::SetNextWindowSize(ImVec2(640.0f, 440.0f), ImGuiCond_FirstUseEver);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kOverlayWindowPadding, kOverlayWindowPadding));
  const bool shown = ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  ImGui::PopStyleVar();
  if (shown) show_path_render_window(state, shell, localizer);
  ImGui::End();
  // Closing the window also cancels a running render; a finished one keeps its image for the next
  // time the window opens.
  if (!open) {
    state.path_render_window_open = false;
    if (rendering(state)) shell.push(PathRenderAction::cancel);
  }
}

void set_path_render_progress(PathRenderState& state, const PathRenderJobProgress& progress) {
  state.path_render_progress = progress.completed;
  state.path_render_total = progress.total;
  state.path_render_finished = progress.finished;
  state.path_render_no_image = progress.failed;
  state.path_render_cancelled = progress.cancelled;
}

void set_path_render_result(PathRenderState& state, ImGuiContext& context, std::uint32_t width, std::uint32_t height,
                            std::span<const std::uint8_t> rgba) {
  (void)context;  // textures live in GL, not in the GUI context
  // The zero tests must come first, as they guard the divisions. For 2 x 3, 24 bytes are 6 pixels,
  // or 3 full rows; 28 bytes also give 3 rows but leave 1 pixel over and are refused.
  const bool sized = width != 0 && height != 0 && rgba.size() % 4 == 0 && rgba.size() / 4 / width == height &&
                     rgba.size() / 4 % width == 0;
  std::optional<GuiImage> image = sized ? upload_gui_image(width, height, rgba) : std::nullopt;
  // Marking the render finished ends the progress display. The status then reads as an error, or
  // as stopped if the render was cancelled.
  if (!image) {
    state.path_render_image.reset();
    state.path_render_finished = true;
    state.path_render_no_image = true;
    return;
  }
  state.path_render_image = PathRenderImage{std::move(*image)};
}

}  // namespace rulka::ui
