// Saving into a file: the file holds the bytes the in-memory save gives,
// what the save keeps for the next one saves alike, and any failure leaves
// the old file as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "rulka/base/atomic_write.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using namespace testing;

class PackageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("rulka-package-file-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::size_t files() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

Bytes file_bytes(const fs::path& path) {
  const std::string text = read_file(path).value();
  return Bytes(text.begin(), text.end());
}

// An earlier package with what a save keeps: a thumbnail, a foreign entry,
// and geometry that no object owns, named by its own table member.
Bytes earlier_with_keepers(const ProjectModel& model) {
  PackageEntries entries = entries_of(*save_package(model));
  entries["previews/thumbnail.png"] = Bytes{0x89, 'P', 'N', 'G'};
  entries["notes/readme.txt"] = Bytes{'h', 'i'};
  entries["geometry/FOREIGN.armesh"] = *encode_mesh_blob(large_mesh(30));
  return edit_manifest(package_of(entries), [](JsonValue& m) {
    object_at(m, {"meshPathsByObjectID"})["not-an-object-id"] = JsonValue("geometry/FOREIGN.armesh");
  });
}

EditorState moved_camera() {
  EditorState state = default_editor_state();
  state.camera.distance = 9.5f;
  return state;
}

TEST_F(PackageFile, FileHoldsTheInMemoryBytesAndTheKeptPartSavesAlike) {
  ProjectModel empty = new_document();
  empty.objects.clear();
  struct Case {
    const char* name;
    ProjectModel model;
    bool over_earlier;
  };
  const Case cases[] = {
      {"every stored feature", full_project(), false},
      {"every stored feature, over an earlier package", full_project(), true},
      {"grids large enough for long reference lists", grid_project(1, 6000), true},
      // Enough faces for helper threads: the manifest is written beside the
      // blobs, after the kept entries that come before it.
      {"several meshes encoded side by side, over an earlier package", grid_project(3, 8000), true},
      {"no objects", empty, false},
  };
  const EditorState state = moved_camera();
  for (const Case& c : cases) {
    const fs::path target = dir_ / "project.astevarulka";
    const Bytes earlier = c.over_earlier ? earlier_with_keepers(c.model) : Bytes{};
    const auto earlier_view = c.over_earlier ? std::optional<std::span<const std::uint8_t>>(earlier) : std::nullopt;
    const Bytes in_memory = [&] {
      ScopedSeededIds ids(11);
      return *save_package(c.model, earlier_view, state);
    }();
    auto kept = [&] {
      ScopedSeededIds ids(11);
      return save_package_file(target, c.model, earlier_view, state);
    }();
    ASSERT_TRUE(kept) << c.name << ": " << package_file_error_text(kept.error());
    EXPECT_TRUE(file_bytes(target) == in_memory) << c.name;
    EXPECT_EQ(files(), 1u) << c.name;

    // What is kept holds the objects' ids, not their records (the bulk of
    // a big mesh's manifest).
    std::size_t faces = 0;
    for (const SceneObject& object : c.model.objects) faces += object.mesh.faces.size();
    if (faces >= 6000) {
      EXPECT_LT(kept->size(), manifest_text(in_memory).size() / 4) << c.name;
    }

    // The next save, over the kept part or over the whole file, is the same,
    // an object deleted since included.
    ProjectModel edited = c.model;
    edited.title = "Edited";
    if (edited.objects.size() > 1) edited.objects.erase(edited.objects.begin());
    ScopedSeededIds ids(12);
    const Bytes over_whole = *save_package(edited, in_memory, state);
    ScopedSeededIds again(12);
    EXPECT_TRUE(*save_package(edited, *kept, state) == over_whole) << c.name;
    EXPECT_LT(kept->size(), in_memory.size() + 1) << c.name;
    // Over bytes known to be read or written here, the manifest is passed
    // unchecked: the file is the same.
    for (const Bytes* read : std::array<const Bytes*, 2>{&in_memory, &*kept}) {
      ScopedSeededIds read_ids(12);
      ASSERT_TRUE(save_package_file(dir_ / "read.astevarulka", edited, ReadEarlier{*read}, state)) << c.name;
      EXPECT_TRUE(file_bytes(dir_ / "read.astevarulka") == over_whole) << c.name;
    }
    fs::remove(dir_ / "read.astevarulka");
  }
}

TEST_F(PackageFile, FailedSaveKeepsTheOldFileAndSaysWhy) {
  const ProjectModel model = grid_project(2, 3000);
  const fs::path target = dir_ / "project.astevarulka";
  ASSERT_TRUE(write_file_atomically(target, std::string_view("the old package")));
  const Bytes not_a_package{'n', 'o'};

  struct Case {
    const char* name;
    std::optional<std::span<const std::uint8_t>> earlier;
    PackageFileWriter writer;
    std::string message;
  };
  // Writes through the real routine while the file may grow only so far:
  // the system refuses the writes midway.
  const PackageFileWriter capped = [](const fs::path& path, const auto& produce) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    const rlimit limit{64 * 1024, old_limit.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto result = write_file_atomically(path, produce);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return result;
  };
  const Case cases[] = {
      {"the file cannot grow", std::nullopt, capped, std::make_error_code(std::errc::file_too_large).message()},
      {"the earlier bytes are no package",
       std::span<const std::uint8_t>(not_a_package),
       {},
       package_error_text(PackageError{PackageError::Container{ContainerError{ContainerErrorKind::InvalidMagic, {}}}})},
  };
  for (const Case& c : cases) {
    auto result = save_package_file(target, model, c.earlier, default_editor_state(), c.writer);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(package_file_error_text(result.error()), c.message) << c.name;
    EXPECT_EQ(read_file(target).value(), "the old package") << c.name;
    EXPECT_EQ(files(), 1u) << c.name;
  }

  fs::permissions(target, fs::perms::owner_read);
  auto refused = save_package_file(target, model, std::nullopt, default_editor_state());
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<std::error_code>(refused.error()), FileError::read_only_target);
  EXPECT_EQ(read_file(target).value(), "the old package");
  auto missing = save_package_file(dir_ / "no" / "folder.astevarulka", model, std::nullopt, default_editor_state());
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<std::error_code>(missing.error()), std::errc::no_such_file_or_directory);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
