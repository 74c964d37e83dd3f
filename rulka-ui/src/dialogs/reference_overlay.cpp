/*
 * Shows a picture over the viewport and lets the user drag it into place. The overlay record
 * places it in fractions of the viewport, and a one-entry cache holds its texture between frames.
 * Dragging never touches the document: the first movement copies the record into the pending slot,
 * which is then shown and moved in place of the document's own.
 */
#include "rulka/ui/dialogs/reference_overlay.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "rulka/ui/base/reference_image.hpp"
#include "rulka/ui/dialogs/gui_texture.hpp"
#include "rulka/ui/widgets/widgets.hpp"

namespace rulka::ui {

// With a viewport from x 200 to 1000 and y 0 to 600, a sidebar of 200, a width fraction of 0.5 and
// an aspect of 2, the picture is 500 x 250. Centred at (0.5, 0.5) it spans x 350 to 850 and y 175
// to 425.
std::optional<ScreenRect> reference_image_rect(const ReferenceImageOverlay& overlay,
                                               const std::array<float, 4>& viewport, float sidebar_width,
                                               float aspect) {
  const float w = viewport[2] - viewport[0];
  const float h = viewport[3] - viewport[1];
  // NaN survives the record's clamp; it places nothing.
  if (!std::isfinite(overlay.center_x) || !std::isfinite(overlay.center_y) || !std::isfinite(overlay.width_fraction) ||
      !std::isfinite(aspect) || !(aspect > 0.0f)) {
    return std::nullopt;
  }
  // The width counts the sidebar in, so the picture keeps its size when the sidebar takes its
  // space from the viewport. It is never narrower than 60 points.
  const float width = std::max(60.0f, (w + sidebar_width) * overlay.width_fraction);
  const float height = width / aspect;
  const ImVec2 center(viewport[0] + overlay.center_x * w, viewport[1] + overlay.center_y * h);
  // Finite inputs can still overflow in the products and the division, so the results are checked
  // too.
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(center.x) || !std::isfinite(center.y)) {
    return std::nullopt;
  }
  return ScreenRect{ImVec2(center.x - width * 0.5f, center.y - height * 0.5f),
                    ImVec2(center.x + width * 0.5f, center.y + height * 0.5f)};
}

// Rounds to the nearest step: 0.5 gives 128 and 1.0 gives 255. Clamping comes before the cast
// because converting an out-of-range float to an integer is undefined.
std::optional<std::uint8_t> reference_image_alpha(float opacity) {
  if (!std::isfinite(opacity)) return std::nullopt;
  const float alpha = std::clamp(opacity * 255.0f + 0.5f, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(alpha);
}

void refresh_reference_texture(std::optional<ReferenceTextureCache>& cache, const ReferenceImageOverlay& overlay,
                               const ReferenceLoader& load) {
  // The id alone decides whether to reload, so different image data needs a new id to be seen.
  if (cache && cache->id == overlay.id) return;
  std::optional<GuiImage> image = load(overlay.image_data.bytes());
  if (image) {
    cache = ReferenceTextureCache{overlay.id, false, std::move(*image)};
  } else {
    // A failed load is remembered under its id as well; otherwise a bad picture would be decoded
    // again on each frame.
    cache = ReferenceTextureCache{overlay.id, true, GuiImage{}};
  }
}

namespace {
// The real loader: decode_reference_image, then a GL texture.
std::optional<GuiImage> load_reference_texture(std::span<const std::uint8_t> bytes) {
  auto picture = decode_reference_image(bytes);
  if (!picture) return std::nullopt;
  return upload_gui_image(picture->width, picture->height, picture->pixels);
}
}  // namespace

bool show_reference_image(std::optional<ReferenceImageOverlay>& pending, UiCaches& caches, const PanelContext& panel,
                          const std::array<float, 4>& viewport, float sidebar_width) {
  return show_reference_image(pending, caches, panel, viewport, sidebar_width, load_reference_texture);
}

bool show_reference_image(std::optional<ReferenceImageOverlay>& pending, UiCaches& caches, const PanelContext& panel,
                          const std::array<float, 4>& viewport, float sidebar_width, const ReferenceLoader& load) {
  const std::optional<ReferenceImageOverlay>& document_image = panel.document.model.reference_image;
  // The pending copy wins over the document's record, so a drag shows at once.
  const ReferenceImageOverlay* shown = pending ? &*pending : document_image ? &*document_image : nullptr;
  if (shown == nullptr || !shown->is_visible) return false;
  refresh_reference_texture(caches.reference_texture, *shown, load);
  const ReferenceTextureCache& cache = *caches.reference_texture;
  if (cache.failed || cache.image.width == 0 || cache.image.height == 0) return false;
  const float aspect = static_cast<float>(cache.image.width) / static_cast<float>(cache.image.height);
  const std::optional<ScreenRect> rect = reference_image_rect(*shown, viewport, sidebar_width, aspect);
  const std::optional<std::uint8_t> alpha = reference_image_alpha(shown->opacity);
  if (!rect || !alpha) return false;

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 clip_min(viewport[0], viewport[1]);
  const ImVec2 clip_max(viewport[2], viewport[3]);
  painter.PushClipRect(clip_min, clip_max, true);
  painter.AddImage(gui_texture_id(cache.image), rect->min, rect->max, ImVec2(0, 0), ImVec2(1, 1),
                   IM_COL32(255, 255, 255, *alpha));
  // A locked picture is drawn without an outline and takes no input; false leaves the pointer to
  // whatever lies below.
  if (shown->is_locked) {
    painter.PopClipRect();
    return false;
  }
  // Insetting by half the 1.5 point stroke keeps the outline within the picture.
  painter.AddRect(ImVec2(rect->min.x + 0.75f, rect->min.y + 0.75f), ImVec2(rect->max.x - 0.75f, rect->max.y - 0.75f),
                  IM_COL32(255, 214, 51, 230), 6.0f, 0, 1.5f);
  painter.PopClipRect();

  // The drag target: the picture clipped to the viewport; no layout space.
  ImRect target(rect->min, rect->max);
  target.ClipWithFull(ImRect(clip_min, clip_max));
  // Nothing is left to grab once the picture lies wholly outside the viewport.
  if (target.GetWidth() <= 0.0f || target.GetHeight() <= 0.0f) return false;
  const ImGuiID id = ImGui::GetID("rulka_reference_image");
  ImGui::ItemAdd(target, id);
  bool hovered = false;
  bool held = false;
  (void)ImGui::ButtonBehavior(target, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
  const ImGuiIO& io = ImGui::GetIO();
  const float w = viewport[2] - viewport[0];
  const float h = viewport[3] - viewport[1];
  // Movement while held, not a click, stages the copy (a click would
  // commit no change).
  const bool moving = io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f;
  if (held && moving && !pending) pending = *shown;
  // The size tests guard the divisions. In a viewport 800 wide, 80 points of movement add 0.1 to
  // the centre, which may go up to a quarter of the viewport past each edge.
  if (held && moving && pending && w > 0.0f && h > 0.0f) {
    ReferenceImageOverlay& moved = *pending;
    moved.center_x = std::clamp(moved.center_x + io.MouseDelta.x / w, -0.25f, 1.25f);
    moved.center_y = std::clamp(moved.center_y + io.MouseDelta.y / h, -0.25f, 1.25f);
  }
  // True tells the caller that the picture has the pointer, whether or not it moved in this frame.
  return hovered || held;
}

}  // namespace rulka::ui
