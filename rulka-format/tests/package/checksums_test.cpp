// The checksums a save stores beside the manifest and the blobs: what they
// sum, what a load finds with them that the readers alone cannot, and when
// they no longer count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "package/checksums.hpp"
#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "rulka/base/codec.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

namespace fs = std::filesystem;
using namespace testing;
using Kind = PackageWarning::Kind;

std::uint32_t crc32_of_text(std::string_view text) {
  return crc32(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

PackageChecksums sums_of(std::span<const std::uint8_t> package) {
  const PackageEntries entries = entries_of(package);
  const Bytes& text = entries.at(std::string(kChecksumsEntry));
  return read_checksums(std::string_view(reinterpret_cast<const char*>(text.data()), text.size())).value();
}

std::vector<Kind> kinds(std::span<const std::uint8_t> package) {
  auto loaded = load_package_with_warnings(package);
  EXPECT_TRUE(loaded) << package_error_text(loaded.error());
  std::vector<Kind> result;
  if (loaded) {
    for (const PackageWarning& warning : loaded->warnings) result.push_back(warning.kind);
  }
  return result;
}

// Each blob's sum is the CRC-32 of its bytes, whichever way the save wrote
// it: into memory, or streamed into a file, blobs larger than the encoder's
// chunk, whose references it writes back into bytes already gone out.
TEST(Checksums, EachBlobIsSummedAsStored) {
  const ProjectModel model = grid_project(3, 3000);
  const fs::path folder = fs::temp_directory_path() / ("rulka-checksums-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "project.astevarulka";
  ASSERT_TRUE(save_package_file(file, model, std::nullopt, default_editor_state()));
  const Bytes from_file = read_file_bytes(file).value();
  fs::remove_all(folder);
  for (const Bytes& package : {*save_package(model), from_file}) {
    const PackageEntries entries = entries_of(package);
    const PackageChecksums sums = sums_of(package);
    ASSERT_EQ(sums.meshes.size(), model.objects.size());
    auto manifest = read_manifest(manifest_text(package));
    ASSERT_TRUE(manifest);
    for (const SceneObject& object : manifest->model.state.scene.objects) {
      const Bytes& blob = entries.at(mesh_blob_path(object.id));
      ASSERT_GT(blob.size(), std::size_t{64} << 10);
      EXPECT_EQ(sums.meshes.at(object.mesh.id), crc32(blob)) << object.name;
    }
    EXPECT_TRUE(kinds(package).empty());
  }
}

// A changed coordinate or name reads as valid data: without checksums
// nothing can tell; with them the object, or the manifest, is named.
TEST(Checksums, DamageTheReadersCannotSeeIsTold) {
  const Bytes package = [] {
    ScopedSeededIds ids(11);
    return *save_package(full_project());
  }();
  ASSERT_TRUE(kinds(package).empty());

  // The lowest bit of a coordinate 1.0 (a real: marker 0x23, then the
  // double big-endian).
  PackageEntries entries = entries_of(package);
  Bytes& blob = entries.at(mesh_blob_path(test_id(200)));
  const std::uint8_t one[] = {0x23, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  const auto real = std::search(blob.begin(), blob.end(), std::begin(one), std::end(one));
  ASSERT_NE(real, blob.end());
  real[8] ^= 0x01;
  const Bytes moved = package_of(entries);
  EXPECT_TRUE(kinds(without_checksums(moved)).empty());
  auto loaded = load_package_with_warnings(moved);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->warnings.size(), 1u);
  EXPECT_EQ(loaded->warnings[0].kind, Kind::ChecksumMismatch);
  EXPECT_EQ(loaded->warnings[0].object_name, "Camera rig");
  EXPECT_EQ(package_warning_text(loaded->warnings[0]),
            "the mesh of object \"Camera rig\" is not as it was saved (its checksum differs): the file is damaged");

  std::string manifest = manifest_text(package);
  const std::size_t name = manifest.find("\"Plain\"");
  ASSERT_NE(name, std::string::npos);
  manifest[name + 1] = 'B';
  const Bytes renamed = with_manifest(package, manifest);
  EXPECT_TRUE(kinds(without_checksums(renamed)).empty());
  EXPECT_EQ(kinds(renamed), std::vector<Kind>{Kind::ChecksumMismatch});
}

// Writing the editor state replaces only what the manifest's sum leaves
// out, so the sums still hold; so does saving over the package again.
TEST(Checksums, TheEditorStateAndLaterSavesKeepThemTrue) {
  const ProjectModel model = full_project();
  const Bytes first = *save_package(model);
  EditorState state = default_editor_state();
  state.camera.distance = 12.5f;
  state.selection.object_ids.insert(test_id(100));
  const Bytes with_state = *write_editor_state(first, state);
  EXPECT_NE(manifest_text(with_state), manifest_text(first));
  EXPECT_EQ(sums_of(with_state).manifest, sums_of(first).manifest);
  EXPECT_TRUE(kinds(with_state).empty());
  const Bytes again = *save_package(model, with_state, state);
  EXPECT_TRUE(kinds(again).empty());
  EXPECT_EQ(read_editor_state(again).value().camera.distance, 12.5f);
}

// A program that does not know the checksums keeps them when it saves (it
// keeps every entry it does not write), with meshes it changed: its fresh
// placeholder meshes leave the stale sums naming no object, and the package
// opens without a word.
TEST(Checksums, StaleOnesFromAnotherProgramsSaveDoNotCount) {
  ProjectModel model = full_project();
  const Bytes ours = *save_package(model);
  model.objects[0].mesh.vertices[0].position.x += 1.0f;
  model.title = "Changed elsewhere";
  PackageEntries theirs = entries_of(without_checksums(*save_package(model, ours)));
  theirs[std::string(kChecksumsEntry)] = entries_of(ours).at(std::string(kChecksumsEntry));
  EXPECT_TRUE(kinds(package_of(theirs)).empty());
}

// One changed byte where the sums are filed (the entry's name, an id under
// which a sum stands, an object's placeholder id in the manifest) once
// turned them off without a word, and with them what they would have found
// beside it: a moved vertex, a changed track id or title.
TEST(Checksums, DamageToWhereTheSumsAreFiledIsTold) {
  const Bytes package = [] {
    ScopedSeededIds ids(11);
    return *save_package(full_project());
  }();
  // Object 100 "Base", 200 "Camera rig", 300 "Plain", in this order.
  std::map<std::uint32_t, std::string> placeholder;
  const Manifest manifest = read_manifest(manifest_text(package)).value();
  for (const SceneObject& object : manifest.model.state.scene.objects) {
    placeholder[static_cast<std::uint32_t>(object.id.bytes[15] | object.id.bytes[14] << 8)] = to_string(object.mesh.id);
  }
  const std::string sums_name(kChecksumsEntry);
  // `text` with the last digit of `id` in it changed.
  const auto digit_changed = [](std::string text, const std::string& id) {
    const std::size_t at = text.find(id);
    EXPECT_NE(at, std::string::npos) << id;
    char& digit = text[at + id.size() - 1];
    digit = digit == '0' ? '1' : '0';
    return text;
  };
  const auto text_of = [](const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
  const auto bytes_of = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
  // The lowest bit of a coordinate 1.0 of the object's blob.
  const auto move_vertex = [](PackageEntries& entries, std::uint32_t object) {
    Bytes& blob = entries.at(mesh_blob_path(test_id(object)));
    const std::uint8_t one[] = {0x23, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    const auto real = std::search(blob.begin(), blob.end(), std::begin(one), std::end(one));
    ASSERT_NE(real, blob.end());
    real[8] ^= 0x01;
  };
  const auto rename_sums = [&](PackageEntries& entries, const std::string& name) {
    entries[name] = entries.extract(sums_name).mapped();
  };
  const auto damage_sum_id = [&](PackageEntries& entries, std::uint32_t object) {
    entries[sums_name] = bytes_of(digit_changed(text_of(entries.at(sums_name)), placeholder.at(object)));
  };
  const auto damage_manifest = [&](PackageEntries& entries, const std::function<std::string(std::string)>& edit) {
    entries["manifest.json"] = bytes_of(edit(text_of(entries.at("manifest.json"))));
  };
  struct Case {
    const char* name;
    std::function<void(PackageEntries&)> damage;
    std::vector<std::pair<Kind, std::string>> told;  // kind, and the object or the key named
  };
  const Case cases[] = {
      {"the entry's name, and a moved vertex",
       [&](PackageEntries& e) {
         rename_sums(e, "mesh-checksumr.json");
         move_vertex(e, 100);
       },
       {{Kind::ChecksumsMisnamed, "mesh-checksumr.json"}, {Kind::ChecksumMismatch, "Base"}}},
      {"the entry's name a byte short",
       [&](PackageEntries& e) { rename_sums(e, "mesh-checksum.json"); },
       {{Kind::ChecksumsMisnamed, "mesh-checksum.json"}}},
      {"the entry's name a byte long",
       [&](PackageEntries& e) { rename_sums(e, "mesh-checksums.jsonn"); },
       {{Kind::ChecksumsMisnamed, "mesh-checksums.jsonn"}}},
      {"the entry's name with its extension in capitals, and a moved vertex",
       [&](PackageEntries& e) {
         rename_sums(e, "mesh-checksums.JSON");
         move_vertex(e, 100);
       },
       {{Kind::ChecksumsMisnamed, "mesh-checksums.JSON"}, {Kind::ChecksumMismatch, "Base"}}},
      {"the entry in a folder",
       [&](PackageEntries& e) { rename_sums(e, "backup/mesh-checksums.json"); },
       {{Kind::ChecksumsMisnamed, "backup/mesh-checksums.json"}}},
      {"the entry's name with a suffix",
       [&](PackageEntries& e) { rename_sums(e, "mesh-checksums.json.bak"); },
       {{Kind::ChecksumsMisnamed, "mesh-checksums.json.bak"}}},
      {"a sum's id two digits off, and that object's blob",
       [&](PackageEntries& e) {
         std::string sums = text_of(e.at(sums_name));
         const std::size_t at = sums.find(placeholder.at(200));
         sums[at] = sums[at] == '0' ? '1' : '0';
         sums[at + 35] = sums[at + 35] == '0' ? '1' : '0';
         e[sums_name] = bytes_of(sums);
         move_vertex(e, 200);
       },
       {{Kind::ChecksumUnmatched, std::string()}, {Kind::ChecksumMismatch, "Camera rig"}}},
      {"no sums at all, and a moved vertex",
       [&](PackageEntries& e) {
         PackageChecksums sums = *read_checksums(text_of(e.at(sums_name)));
         sums.meshes.clear();
         e[sums_name] = bytes_of(checksums_text(sums));
         move_vertex(e, 100);
       },
       {{Kind::ChecksumMissing, "Base"}, {Kind::ChecksumMissing, "Camera rig"}, {Kind::ChecksumMissing, "Plain"}}},
      {"a sum's id, and that object's blob",
       [&](PackageEntries& e) {
         damage_sum_id(e, 200);
         move_vertex(e, 200);
       },
       {{Kind::ChecksumUnmatched, digit_changed(placeholder.at(200), placeholder.at(200))},
        {Kind::ChecksumMismatch, "Camera rig"}}},
      {"a sum's id, and a track id in the manifest",
       [&](PackageEntries& e) {
         damage_sum_id(e, 300);
         damage_manifest(e, [&](std::string m) { return digit_changed(std::move(m), to_string(test_id(710))); });
       },
       {{Kind::ChecksumMismatch, "manifest.json"},
        {Kind::ChecksumUnmatched, digit_changed(placeholder.at(300), placeholder.at(300))}}},
      {"a placeholder id in the manifest, and the title",
       [&](PackageEntries& e) {
         damage_manifest(e, [&](std::string m) {
           m = digit_changed(std::move(m), placeholder.at(100));
           m[m.find(R"(Desk \"lamp)") + 10] = 'b';  // the title opens as Desk "lamb"
           return m;
         });
       },
       {{Kind::ChecksumMismatch, "manifest.json"}, {Kind::ChecksumUnmatched, placeholder.at(100)}}},
      {"a sum for no mesh",
       [&](PackageEntries& e) {
         std::string sums = text_of(e.at(sums_name));
         sums.insert(sums.find("\"meshes\":{") + 10, "\"" + to_string(test_id(4242)) + "\":\"00000000\",");
         e[sums_name] = bytes_of(sums);
       },
       {{Kind::ChecksumUnmatched, to_string(test_id(4242))}}},
      {"a mesh without a sum",
       [&](PackageEntries& e) {
         PackageChecksums sums = *read_checksums(text_of(e.at(sums_name)));
         sums.meshes.erase(*parse_uuid(placeholder.at(300)));
         e[sums_name] = bytes_of(checksums_text(sums));
       },
       {{Kind::ChecksumMissing, "Plain"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageEntries entries = entries_of(package);
    c.damage(entries);
    auto loaded = load_package_with_warnings(package_of(entries));
    ASSERT_TRUE(loaded) << package_error_text(loaded.error());
    std::vector<std::pair<Kind, std::string>> told;
    for (const PackageWarning& warning : loaded->warnings) {
      told.emplace_back(warning.kind, warning.object_name.empty() ? warning.key : warning.object_name);
      EXPECT_NE(package_warning_text(warning).find("damaged"), std::string::npos) << package_warning_text(warning);
    }
    std::vector<std::pair<Kind, std::string>> expected = c.told;
    for (std::size_t i = 0; i < expected.size() && i < told.size(); ++i) {
      if (expected[i].second.empty() && expected[i].first == Kind::ChecksumUnmatched)
        expected[i].second = told[i].second;
    }
    EXPECT_EQ(told, expected);
  }

  // Every name a swap of two neighbouring bytes, or two bytes changed, away
  // from the entry's: its sums still find the moved vertex.
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < sums_name.size(); ++i) {
    std::string name = sums_name;
    std::swap(name[i], name[i + 1]);
    if (name != sums_name) names.push_back(name);
  }
  EXPECT_EQ(names.size(), 18u);
  const std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789-_.";
  std::uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  while (names.size() < 18 + 300) {
    std::string name = sums_name;
    for (int k = 0; k < 2; ++k) name[next() % name.size()] = letters[next() % letters.size()];
    if (name != sums_name) names.push_back(name);
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    PackageEntries entries = entries_of(package);
    rename_sums(entries, name);
    move_vertex(entries, 100);
    auto loaded = load_package_with_warnings(package_of(entries));
    ASSERT_TRUE(loaded) << package_error_text(loaded.error());
    std::vector<std::pair<Kind, std::string>> told;
    for (const PackageWarning& warning : loaded->warnings) {
      told.emplace_back(warning.kind, warning.object_name.empty() ? warning.key : warning.object_name);
    }
    EXPECT_EQ(told, (std::vector<std::pair<Kind, std::string>>{{Kind::ChecksumsMisnamed, name},
                                                               {Kind::ChecksumMismatch, "Base"}}));
  }
}

// A project of one object: a damaged id leaves its sum naming nothing, as
// a stale copy's sums do, but a digit or two from the placeholder, which
// they are not; sums that are gone are told as well, not taken for none.
TEST(Checksums, ADamagedIdOrSumOfTheOnlyObjectIsTold) {
  ProjectModel model = full_project();
  model.objects.resize(1);
  model.objects[0].children_ids.clear();
  model.animation = {};
  model.render_settings.scene_camera_id.reset();
  const PackageEntries saved = entries_of(*save_package(model));
  const std::string id =
      to_string(read_manifest(manifest_text(package_of(saved)))->model.state.scene.objects[0].mesh.id);
  const auto flip = [](char& digit) { digit = digit == '0' ? '1' : '0'; };
  const std::string sums_name(kChecksumsEntry);
  struct Case {
    const char* name;
    std::function<void(PackageEntries&)> damage;
    std::vector<Kind> told;  // beside the moved blob
  };
  const auto in_entry = [&](const std::string& entry, std::vector<std::size_t> digits) {
    return [&, entry, digits = std::move(digits)](PackageEntries& e) {
      Bytes& bytes = e.at(entry);
      const auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
      ASSERT_NE(at, bytes.end());
      for (const std::size_t digit : digits) flip(reinterpret_cast<char&>(at[static_cast<std::ptrdiff_t>(digit)]));
    };
  };
  const Case cases[] = {
      {"one digit of the sum's id", in_entry(sums_name, {35}), {Kind::ChecksumUnmatched, Kind::ChecksumMismatch}},
      {"two digits of the sum's id", in_entry(sums_name, {0, 35}), {Kind::ChecksumUnmatched, Kind::ChecksumMismatch}},
      {"two digits of the placeholder",
       in_entry("manifest.json", {2, 30}),
       {Kind::ChecksumMismatch, Kind::ChecksumUnmatched, Kind::ChecksumMismatch}},
      {"the only sum gone",
       [&](PackageEntries& e) {
         std::string text(e.at(sums_name).begin(), e.at(sums_name).end());
         PackageChecksums sums = *read_checksums(text);
         sums.meshes.clear();
         text = checksums_text(sums);
         e[sums_name] = Bytes(text.begin(), text.end());
       },
       {Kind::ChecksumMissing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageEntries entries = saved;
    c.damage(entries);
    Bytes& blob = entries.at(mesh_blob_path(model.objects[0].id));
    blob[blob.size() / 2] ^= 0x01;
    EXPECT_EQ(kinds(package_of(entries)), c.told);
  }
}

// A sum whose id takes its digits from two objects' placeholders is near
// neither (a stale copy's ids are far from all), unless all but one or two
// come from one of them.
TEST(Checksums, AnIdMadeOfTwoObjectsIdsGoesToNeither) {
  Uuid a;
  Uuid b;
  a.bytes.fill(0x11);
  b.bytes.fill(0xEE);
  const auto made = [&](std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes, const Uuid& from) {
    Uuid id = from;
    for (const auto& [at, byte] : changes) id.bytes[at] = byte;
    return id;
  };
  const auto halves = [&](std::size_t from_b) {
    Uuid id = a;
    for (std::size_t i = from_b; i < 16; ++i) id.bytes[i] = b.bytes[i];
    return id;
  };
  Uuid alternating = a;
  for (std::size_t i = 4; i < 8; ++i) alternating.bytes[i] = b.bytes[i];
  for (std::size_t i = 12; i < 16; ++i) alternating.bytes[i] = b.bytes[i];
  struct Case {
    const char* name;
    Uuid id;
    std::optional<std::size_t> to;  // the object it goes to
  };
  const Case cases[] = {
      {"a's first half, b's last", halves(8), std::nullopt},
      {"b's first half, a's last",
       made({{8, 0x11}, {9, 0x11}, {10, 0x11}, {11, 0x11}, {12, 0x11}, {13, 0x11}, {14, 0x11}, {15, 0x11}}, b),
       std::nullopt},
      {"a's first three quarters, b's last", halves(12), std::nullopt},
      {"a's last byte b's", halves(15), 0},
      {"quarters of each in turn", alternating, std::nullopt},
      {"a with a digit of b's", made({{5, 0x1E}}, a), 0},
      {"a with two digits of b's", made({{5, 0xEE}}, a), 0},
      {"a with two digits of b's far apart", made({{0, 0xE1}, {15, 0x1E}}, a), 0},
      {"a with three digits of b's", made({{5, 0xEE}, {9, 0x1E}}, a), std::nullopt},
      {"b with a digit of a's", made({{0, 0xE1}}, b), 1},
  };
  const std::vector<Uuid> placeholders{a, b};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageChecksums sums;
    sums.meshes.emplace(c.id, 0x1234u);
    const ChecksumMatch match = match_checksums(sums, placeholders);
    EXPECT_EQ(match.own, c.to.has_value());
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(match.sums[i].has_value(), c.to == i) << i;
    }
    EXPECT_EQ(match.unmatched, std::vector<Uuid>{c.id});
  }
}

TEST(Checksums, DamagedChecksumsAreTold) {
  PackageEntries entries = entries_of(*save_package(full_project()));
  entries[std::string(kChecksumsEntry)].back() = '!';
  EXPECT_EQ(kinds(package_of(entries)), std::vector<Kind>{Kind::ChecksumsUnreadable});
}

TEST(Checksums, TheSumOfPiecesLeavesOutTheSpans) {
  const std::string text = "abc[left out]def{also}ghi";
  const std::vector<ValueRange> spans{{3, 13}, {16, 22}};
  const std::uint32_t expected = crc32_of_text("abcdefghi");
  EXPECT_EQ(crc32_excluding(text, spans), expected);
  // In pieces, with a range whose end comes late.
  std::vector<ValueRange> growing{{3, ExcludingCrc::kOpen}};
  ExcludingCrc pieces(growing);
  pieces.add(text.substr(0, 5));
  pieces.add(text.substr(5, 6));
  growing[0].end = 13;
  growing.push_back({16, 22});
  pieces.add(text.substr(11));
  EXPECT_EQ(pieces.crc(), expected);
  // A patch's share of a sum: sum(a ^ b) = sum(a) ^ sum(b) ^ sum(zeros).
  const std::string a = "0123456789", b = std::string(4, '\0') + "xy" + std::string(4, '\0');
  std::string both = a;
  for (std::size_t i = 0; i < a.size(); ++i) both[i] = static_cast<char>(a[i] ^ b[i]);
  const std::uint32_t change = crc32_of_text("xy") ^ crc32_of_text(std::string_view("\0\0", 2));
  EXPECT_EQ(crc32_of_text(both), crc32_of_text(a) ^ crc32_shifted(change, 4));
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
