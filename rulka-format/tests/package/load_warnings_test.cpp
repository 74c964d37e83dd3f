// Whatever a load repairs or passes over is told: one case per repair the
// readers make, each a package of the full project damaged in one place,
// and the program's own packages, which open without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "package/checksums.hpp"
#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/plist/plist.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;
using Kind = PackageWarning::Kind;

Bytes stored(const char* name) {
  const char* data = std::getenv("RULKA_TEST_DATA");
  std::ifstream in(std::string(data != nullptr ? data : "tests/data") + "/packages/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Without checksums (as an older program saved it), so that each case shows
// what the readers find themselves.
Bytes full_package() {
  ScopedSeededIds ids(11);
  return without_checksums(*save_package(full_project()));
}

// The blob of object `n` (100 "Base", 200 "Camera rig", 300 "Plain") as a
// tree, passed through `edit` and stored again.
Bytes with_blob_edited(std::uint32_t n, const std::function<void(PlistDictionary&)>& edit) {
  PackageEntries entries = entries_of(full_package());
  Bytes& blob = entries.at(mesh_blob_path(test_id(n)));
  auto tree = parse_plist(std::span(blob).subspan(kMeshBlobMagic.size()));
  edit(std::get<PlistDictionary>(tree->value));
  blob.assign(kMeshBlobMagic.begin(), kMeshBlobMagic.end());
  append_binary_plist(blob, *tree).value();
  return package_of(entries);
}

PlistArray& list(PlistDictionary& record, std::string_view key) {
  return std::get<PlistArray>(record.find(key)->value);
}
PlistDictionary& record(PlistValue& value) { return std::get<PlistDictionary>(value.value); }

// The package with checksums that fit what it holds, as another tool or
// version that writes them stores it.
Bytes with_fitting_checksums(std::span<const std::uint8_t> bytes) {
  PackageEntries entries = entries_of(bytes);
  const std::string manifest = manifest_text(bytes);
  PaintCellBudget paint;
  AtlasTexelBudget atlas;
  ManifestReading reading;
  const Manifest read = read_manifest(manifest, paint, atlas, &reading).value();
  std::vector<ValueRange> editor_values;
  for (const auto& span : reading.editor_state_values) editor_values.push_back(ValueRange{span.begin, span.end});
  std::ranges::sort(editor_values, {}, &ValueRange::begin);
  PackageChecksums sums;
  sums.manifest = crc32_excluding(manifest, editor_values);
  for (const SceneObject& object : read.model.state.scene.objects) {
    sums.meshes[object.mesh.id] = crc32_of(entries.at(mesh_blob_path(object.id)));
  }
  const std::string text = checksums_text(sums);
  entries[std::string(kChecksumsEntry)] = Bytes(text.begin(), text.end());
  return package_of(entries);
}

JsonObject& first_object(JsonValue& manifest) {
  return std::get<JsonObject>(std::get<JsonArray>(at(manifest, {"model", "state", "scene", "objects"}).value)[0].value);
}

struct Case {
  const char* name;
  std::function<Bytes()> damaged;
  Kind kind;
  std::string object;  // the object the warning names, if any
};

std::vector<Case> cases() {
  return {
      {"a face key no field is named",
       [] {
         return with_blob_edited(
             300, [](PlistDictionary& mesh) { record(list(mesh, "faces")[1]).append("colour", PlistValue("red")); });
       },
       Kind::MeshKeySkipped, "Plain"},
      {"a crease beyond 1",
       [] {
         return with_blob_edited(
             100, [](PlistDictionary& mesh) { record(list(mesh, "edges")[2]).insert("crease", PlistValue(1.5)); });
       },
       Kind::MeshValuesRepaired, "Base"},
      {"a paint grid short of cells",
       [] {
         return with_blob_edited(100, [](PlistDictionary& mesh) {
           list(record(*record(list(mesh, "faces")[2]).find("paintGrid")), "cells").pop_back();
         });
       },
       Kind::MeshValuesRepaired, "Base"},
      {"a face naming a vertex the mesh lacks",
       [] {
         return with_blob_edited(200, [](PlistDictionary& mesh) {
           list(record(list(mesh, "faces")[4]), "vertexIDs")[0] = PlistValue(to_string(test_id(4242)));
         });
       },
       Kind::UnusableFaces, "Camera rig"},
      {"a face of two corners",
       [] {
         return with_blob_edited(
             200, [](PlistDictionary& mesh) { list(record(list(mesh, "faces")[4]), "vertexIDs").resize(2); });
       },
       Kind::UnusableFaces, "Camera rig"},
      {"an edge of three ends",
       [] {
         return with_blob_edited(300, [](PlistDictionary& mesh) {
           PlistArray& ends = list(record(list(mesh, "edges")[0]), "vertexIDs");
           ends.push_back(ends[0]);
         });
       },
       Kind::UnusableEdges, "Plain"},
      {"an object key no field is named",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) { first_object(m)["isVisiblf"] = JsonValue(true); });
       },
       Kind::ManifestKeySkipped, ""},
      {"a subdivision level beyond 3",
       [] {
         return edit_manifest(full_package(),
                              [](JsonValue& m) { first_object(m)["subdivisionLevel"] = JsonValue(std::uint64_t{7}); });
       },
       Kind::ManifestValuesRepaired, ""},
      {"layers null",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           at(m, {"model", "state", "scene", "layers"}) = JsonValue(nullptr);
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"no project unit",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           at(m, {"model", "state", "projectUnit"}) = JsonValue(nullptr);
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"no render settings",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           object_at(m, {"model", "state"}).erase("renderSettings");
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"an exposure beyond its range",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           at(m, {"model", "state", "renderSettings", "exposure"}) = JsonValue(99.0);
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"no author",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           object_at(m, {"model", "state", "metadata"}).erase("author");
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"a reference picture wider than allowed",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           at(m, {"model", "state", "referenceImage", "widthFraction"}) = JsonValue(7.0);
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"a frame rate beyond 240",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           auto& clips = std::get<JsonArray>(at(m, {"model", "state", "scene", "animation", "clips"}).value);
           std::get<JsonObject>(clips[0].value)["frameRate"] = JsonValue(std::uint64_t{1000});
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"an atlas of width 0",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           at(first_object(m)["uvWorkspace"], {"materialAtlas", "width"}) = JsonValue(std::uint64_t{0});
         });
       },
       Kind::ManifestValuesRepaired, ""},
      {"a UV map without a face's entry",
       [] {
         return edit_manifest(full_package(), [](JsonValue& m) {
           auto& maps = std::get<JsonArray>(at(first_object(m)["uvWorkspace"], {"maps"}).value);
           // The flat form: face id, its coordinates, the next face id, ...
           auto& coordinates = std::get<JsonArray>(at(maps[0], {"faceCoordinates"}).value);
           coordinates.erase(coordinates.begin(), coordinates.begin() + 2);
         });
       },
       Kind::UvMapsRepaired, "Base"},
  };
}

