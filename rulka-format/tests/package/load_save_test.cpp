/*
 * Tests that save project models to package bytes and open them again, covering round trips, the
 * built layout, version numbers, damaged or stale manifests, and saves merged into an earlier
 * package. A typical case packs a model with saved, alters the manifest or the entries, and checks
 * the reloaded model or the raw entries. Those helpers record a failure and hand back an empty
 * value, so the first message of a failing test is the one to read. Two runs compared byte for
 * byte need the same id seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/record.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Uses EXPECT because gtest's ASSERT returns without a value and so works only in void functions.
// After a failed save the caller goes on with empty bytes.
Bytes saved(const ProjectModel& model, std::optional<std::span<const std::uint8_t>> earlier = std::nullopt) {
  auto bytes = save_package(model, earlier);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : package_error_text(bytes.error()));
  return bytes ? *bytes : Bytes{};
}

ProjectModel loaded(std::span<const std::uint8_t> bytes) {
  auto model = load_package(bytes);
  EXPECT_TRUE(model.has_value()) << (model ? "" : package_error_text(model.error()));
  return model ? *model : ProjectModel{};
}

ProjectModel one_box_project() {
  ProjectModel model = new_document();
  model.id = test_id(1);
  return model;
}

std::string upper(const Uuid& id) { return to_upper_uuid_string(id); }

TEST(PackageRoundTrip, EveryFeatureComesBackEqual) {
  ScopedSeededIds ids(11);
  const ProjectModel model = full_project();
  const Bytes first = saved(model);
  EXPECT_EQ(loaded(first), model);

  // A second save over the first, with the editor state in between, as the
  // application saves.
  auto with_state = write_editor_state(first, default_editor_state());
  ASSERT_TRUE(with_state);
  const Bytes second = saved(model, *with_state);
  EXPECT_EQ(loaded(second), model);
  // Three objects give 3 + 2 = 5 entries, so the editor state written in between adds none of its
  // own.
  EXPECT_EQ(entries_of(second).size(), model.objects.size() + 2);  // the manifest and the checksums
}

TEST(PackageRoundTrip, BuildingAddsAUvMapToObjectsWithoutOne) {
  ProjectModel model = one_box_project();
  model.objects[0].uv_workspace = {};
  const ProjectModel back = loaded(saved(model));
  ASSERT_EQ(back.objects[0].uv_workspace.maps.size(), 1u);
  EXPECT_EQ(back.objects[0].uv_workspace.maps[0].name, "UVMap");
  EXPECT_EQ(back.objects[0].mesh, model.objects[0].mesh);
}

// With no objects there is neither a blob nor a checksums entry, yet the path table is still
// written, as an empty object.
TEST(PackageBuild, EmptyModelHoldsOnlyTheManifest) {
  ProjectModel model = one_box_project();
  model.objects.clear();
  const Bytes bytes = *build_package(model);
  const PackageEntries entries = entries_of(bytes);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries.contains("manifest.json"));
  EXPECT_NE(manifest_text(bytes).find(R"("meshPathsByObjectID":{})"), std::string::npos);
}

TEST(PackageBuild, BlobsLiveUnderTheUpperCaseIdAndTheManifestMeshIsEmpty) {
  const ProjectModel model = one_box_project();
  const Bytes bytes = *build_package(model);
  const std::string path = "geometry/" + upper(model.objects[0].id) + ".armesh";
  EXPECT_EQ(mesh_blob_path(model.objects[0].id), path);
  EXPECT_TRUE(entries_of(bytes).contains(path));
  JsonValue manifest = *parse_json(manifest_text(bytes));
  EXPECT_EQ(at(manifest, {"meshPathsByObjectID", upper(model.objects[0].id)}), JsonValue(path));
  // The at helper walks objects only, so the array is fetched by hand. The mesh member is present
  // with empty lists: the geometry lives in the blob alone.
  const JsonArray& objects = std::get<JsonArray>(at(manifest, {"model", "state", "scene", "objects"}).value);
  const JsonObject& mesh = std::get<JsonObject>(std::get<JsonObject>(objects[0].value).at("mesh").value);
  EXPECT_EQ(mesh.at("vertices"), JsonValue(JsonArray{}));
  EXPECT_EQ(mesh.at("faces"), JsonValue(JsonArray{}));
}

TEST(PackageSave, WithoutEarlierBytesIsTheBuild) {
  const ProjectModel model = full_project();
  Bytes built;
  Bytes saved_bytes;
  {
    // Each run gets its own scope with the same seed, so both draw the same ids. One scope over
    // both would let the second run continue where the first stopped, and the bytes could differ.
    ScopedSeededIds ids(5);
    built = *build_package(model);
  }
  {
    ScopedSeededIds ids(5);
    saved_bytes = *save_package(model);
  }
  EXPECT_EQ(built, saved_bytes);
}

JsonValue manifest_of(std::span<const std::uint8_t> bytes) { return *parse_json(manifest_text(bytes)); }

TEST(PackageVersion, ComponentsMakeVersionTwoAndASaveNeverLowersIt) {
  ProjectModel model = full_project();
  JsonValue manifest = manifest_of(saved(model));
  EXPECT_EQ(at(manifest, {"version"}), JsonValue(std::uint64_t{2}));

  // Saved before the objects with components are erased, so these bytes still carry version 2. The
  // reduced model then gives 1 when saved afresh and 2 when saved over them.
  const Bytes earlier = saved(model);
  std::erase_if(model.objects, [](const SceneObject& object) { return object.components.has_value(); });
  JsonValue fresh = manifest_of(saved(model));
  EXPECT_EQ(at(fresh, {"version"}), JsonValue(std::uint64_t{1}));
  JsonValue merged = manifest_of(saved(model, earlier));
  EXPECT_EQ(at(merged, {"version"}), JsonValue(std::uint64_t{2}));
}

// Each damaged package with the error it gives.
TEST(PackageLoad, DamagedPackagesFailWithTheirError) {
  const ProjectModel model = one_box_project();
  const Bytes good = saved(model);
  const std::string blob = mesh_blob_path(model.objects[0].id);
  PackageEntries no_manifest = entries_of(good);
  no_manifest.erase("manifest.json");
  PackageEntries broken_blob = entries_of(good);
  broken_blob[blob] = Bytes{'A', 'R', 'M', 'E', 'S', 'H', '1', '\n', 'x'};

  struct Case {
    const char* name;
    Bytes bytes;
    std::string text_start;
  };
  // Only the start of each message is compared, so the tail may vary. The version 3 case also has
  // a broken blob and still expects the version error, so the version must be checked before blobs
  // are decoded. The other format reports version 1 because this model has no components.
  const Case cases[] = {
      {"not a container", Bytes{'h', 'e', 'l', 'l', 'o'}, container_error_text(ContainerError{})},
      {"no manifest", package_of(no_manifest), "Rulka package has no manifest.json"},
      {"manifest not JSON", with_manifest(good, "{\"format\":"), "invalid Rulka manifest: "},
      {"manifest lacks scene",
       edit_manifest(good,
                     [](JsonValue& m) {
                       // Erased, not set to null: a null scene is still a present member and would
                       // not test a missing field.
                       object_at(m, {"model", "state"}).erase("scene");
                     }),
       "invalid Rulka manifest: missing field `scene`"},
      {"version 3, blob broken too",
       edit_manifest(package_of(broken_blob), [](JsonValue& m) { at(m, {"version"}) = JsonValue(std::uint64_t{3}); }),
       "unsupported Rulka package astevarulka.package version 3"},
      {"other format", edit_manifest(good, [](JsonValue& m) { at(m, {"format"}) = JsonValue("other"); }),
       "unsupported Rulka package other version 1"},
      {"blob missing",
       edit_manifest(good,
                     [&](JsonValue& m) {
                       // Changes the table alone. The blob still lies at its old path, so the
                       // error must name the path from the table.
                       at(m, {"meshPathsByObjectID", upper(model.objects[0].id)}) = "geometry/X.armesh";
                     }),
       "Rulka package is missing mesh geometry/X.armesh"},
      {"blob broken", package_of(broken_blob), "invalid Rulka mesh: "},
  };
  for (const Case& c : cases) {
    auto result = load_package(c.bytes);
    // Stops here when a package loads after all, because error() is valid only when there is no
    // value.
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(package_error_text(result.error()).starts_with(c.text_start))
        << c.name << ": " << package_error_text(result.error());
  }
}

// A key in another spelling, lower case or in braces, is not an error: the object loads with the
// empty mesh the manifest holds, though its blob is still in the package. The table is cleared
// first so that the tested key is the only one.
TEST(PackageLoad, OnlyTheUpperCaseIdFindsABlob) {
  const ProjectModel model = one_box_project();
  const Bytes good = saved(model);
  const Uuid id = model.objects[0].id;
  const std::string path = mesh_blob_path(id);
  for (const std::string& key : {to_string(id), upper(id).insert(0, "{") + "}"}) {
    const Bytes bytes = edit_manifest(good, [&](JsonValue& m) {
      JsonObject& table = object_at(m, {"meshPathsByObjectID"});
      table.clear();
      table[key] = JsonValue(path);
    });
    const ProjectModel back = loaded(bytes);
    EXPECT_TRUE(back.objects[0].mesh.faces.empty()) << key;
    EXPECT_TRUE(back.objects[0].mesh.vertices.empty()) << key;
  }
  // Without any member the object keeps the manifest's (empty) mesh too.
  const Bytes unnamed = edit_manifest(good, [](JsonValue& m) { object_at(m, {"meshPathsByObjectID"}).clear(); });
  EXPECT_TRUE(loaded(unnamed).objects[0].mesh.faces.empty());
}

// Loading corrects these values without failing: opacity 7 becomes 1, exposure 100 becomes 4,
// frame rate 0 becomes 1, and a null unit gives meters although the model was saved in inches. The
// object whose maps were emptied gets one map with coordinates for each of its faces.
TEST(PackageLoad, RepairsStaleStoredValues) {
  const ProjectModel model = full_project();
  const Bytes bytes = edit_manifest(saved(model), [](JsonValue& m) {
    JsonObject& state = object_at(m, {"model", "state"});
    state["projectUnit"] = JsonValue(nullptr);
    std::get<JsonObject>(state["referenceImage"].value)["opacity"] = JsonValue(7.0);
    std::get<JsonObject>(state["renderSettings"].value)["exposure"] = JsonValue(100.0);
    JsonArray& clips = std::get<JsonArray>(object_at(m, {"model", "state", "scene", "animation"})["clips"].value);
    std::get<JsonObject>(clips[0].value)["frameRate"] = JsonValue(std::uint64_t{0});
    JsonArray& objects = std::get<JsonArray>(object_at(m, {"model", "state", "scene"})["objects"].value);
    std::get<JsonObject>(objects[2].value)["uvWorkspace"] =
        JsonValue(JsonObject{{"maps", JsonValue(JsonArray{})}, {"activeMapID", JsonValue(nullptr)}});
  });
  const ProjectModel back = loaded(bytes);
  EXPECT_EQ(back.project_unit, ProjectUnit::meters);
  EXPECT_EQ(back.reference_image->opacity, 1.0f);
  EXPECT_EQ(back.render_settings.exposure, 4.0f);
  EXPECT_EQ(back.animation.clips[0].frame_rate, 1);
  ASSERT_EQ(back.objects[2].uv_workspace.maps.size(), 1u);
  EXPECT_EQ(back.objects[2].uv_workspace.maps[0].face_coordinates.size(), model.objects[2].mesh.faces.size());
}

// The earlier package gets foreign entries and an unknown member at six manifest levels, then a
// changed model is saved over it. What the model holds wins, such as the new title; the unknown
// entries and members are kept, and so is the editor state.
TEST(PackageSave, MergesIntoTheEarlierPackage) {
  ProjectModel model = full_project();
  EditorState state = default_editor_state();
  state.camera.distance = 12;
  state.selection.object_ids = {model.objects[0].id};
  Bytes earlier = *write_editor_state(saved(model), state);
  PackageEntries entries = entries_of(earlier);
  entries["previews/thumbnail.png"] = Bytes{0x89, 'P', 'N', 'G'};
  entries["notes/readme.txt"] = Bytes{'h', 'i'};
  earlier = edit_manifest(package_of(entries), [](JsonValue& m) {
    at(m, {"extra"}) = JsonValue("top");
    at(m, {"model", "extra"}) = JsonValue("model");
    at(m, {"model", "state", "extra"}) = JsonValue("state");
    at(m, {"model", "state", "metadata", "extra"}) = JsonValue("metadata");
    at(m, {"model", "state", "scene", "extra"}) = JsonValue("scene");
    at(m, {"model", "state", "scene", "animation", "extra"}) = JsonValue("animation");
    // The empty path gives the root object. The member is dropped to see that a save does not put
    // it back.
    object_at(m, {}).erase("thumbnailPath");
  });

  // Copied before the erase, after which a reference into the list would no longer name this
  // object.
  const Uuid removed = model.objects[2].id;
  model.objects.erase(model.objects.begin() + 2);
  SceneObject added = new_scene_object("Added");
  model.objects.push_back(added);
  model.title = "Renamed";

  const Bytes result = saved(model, earlier);
  const PackageEntries after = entries_of(result);
  EXPECT_EQ(after.at("previews/thumbnail.png"), (Bytes{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(after.at("notes/readme.txt"), (Bytes{'h', 'i'}));
  EXPECT_FALSE(after.contains(mesh_blob_path(removed)));
  EXPECT_TRUE(after.contains(mesh_blob_path(added.id)));
  // One object left and one came, so 3 + 4 = 7: the blobs, the two foreign entries, the manifest
  // and the checksums.
  EXPECT_EQ(after.size(), model.objects.size() + 4);  // and the manifest and the checksums

  JsonValue manifest = manifest_of(result);
  EXPECT_EQ(at(manifest, {"extra"}), JsonValue("top"));
  EXPECT_EQ(at(manifest, {"model", "extra"}), JsonValue("model"));
  EXPECT_EQ(at(manifest, {"model", "state", "extra"}), JsonValue("state"));
  EXPECT_EQ(at(manifest, {"model", "state", "metadata", "extra"}), JsonValue("metadata"));
  EXPECT_EQ(at(manifest, {"model", "state", "scene", "extra"}), JsonValue("scene"));
  EXPECT_EQ(at(manifest, {"model", "state", "scene", "animation", "extra"}), JsonValue("animation"));
  EXPECT_FALSE(object_at(manifest, {}).contains("thumbnailPath"));
  EXPECT_EQ(object_at(manifest, {"meshPathsByObjectID"}).size(), model.objects.size());

  EXPECT_EQ(*read_editor_state(result), state);
  EXPECT_EQ(loaded(result), model);
}

TEST(PackageSave, RemovesOnlyItsOwnMeshBlobs) {
  const ProjectModel model = one_box_project();
  PackageEntries entries = entries_of(saved(model));
  entries["previews/thumbnail.png"] = Bytes{1, 2, 3};
  entries["other/data.bin"] = Bytes{4};
  entries["geometry/ORPHAN.armesh"] = Bytes{5};
  // The path table is not a list of entries to delete. Of the paths named here only D, a mesh blob
  // that belongs to no object, is removed. The preview and the other data stay, and the manifest's
  // own name, a path with no entry and a value that is no string do not stop the save.
  const Bytes earlier = edit_manifest(package_of(entries), [](JsonValue& m) {
    JsonObject& table = object_at(m, {"meshPathsByObjectID"});
    table["A"] = JsonValue("previews/thumbnail.png");
    table["B"] = JsonValue("manifest.json");
    table["C"] = JsonValue("other/data.bin");
    table["D"] = JsonValue("geometry/ORPHAN.armesh");
    table["E"] = JsonValue("geometry/NOT-THERE.armesh");
    table["F"] = JsonValue(std::uint64_t{7});
  });
  const Bytes result = saved(model, earlier);
  const PackageEntries after = entries_of(result);
  EXPECT_EQ(after.at("previews/thumbnail.png"), (Bytes{1, 2, 3}));
  EXPECT_EQ(after.at("other/data.bin"), (Bytes{4}));
  EXPECT_FALSE(after.contains("geometry/ORPHAN.armesh"));
  EXPECT_EQ(loaded(result), loaded(saved(model)));
}

// Bad earlier bytes make the save fail; writing afresh would silently drop whatever they held.
// Each stage has its own error: no container, no manifest entry, a manifest that is not JSON.
TEST(PackageSave, EarlierBytesThatAreNoPackageFail) {
  const ProjectModel model = one_box_project();
  PackageEntries no_manifest = entries_of(saved(model));
  no_manifest.erase("manifest.json");
  const Bytes not_json = with_manifest(saved(model), "not json");
  const Bytes junk{'j', 'u', 'n', 'k'};

  auto a = save_package(model, junk);
  ASSERT_FALSE(a);
  EXPECT_TRUE(std::holds_alternative<PackageError::Container>(a.error().detail));
  auto b = save_package(model, package_of(no_manifest));
  ASSERT_FALSE(b);
  EXPECT_TRUE(std::holds_alternative<PackageError::MissingManifest>(b.error().detail));
  auto c = save_package(model, not_json);
  ASSERT_FALSE(c);
  EXPECT_TRUE(std::holds_alternative<PackageError::InvalidManifest>(c.error().detail));
}

// A manifest in the array form loads; saving over it, or over one whose
// levels hold other kinds of values, still gives a package that loads.
TEST(PackageSave, EarlierLevelsThatAreNoObjectsAreReplaced) {
  const ProjectModel model = full_project();
  const Bytes good = saved(model);
  const std::function<void(JsonValue&)> edits[] = {
      [](JsonValue& m) { at(m, {"model"}) = JsonValue(std::uint64_t{5}); },
      [](JsonValue& m) {
        at(m, {"model", "state"}) = JsonValue(nullptr);
      },
      [](JsonValue& m) {
        at(m, {"model", "state", "metadata"}) = JsonValue(JsonArray{});
      },
      [](JsonValue& m) {
        at(m, {"model", "state", "scene"}) = JsonValue("scene");
      },
      [](JsonValue& m) {
        at(m, {"model", "state", "scene", "animation"}) = JsonValue(true);
      },
      [](JsonValue& m) {
        // The four values take array positions 0 to 3 in this order. They are read by name from
        // the copy, which works only on an object.
        JsonValue copy = m;
        m = JsonValue(JsonArray{at(copy, {"format"}), at(copy, {"version"}), at(copy, {"model"}),
                                at(copy, {"meshPathsByObjectID"})});
      },
  };
  for (const auto& edit : edits) {
    // Each edit starts from the good bytes again, so the damages do not add up.
    const Bytes earlier = edit_manifest(good, edit);
    EXPECT_EQ(loaded(saved(model, earlier)), model);
  }
}

// Saves must never lose geometry that an earlier package still holds.
TEST(PackageSave, KeepsGeometryLoadingCouldNotFind) {
  // The earlier package holds the mesh of objects[1] under a key that loading does not match, so
  // the opened model has an empty mesh there. Saving that model over the same package must bring
  // the geometry back under the upper-case key, not store the empty mesh in its place.
  const ProjectModel model = full_project();
  const Uuid id = model.objects[1].id;
  const Bytes good = saved(model);
  struct Case {
    const char* name;
    std::string key;
    std::string path;
  };
  const Case cases[] = {
      {"lower-case key", to_string(id), mesh_blob_path(id)},
      {"braced key, own path", "{" + to_string(id) + "}", "geometry/custom.armesh"},
  };
  for (const Case& c : cases) {
    PackageEntries entries = entries_of(good);
    // Taking the blob out with extract leaves it at the custom path alone. In the first case the
    // paths are equal and there is nothing to move.
    if (c.path != mesh_blob_path(id)) entries[c.path] = entries.extract(mesh_blob_path(id)).mapped();
    const Bytes earlier = edit_manifest(package_of(entries), [&](JsonValue& m) {
      JsonObject& table = object_at(m, {"meshPathsByObjectID"});
      table.erase(upper(id));
      table[c.key] = JsonValue(c.path);
    });
    const ProjectModel opened = loaded(earlier);
    // Proves the setup: were the mesh found here, the checks below would pass without any
    // recovery.
    ASSERT_TRUE(opened.objects[1].mesh.faces.empty()) << c.name;

    const Bytes resaved = saved(opened, earlier);
    const ProjectModel back = loaded(resaved);
    EXPECT_EQ(back.objects[1].mesh, model.objects[1].mesh) << c.name;
    // The recovered blob belongs at the object's own path, so the old custom entry must not stay
    // beside it.
    EXPECT_FALSE(entries_of(resaved).contains("geometry/custom.armesh")) << c.name;
  }
}

TEST(PackageSave, EditedOrUnreadableUnfoundGeometryIsNotRevived) {
  const ProjectModel model = one_box_project();
  const Uuid id = model.objects[0].id;
  // Renames the table key to lower case and leaves the blob where it is, so the object opens with
  // an empty mesh.
  const auto lower_key = [&](JsonValue& m) {
    JsonObject& table = object_at(m, {"meshPathsByObjectID"});
    table.erase(upper(id));
    table[to_string(id)] = JsonValue(mesh_blob_path(id));
  };
  const Bytes earlier = edit_manifest(saved(model), lower_key);

  // Geometry made since the open wins over the old blob.
  ProjectModel edited = loaded(earlier);
  edited.objects[0].mesh = build_box_mesh(0.5f);
  EXPECT_EQ(loaded(saved(edited, earlier)).objects[0].mesh.vertices, edited.objects[0].mesh.vertices);

  // A blob that does not decode is not carried into the new package.
  PackageEntries entries = entries_of(earlier);
  // Loading still succeeds, since the lower-case key finds no blob; under the upper-case key the
  // same damage fails the load. The save must then leave the mesh empty, as a carried-over blob
  // would make the new package unreadable.
  entries[mesh_blob_path(id)] = Bytes{'x'};
  const Bytes broken = package_of(entries);
  const ProjectModel opened = loaded(broken);
  EXPECT_TRUE(loaded(saved(opened, broken)).objects[0].mesh.faces.empty());
}

// Whatever numbers a document holds, the package it saves opens again.
TEST(PackageSave, NonFiniteNumbersStillOpen) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Relies on full_project having a reference image, a second UV map, a position key, and a camera
  // and light on objects[1]; without them the accesses below are undefined.
  ProjectModel model = full_project();
  SceneObject& object = model.objects[0];
  object.mesh.vertices[0].position.x = nan;
  object.mesh.vertices[1].position.y = -inf;
  object.mesh.edges[0].crease = nan;
  object.uv_workspace.maps[1].face_coordinates.begin()->second[0].x = inf;
  object.transform.position.z = nan;
  object.transform.scale.x = inf;
  object.pivot.y = nan;
  model.materials[0].color.r = nan;
  model.materials[1].roughness = inf;
  model.render_settings.exposure = nan;
  model.render_settings.bloom_radius = inf;
  model.reference_image->opacity = nan;
  model.animation.clips[0].tracks[0].position_keys[0].value.x = nan;
  model.objects[1].components->camera->field_of_view = inf;
  model.objects[1].components->light->intensity = nan;
  model.metadata.created_at = JsonValue(std::numeric_limits<double>::quiet_NaN());

  const Bytes bytes = saved(model);
  auto back = load_package(bytes);
  ASSERT_TRUE(back.has_value()) << package_error_text(back.error());
  // Equality with the whole model is no use here: JSON has no number for NaN or infinity, so
  // values stored in the manifest cannot all come back as they were.
  EXPECT_EQ(back->objects.size(), model.objects.size());
  EXPECT_TRUE(std::isnan(back->objects[0].mesh.vertices[0].position.x));  // blobs keep raw floats
  // Saves over the first package, so the merge also has to read what that save wrote for these
  // numbers.
  auto again = load_package(saved(*back, bytes));
  ASSERT_TRUE(again.has_value()) << package_error_text(again.error());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format

namespace rulka::format {
namespace RULKA_UNITY_ID {

// Names can come from file names, which need not be UTF-8; the package must
// still open, with the bad bytes replaced.
TEST(PackageSave, TextThatIsNotUtf8StillOpens) {
  // Four kinds of bad bytes: a lone 0xE9, two bytes that never occur in UTF-8, a three-byte
  // sequence cut after two, and an overlong form.
  ProjectModel model = full_project();
  model.reference_image->display_name = "caf\xE9.png";
  model.objects[0].name = "bad \xFF\xFE end";
  model.title = "trunc\xE2\x82";
  model.metadata.tags.push_back("\xC0\xAF");
  const Bytes bytes = saved(model);
  auto back = load_package(bytes);
  ASSERT_TRUE(back.has_value()) << package_error_text(back.error());
  // EF BF BD is U+FFFD, the replacement character. The single byte E9 gives one of them, and the
  // two bytes FF FE in the object name give two.
  EXPECT_EQ(back->reference_image->display_name, "caf\xEF\xBF\xBD.png");
  EXPECT_EQ(back->objects[0].name, "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(back->objects[1], model.objects[1]);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
