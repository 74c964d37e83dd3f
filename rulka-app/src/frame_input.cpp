/*
 * Pure functions that turn events, times, rectangles and region hits into values a frame can act
 * on. What outlives a call, such as the event queue, the scene cache and the statistics, belongs
 * to the caller and comes in by reference. scene_sync_needed only looks at the cache, so
 * remember_scene_sync has to follow a read, or the next frame asks for the same read again.
 * region_selection runs hits through a filter, combines them into the mode's id set and derives
 * the owning objects from the result.
 */
#include "frame_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/document/hierarchy.hpp"

namespace rulka::app {
namespace {

using platform::GuiEvent;
using platform::GuiEventKind;

// Converting a float outside the target's range is undefined in C++, so both ends are cut off
// first. As a float, 4294967295 rounds up to 4294967296, the first value that does not fit.
// Fractions are dropped: 10.9 gives 10.
std::uint32_t saturate_u32(float value) {
  if (!(value > 0.0f)) return 0;  // NaN too
  if (value >= 4294967295.0f) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

void combine_ids(SelectionIdSet& set, const IdSet& hits, RegionCombine combine) {
  switch (combine) {
    case RegionCombine::replace: set = hits; return;
    case RegionCombine::add: set.insert(hits.begin(), hits.end()); return;
    case RegionCombine::remove:
      for (const Uuid& id : hits) set.erase(id);
      return;
  }
}

// Relies on both enums giving replace, add and remove the same numbers; reordering one of them
// changes what a region does without a compile error.
SelectionChange change_of(RegionCombine combine) { return static_cast<SelectionChange>(combine); }

}  // namespace

std::vector<GuiEvent> take_frame_events(std::deque<GuiEvent>& queue, std::vector<GuiEvent> new_events,
                                        bool text_input) {
  // New events go behind those left over from earlier frames, which keeps the order of arrival.
  for (GuiEvent& event : new_events) queue.push_back(std::move(event));
  std::vector<GuiEvent> burst;
  bool moved = false;
  bool typed = false;           // a key press or text is in the burst
  std::vector<int> changed;     // keys (scan codes) pressed or released in the burst
  std::vector<int> typed_keys;  // keys pressed for their text in the burst
  const auto holds = [](const std::vector<int>& keys, int key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };
  // A plain break leaves the front event queued for the next frame; `last` ends the burst after
  // taking it.
  while (!queue.empty()) {
    const GuiEvent& event = queue.front();
    const GuiEventKind kind = event.kind;
    bool last = false;
    if (kind == GuiEventKind::pointer_button) {
      // A move, a button press and its release, queued together, take three calls: the move alone,
      // then the press, then the release.
      if (moved || typed) break;
      last = true;
    } else if (kind == GuiEventKind::pointer_moved) {
      moved = true;
    } else if (kind == GuiEventKind::text) {
      typed = true;
    } else if (kind == GuiEventKind::key) {
      // Shift is left out: a shifted letter is still typed text, not a shortcut.
      constexpr std::uint16_t kChordModifiers = platform::kModCtrl | platform::kModAlt | platform::kModSuper;
      // The text must be the very next event in the queue. If it has not arrived yet, the press
      // counts as an ordinary key press and ends the burst.
      const bool typing_press = text_input && event.pressed && (event.modifiers & kChordModifiers) == 0 &&
                                queue.size() > 1 && queue[1].kind == GuiEventKind::text;
      const bool typing_release = !event.pressed && holds(typed_keys, event.button);
      // Shift and the other modifiers matter to a field only with the key
      // they are held for, whose event carries them.
      const bool typing_modifier = text_input && platform::is_modifier_key(event);
      // With a field holding the keyboard, typing "ab" (press, text, release, twice) passes in one
      // burst. Without one, the first burst is the press of a; the second holds its text, its
      // release and the press of b.
      if (typing_press) {
        typed_keys.push_back(event.button);
      } else if (!typing_release && !typing_modifier && !(event.pressed && event.repeat)) {
        if (holds(changed, event.button)) break;
        changed.push_back(event.button);
        // A release lets the burst run on, so several different keys can be released in one frame.
        last = event.pressed;
      }
      // Also set by repeats and modifier presses, so a click behind them waits a frame.
      typed = typed || event.pressed;
    }
    // `event` refers to the queue's front, so nothing may read it after this move and the pop.
    burst.push_back(std::move(queue.front()));
    queue.pop_front();
    if (last) break;
  }
  return burst;
}

std::optional<FrameClock::time_point> next_redraw_deadline(FrameClock::time_point now, FrameClock::duration delay,
                                                           bool keep_drawing) {
  const bool short_delay = delay <= kFramePacing;
  // With keep_drawing, a delay of 40 ms is shortened to 16 ms; without it the deadline is 40 ms
  // away. A delay of 5 ms is stretched to 16 ms in both cases.
  if (keep_drawing && !short_delay) return now + kFramePacing;
  // max() has to be caught before the addition, which would overflow the time point.
  if (delay != FrameClock::duration::max()) {
    return short_delay ? now + std::chrono::duration_cast<FrameClock::duration>(kFramePacing) : now + delay;
  }
  return std::nullopt;
}

std::array<float, 2> pan_drag_to_camera_pan(std::array<float, 2> drag, float viewport_height, bool isometric) {
  if (!(viewport_height > 0.0f) || !std::isfinite(drag[0]) || !std::isfinite(drag[1])) return {0.0f, 0.0f};
  // The view is 2 tan(27.5 degrees) distances tall in perspective, one
  // orthographic height in isometric; a pan unit is 1/500 of either.
  const float units_per_view = isometric ? 500.0f : 500.0f * 2.0f * 0.52056706f;
  // In a viewport 1000 points tall, a drag of 10 points gives 5 units in isometric and about 5.2
  // in perspective.
  const float scale = units_per_view / viewport_height;
  return {drag[0] * scale, drag[1] * scale};
}

PixelRect viewport_pixel_rect(const PointsRect& points, float pixels_per_point, std::uint32_t surface_width,
                              std::uint32_t surface_height) {
  const std::uint32_t x = saturate_u32(points.min_x * pixels_per_point);
  const std::uint32_t y = saturate_u32(points.min_y * pixels_per_point);
  // The edge is capped at the surface, then raised to x so that the width cannot wrap below zero.
  // Points 10 to 410.5 at 2 pixels per point on an 800 pixel surface give x 20, right 800 and
  // width 780.
  const std::uint32_t right = std::max(std::min(saturate_u32(points.max_x * pixels_per_point), surface_width), x);
  const std::uint32_t bottom = std::max(std::min(saturate_u32(points.max_y * pixels_per_point), surface_height), y);
  return {x, y, right - x, bottom - y};
}

bool scene_sync_needed(const SceneSyncCache& cache, std::uint64_t revision, const PreviewSceneKey* preview,
                       bool textures_changed) {
  if (textures_changed) return true;
  // A remembered preview forces a read even at an unchanged revision, because the live document
  // was not what was read last. Before the first read the revision is empty, which differs from
  // every number.
  if (preview == nullptr) return cache.preview.has_value() || cache.revision != revision;
  return !cache.preview || !(*cache.preview == *preview);
}

void remember_scene_sync(SceneSyncCache& cache, std::uint64_t revision, const PreviewSceneKey* preview) {
  cache.revision = revision;
  cache.preview = preview != nullptr ? std::optional<PreviewSceneKey>(*preview) : std::nullopt;
}

std::vector<ViewportPick> filter_region_hits(std::span<const ViewportPick> hits, const Document& document,
                                             SelectionMode mode) {
  const ViewportPick::Kind wanted = pick_kind_for_mode(mode);  // camera keeps nothing
  std::vector<ViewportPick> of_kind;
  for (const ViewportPick& hit : hits) {
    if (hit.kind == wanted) of_kind.push_back(hit);
  }
  return keep_existing_elements(document.model.objects, of_kind);
}

IdSet objects_owning_selection(std::span<const SceneObject> objects, const SelectionState& selection,
                               SelectionMode mode) {
  IdSet owners;
  objects_owning_selected_components(objects, mode, selection.vertex_ids, selection.edge_ids, selection.face_ids,
                                     owners);
  return owners;
}

SelectionState region_selection(const Document& document, SelectionMode mode, std::span<const ViewportPick> hits,
                                RegionCombine combine) {
  const std::vector<ViewportPick> kept = filter_region_hits(hits, document, mode);
  SelectionState selection = document.selection;
  // Leaves before the mode is set: a region that hits nothing changes neither mode nor selection,
  // even when replacing.
  if (kept.empty()) return selection;
  selection.mode = mode;
  const ViewportPick& first = kept.front();
  const SelectionChange change = change_of(combine);

  const bool component_mode = mode == SelectionMode::vertex || mode == SelectionMode::edge ||
                              mode == SelectionMode::face || mode == SelectionMode::paint;
  if (!component_mode) {
    IdSet hit_objects;
    for (const ViewportPick& hit : kept) hit_objects.insert(hit.object_id);
    // The ids are combined first because the choice of the active object looks at the resulting
    // set.
    combine_ids(selection.object_ids, hit_objects, combine);
    selection.active_object_id =
        active_or_first_selected_id(selection.active_object_id, first.object_id, selection.object_ids, change);
    clear_component_selection(selection);
    return selection;
  }

  IdSet hit_elements;
  for (const ViewportPick& hit : kept) hit_elements.insert(hit.element_id);
  // Face and paint modes share the face set; vertex and edge redirect both pointers below.
  SelectionIdSet* set = &selection.face_ids;
  SelectionActiveId* active = &selection.active_face_id;
  if (mode == SelectionMode::vertex) {
    set = &selection.vertex_ids;
    active = &selection.active_vertex_id;
  } else if (mode == SelectionMode::edge) {
    set = &selection.edge_ids;
    active = &selection.active_edge_id;
  }
  combine_ids(*set, hit_elements, combine);
  *active = active_or_first_selected_id(*active, first.element_id, *set, change);
  // Only the mode's own kind stays selected.
  IdSet kept_set = set->take();
  // Copied out because `active` points into the selection that the next call clears.
  const std::optional<Uuid> kept_active = *active;
  clear_component_selection(selection);
  *set = std::move(kept_set);
  *active = kept_active;
  // Owners come from the whole combined set, not from the hits: adding keeps the owners of
  // elements selected earlier, and removing drops an object once its last selected element is
  // gone.
  selection.object_ids = objects_owning_selection(document.model.objects, selection, mode);
  selection.active_object_id =
      active_or_first_selected_id(selection.active_object_id, first.object_id, selection.object_ids, change);
  return selection;
}

std::optional<Uuid> parse_uuid_text(std::string_view text) { return parse_uuid(text); }

void record_frame_timing(FrameStatistics& statistics, const std::array<double, 5>& timings, bool gpu_valid,
                         double gpu_ms, FrameClock::time_point now) {
  using std::chrono::seconds;
  const bool first = !statistics.last_call.has_value();
  const bool pause = !first && now - *statistics.last_call >= seconds(2);
  // Until a first rate has been measured, timings are stored unsmoothed.
  const bool reset = first || pause || !statistics.fps_valid;
  if (std::all_of(timings.begin(), timings.end(), [](double t) { return std::isfinite(t); })) {
    for (std::size_t i = 0; i < timings.size(); ++i) {
      // An old value of 10 ms and a new one of 20 ms give 3 + 8.5 = 11.5 ms.
      statistics.timings[i] =
          !reset && statistics.timings_valid ? 0.15 * timings[i] + 0.85 * statistics.timings[i] : timings[i];
    }
    statistics.timings_valid = true;
    statistics.gpu_valid = gpu_valid && std::isfinite(gpu_ms) && gpu_ms >= 0.0;
    // Stored even when not valid, so gpu_valid has to be read first.
    statistics.gpu_ms = gpu_ms;
  }
  const auto measure = [&] {
    const double t = std::chrono::duration<double>(statistics.window_busy).count();
    // With nothing to measure the last figures stay, but the window is emptied all the same.
    if (statistics.window_frames > 0 && t > 0.0) {
      statistics.fps = statistics.window_frames / t;
      statistics.frame_ms = 1000.0 * t / statistics.window_frames;
      statistics.fps_valid = true;
    }
    statistics.window_frames = 0;
    statistics.window_busy = {};
  };
  if (!first) {
    const double own_ms = timings[0] + timings[1];
    const auto own = std::chrono::duration_cast<FrameClock::duration>(
        std::chrono::duration<double, std::milli>(std::isfinite(own_ms) ? std::max(own_ms, 0.0) : 0.0));
    const FrameClock::duration period = now - *statistics.last_call;
    // A frame 150 ms after the last with 10 ms of its own work leaves 140 ms of rest: the older
    // frames are measured, and a new window starts with one frame and 10 ms.
    if (period - own >= std::chrono::milliseconds(100)) {
      measure();
      statistics.window_frames = 1;
      statistics.window_busy = std::min(own, period);
    } else {
      if (statistics.window_frames < UINT32_MAX) ++statistics.window_frames;
      statistics.window_busy += period;
    }
    // At a steady 16 ms this is reached after 32 frames, 512 ms, which gives 62.5 frames per
    // second.
    if (statistics.window_busy >= std::chrono::milliseconds(500)) measure();
  }
  statistics.last_call = now;
}

namespace {
// GL's values, without its header here.
constexpr unsigned kGlNoError = 0;
constexpr unsigned kGlOutOfMemory = 0x0505;
}  // namespace

// Answers of 0x0502, 0x0505, 0x0500 and 0 give out_of_memory and `other` 0x0502; the third is
// taken but not kept.
GlFrameErrors take_gl_errors(const std::function<unsigned()>& next_error) {
  GlFrameErrors errors;
  // A context that is lost keeps answering; a few dozen flags are all GL has.
  for (int i = 0; i < 64; ++i) {
    const unsigned error = next_error();
    if (error == kGlNoError) break;
    if (error == kGlOutOfMemory) {
      errors.out_of_memory = true;
    } else if (!errors.other) {
      errors.other = error;
    }
  }
  return errors;
}

}  // namespace rulka::app
