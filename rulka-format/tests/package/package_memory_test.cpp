// What opening a big project leaves resident in a process whose heap keeps
// what it frees (as the program's does): the buffer a mesh blob is read into
// from the file goes back to the system once the load is done, so the
// process holds the project and not also its file's bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/package_file.hpp"
#include "rulka/base/heap.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;

double resident_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

TEST(PackageMemory, ABlobReadFromTheFileGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory in its own way";
#else
  keep_heap_warm();
  const fs::path path = fs::temp_directory_path() / ("rulka-package-memory-" + std::to_string(::getpid()));
  constexpr std::size_t kBlob = std::size_t{192} << 20;
  {
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> chunk(std::size_t{1} << 20, 'b');
    for (std::size_t i = 0; i < kBlob / chunk.size(); ++i)
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  auto file = PackageFile::open(path, kBlob);
  ASSERT_TRUE(file);
  const double before = resident_megabytes();
  {
    BlobScratch scratch;
    const std::span<const std::uint8_t> blob = (*file)->read_copy((*file)->bytes(), scratch);
    ASSERT_EQ(blob.size(), kBlob);
    EXPECT_EQ(blob[kBlob / 2], 'b');
    EXPECT_GT(resident_megabytes(), before + 180.0);
  }
  EXPECT_LT(resident_megabytes(), before + 16.0);
  fs::remove(path);
#endif
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
