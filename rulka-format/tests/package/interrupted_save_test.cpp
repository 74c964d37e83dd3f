// A save killed at any moment leaves the target as the old package or a
// complete new one, never a mixture, and at most its temporary file, which
// the next save removes: a child process writes packages over one file
// again and again and is killed with SIGKILL at random times.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "package/full_project.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using namespace testing;

struct TempFolder {
  fs::path path;
  TempFolder() {
    path = fs::temp_directory_path() / ("rulka-kill-save-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

Bytes package_titled(ProjectModel model, const std::string& title) {
  model.title = title;
  auto bytes = save_package(model);
  if (!bytes) throw std::runtime_error(package_error_text(bytes.error()));
  return std::move(*bytes);
}

TEST(InterruptedSave, KilledWritesNeverDamageTheTarget) {
  TempFolder folder;
  const fs::path target = folder.path / "project.astevarulka";
  const ProjectModel model = grid_project(1, 1500);
  // Different sizes, so a torn write could not pass for a whole one.
  ProjectModel larger = model;
  larger.objects.push_back(larger.objects.front());
  larger.objects.back().id = Uuid{{9, 9, 9, 9, 9, 9, 0x49, 9, 0x89, 9, 9, 9, 9, 9, 9, 9}};
  const Bytes original = package_titled(model, "original");
  const Bytes first = package_titled(model, "first");
  const Bytes second = package_titled(larger, "second");
  ASSERT_GT(first.size(), 500'000u);
  for (const Bytes* package : {&original, &first, &second}) ASSERT_TRUE(load_package(*package));

  // Kill times spread from before the first write ends to several writes in.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(write_file_atomically(target, second));
  ASSERT_TRUE(write_file_atomically(target, original));
  const auto write_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() / 2;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<long> delay_us(0, 3 * write_us + 2'000);

  constexpr int kRounds = 20;
  int rounds_with_new_content = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string before_text = *read_file(target);
    const Bytes before(before_text.begin(), before_text.end());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned n = 0;; ++n) {
        if (!write_file_atomically(target, n % 2 == 0 ? first : second)) ::_exit(3);
      }
    }
    // The last round waits long enough for whole writes to have finished.
    const long delay = round + 1 < kRounds ? delay_us(random) : 10 * write_us + 200'000;
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with status " << status;

    // Byte for byte one of the whole packages, each of which loads.
    auto text = read_file(target);
    ASSERT_TRUE(text);
    const Bytes now(text->begin(), text->end());
    ASSERT_TRUE(now == before || now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    if (now != before) ++rounds_with_new_content;

    // A killed writer may leave its temporary file (the next save removes
    // it); nothing else appears.
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
      if (entry.path() == target) continue;
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.starts_with(".rulka-save-") && name.ends_with(".tmp")) << name;
      ++temporaries;
    }
    EXPECT_LE(temporaries, 1) << "round " << round;
  }
  // Some kills must land after finished writes too, or the test proved
  // nothing about them.
  EXPECT_GT(rounds_with_new_content, 0);

  // The next save leaves nothing behind but the package.
  ASSERT_TRUE(write_file_atomically(target, original));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
