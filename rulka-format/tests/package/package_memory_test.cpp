// What opening and saving a big project take beyond the project in a
// process whose heap keeps what it frees (as the program's does): the
// buffer a mesh blob is read into from the file goes back to the system
// once the load is done, so the process holds the project and not also its
// file's bytes; and a save writes as it encodes, in memory that is a small
// part of the project's, so a project that fits in memory can be saved.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// The peak a save reaches above what the process held before it, measured
// in a child process of its own (the peak is the process's): the project
// is built, saved once so that the heap holds what saving takes, and saved
// again from there.
struct SavePeak {
  double project_mb = 0;
  double file_mb = 0;
  double peak_mb = 0;
};

[[maybe_unused]] SavePeak measure_save_peak(std::size_t faces, const fs::path& target) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    SavePeak out;
    keep_heap_warm();
    const double empty = resident_megabytes();
    ScopedSeededIds ids(8);
    const ProjectModel model = testing::grid_project(1, faces);
    out.project_mb = resident_megabytes() - empty;
    auto saved = save_package_file(target, model, std::nullopt, default_editor_state());
    if (saved) {
      const Bytes earlier = std::move(*saved);
      // The peak from here on: "5" resets the high-water mark to the present.
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      const double before = resident_megabytes();
      saved = save_package_file(target, model, ReadEarlier{earlier}, default_editor_state());
      out.peak_mb = status_megabytes("VmHWM:") - before;
      out.file_mb = static_cast<double>(fs::file_size(target)) / (1024.0 * 1024.0);
    }
    const bool sent = saved && ::write(channel[1], &out, sizeof out) == sizeof out;
    ::_exit(sent ? 0 : 1);
  }
  ::close(channel[1]);
  SavePeak out;
  if (child > 0) {
    if (::read(channel[0], &out, sizeof out) != sizeof out) out = {};
    ::waitpid(child, nullptr, 0);
  }
  ::close(channel[0]);
  return out;
}

TEST(PackageMemory, ASaveTakesASmallPartOfTheProjectsMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory in its own way";
#else
  const fs::path target = fs::temp_directory_path() / ("rulka-save-memory-" + std::to_string(::getpid()));
  const SavePeak peak = measure_save_peak(200'000, target);
  fs::remove(target);
  ASSERT_GT(peak.file_mb, 100.0);
  ASSERT_GT(peak.project_mb, 100.0);
  // The table that shares the ids' strings (about 50 bytes an id) and what
  // the next save keeps of the package (its manifest), no copy of the
  // manifest held to be sorted, no offset table of four bytes an object.
  EXPECT_LT(peak.peak_mb, 0.4 * peak.project_mb)
      << "project " << peak.project_mb << " MB, file " << peak.file_mb << " MB";
#endif
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
