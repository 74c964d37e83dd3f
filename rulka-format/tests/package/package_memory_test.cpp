// What opening and saving a big project take beyond the project in a
// process whose heap keeps what it frees (as the program's does): the
// buffer a mesh blob is read into from the file goes back to the system
// once the load is done, so the process holds the project and not also its
// file's bytes; and a save writes as it encodes, in memory that is a small
// part of the project's, so a project that fits in memory can be saved.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "package/full_project.hpp"
#include "package/package_file.hpp"
#include "rulka/base/heap.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

[[maybe_unused]] double status_megabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

[[maybe_unused]] double resident_megabytes() { return status_megabytes("VmRSS:"); }

// Whether any page of [at, at + bytes) is still mapped in the process.
bool any_page_mapped(const std::uint8_t* at, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
  std::vector<unsigned char> resident((bytes + page - 1) / page + 1);
  for (std::uintptr_t p = first; p < reinterpret_cast<std::uintptr_t>(at) + bytes; p += page) {
    // mincore fails with ENOMEM on a page that no mapping holds.
    if (::mincore(reinterpret_cast<void*>(p), page, resident.data()) == 0) return true;
  }
  return false;
}

TEST(PackageMemory, ABlobReadFromTheFileGoesBackToTheSystem) {
  keep_heap_warm();
  const fs::path path = fs::temp_directory_path() / ("rulka-package-memory-" + std::to_string(::getpid()));
  constexpr std::size_t kBlob = std::size_t{48} << 20;
  {
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> chunk(std::size_t{1} << 20, 'b');
    for (std::size_t i = 0; i < kBlob / chunk.size(); ++i)
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  auto file = PackageFile::open(path, kBlob);
  ASSERT_TRUE(file);
  const std::uint8_t* held = nullptr;
  {
    BlobScratch scratch;
    const std::span<const std::uint8_t> blob = (*file)->read_copy((*file)->bytes(), scratch);
    ASSERT_EQ(blob.size(), kBlob);
    EXPECT_EQ(blob[kBlob / 2], 'b');
    held = blob.data();
    EXPECT_TRUE(any_page_mapped(held, kBlob));
  }
  // Unmapped, not kept by a heap that holds what it frees.
  EXPECT_FALSE(any_page_mapped(held, kBlob));
  fs::remove(path);
}

// A threadsafe death test's child runs the test body again in a process of
// its own: it takes the parent's file name from the environment, so the
// parent removes what the child wrote.
[[maybe_unused]] fs::path target_shared_with_child(const char* variable, const std::string& stem) {
  const char* inherited = std::getenv(variable);
  const fs::path target =
      inherited != nullptr ? fs::path(inherited) : fs::temp_directory_path() / (stem + std::to_string(::getpid()));
  ::setenv(variable, target.c_str(), 1);
  return target;
}

// In a process of its own, started afresh so that its heap holds nothing
// of other tests: a project of `objects` objects of `faces` faces each is
// built and saved, and the process ends with status 0 when the save's peak
// (above what it held with the project) is under 0.4 of what the project
// took, 1 otherwise; it says both on standard error.
[[maybe_unused]] void save_and_judge(std::size_t objects, std::size_t faces, const fs::path& target) {
  keep_heap_warm();
  ScopedSeededIds ids(8);
  const double empty = resident_megabytes();
  const ProjectModel model = testing::grid_project(objects, faces);
  const double project = resident_megabytes() - empty;
  // The peak from here on: "5" resets the high-water mark to the present.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const double before = resident_megabytes();
  const bool saved = save_package_file(target, model, std::nullopt, default_editor_state()).has_value();
  const double peak = status_megabytes("VmHWM:") - before;
  std::fprintf(stderr, "project %.1f MB, save peak %.1f MB\n", project, peak);
  std::_Exit(saved && project > 100.0 && peak < 0.4 * project ? 0 : 1);
}

TEST(PackageMemory, ASaveTakesASmallPartOfTheProjectsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory in its own way";
#else
  // The table that shares the ids' strings, what the next save keeps of the
  // package (its manifest), no copy of the manifest held to be sorted, no
  // offset table of four bytes an object.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path target = target_shared_with_child("RULKA_SAVE_MEMORY_TARGET", "rulka-save-memory-");
  EXPECT_EXIT(save_and_judge(1, 200'000, target), ::testing::ExitedWithCode(0), "project");
  // Many meshes, encoded ahead on every core: those held until written are
  // bounded by their size, not only by their count (0.9 of the project
  // with eight cores), and the manifest is written in turn, not held.
  EXPECT_EXIT(save_and_judge(24, 20'000, target), ::testing::ExitedWithCode(0), "project");
  fs::remove(target);
#endif
}

// In a process of its own: a project of `faces` faces is built, the
// process's address space is then limited to what it holds plus `room_mb`,
// and the project is saved `saves` times, each after the first over what
// the one before kept (as every Save after the first does). The process
// ends with status 0 when every save succeeded (a failure to get memory
// fails the save, which then says so).
[[maybe_unused]] void save_within(std::size_t faces, double room_mb, const fs::path& target, int saves = 1) {
  // No warm heap: under an address-space limit it cannot reserve its range,
  // and with it the process's size would count that range.
  ScopedSeededIds ids(8);
  const ProjectModel model = testing::grid_project(1, faces);
  const double held = status_megabytes("VmSize:");
  const rlimit limit{static_cast<rlim_t>((held + room_mb) * 1024.0 * 1024.0), RLIM_INFINITY};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  std::optional<Bytes> kept;
  for (int save = 1; save <= saves; ++save) {
    auto saved = kept ? save_package_file(target, model, ReadEarlier{*kept}, default_editor_state())
                      : save_package_file(target, model, std::nullopt, default_editor_state());
    std::fprintf(stderr, "save %d: %s\n", save, saved ? "saved" : package_file_error_text(saved.error()).c_str());
    if (!saved) std::_Exit(1);
    kept = std::move(*saved);
  }
  std::_Exit(0);
}

// The save a person makes of a project that fits in memory, with little
// memory to spare: it writes as it encodes, so it needs a small part of
// what the project holds (a save of 400,000 faces took between 260 and 400
// MB of address space beyond it, and failed under less).
TEST(PackageMemory, AProjectSavesWithLittleAddressSpaceToSpare) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit would leave";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path target = target_shared_with_child("RULKA_SAVE_LIMIT_TARGET", "rulka-save-limit-");
  EXPECT_EXIT(save_within(400'000, 220.0, target), ::testing::ExitedWithCode(0), "saved");
  fs::remove(target);
#endif
}

// A big project, such as an edit that committed just within memory leaves,
// in a process left with little more address space than it holds: every
// save of it writes within a bounded part of that (what a save keeps for
// the next holds the objects' ids, not their records). It failed here at
// the first save while the kept part held the whole manifest, reserved for
// at the manifest's estimate.
TEST(PackageMemory, ABigProjectSavesAgainAndAgainWithLittleAddressSpaceToSpare) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than any limit would leave";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path target = target_shared_with_child("RULKA_SAVE_AGAIN_TARGET", "rulka-save-again-");
  EXPECT_EXIT(save_within(800'000, 160.0, target, 2), ::testing::ExitedWithCode(0), "save 2: saved");
  fs::remove(target);
#endif
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
