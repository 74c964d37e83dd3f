// Opening a package from its file reads it as the load needs it: the same
// project, warnings and editor state as loading the whole file's bytes, and
// what it keeps for a later save saves alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "package/checksums.hpp"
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
  // An entry a save keeps that sorts before the manifest, and a blob no
  // object names (kept too).
  PackageEntries before = entries_of(with_state);
  before["attachments/notes.txt"] = Bytes{'n', 'o', 't', 'e'};
  PackageEntries unnamed = thumb;
  unnamed[mesh_blob_path(test_id(9'999))] = unnamed.at(mesh_blob_path(test_id(200)));
  // Where the model is stored as an array, the editor state is read from the
  // manifest's text again (and refused, as from the whole file's bytes).
  const Bytes array_model = edit_manifest(with_state, [](JsonValue& m) {
    JsonValue state = at(m, {"model", "state"});
    at(m, {"model"}) = JsonValue(JsonArray{std::move(state)});
  });
  for (const Bytes& bytes :
       {full, with_state, bent, package_of(thumb), package_of(before), package_of(unnamed), *save_package(big)}) {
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
  const auto refused = load_package_file(written(array_model));
  ASSERT_FALSE(refused);
  EXPECT_EQ(package_file_error_text(refused.error()), package_error_text(read_editor_state(array_model).error()));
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

// A valid header declaring a three-gigabyte manifest (the file sparse) was
// read whole before the parse refused its first byte: 7 s and 2.9 GB.
TEST_F(PackageFileLoad, AManifestBeyondItsLimitIsRefusedUnread) {
  const fs::path huge = dir_ / "huge.astevarulka";
  {
    constexpr std::string_view kName = "manifest.json";
    const std::uint64_t size = std::uint64_t{3} << 30;
    Bytes header(kContainerMagic.begin(), kContainerMagic.end());
    const auto put = [&](std::uint64_t value, int width) {
      for (int i = 0; i < width; ++i) header.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(1, 4);  // one entry
    put(kName.size(), 2);
    header.insert(header.end(), kName.begin(), kName.end());
    put(size, 8);
    std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    fs::resize_file(huge, header.size() + size);
  }
  const auto refused = load_package_file(huge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(package_file_error_text(refused.error()),
            "Rulka package is too large to open: the manifest is larger than 2147483648 bytes");
}

// Each entry read whole before it is parsed is held to the limit by its
// declared size, from a file and in memory alike: the manifest refuses the
// package; checksums beyond what the package's blobs could have summed are
// damaged ones, not read, whatever the manifest may take.
TEST_F(PackageFileLoad, EntriesReadWholeAreHeldToTheirLimit) {
  const Bytes package = *save_package(full_project());
  const std::size_t manifest = manifest_text(package).size();
  std::size_t blobs = 0;
  for (const auto& [path, bytes] : entries_of(package)) blobs += path.starts_with("geometry/") ? 1 : 0;
  const auto padded_to = [&](std::size_t size) {
    PackageEntries padded = entries_of(package);
    Bytes& sums = padded.at(std::string(kChecksumsEntry));
    sums.insert(sums.end(), size - sums.size(), ' ');  // still their text
    return package_of(padded);
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t limit;
    const char* error;  // or the warnings, when it opens
    std::vector<PackageWarning::Kind> warnings;
  };
  const std::string too_large =
      "Rulka package is too large to open: the manifest is larger than " + std::to_string(manifest - 1) + " bytes";
  const std::size_t sums_bound = checksums_read_bound(blobs);
  const Case cases[] = {
      {"manifest at the limit", package, manifest, nullptr, {}},
      {"manifest beyond it", package, manifest - 1, too_large.c_str(), {}},
      {"checksums beyond theirs",
       padded_to(sums_bound + 1),
       std::max(manifest, sums_bound + 1),
       nullptr,
       {PackageWarning::Kind::ChecksumsUnreadable}},
      {"checksums at theirs", padded_to(sums_bound), manifest, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageLimits limits;
    limits.manifest_bytes = c.limit;
    const auto in_memory = load_package_with_warnings(c.bytes, limits);
    const auto from_file = load_package_file(written(c.bytes), limits);
    ASSERT_EQ(in_memory.has_value(), c.error == nullptr);
    ASSERT_EQ(from_file.has_value(), c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_EQ(package_error_text(in_memory.error()), c.error);
      EXPECT_EQ(package_file_error_text(from_file.error()), c.error);
      continue;
    }
    std::vector<PackageWarning::Kind> kinds;
    for (const PackageWarning& warning : in_memory->warnings) kinds.push_back(warning.kind);
    EXPECT_EQ(kinds, c.warnings);
    EXPECT_EQ(from_file->package.warnings, in_memory->warnings);
  }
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
