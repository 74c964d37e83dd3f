/*
 * Checks which image sizes a path render accepts and which states a render job passes through on
 * its worker thread. Each job case builds a small box scene, starts a job with a function that
 * makes the worker's context, polls the progress and then takes the image or expects none.
 * Swapping that function is how the failure cases are provoked, so no real shortage of memory or
 * missing driver is needed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

#include "rulka/base/id_source.hpp"
#include "rulka/render/path/path_render.hpp"
#include "support/render_test_support.hpp"

namespace rulka::render {
namespace RULKA_UNITY_ID {

TEST(PathRenderSize, SmallestAndLargestAccepted) {
  const PathRenderLimits limits{16384, 1ull << 31};
  struct Case {
    std::uint32_t width, height;
    bool allowed;
  };
  // 2048 x 4096 is 8388608 pixels and is accepted; one more row of 2048 is refused although both
  // sides and the storage limit leave room for it. The other refusals miss a side limit by one.
  for (const Case& c : {Case{64, 64, true}, Case{63, 64, false}, Case{64, 63, false}, Case{2048, 4096, true},
                        Case{2048, 4097, false}, Case{16385, 64, false}}) {
    EXPECT_EQ(path_render_size_allowed(c.width, c.height, limits), c.allowed) << c.width << " x " << c.height;
  }
  // The shifts run left to right, so the limit is 67108864 bytes (64 MiB), just 8 bytes for each
  // of the 8388608 pixels.
  EXPECT_FALSE(path_render_size_allowed(2048, 4096, PathRenderLimits{16384, 1u << 27 >> 1}))
      << "the device's storage limit holds below 128 MiB";
}

// Each worker gets a surfaceless context of its own.
std::shared_ptr<void> headless_context() {
  auto gl = platform::HeadlessGl::create();
  if (!gl) return nullptr;
  // The pointer keeps the deleter of HeadlessGl when it turns into shared_ptr<void>, so the last
  // owner still destroys the context properly.
  return std::shared_ptr<platform::HeadlessGl>(std::move(*gl));
}

// Gives up after 60000 sleeps of 5 ms, at least 300 seconds. It returns a value, so it can't use a
// fatal assertion: it records a failure and hands back a default progress, which the caller's own
// checks then see.
PathRenderProgress wait_until_finished(const PathRenderJob& job) {
  for (int i = 0; i < 60000; ++i) {
    const PathRenderProgress progress = path_render_progress(job);
    if (progress.finished) return progress;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the render never finished";
  return {};
}

class PathRenderJobTest : public testing::RenderGlTest {
 protected:
  ProjectModel box_scene(std::uint32_t width, std::uint32_t height, std::uint32_t samples) {
    ScopedSeededIds ids(9);
    ProjectModel model = testing::empty_model();
    model.objects.push_back(testing::object_with_mesh("Box", testing::box_mesh(2.0f)));
    model.render_settings.path_trace_width = width;
    model.render_settings.path_trace_height = height;
    model.render_settings.path_trace_samples = samples;
    return model;
  }
  ViewportCamera camera_;
  PathRenderLimits limits_{16384, 1ull << 31};
};

TEST_F(PathRenderJobTest, StatesOfAJob) {
  // Refused size: no job, no thread.
  EXPECT_FALSE(start_path_render(box_scene(63, 64, 2), camera_, limits_, headless_context).has_value());

  // Finished: cap 2 over two tiles takes two dispatches.
  {
    std::optional<PathRenderJob> job = start_path_render(box_scene(256, 128, 2), camera_, limits_, headless_context);
    ASSERT_TRUE(job.has_value());
    const PathRenderProgress done = wait_until_finished(*job);
    // Two samples on each of two tiles make 4 steps, with 4 done.
    EXPECT_EQ(done, (PathRenderProgress{4, 4, true, false, false}));
    const auto image = take_path_render_result(*job);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels.size(), 256u * 128u * 4u);
    EXPECT_EQ(take_path_render_result(*job), image) << "the image stays in the record";
    cancel_path_render(*job);
    EXPECT_EQ(path_render_progress(*job), done) << "cancelling a finished job changes nothing";
    // The box sits in the middle of the default view: its pixels are lit,
    // the corners keep the background.
    const std::array<std::uint8_t, 4> corner = {image->pixels[0], image->pixels[1], image->pixels[2], image->pixels[3]};
    EXPECT_EQ(corner, (std::array<std::uint8_t, 4>{26, 33, 43, 255}));
    // Row 64, column 128 of the 256 x 128 image: pixel 16512, byte 66048.
    const std::size_t middle = (64u * 256u + 128u) * 4u;
    EXPECT_NE(image->pixels[middle], 26);
  }

  // Empty scene: a flat background at once.
  {
    ProjectModel empty = box_scene(64, 64, 2);
    empty.objects.clear();
    std::optional<PathRenderJob> job = start_path_render(empty, camera_, limits_, headless_context);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(wait_until_finished(*job), (PathRenderProgress{0, 0, true, false, false}));
    const auto image = take_path_render_result(*job);
    ASSERT_NE(image, nullptr);
    // Byte 402 is the third channel of pixel 100, to be compared with the 43 of the background
    // colour.
    EXPECT_EQ(image->pixels[4 * 100 + 2], 43);
  }

  // Cancelled at once: still an image, marked stopped.
  {
    // The 1024 samples keep the worker busy until the cancel arrives; a job that had already
    // finished would not be marked cancelled.
    std::optional<PathRenderJob> job = start_path_render(box_scene(128, 128, 1024), camera_, limits_, headless_context);
    ASSERT_TRUE(job.has_value());
    cancel_path_render(*job);
    cancel_path_render(*job);
    const PathRenderProgress stopped = wait_until_finished(*job);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_FALSE(stopped.failed);
    EXPECT_NE(take_path_render_result(*job), nullptr);
  }

  // Running out of memory on the worker: failed, no image, and the program
  // goes on (nothing leaves the thread's function).
  {
    // The lambda names its return type because a body that just throws would be deduced as void.
    // The job still starts: the failure shows up in its progress.
    std::optional<PathRenderJob> job = start_path_render(box_scene(64, 64, 2), camera_, limits_,
                                                         []() -> std::shared_ptr<void> { throw std::bad_alloc(); });
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(wait_until_finished(*job), (PathRenderProgress{0, 0, true, true, false}));
    EXPECT_EQ(take_path_render_result(*job), nullptr);
  }

  // No context for the worker: failed, no image.
  {
    std::optional<PathRenderJob> job =
        start_path_render(box_scene(64, 64, 2), camera_, limits_, [] { return std::shared_ptr<void>(); });
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(wait_until_finished(*job), (PathRenderProgress{0, 0, true, true, false}));
    EXPECT_EQ(take_path_render_result(*job), nullptr);
  }

  // Dropping a running job cancels and joins its worker.
  {
    std::optional<PathRenderJob> job = start_path_render(box_scene(128, 128, 1024), camera_, limits_, headless_context);
    ASSERT_TRUE(job.has_value());
    // A weak pointer watches the record without keeping it alive. A worker still running after the
    // reset would hold the record, and expired() would be false.
    std::weak_ptr<PathRenderRecord> record = job->record;
    job.reset();
    EXPECT_TRUE(record.expired()) << "the worker has ended and let go of the record";
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::render