TEST(LoadWarnings, EveryRepairOfALoadIsTold) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    auto loaded = load_package_with_warnings(c.damaged());
    ASSERT_TRUE(loaded) << package_error_text(loaded.error());
    const auto warning = std::ranges::find(loaded->warnings, c.kind, &PackageWarning::kind);
    ASSERT_NE(warning, loaded->warnings.end());
    EXPECT_EQ(warning->object_name, c.object);
    EXPECT_GE(warning->count, 1u);
    if (!c.object.empty()) {
      EXPECT_NE(package_warning_text(*warning).find("\"" + c.object + "\""), std::string::npos)
          << package_warning_text(*warning);
    }
  }
}

TEST(LoadWarnings, PackagesThisProgramSavesOpenWithoutAWord) {
  for (const char* name : {"full.astevarulka", "editor_state.astevarulka", "subtract_t_junctions.astevarulka"}) {
    auto loaded = load_package_with_warnings(stored(name));
    ASSERT_TRUE(loaded) << name;
    for (const PackageWarning& warning : loaded->warnings)
      ADD_FAILURE() << name << ": " << package_warning_text(warning);
  }
  for (const Bytes& saved : {full_package(), *save_package(full_project())}) {
    auto loaded = load_package_with_warnings(saved);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->warnings.empty());
  }
}

