// The document's transform clips as glTF animations: every frame sampled,
// each animated channel a LINEAR sampler over those frames.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "export/export_errors.hpp"
#include "export/gltf_json.hpp"
#include "rulka/core/animation/animation_sampling.hpp"
#include "rulka/format/export/gltf.hpp"
#include "rulka/format/records/animation.hpp"

namespace rulka::format {
namespace {

using detail::json_u64;

bool has_keys(const ObjectTransformTrack& track) {
  return !track.position_keys.empty() || !track.rotation_keys.empty() || !track.scale_keys.empty();
}

// The clip's tracks whose target is exported and that have at least one key,
// or nothing when none is left.
std::optional<PreparedClip> prepare_clip(const TransformAnimationClip& clip, const IdSet& exported) {
  PreparedClip prepared;
  for (const ObjectTransformTrack& track : clip.tracks) {
    if (exported.contains(track.target_object_id) && has_keys(track)) prepared.tracks.push_back(track);
  }
  if (prepared.tracks.empty()) return std::nullopt;
  prepared.name = clip.name;
  prepared.source_clip_ids = {clip.id};
  // A rate of at least 1 keeps frame_times from dividing by zero. A negative duration becomes 0,
  // which leaves the single frame 0.
  prepared.frame_rate = std::max(clip.frame_rate, 1);
  prepared.duration_frames = std::max(clip.duration_frames, 0);
  prepared.playback_mode = clip.playback_mode;
  return prepared;
}

}  // namespace

// Returns merged clips first, then every usable clip on its own. Clips merge when their timing is
// equal and they move different objects: if A moves object 1, B object 2 and C object 1, the
// result is A and B together under the label, then A, B and C.
std::vector<PreparedClip> prepare_gltf_clips(std::span<const TransformAnimationClip> clips, const IdSet& exported,
                                             std::string_view label) {
  std::vector<PreparedClip> reduced;
  for (const TransformAnimationClip& clip : clips) {
    if (auto prepared = prepare_clip(clip, exported)) reduced.push_back(std::move(*prepared));
  }
  // Groups of equal timing, in the order of their first member.
  const auto timing = [](const PreparedClip& c) {
    return std::tuple{c.frame_rate, c.duration_frames, static_cast<int>(c.playback_mode)};
  };
  // The groups point into reduced, so reduced must not grow or be moved from until the last group
  // is done.
  std::vector<std::vector<const PreparedClip*>> groups;
  for (const PreparedClip& clip : reduced) {
    const auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return timing(*g.front()) == timing(clip); });
    if (group == groups.end()) {
      groups.push_back({&clip});
    } else {
      group->push_back(&clip);
    }
  }
  std::vector<PreparedClip> result;
  std::size_t merged = 0;
  for (std::vector<const PreparedClip*> group : groups) {
    // Each round takes the clips that fit together and leaves the rest for the next round. The
    // first clip never clashes, because used starts empty, so the group shrinks and the loop ends.
    while (!group.empty()) {
      IdSet used;
      std::vector<const PreparedClip*> members, deferred;
      for (const PreparedClip* clip : group) {
        // Checked before the clip's own targets go in, so a clip that moves
        // one object twice still joins.
        const bool clash = std::any_of(clip->tracks.begin(), clip->tracks.end(), [&](const ObjectTransformTrack& t) {
          return used.contains(t.target_object_id);
        });
        if (clash) {
          deferred.push_back(clip);
          continue;
        }
        for (const ObjectTransformTrack& t : clip->tracks) used.insert(t.target_object_id);
        members.push_back(clip);
      }
      // A clip left alone is not added here, since it would only repeat the entry appended at the
      // end.
      if (members.size() >= 2) {
        PreparedClip all;
        // The counter runs across all groups to keep the names apart: with the label "All" they
        // are "All", "All 2", "All 3".
        all.name = merged == 0 ? std::string(label) : std::string(label) + " " + std::to_string(merged + 1);
        for (const PreparedClip* member : members) {
          all.tracks.insert(all.tracks.end(), member->tracks.begin(), member->tracks.end());
          // Clips from prepare_clip hold exactly one source id, so front() takes all there is.
          all.source_clip_ids.push_back(member->source_clip_ids.front());
        }
        all.frame_rate = members.front()->frame_rate;
        all.duration_frames = members.front()->duration_frames;
        all.playback_mode = members.front()->playback_mode;
        result.push_back(std::move(all));
        ++merged;
      }
      group = std::move(deferred);
    }
  }
  result.insert(result.end(), reduced.begin(), reduced.end());
  return result;
}

