#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "rulka/base/atomic_write.hpp"
#include "rulka/base/clock.hpp"

namespace fs = std::filesystem;

namespace rulka {
namespace {

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rulka-atomic-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
  fs::path dir_;
};

TEST_F(AtomicWrite, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  const fs::path target = dir_ / "project.astevarulka";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("old")));
  ASSERT_TRUE(write_file_atomically(target, std::string_view("new contents")));
  EXPECT_EQ(read_file(target).value(), "new contents");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, KeepsThePermissionsOfTheReplacedFile) {
  const fs::path target = dir_ / "script.sh";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("v1")));
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  ASSERT_TRUE(write_file_atomically(target, std::string_view("v2")));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
}

TEST_F(AtomicWrite, BareFileNameWritesIntoTheCurrentFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  const auto result = write_file_atomically("bare.txt", std::string_view("x"));
  fs::current_path(previous);
  ASSERT_TRUE(result);
  EXPECT_EQ(read_file(dir_ / "bare.txt").value(), "x");
}

TEST_F(AtomicWrite, LeftoverTemporaryOfTheSameNameFailsWithoutTouchingTarget) {
  const fs::path target = dir_ / "keep.txt";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("original")));
  // The next name the counter hands out is predictable within the process.
  const std::string probe = next_atomic_temp_name();
  const std::string prefix = probe.substr(0, probe.rfind('-') + 1);
  const auto counter = std::stoull(probe.substr(prefix.size()));
  const fs::path squatter = dir_ / (prefix + std::to_string(counter + 1) + ".tmp");
  std::ofstream(squatter) << "leftover";
  EXPECT_FALSE(write_file_atomically(target, std::string_view("replacement")));
  EXPECT_EQ(read_file(target).value(), "original");
}

TEST_F(AtomicWrite, FailedRenameKeepsTargetAndRemovesTemporary) {
  // A non-empty folder under the target name cannot be replaced by a file.
  const fs::path target = dir_ / "occupied";
  fs::create_directories(target / "child");
  EXPECT_FALSE(write_file_atomically(target, std::string_view("data")));
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, MissingFolderIsAnError) {
  EXPECT_FALSE(write_file_atomically(dir_ / "no" / "such" / "file", std::string_view("x")));
  EXPECT_FALSE(read_file(dir_ / "absent").has_value());
}

TEST(Clock, FixedClockOverridesAndRestores) {
  const double before = seconds_since_2001();
  EXPECT_GT(before, 788918400.0);  // after 2026-01-01
  {
    ScopedFixedClock fixed(12.5);
    EXPECT_EQ(seconds_since_2001(), 12.5);
    fixed.set(99.0);
    EXPECT_EQ(seconds_since_2001(), 99.0);
  }
  EXPECT_GE(seconds_since_2001(), before);
}

}  // namespace
}  // namespace rulka