// Another writer's package, and this program's save over it, hold a member
// of their own at every level of the manifest: each is told where it is,
// and nothing else, and the save kept them all.
TEST(LoadWarnings, MembersOfAnotherWriterAreToldAndKept) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"custom", "struct Manifest"},      {"extra", "struct ManifestModel"}, {"license", "struct ManifestMetadata"},
      {"fps", "struct AnimationLibrary"}, {"notes", "struct ManifestScene"}, {"zzz", "struct ManifestState"},
  };
  for (const char* name : {"merge_earlier.astevarulka", "merged.astevarulka"}) {
    SCOPED_TRACE(name);
    auto loaded = load_package_with_warnings(stored(name));
    ASSERT_TRUE(loaded);
    std::vector<std::pair<std::string, std::string>> told;
    for (const PackageWarning& warning : loaded->warnings) {
      EXPECT_EQ(warning.kind, Kind::ManifestKeyKept) << package_warning_text(warning);
      told.emplace_back(warning.key, warning.field);
    }
    EXPECT_EQ(told, expected);
  }
}

// A member a level does not know, beside the ones it does: once passed over
// without a word (the every-feature project with "clips" misspelt, its
// checksums made to fit as another tool or version writes them, opened with
// no animation). Every level tells what it passed over and where; what the
// levels of the manifest hold a save keeps, what a record holds it drops.
TEST(LoadWarnings, EveryLevelTellsWhatItPassesOver) {
  struct Level {
    const char* name;
    std::function<void(JsonValue&)> add;
    std::string key;
    std::string record;
    bool kept;          // by the program's save over the package
    std::string place;  // in the warning's text
  };
  const auto rename = [](JsonObject& object, const std::string& from, const std::string& to) {
    object[to] = object.at(from);
    object.erase(from);
  };
  const std::vector<Level> levels{
      {"the top", [](JsonValue& m) { object_at(m, {})["vendorNote"] = JsonValue("hi"); }, "vendorNote",
       "struct Manifest", true, "at its top level"},
      {"the model", [](JsonValue& m) { object_at(m, {"model"})["layout"] = JsonValue(JsonArray{}); }, "layout",
       "struct ManifestModel", true, "in \"model\""},
      {"the state",
       [](JsonValue& m) {
         object_at(m, {"model", "state"})["units"] = JsonValue(3.0);
       },
       "units", "struct ManifestState", true, "in \"model\".\"state\""},
      {"the metadata",
       [](JsonValue& m) {
         object_at(m, {"model", "state", "metadata"})["licence"] = JsonValue("CC");
       },
       "licence", "struct ManifestMetadata", true, "in \"model\".\"state\".\"metadata\""},
      {"the scene",
       [](JsonValue& m) {
         object_at(m, {"model", "state", "scene"})["groups"] = JsonValue(nullptr);
       },
       "groups", "struct ManifestScene", true, "in \"model\".\"state\".\"scene\""},
      {"the animation",
       [&](JsonValue& m) {
         rename(object_at(m, {"model", "state", "scene", "animation"}), "clips", "clipz");
       },
       "clipz", "struct AnimationLibrary", true, "in \"model\".\"state\".\"scene\".\"animation\""},
      {"an object", [](JsonValue& m) { first_object(m)["isVisiblf"] = JsonValue(true); }, "isVisiblf",
       "struct SceneObject", false, "objects"},
      {"a clip",
       [](JsonValue& m) {
         auto& clips = std::get<JsonArray>(at(m, {"model", "state", "scene", "animation", "clips"}).value);
         std::get<JsonObject>(clips[0].value)["speed"] = JsonValue(2.0);
       },
       "speed", "struct TransformAnimationClip", false, "animation clips"},
      {"the camera",
       [](JsonValue& m) {
         object_at(m, {"model", "state", "camera"})["lensMemo"] = JsonValue(0.5);
       },
       "lensMemo", "struct CameraState", false, "view cameras"},
      {"the camera's target",
       [](JsonValue& m) {
         object_at(m, {"model", "state", "camera", "target"})["w"] = JsonValue(1.0);
       },
       "w", "struct Vector3", false, "positions"},
      {"the grid",
       [](JsonValue& m) {
         object_at(m, {"model", "state", "grid"})["colour"] = JsonValue("red");
       },
       "colour", "struct GridState", false, "grid settings"},
      {"the selection",
       [](JsonValue& m) {
         object_at(m, {"model", "state", "selection"})["uvIDs"] = JsonValue(JsonArray{});
       },
       "uvIDs", "struct SelectionState", false, "selections"},
  };
  const Bytes sound = *save_package(full_project());
  for (const Level& level : levels) {
    SCOPED_TRACE(level.name);
    const Bytes damaged = with_fitting_checksums(edit_manifest(sound, level.add));
    auto loaded = load_package_with_warnings(damaged);
    ASSERT_TRUE(loaded) << package_error_text(loaded.error());
    std::string told;
    for (const PackageWarning& warning : loaded->warnings) told += package_warning_text(warning) + "\n";
    if (loaded->warnings.size() != 1) {
      ADD_FAILURE() << "warnings:\n" << told;
      continue;
    }
    const PackageWarning& warning = loaded->warnings[0];
    EXPECT_EQ(warning.kind, level.kept ? Kind::ManifestKeyKept : Kind::ManifestKeySkipped);
    EXPECT_EQ(warning.key, level.key);
    EXPECT_EQ(warning.field, level.record);
    const std::string text = package_warning_text(warning);
    EXPECT_NE(text.find("\"" + level.key + "\""), std::string::npos) << text;
    EXPECT_NE(text.find(level.place), std::string::npos) << text;
    // The program's save: over the file, with the editor state it opened.
    const Bytes resaved = *save_package(loaded->model, damaged, read_editor_state(damaged).value());
    EXPECT_EQ(manifest_text(resaved).find("\"" + level.key + "\":") != std::string::npos, level.kept);
  }
  // What the misspelt clips hold does not show.
  const Bytes clipz = with_fitting_checksums(edit_manifest(sound, [&](JsonValue& m) {
    rename(object_at(m, {"model", "state", "scene", "animation"}), "clips", "clipz");
  }));
  EXPECT_TRUE(load_package_with_warnings(clipz)->model.animation.clips.empty());
}