// Both ends are included: frames 0 to 48 at a rate of 24 give 49 times, the last being 2.0. The
// 64-bit counter can step past the largest 32-bit frame without overflow.
std::vector<float> frame_times(std::int32_t first, std::int32_t last, std::int32_t rate) {
  std::vector<float> times;
  if (last < first) return times;
  times.reserve(static_cast<std::size_t>(std::int64_t{last} - first + 1));
  for (std::int64_t i = first; i <= last; ++i) times.push_back(static_cast<float>(i) / static_cast<float>(rate));
  return times;
}

std::vector<Transform> sample_track_frames(const ObjectTransformTrack& track, const SceneObject& object,
                                           std::int64_t first, std::int64_t last, std::int64_t mirror) {
  std::vector<Transform> frames;
  if (last < first) return frames;
  frames.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::int64_t i = first; i <= last; ++i) {
    // Frames beyond the mirror run backwards: with a mirror of 10, frame 12 samples 8 and frame 20
    // samples 0. When last equals mirror, nothing is reflected.
    const std::int64_t f = i <= mirror ? i : 2 * mirror - i;
    frames.push_back(sample_object_track(track, static_cast<double>(f), object.transform));
  }
  return frames;
}

JsonArray ids_to_json_strings(std::span<const Uuid> ids) {
  JsonArray strings;
  for (const Uuid& id : ids) strings.emplace_back(to_string(id));
  return strings;
}

