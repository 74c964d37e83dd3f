// Sampling the pose of every animated object at one frame, as playback does
// once per displayed frame: 100, 1,000 and 10,000 objects, each with its own
// track of 12 keys per channel.
#include <benchmark/benchmark.h>

#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/animation/animation_model.hpp"
#include "rulka/core/animation/animation_sampling.hpp"

namespace {

struct AnimatedScene {
  rulka::AnimationLibrary library;
  std::vector<rulka::SceneObject> objects;
  rulka::Uuid main_clip;
  rulka::IdMap<rulka::Uuid> clip_choice;
};

// With `split`, objects alternate between two clips so that preview-all
// samples both, and every third object has a clip chosen for it; without,
// the main clip animates every object.
AnimatedScene animated_scene(std::int64_t count, bool split) {
  rulka::ScopedSeededIds ids(11);
  AnimatedScene scene;
  rulka::TransformAnimationClip main = rulka::new_animation_clip("Main");
  rulka::TransformAnimationClip second = rulka::new_animation_clip("Second");
  second.frame_rate = 24;
  second.playback_mode = rulka::PlaybackMode::ping_pong;
  constexpr rulka::KeyInterpolation kInterpolations[]{
      rulka::KeyInterpolation::linear, rulka::KeyInterpolation::ease_in_out, rulka::KeyInterpolation::stepped,
      rulka::KeyInterpolation::ease_out};
  for (std::int64_t i = 0; i < count; ++i) {
    rulka::SceneObject object;
    object.id = rulka::new_uuid();
    scene.objects.push_back(object);
    rulka::TransformAnimationClip& clip = split && i % 2 == 1 ? second : main;
    for (std::int32_t k = 0; k < 12; ++k) {
      const float v = static_cast<float>(i + k);
      const rulka::Transform pose{{v, -v, 0.5f * v}, {0.01f * v, 0, 0}, {1, 1 + 0.1f * k, 1}};
      rulka::key_object_transform(clip, object.id, k * 8 + static_cast<std::int32_t>(i % 5), pose,
                                  kInterpolations[(i + k) % 4]);
    }
    rulka::ObjectTransformTrack& track = clip.tracks.back();
    track.position_behavior.post = rulka::ChannelBehaviorMode::oscillate;
    track.rotation_behavior.post = rulka::ChannelBehaviorMode::offset_repeat;
    if (split && i % 3 == 0) scene.clip_choice.insert_or_assign(object.id, second.id);
  }
  scene.main_clip = main.id;
  scene.library.clips = {std::move(main), std::move(second)};
  return scene;
}

void run(benchmark::State& state, bool preview_all) {
  const AnimatedScene scene = animated_scene(state.range(0), preview_all);
  std::int32_t frame = 0;
  for (auto _ : state) {
    auto pose = rulka::sample_clip_transforms(scene.library, scene.objects, scene.main_clip, frame, preview_all,
                                              scene.clip_choice, std::nullopt);
    benchmark::DoNotOptimize(pose);
    frame = (frame + 7) % 120;  // mid-span and past the last key in turn
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// One clip animating every object.
void BM_SampleClipTransforms(benchmark::State& state) { run(state, false); }
// Two clips: every object from its chosen, main or first animating clip.
void BM_SampleClipTransformsPreviewAll(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_SampleClipTransforms)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleClipTransformsPreviewAll)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
