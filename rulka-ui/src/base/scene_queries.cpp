/*
 * Answers questions about a scene without changing it: which clips animate an object, which
 * objects are visible through their parents, where the cameras are, and what the selected objects
 * and keys refer to. Results follow the order of the input. The queries share no state, but
 * collect_visible_objects returns pointers into the caller's objects, which must outlive the
 * result. Two text helpers at the end split tags and step over URL tokens.
 */
#include "rulka/ui/base/scene_queries.hpp"

#include <algorithm>
#include <cstdint>

#include "rulka/core/animation/animation_model.hpp"

namespace rulka::ui {
namespace {

// Only a first reservation; the lists grow past it as needed.
constexpr std::size_t kInitialCapacity = 4;

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Object id -> position of the first object with that id: an open-addressed
// table of positions, keyed by the process's id hasher. The walk below does
// one lookup per object, so a node-based map's allocations would dominate.
class FirstPositions {
 public:
  explicit FirstPositions(std::span<const SceneObject> objects) : objects_(objects) {
    // A power of two, so the mask can stand in for a remainder, and at least twice the number of
    // objects: 20 objects get 64 slots. With half the slots or more empty, every probe meets an
    // empty one and stops.
    std::size_t capacity = 16;
    while (capacity < objects.size() * 2) capacity *= 2;
    slots_.assign(capacity, kEmpty);
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      std::size_t slot = IdHash{}(objects[i].id) & mask_;
      while (slots_[slot] != kEmpty) {
        // Duplicate ids keep the earliest position, which matches a front-to-back search.
        if (objects_[slots_[slot]].id == objects[i].id) break;  // the first one stays
        slot = (slot + 1) & mask_;
      }
      if (slots_[slot] == kEmpty) slots_[slot] = static_cast<std::uint32_t>(i);
    }
  }

  std::optional<std::size_t> find(const Uuid& id) const {
    // Nothing is ever removed from the table, so the first empty slot proves that the id is
    // absent.
    for (std::size_t slot = IdHash{}(id)&mask_; slots_[slot] != kEmpty; slot = (slot + 1) & mask_) {
      if (objects_[slots_[slot]].id == id) return slots_[slot];
    }
    return std::nullopt;
  }

