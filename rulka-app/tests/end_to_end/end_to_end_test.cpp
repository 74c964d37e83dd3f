// The real program under Xvfb, driven as a person drives it (xdotool), with
// the real zenity dialog, looked at through a screenshot. Skipped only when
// Xvfb is not installed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rulka/base/atomic_write.hpp"
#include "rulka/format/package/package_io.hpp"

#include "support/png_decoder.hpp"

extern char** environ;

namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // Within `tolerance` on each channel.
  bool has_colour(int r, int g, int b, int tolerance = 0) const {
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
          std::abs(rgb[i + 2] - b) <= tolerance) {
        return true;
      }
    }
    return false;
  }
  std::size_t colour_count() const {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < rgb.size() && colours.size() < 64; i += 3) {
      colours.insert(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    }
    return colours.size();
  }
};

Screenshot load_screenshot(const fs::path& path) {
  Screenshot shot;
  int channels = 0;
  stbi_uc* pixels = stbi_load(path.c_str(), &shot.width, &shot.height, &channels, 3);
  if (pixels == nullptr) return shot;
  shot.rgb.assign(pixels, pixels + static_cast<std::size_t>(shot.width) * shot.height * 3);
  stbi_image_free(pixels);
  return shot;
}

class ProgramUnderXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("xvfb-run") || !on_path("Xvfb")) {
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): the end-to-end run is skipped";
    }
    for (const char* tool : {"xdotool", "import", "zenity"}) {
      ASSERT_TRUE(on_path(tool)) << tool << " is missing: run scripts/install-deps";
    }
    work = fs::temp_directory_path() / ("rulka-e2e-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(work);
    fs::create_directories(work / "config");
  }
  void TearDown() override {
    if (!work.empty() && !HasFailure()) fs::remove_all(work);
  }

  // Runs the scenario to its end; false (with a failure) when it did not finish.
  bool run(const std::string& scenario) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "XDG_CONFIG_HOME" ||
          name == "LSAN_OPTIONS") {
        continue;
      }
      env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (work / "config").string());
    // llvmpipe's worker threads, ending while the leak checker stops the
    // world at exit, can crash the checker; the drawing is the same.
    env.push_back("LP_NUM_THREADS=0");
    env.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + RULKA_LSAN_SUPPRESSIONS);
    std::vector<std::string> args = {"xvfb-run",         "-a",          "-s",          "-screen 0 1600x1000x24",
                                     RULKA_DRIVE_SCRIPT, RULKA_PROGRAM, work.string(), scenario};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      ADD_FAILURE() << "cannot start xvfb-run";
      return false;
    }
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the run did not end";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (fs::exists(work / "driver-error")) {
      ADD_FAILURE() << read_text(work / "driver-error") << "\nprogram stderr:\n" << read_text(work / "stderr");
      return false;
    }
    return true;
  }

  fs::path work;
};

TEST_F(ProgramUnderXvfb, StartsDrawsAndClosesCleanly) {
  ASSERT_TRUE(run("start-close"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  EXPECT_EQ(read_text(work / "stderr"), "");
  const Screenshot shot = load_screenshot(work / "shot.png");
  ASSERT_EQ(shot.width, 1600);
  EXPECT_GT(shot.colour_count(), 1u) << "the screenshot is blank";
  EXPECT_TRUE(shot.has_colour(27, 29, 33)) << "no panel fill on screen";
  EXPECT_TRUE(shot.has_colour(17, 19, 22)) << "no toolbar fill on screen";
  // The viewport's backdrop, sRGB (0.10, 0.13, 0.17): the scene is drawn.
  EXPECT_TRUE(shot.has_colour(25, 33, 43, 1)) << "no viewport on screen";
}

// The whole way of a person: make a cylinder, turn it, save it through the
// real dialog, quit. Waits for the interface's shortcuts and viewport.
TEST_F(ProgramUnderXvfb, ModelsSavesThroughZenityAndQuits) {
  ASSERT_TRUE(run("model-save"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  const Screenshot shot = load_screenshot(work / "shot.png");
  EXPECT_GT(shot.colour_count(), 1u) << "the screenshot is blank";
  EXPECT_TRUE(shot.has_colour(17, 19, 22)) << "no toolbar fill on screen";

  auto text = rulka::read_file(work / "out.astevarulka");
  ASSERT_TRUE(text.has_value()) << "nothing was saved";
  auto model =
      rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->objects.size(), 2u);
  const rulka::SceneObject& cylinder = model->objects[1];
  EXPECT_EQ(cylinder.name, "Cylinder");
  EXPECT_NEAR(cylinder.transform.position.x, 0.25f, 1e-5f);
  EXPECT_NEAR(cylinder.transform.position.y, 1.0f, 1e-5f);
  EXPECT_NEAR(cylinder.transform.position.z, 0.25f, 1e-5f);
  EXPECT_NEAR(std::abs(cylinder.transform.rotation.y), 1.5707963f, 1e-4f);
}

// Keys as a person types them: a name typed in one burst into the
// outliner's rename with the pointer on the viewport reaches the field and
// no shortcut; Escape cancels a second rename, which no later click
// commits; Tab over the viewport after a click in the sidebar turns the
// studio on and moves no focus into the Details fields, so the 5 typed next
// moves nothing.
TEST_F(ProgramUnderXvfb, TypingEscapeAndTabGoWhereTheyAreAimed) {
  ASSERT_TRUE(run("keys"));
  EXPECT_EQ(read_text(work / "status"), "0\n") << read_text(work / "stderr");
  auto text = rulka::read_file(work / "out.astevarulka");
  ASSERT_TRUE(text.has_value()) << "nothing was saved";
  auto model =
      rulka::format::load_package(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->objects.size(), 1u) << "no key became a shortcut that makes an object";
  const rulka::SceneObject& box = model->objects[0];
  EXPECT_EQ(box.name, "abcdefghijklmnopqrstuvwxyz%ABCDEFGHIJ#KLMNOPQRSTUV");
  EXPECT_EQ(box.transform.position.x, 0.0f);
  EXPECT_TRUE(model->render_settings.is_studio_renderer_enabled);
}

}  // namespace RULKA_UNITY_ID
