// Opening a package from its file reads it as the load needs it: the same
// project, warnings and editor state as loading the whole file's bytes, and
// what it keeps for a later save saves alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using namespace testing;

class PackageFileLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rulka-file-load-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path written(std::span<const std::uint8_t> bytes) {
    const fs::path path = dir_ / ("p" + std::to_string(files_++) + ".astevarulka");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

  fs::path dir_;
  int files_ = 0;
};

TEST_F(PackageFileLoad, OpensAsTheWholeFilesBytesLoad) {
  const ProjectModel big = grid_project(3, 9000);  // blobs decoded ahead
  const Bytes full = *save_package(full_project());
  const Bytes with_state = *write_editor_state(full, [] {
    EditorState state = default_editor_state();
    state.camera.yaw = 1.25f;
    state.grid.subdivisions = 3;  // read back sanitised
    return state;
  }());
  const Bytes bent = edit_manifest(with_state, [](JsonValue& m) {
    std::get<JsonObject>(std::get<JsonArray>(at(m, {"model", "state", "scene", "objects"}).value)[0].value)["x"] =
        JsonValue(true);
  });
  PackageEntries thumb = entries_of(with_state);
  thumb["previews/thumbnail.png"] = Bytes{0x89, 'P', 'N', 'G'};
  for (const Bytes& bytes : {full, with_state, bent, package_of(thumb), *save_package(big)}) {
    const fs::path path = written(bytes);
    auto from_file = load_package_file(path);
    ASSERT_TRUE(from_file) << package_file_error_text(from_file.error());
    auto in_memory = load_package_with_warnings(bytes);
    ASSERT_TRUE(in_memory);
    EXPECT_EQ(from_file->package.model, in_memory->model);
    EXPECT_EQ(from_file->package.warnings, in_memory->warnings);
    EXPECT_EQ(from_file->editor_state, read_editor_state(bytes).value());
    // Saving over what it kept is saving over the whole file.
    const EditorState state = from_file->editor_state;
    const Bytes over_kept = [&] {
      ScopedSeededIds ids(3);
      return *save_package(in_memory->model, from_file->earlier, state);
    }();
    const Bytes over_all = [&] {
      ScopedSeededIds ids(3);
      return *save_package(in_memory->model, bytes, state);
    }();
    EXPECT_TRUE(over_kept == over_all);  // no dump of megabytes
    EXPECT_LT(from_file->earlier.size(), bytes.size());
  }
}

TEST_F(PackageFileLoad, RefusesWhatIsNoPackageByItsFirstBytes) {
  // Three gigabytes that are not a package, refused without being read
  // (the file is sparse: it takes no room on disk).
  const fs::path huge = dir_ / "huge.bin";
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
    ::close(fd);
  }
  const auto refused = load_package_file(huge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(package_file_error_text(refused.error()), "invalid Asteva Rulka container magic");

  auto folder = load_package_file(dir_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(std::get<std::error_code>(folder.error()), std::make_error_code(std::errc::is_a_directory));
  auto missing = load_package_file(dir_ / "none.astevarulka");
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<std::error_code>(missing.error()), std::make_error_code(std::errc::no_such_file_or_directory));
}

// Cut short or damaged, a file gives the error its bytes give in memory.
TEST_F(PackageFileLoad, DamagedFilesFailAsTheirBytesDo) {
  const Bytes full = *save_package(full_project());
  PackageEntries entries = entries_of(full);
  entries.at(mesh_blob_path(test_id(200)))[20] ^= 0x40;
  for (const Bytes& bytes : {Bytes(full.begin(), full.begin() + 3000), Bytes(full.begin(), full.begin() + 10),
                             Bytes(full.begin(), full.end() - 1), package_of(entries), Bytes{}}) {
    const auto from_file = load_package_file(written(bytes));
    const auto in_memory = load_package_with_warnings(bytes);
    ASSERT_EQ(from_file.has_value(), in_memory.has_value());
    if (!in_memory) {
      EXPECT_EQ(package_file_error_text(from_file.error()), package_error_text(in_memory.error()));
    } else {
      EXPECT_EQ(from_file->package.warnings, in_memory->warnings);
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