// A record with more kinds of damage than a load lists one by one: the rest
// are counted in one more line.
TEST(LoadWarnings, DamageBeyondTheListedKindsIsCounted) {
  const Bytes damaged = edit_manifest(full_package(), [](JsonValue& m) {
    for (int i = 0; i < 40; ++i) first_object(m)["unknown" + std::to_string(i)] = JsonValue(true);
  });
  auto loaded = load_package_with_warnings(damaged);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(std::ranges::count(loaded->warnings, Kind::ManifestKeySkipped, &PackageWarning::kind), 32);
  const auto rest = std::ranges::find(loaded->warnings, Kind::ManifestValuesRepaired, &PackageWarning::kind);
  ASSERT_NE(rest, loaded->warnings.end());
  EXPECT_EQ(rest->count, 8u);
  EXPECT_EQ(package_warning_text(*rest),
            "the project's records held 8 more keys or values of other kinds that were passed over or repaired");
}

// Three bytes changed in the blob of "Plain" (its vertex list's marker
// among them) once opened as 12 of the project's 18 faces with no warning.
TEST(LoadWarnings, ThreeChangedBytesThatLoseAMeshesVerticesAreTold) {
  PackageEntries entries = entries_of(stored("full.astevarulka"));
  Bytes& blob = entries.at(mesh_blob_path(test_id(300)));
  ASSERT_EQ(blob[88], 168);
  blob[88] = 192;
  blob[2616] = 90;
  blob[729] = 50;
  auto loaded = load_package_with_warnings(package_of(entries));
  ASSERT_TRUE(loaded) << package_error_text(loaded.error());
  const Mesh& plain = loaded->model.objects[2].mesh;
  EXPECT_TRUE(plain.vertices.empty());
  EXPECT_EQ(plain.faces.size(), 6u);  // kept, for a later repair
  const auto unusable = std::ranges::find(loaded->warnings, Kind::UnusableFaces, &PackageWarning::kind);
  ASSERT_NE(unusable, loaded->warnings.end());
  EXPECT_EQ(unusable->object_name, "Plain");
  EXPECT_EQ(unusable->count, 6u);
  EXPECT_NE(std::ranges::find(loaded->warnings, Kind::UnreferencedMeshValues, &PackageWarning::kind),
            loaded->warnings.end());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
