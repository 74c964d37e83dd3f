#pragma once
// The frame's small decisions, kept pure so they can be tested without a
// window: which input events this frame sees, when the next frame is due,
// where the viewport lies in physical pixels, when the renderer must re-read
// the document, and how a region drawn over the viewport changes the
// selection.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/platform/gui_input.hpp"
#include "rulka/ui/shell/frame.hpp"

namespace rulka::app {

using FrameClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kFramePacing{16};

// Appends the new events and takes this frame's burst; the rest stays
// queued for the frames after. Dear ImGui 1.86 reads input as state per
// frame, so a burst holds what one frame can show without losing anything:
// - a pointer button ends the burst; a button waits for the next frame
//   when a pointer move, a key press or typed text is already in it (the
//   move is seen first, and typing reaches the field it was aimed at);
// - a key press ends the burst (a held key's repeats do not), so the
//   interface reads keys in the order they were typed;
// - an event of a key that this burst already pressed or released waits
//   for the next frame: a press and its release never meet in one frame.
// `text_input`: a text field holds the keyboard in the coming frame. Typing
// then runs on within one burst: a key press without Ctrl, Alt or Super
// whose text follows it, and later its release, neither end the burst nor
// count as the key's change, and neither do the modifier keys themselves.
// The field takes the characters in order; no shortcut reads keys while a
// field holds the keyboard.
std::vector<platform::GuiEvent> take_frame_events(std::deque<platform::GuiEvent>& queue,
                                                  std::vector<platform::GuiEvent> new_events, bool text_input);

// `delay`: the GUI's requested repaint delay, `max()` for none.
std::optional<FrameClock::time_point> next_redraw_deadline(FrameClock::time_point now, FrameClock::duration delay,
                                                           bool keep_drawing);

// A pan drag of the pointer (points, y down) as the camera's pan input,
// whose unit moves the target by 1/500 of the view distance (perspective)
// or of the view height (isometric): scaled so that the point at the
// target's depth stays under the pointer in a viewport `viewport_height`
// points tall. Nothing for an empty viewport or a non-finite drag.
std::array<float, 2> pan_drag_to_camera_pan(std::array<float, 2> drag, float viewport_height, bool isometric);

struct PointsRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};
struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The viewport in physical pixels, clamped to the surface; every conversion
// saturates (NaN to 0).
PixelRect viewport_pixel_rect(const PointsRect& points, float pixels_per_point, std::uint32_t surface_width,
                              std::uint32_t surface_height);

// What the renderer last read: the live document at a revision, or a
// preview scene by its key.
using PreviewSceneKey = ui::PreviewSceneKey;
struct SceneSyncCache {
  std::optional<std::uint64_t> revision;
  std::optional<PreviewSceneKey> preview;  // none: the live document was read last
};

// Whether to re-read, and the cache after reading when so.
bool scene_sync_needed(const SceneSyncCache& cache, std::uint64_t revision, const PreviewSceneKey* preview,
                       bool textures_changed);
void remember_scene_sync(SceneSyncCache& cache, std::uint64_t revision, const PreviewSceneKey* preview);

// Region combine byte: 0 replace, 1 add, 2 remove the hits (as clicks do).
enum class RegionCombine : std::uint8_t { replace = 0, add = 1, remove = 2 };

// Hits that still exist on a visible object and match the mode's kind.
std::vector<ViewportPick> filter_region_hits(std::span<const ViewportPick> hits, const Document& document,
                                             SelectionMode mode);

// Objects owning a selected element of the mode's kind.
IdSet objects_owning_selection(std::span<const SceneObject> objects, const SelectionState& selection,
                               SelectionMode mode);

// The document's selection after a region drawn in `mode` with `hits`; the
// selection as it is when no hit remains. The commit step installs it
// (ui::select_region: no undo entry, the next edit starts a new one).
SelectionState region_selection(const Document& document, SelectionMode mode, std::span<const ViewportPick> hits,
                                RegionCombine combine);

// The frame statistics the viewport info shows: frames per second over
// frames drawn back to back, and the five frame timings (CPU, prepare,
// acquire, submit, wait; milliseconds) smoothed by 0.15 new to 0.85 old. A
// frame that comes 100 ms or more after the last one ended (timings[0] and
// [1] are the frame's own time) follows a rest: the frames before it are
// measured then, and its own time starts the next run. A run is measured
// every half second too. Idle time never counts as frame time, and at rest
// the last figure stays. A gap of two seconds or more starts the smoothing
// afresh.
struct FrameStatistics {
  bool fps_valid = false;
  double fps = 0.0;
  double frame_ms = 0.0;
  std::optional<FrameClock::time_point> last_call;
  std::uint32_t window_frames = 0;
  FrameClock::duration window_busy{};
  bool timings_valid = false;
  std::array<double, 5> timings{};
  bool gpu_valid = false;
  double gpu_ms = 0.0;
};
// Timings that are not all finite are not recorded.
void record_frame_timing(FrameStatistics& statistics, const std::array<double, 5>& timings, bool gpu_valid,
                         double gpu_ms, FrameClock::time_point now);

// The UUID a library reply's id text spells, or none.
std::optional<Uuid> parse_uuid_text(std::string_view text);

// The GL error flags a frame left, all of them taken (GL keeps several) from
// `next_error` (glGetError).
struct GlFrameErrors {
  bool out_of_memory = false;
  std::optional<unsigned> other;  // the first error that is not GL_OUT_OF_MEMORY
};
GlFrameErrors take_gl_errors(const std::function<unsigned()>& next_error);

}  // namespace rulka::app