 private:
  // Marks a free slot, so positions must stay below this value.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::span<const SceneObject> objects_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// A clip counts when it has a track for the object or when one of the object's property keys
// belongs to it. An id that is not among the objects can still match through tracks. Without an id
// the result is empty.
std::vector<Uuid> collect_selected_object_ids(std::span<const TransformAnimationClip> clips,
                                              const std::optional<Uuid>& object_id,
                                              std::span<const SceneObject> objects) {
  std::vector<Uuid> ids;
  if (!object_id) return ids;
  ids.reserve(kInitialCapacity);
  const auto object = std::find_if(objects.begin(), objects.end(),
                                   [&](const SceneObject& candidate) { return candidate.id == *object_id; });
  for (const TransformAnimationClip& clip : clips) {
    bool animates = find_object_track(clip, *object_id) != nullptr;
    if (!animates && object != objects.end() && object->components) {
      for (const ScenePropertyKey& key : object->components->property_keys) {
        if (key.clip_id == clip.id) {
          animates = true;
          break;
        }
      }
    }
    if (animates) ids.push_back(clip.id);
  }
  return ids;
}

// An object is visible when neither it nor any ancestor is hidden. Each walk climbs until it meets
// a known answer, a hidden object or the end of the chain, then gives that answer to everything it
// passed, so no object is climbed through twice. If object 0 has the hidden object 1 as its
// parent, the walk from 0 marks both hidden and 1 is skipped later.
std::vector<const SceneObject*> collect_visible_objects(std::span<const SceneObject> objects) {
  // Each object's chain answer, by position: 0 unknown, 1 visible, 2 hidden.
  // An ancestor is the first object with its id, as find_object gives it.
  const FirstPositions index(objects);
  std::vector<std::uint8_t> state(objects.size(), 0);
  std::vector<std::size_t> path;
  std::vector<std::uint8_t> on_path(objects.size(), 0);
  for (std::size_t start = 0; start < objects.size(); ++start) {
    if (state[start] != 0) continue;
    path.clear();
    std::uint8_t answer = 1;  // a missing parent or a cycle ends the walk as visible
    std::size_t at = start;
    while (true) {
      if (state[at] != 0) {
        answer = state[at];
        break;
      }
      if (on_path[at]) break;  // a cycle, every member visible so far
      if (!objects[at].is_visible) {
        path.push_back(at);
        answer = 2;
        break;
      }
      path.push_back(at);
      on_path[at] = 1;
      if (!objects[at].parent_id) break;
      const std::optional<std::size_t> parent = index.find(*objects[at].parent_id);
      if (!parent) break;
      at = *parent;
    }
    // One answer fits the whole path, because each object on it descends from the place where the
    // walk stopped. Clearing on_path keeps the cycle test to a single walk.
    for (std::size_t node : path) {
      state[node] = answer;
      on_path[node] = 0;
    }
  }
  std::vector<const SceneObject*> visible;
  visible.reserve(kInitialCapacity);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (state[i] == 1) visible.push_back(&objects[i]);
  }
  return visible;
}

std::vector<SceneCameraEntry> list_scene_cameras(std::span<const SceneObject> objects) {
  std::vector<SceneCameraEntry> cameras;
  cameras.reserve(kInitialCapacity);
  for (const SceneObject& object : objects) {
    if (object.components && object.components->camera) cameras.push_back({object.id, object.name});
  }
  return cameras;
}

std::vector<ClipTarget> collect_clip_targets(std::span<const SceneObject> objects, const IdSet& selected,
                                             const SelectionState& selection, const IdMap<Transform>& poses) {
  const std::optional<Uuid> primary = selection_primary_object_id(selection);
  std::vector<ClipTarget> targets;
  targets.reserve(kInitialCapacity);
  for (const SceneObject& object : objects) {
    // The primary object is included even if the set lacks it, and it appears once if both name
    // it. An empty primary equals no id.
    if (!selected.contains(object.id) && primary != object.id) continue;
    const auto pose = poses.find(object.id);
    // A pose given for the object wins over its stored transform.
    targets.push_back({object.id, pose != poses.end() ? pose->second : object.transform});
  }
  return targets;
}

std::vector<PoseTarget> collect_pose_targets(std::span<const ObjectTransformTrack> tracks, const IdSet& key_ids) {
  std::vector<PoseTarget> targets;
  targets.reserve(kInitialCapacity);
  for (const ObjectTransformTrack& track : tracks) {
    // Fixes the order within a track: position, rotation, then scale, each in its own key order.
    // Pointers avoid copying the key lists.
    const std::pair<TransformChannel, const std::vector<VectorKeyframe>*> channels[] = {
        {TransformChannel::position, &track.position_keys},
        {TransformChannel::rotation, &track.rotation_keys},
        {TransformChannel::scale, &track.scale_keys},
    };
    for (const auto& [channel, keys] : channels) {
      for (const VectorKeyframe& key : *keys) {
        if (key_ids.contains(key.id)) targets.push_back({channel, key});
      }
    }
  }
  return targets;
}

// Splits at commas and trims each piece; empty pieces vanish, while inner blanks and duplicates
// stay. " red, ,dark blue" gives "red" and "dark blue".
std::vector<std::string> parse_tag_list(std::string_view text) {
  std::vector<std::string> tags;
  while (true) {
    const std::size_t comma = text.find(',');
    // Without a comma the position is npos, and substr then takes all that is left.
    std::string_view piece = text.substr(0, comma);
    while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_blank(piece.back())) piece.remove_suffix(1);
    if (!piece.empty()) tags.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return tags;
}

// Moves the cursor just past the first character that cannot belong to a token and returns true:
// from the start of "ab-1/x" it stops at "x". If the text runs out first, it returns false with
// the cursor at the end.
bool scan_url_token(std::string_view::const_iterator& cursor, std::string_view::const_iterator end) {
  while (cursor != end) {
    const char c = *cursor;
    ++cursor;
    if (!is_token_char(c)) return true;
  }
  return false;
}

}  // namespace rulka::ui
