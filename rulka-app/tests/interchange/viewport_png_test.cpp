// "Export PNG" as the frame runs it: the save dialog, the studio render at
// 1600 x 1200 on a headless GL context, the PNG on disk, and the boxes a
// missing render or a cancel shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "documents.hpp"
#include "interchange.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/platform/headless_gl.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

#include "support/png_decoder.hpp"

namespace rulka::app {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using platform::MessageRequest;
using platform::SaveFileRequest;

struct DecodedPng {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

std::optional<DecodedPng> decode_png(const std::string& bytes) {
  DecodedPng decoded;
  int channels = 0;
  stbi_uc* pixels =
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                            &decoded.width, &decoded.height, &channels, 4);
  if (pixels == nullptr) return std::nullopt;
  decoded.rgba.assign(pixels, pixels + static_cast<std::size_t>(decoded.width) * decoded.height * 4);
  stbi_image_free(pixels);
  return decoded;
}

class ViewportPng : public platform::HeadlessGlTest {
 protected:
  void SetUp() override {
    // Mesa's rasteriser on this thread: its worker threads outliving the
    // test upset LeakSanitizer's exit scan.
    setenv("LP_NUM_THREADS", "0", 1);
    platform::HeadlessGlTest::SetUp();
    folder = fs::temp_directory_path() / ("rulka-viewport-png-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    dialogs = script.dialogs();
  }
  void TearDown() override {
    fs::remove_all(folder);
    platform::HeadlessGlTest::TearDown();
  }

  std::string last_box_text() const {
    for (auto it = script.requests.rbegin(); it != script.requests.rend(); ++it) {
      if (const auto* box = std::get_if<MessageRequest>(&*it)) return box->text;
    }
    return "";
  }

  fs::path folder;
  platform::ScriptedDialogs script;
  platform::Dialogs dialogs;
  Document document = create_editor(new_untitled_document());
};

TEST_F(ViewportPng, ExportWritesTheStudioViewAsA1600By1200Png) {
  // The viewport at its own (window) size; the picture is not.
  render::ViewportRenderer renderer = render::create_renderer(document.model, 320, 240);
  const render::ViewportCamera camera = renderer.camera;
  script.file_answers.push_back(std::optional<fs::path>(folder / "view.png"));

  EXPECT_EQ(run_export_request(document, InterchangeRequest::viewport_png, &renderer, dialogs), std::nullopt);

  EXPECT_EQ(script.count<MessageRequest>(), 0) << last_box_text();
  const auto& request = std::get<SaveFileRequest>(script.requests.front());
  EXPECT_EQ(request.title, "Export Viewport PNG");
  EXPECT_EQ(request.file_name, "AstevaRulkaViewport.png");
  auto bytes = read_file(folder / "view.png");
  ASSERT_TRUE(bytes.has_value()) << "no file at the chosen path";
  auto png = decode_png(*bytes);
  ASSERT_TRUE(png.has_value()) << stbi_failure_reason();
  EXPECT_EQ(png->width, 1600);
  EXPECT_EQ(png->height, 1200);
  // The top-left corner is the studio backdrop, opaque; the box sits in
  // the middle and is not the backdrop.
  const std::array<int, 4> corner{png->rgba[0], png->rgba[1], png->rgba[2], png->rgba[3]};
  EXPECT_NEAR(corner[0], 26, 2);
  EXPECT_NEAR(corner[1], 33, 2);
  EXPECT_NEAR(corner[2], 43, 2);
  EXPECT_EQ(corner[3], 255);
  const std::size_t centre = (std::size_t{600} * 1600 + 800) * 4;
  const int difference = std::abs(png->rgba[centre] - corner[0]) + std::abs(png->rgba[centre + 1] - corner[1]) +
                         std::abs(png->rgba[centre + 2] - corner[2]);
  EXPECT_GT(difference, 30) << "the box is missing from the middle";
  // The viewport is left as it was.
  EXPECT_EQ(renderer.camera, camera);
  EXPECT_EQ(renderer.studio.target_width, 320u);
  EXPECT_EQ(renderer.studio.target_height, 240u);
}

TEST_F(ViewportPng, NoRendererShowsTheRenderErrorAndACancelShowsNothing) {
  script.file_answers.push_back(std::optional<fs::path>(folder / "view.png"));
  EXPECT_EQ(run_export_request(document, InterchangeRequest::viewport_png, nullptr, dialogs), std::nullopt);
  EXPECT_EQ(last_box_text(), "The viewport image could not be rendered.");
  EXPECT_FALSE(fs::exists(folder / "view.png"));

  render::ViewportRenderer renderer = render::create_renderer(document.model, 320, 240);
  script.requests.clear();
  script.file_answers.push_back(std::optional<fs::path>());
  EXPECT_EQ(run_export_request(document, InterchangeRequest::viewport_png, &renderer, dialogs), std::nullopt);
  EXPECT_EQ(script.count<MessageRequest>(), 0);
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::app