// Checks each clip's size, writes its frame times once, then adds one sampler and channel per
// keyed property of each track. On an error the builder keeps what was appended so far, so the
// caller should not go on using it as if nothing had been added.
std::expected<JsonArray, ExportError> append_glb_animations(GltfBufferBuilder& builder,
                                                            std::span<const TransformAnimationClip> clips,
                                                            std::span<const SceneObject* const> exported_objects,
                                                            const IdMap<std::uint64_t>& object_nodes,
                                                            const IdSet& exported_ids, float unit_scale,
                                                            std::string_view all_items_label) {
  JsonArray animations;
  for (const PreparedClip& clip : prepare_gltf_clips(clips, exported_ids, all_items_label)) {
    const bool ping_pong = clip.playback_mode == PlaybackMode::ping_pong;
    // The doubled length must fit 32 bits: 2^30 - 1 frames double to 2^31 - 2, while 2^30 would
    // overflow.
    if (ping_pong && clip.duration_frames >= (std::int32_t{1} << 30)) {
      return std::unexpected(ExportError{ExportErrorKind::too_large, {}});
    }
    // Ping-pong is written out there and back: 10 frames give a last frame of 20, hence 21
    // samples.
    const std::int32_t last = ping_pong ? 2 * clip.duration_frames : clip.duration_frames;
    // In 64 bits: a long loop clip times its tracks must not wrap below the limit.
    const std::uint64_t samples = (static_cast<std::uint64_t>(last) + 1) * clip.tracks.size();
    // Counts frames per track, not per channel, and is tested before anything is allocated for
    // them: 240 frames and 2 tracks make 482 samples.
    if (samples > kMaxAnimationSamples) return std::unexpected(ExportError{ExportErrorKind::too_large, {}});

    const std::vector<float> times = frame_times(0, last, clip.frame_rate);
    if (!all_finite(times)) return std::unexpected(invalid_geometry());
    // One time accessor serves all samplers of the clip. Its bounds are requested because glTF
    // requires min and max on an animation's input.
    const std::uint64_t input = push_float_accessor(builder, times, 1, false, true);
    JsonArray channels, samplers;
    std::vector<float> values;
    for (const ObjectTransformTrack& track : clip.tracks) {
      const auto object = std::find_if(exported_objects.begin(), exported_objects.end(),
                                       [&](const SceneObject* o) { return o->id == track.target_object_id; });
      if (object == exported_objects.end()) continue;
      const SceneObject& target = **object;
      const std::vector<Transform> frames = sample_track_frames(track, target, 0, last, clip.duration_frames);
      // Writes whatever values holds at the moment of the call, so the list must be refilled for
      // each property first. The sampler index is read before the append and counts within this
      // animation only. The target object needs an entry in object_nodes.
      const auto add_channel = [&](const char* path, std::uint32_t components) -> std::optional<ExportError> {
        if (!all_finite(values)) return invalid_geometry();
        const std::uint64_t output = push_float_accessor(builder, values, components, false, false);
        const std::uint64_t sampler = samplers.size();
        samplers.emplace_back(JsonObject{
            {"input", json_u64(input)}, {"interpolation", JsonValue("LINEAR")}, {"output", json_u64(output)}});
        channels.emplace_back(JsonObject{
            {"sampler", json_u64(sampler)},
            {"target", JsonObject{{"node", json_u64(object_nodes.at(target.id))}, {"path", JsonValue(path)}}}});
        return std::nullopt;
      };
      // Only properties with keys get a channel; the others stay as the node itself sets them.
      if (!track.position_keys.empty()) {
        values.clear();
        for (const Transform& t : frames) {
          // The pivot is added before the unit scale, so both are converted: position 1, pivot 2
          // and scale 0.01 give 0.03.
          const Vector3 p = (t.position + target.pivot) * unit_scale;
          values.insert(values.end(), {p.x, p.y, p.z});
        }
        if (auto error = add_channel("translation", 3)) return std::unexpected(*error);
      }
      if (!track.rotation_keys.empty()) {
        values.clear();
        for (const Transform& t : frames) {
          std::array<float, 4> q = gltf_rotation_quaternion(t.rotation);
          // Consecutive samples never turn the long way round.
          if (!values.empty()) {
            const float* previous = values.data() + values.size() - 4;
            const float d = previous[0] * q[0] + previous[1] * q[1] + previous[2] * q[2] + previous[3] * q[3];
            // A quaternion and its negative are the same rotation. The comparison uses the stored
            // previous value, which may itself have been flipped, so a whole run of samples stays
            // on one side.
            if (d < 0) {
              for (float& c : q) c = -c;
            }
          }
          values.insert(values.end(), q.begin(), q.end());
        }
        if (auto error = add_channel("rotation", 4)) return std::unexpected(*error);
      }
      if (!track.scale_keys.empty()) {
        values.clear();
        for (const Transform& t : frames) values.insert(values.end(), {t.scale.x, t.scale.y, t.scale.z});
        if (auto error = add_channel("scale", 3)) return std::unexpected(*error);
      }
    }
    // A glTF animation must have at least one channel, so a clip without any is left out.
    if (channels.empty()) continue;
    // durationFrames is the clip's own length, not the doubled one of ping-pong.
    JsonObject settings{{"durationFrames", json_u64(static_cast<std::uint64_t>(clip.duration_frames))},
                        {"frameRate", json_u64(static_cast<std::uint64_t>(clip.frame_rate))},
                        {"playbackMode", serialize_playback_mode_value(clip.playback_mode)},
                        {"sourceClipIDs", ids_to_json_strings(clip.source_clip_ids)}};
    // A merged clip has no single id and is known only by its list of sources.
    if (clip.source_clip_ids.size() == 1) settings.emplace("clipID", JsonValue(to_string(clip.source_clip_ids[0])));
    animations.emplace_back(JsonObject{{"channels", std::move(channels)},
                                       {"extras", JsonObject{{"astevaRulka", std::move(settings)}}},
                                       {"name", JsonValue(clip.name)},
                                       {"samplers", std::move(samplers)}});
  }
  return animations;
}

}  // namespace rulka::format
