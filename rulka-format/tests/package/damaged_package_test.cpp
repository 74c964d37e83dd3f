// Regression files for damaged and hostile packages: each test is named after
// the fault it once showed and builds its small package in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "package/checksums.hpp"
#include "package/document_budget.hpp"
#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "package/package_parts.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/record.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;
using Kind = PackageWarning::Kind;

// Without checksums, as an older program stored packages: the damage here is
// found by the readers themselves (checksums_test.cpp has the rest).
Bytes saved(const ProjectModel& model, std::optional<std::span<const std::uint8_t>> earlier = std::nullopt) {
  auto bytes = save_package(model, earlier);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : package_error_text(bytes.error()));
  return bytes ? without_checksums(*bytes) : Bytes{};
}

LoadedPackage opened(std::span<const std::uint8_t> bytes, const PackageLimits& limits = {}) {
  auto loaded = load_package_with_warnings(bytes, limits);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : package_error_text(loaded.error()));
  return loaded ? std::move(*loaded) : LoadedPackage{};
}

std::vector<Kind> kinds(const LoadedPackage& loaded) {
  std::vector<Kind> result;
  for (const PackageWarning& warning : loaded.warnings) result.push_back(warning.kind);
  std::ranges::sort(result);
  return result;
}

// Two objects, each a grid of its own size, so a lost mesh shows in counts.
ProjectModel two_grids() {
  ProjectModel model = grid_project(2, 4);
  model.objects[1].mesh = large_mesh(36);
  model.objects[0].name = "small";
  model.objects[1].name = "large";
  return model;
}

// The same text with one hexadecimal letter changed.
std::string one_letter_changed(std::string text) {
  const std::size_t at = text.find_first_of("0123456789ABCDEF", 1);
  text[at] = text[at] == 'A' ? 'B' : 'A';
  return text;
}

// One changed letter in a mesh table key once loaded without a word, the
// object empty; a later save then dropped its geometry for good.
TEST(DamagedMeshTable, OneChangedLetterInAKeyIsReportedAndNothingIsLost) {
  const ProjectModel model = two_grids();
  const Uuid id = model.objects[1].id;
  const Bytes good = saved(model);

  // Key damaged, path intact: the object still finds its blob, with a word.
  const Bytes key_damaged = edit_manifest(good, [&](JsonValue& m) {
    JsonObject& table = object_at(m, {"meshPathsByObjectID"});
    table.erase(to_upper_uuid_string(id));
    table[one_letter_changed(to_upper_uuid_string(id))] = JsonValue(mesh_blob_path(id));
  });
  const LoadedPackage by_path = opened(key_damaged);
  EXPECT_EQ(by_path.model.objects[1].mesh, model.objects[1].mesh);
  EXPECT_EQ(kinds(by_path), std::vector<Kind>{Kind::MeshFoundByPath});
  EXPECT_NE(package_warning_text(by_path.warnings[0]).find("\"large\""), std::string::npos);

  // Key and path both damaged (the blob moved with its member): the object
  // opens empty, and both the empty object and the stray blob are reported.
  PackageEntries entries = entries_of(good);
  const std::string stray_path = one_letter_changed(mesh_blob_path(id));
  entries[stray_path] = entries.extract(mesh_blob_path(id)).mapped();
  const Bytes both_damaged = edit_manifest(package_of(entries), [&](JsonValue& m) {
    JsonObject& table = object_at(m, {"meshPathsByObjectID"});
    table.erase(to_upper_uuid_string(id));
    table[one_letter_changed(to_upper_uuid_string(id))] = JsonValue(stray_path);
  });
  LoadedPackage lost = opened(both_damaged);
  EXPECT_TRUE(lost.model.objects[1].mesh.faces.empty());
  // Its UV maps, which name the lost faces, are told as brought in line too.
  EXPECT_EQ(kinds(lost), (std::vector<Kind>{Kind::MeshNotFound, Kind::UnmatchedMesh, Kind::UvMapsRepaired}));

  // Editing the empty object and saving keeps the stray geometry, which the
  // next open reports again.
  lost.model.objects[1].mesh = build_box_mesh(1.0f);
  const Bytes resaved = saved(lost.model, both_damaged);
  const LoadedPackage again = opened(resaved);
  EXPECT_EQ(kinds(again), std::vector<Kind>{Kind::UnmatchedMesh});
  const PackageEntries after = entries_of(resaved);
  ASSERT_TRUE(after.contains(stray_path));
  EXPECT_EQ(decode_mesh_blob(after.at(stray_path)).value(), model.objects[1].mesh);
}

// Two objects whose blobs hold materials on every face; the first object's
// blob passed through `damage`.
struct DamagedBlob {
  ProjectModel model;
  Bytes bytes;
};
DamagedBlob with_damaged_blob(const std::function<void(Bytes&)>& damage) {
  DamagedBlob result{two_grids(), {}};
  result.model.objects[0].name = "damaged";
  for (Face& face : result.model.objects[0].mesh.faces) face.material_id = test_id(77);
  PackageEntries entries = entries_of(saved(result.model));
  damage(entries.at(mesh_blob_path(result.model.objects[0].id)));
  result.bytes = package_of(entries);
  return result;
}

// The offset of a key's text in a binary blob (the writer stores each key
// once, as an ASCII string object: a 0x50 | length marker, then the bytes).
std::size_t key_offset(const Bytes& blob, std::string_view key) {
  std::string needle(1, static_cast<char>(0x50 | key.size()));
  needle += key;
  const auto at = std::search(blob.begin(), blob.end(), needle.begin(), needle.end());
  EXPECT_NE(at, blob.end()) << key;
  return static_cast<std::size_t>(at - blob.begin()) + 1;
}

// One flipped bit in the key "faces" once opened the object with no faces
// and no word, and a save made the loss permanent: every such flip now either
// reads the list back with a warning or refuses the file.
TEST(DamagedMeshBlob, EveryBitFlipInTheFacesKeyIsRepairedOrRefused) {
  std::size_t repaired = 0;
  for (std::size_t byte = 0; byte < 5; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(::testing::Message() << "byte " << byte << " bit " << bit);
      const DamagedBlob damaged = with_damaged_blob(
          [&](Bytes& blob) { blob[key_offset(blob, "faces") + byte] ^= static_cast<std::uint8_t>(1u << bit); });
      auto loaded = load_package_with_warnings(damaged.bytes);
      if (!loaded) {
        // Refused with its error, nothing lost: a key byte beyond ASCII.
        EXPECT_EQ(bit, 7) << package_error_text(loaded.error());
        continue;
      }
      EXPECT_EQ(loaded->model.objects[0].mesh, damaged.model.objects[0].mesh);
      ASSERT_EQ(kinds(*loaded), std::vector<Kind>{Kind::MeshKeyRepaired});
      EXPECT_EQ(loaded->warnings[0].field, "faces");
      EXPECT_NE(package_warning_text(loaded->warnings[0]).find("\"damaged\""), std::string::npos);
      // Saved again, the blob is whole and opens without a word.
      EXPECT_TRUE(opened(saved(loaded->model)).warnings.empty());
      ++repaired;
    }
  }
  EXPECT_EQ(repaired, 35u) << "every flip within ASCII leaves a key one byte away";
}

TEST(DamagedMeshBlob, KeysAndListsTheWriterAlwaysGivesAreNeverLostSilently) {
  // A flip in a key every face shares: one warning counting the faces.
  const DamagedBlob material = with_damaged_blob([](Bytes& blob) { blob[key_offset(blob, "materialID") + 3] ^= 0x01; });
  const LoadedPackage repaired = opened(material.bytes);
  EXPECT_EQ(repaired.model.objects[0].mesh, material.model.objects[0].mesh);
  ASSERT_EQ(kinds(repaired), std::vector<Kind>{Kind::MeshKeyRepaired});
  EXPECT_EQ(repaired.warnings[0].count, material.model.objects[0].mesh.faces.size());
  EXPECT_EQ(repaired.warnings[0].key, "matdrialID");

  // A list whose key is beyond repair: the object opens without it, said so.
  const DamagedBlob no_faces = with_damaged_blob([](Bytes& blob) {
    const std::size_t at = key_offset(blob, "faces");
    std::ranges::copy(std::string_view("zzzzz"), blob.begin() + static_cast<std::ptrdiff_t>(at));
  });
  const LoadedPackage faceless = opened(no_faces.bytes);
  EXPECT_TRUE(faceless.model.objects[0].mesh.faces.empty());
  // The key that took its place is told as well, and the UV maps that
  // named the faces.
  ASSERT_EQ(kinds(faceless), (std::vector<Kind>{Kind::MeshListMissing, Kind::MeshKeySkipped, Kind::UvMapsRepaired}));
  EXPECT_EQ(package_warning_text(*std::ranges::find(faceless.warnings, Kind::MeshListMissing, &PackageWarning::kind)),
            "the mesh of object \"damaged\" has no \"faces\" list and opens without faces; saving keeps it so");
  EXPECT_EQ(package_warning_text(*std::ranges::find(faceless.warnings, Kind::MeshKeySkipped, &PackageWarning::kind)),
            "the mesh of object \"damaged\" held the unknown key \"zzzzz\" in its meshes (once); what it holds was "
            "left out and is not saved");

  // Edges follow from the faces, so a blob without them gets them back.
  const DamagedBlob no_edges = with_damaged_blob([](Bytes& blob) {
    const std::size_t at = key_offset(blob, "edges");
    std::ranges::copy(std::string_view("zzzzz"), blob.begin() + static_cast<std::ptrdiff_t>(at));
  });
  const LoadedPackage rebuilt = opened(no_edges.bytes);
  Mesh with_edges = no_edges.model.objects[0].mesh;
  sync_mesh_edges(with_edges);
  EXPECT_EQ(rebuilt.model.objects[0].mesh.edges.size(), with_edges.edges.size());
  EXPECT_EQ(rebuilt.model.objects[0].mesh.faces, no_edges.model.objects[0].mesh.faces);
  EXPECT_EQ(kinds(rebuilt), (std::vector<Kind>{Kind::MeshListMissing, Kind::MeshKeySkipped}));

  // Names in warnings are cut short for the message box.
  PackageWarning long_name{Kind::MeshListMissing, std::string(100'000, 'n'), {}, 0, "faces"};
  EXPECT_LT(package_warning_text(long_name).size(), 200u);
}

// The hostile shapes that once expanded a small file into gigabytes, each
// refused against limits scaled down to these small fixtures.
TEST(UnboundedExpansion, SmallFilesThatExpandBeyondTheLimitsAreRefused) {
  // Many objects naming one blob.
  ProjectModel shared = grid_project(40, 25);
  const Bytes shared_bytes = edit_manifest(saved(shared), [&](JsonValue& m) {
    for (auto& [key, path] : object_at(m, {"meshPathsByObjectID"}))
      path = JsonValue(mesh_blob_path(shared.objects[0].id));
  });
  PackageLimits faces;
  faces.faces = 999;

  // Many empty UV maps that synchronising fills for every face.
  ProjectModel maps = grid_project(1, 100);
  const Bytes maps_bytes = edit_manifest(saved(maps), [](JsonValue& m) {
    JsonValue& object = std::get<JsonArray>(at(m, {"model", "state", "scene", "objects"}).value)[0];
    auto& list = std::get<JsonArray>(at(object, {"uvWorkspace", "maps"}).value);
    JsonValue map = list[0];
    at(map, {"faceCoordinates"}) = JsonValue(JsonObject{});
    for (std::uint32_t n = 0; n < 50; ++n) {
      at(map, {"id"}) = JsonValue(to_string(test_id(1000 + n)));
      list.push_back(map);
    }
  });
  PackageLimits uv;
  uv.uv_entries = 4000;

  // Paint grids.
  ProjectModel painted = grid_project(1, 16);
  for (Face& face : painted.objects[0].mesh.faces)
    face.paint_grid = StoredGrid{2, 2, 2, {test_id(7), {}, {}, test_id(8)}};
  PackageLimits cells;
  cells.paint_cells = 40;
  // A grid whose counts alone ask for cells the file does not list.
  ProjectModel padded = grid_project(1, 1);
  padded.objects[0].mesh.faces[0].paint_grid = StoredGrid{1, 64, 64, {test_id(7)}};
  PackageLimits padding;
  padding.paint_padding = 1000;

  // A material atlas.
  ProjectModel atlas = grid_project(1, 4);
  atlas.objects[0].uv_workspace.material_atlas = MaterialAtlas{{}, std::vector<std::uint16_t>(64 * 64, 0xFFFF), 64, 64};
  PackageLimits texels;
  texels.atlas_texels = 4000;

  struct Case {
    const char* name;
    Bytes bytes;
    PackageLimits limits;
    const char* what;
    const char* start = "Rulka package is too large to open: ";
  };
  const Case cases[] = {
      {"shared blob", shared_bytes, faces, "faces"},
      {"many UV maps", maps_bytes, uv, "UV map entries"},
      {"paint cells", saved(painted), cells, "paint cells"},
      {"paint grid padding", saved(padded), padding, "paint grid exceeds", "invalid Rulka mesh: "},
      {"atlas texels", saved(atlas), texels, "atlas texels"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(load_package_with_warnings(c.bytes).has_value()) << c.name << " opens within the real limits";
    auto refused = load_package_with_warnings(c.bytes, c.limits);
    ASSERT_FALSE(refused.has_value()) << c.name;
    const std::string text = package_error_text(refused.error());
    EXPECT_TRUE(text.starts_with(c.start)) << c.name << ": " << text;
    EXPECT_NE(text.find(c.what), std::string::npos) << c.name << ": " << text;
  }
}

// A few kilobytes of counts once built gigabytes within the fixed limits:
// what the file does not store grows only with the file (262,144 of each
// kind here, and one more per 64 bytes). Each file is generated just past
// that and just within it; the one past it is refused before it is built.
TEST(UnboundedExpansion, WhatTheFileDoesNotStoreGrowsOnlyWithTheFile) {
  // `users` objects naming the blob of one 2,000-face grid.
  const auto shared = [](std::size_t users) {
    ProjectModel model = grid_project(1, 2'000);
    for (std::size_t i = 1; i < users; ++i) {
      SceneObject object = model.objects[0];
      object.id = test_id(static_cast<std::uint32_t>(1'000 + i));
      object.mesh = Mesh{};
      object.uv_workspace = UvWorkspace{};
      model.objects.push_back(std::move(object));
    }
    return edit_manifest(saved(model), [&](JsonValue& m) {
      for (auto& [key, path] : object_at(m, {"meshPathsByObjectID"}))
        path = JsonValue(mesh_blob_path(model.objects[0].id));
    });
  };
  // A 5,000-face grid with `maps` UV maps of no entries.
  const auto empty_maps = [](std::uint32_t maps) {
    return edit_manifest(saved(grid_project(1, 5'000)), [&](JsonValue& m) {
      JsonValue& object = std::get<JsonArray>(at(m, {"model", "state", "scene", "objects"}).value)[0];
      auto& list = std::get<JsonArray>(at(object, {"uvWorkspace", "maps"}).value);
      JsonValue map = list[0];
      list.clear();
      at(map, {"faceCoordinates"}) = JsonValue(JsonObject{});
      for (std::uint32_t n = 0; n < maps; ++n) {
        at(map, {"id"}) = JsonValue(to_string(test_id(1000 + n)));
        list.push_back(map);
      }
    });
  };
  // One face whose grid lists one of side x side cells.
  const auto padded = [](std::uint32_t side) {
    ProjectModel model = grid_project(1, 1);
    model.objects[0].mesh.faces[0].paint_grid = StoredGrid{1, side, side, {test_id(7)}};
    return saved(model);
  };
  // An atlas of side x side texels stored without them.
  const auto unpainted = [](std::uint16_t side) {
    ProjectModel model = grid_project(1, 4);
    model.objects[0].uv_workspace.material_atlas = MaterialAtlas{{}, std::vector<std::uint16_t>(1, 0xFFFF), side, side};
    return saved(model);
  };
  struct Case {
    const char* name;
    Bytes within, beyond;
    const char* start;
    const char* what;
  };
  const Case cases[] = {
      {"shared blob", shared(120), shared(150),
       "Rulka package is too large to open: ", "faces copied from meshes that several objects share"},
      {"empty UV maps", empty_maps(40), empty_maps(70),
       "Rulka package is too large to open: ", "UV map entries that the file does not store"},
      {"paint grid padding", padded(500), padded(520), "invalid Rulka mesh: ", "paint grid exceeds"},
      {"unpainted atlas", unpainted(500), unpainted(520), "invalid Rulka manifest", "material atlases exceed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(load_package_with_warnings(c.within).has_value());
    auto refused = load_package_with_warnings(c.beyond);
    EXPECT_FALSE(refused.has_value());
    if (refused) continue;
    const std::string text = package_error_text(refused.error());
    EXPECT_TRUE(text.starts_with(c.start)) << text;
    EXPECT_NE(text.find(c.what), std::string::npos) << text;
  }
}

// The memory of a loaded document, as the budget of loading counts it.
std::uint64_t document_memory(const ProjectModel& model) {
  std::uint64_t memory = 0;
  for (const SceneObject& object : model.objects) {
    std::uint64_t corners = 0;
    for (const Face& face : object.mesh.faces) corners += face.vertex_ids.size();
    memory += mesh_memory(object.mesh) + uv_workspace_memory(object.uv_workspace, object.mesh.faces.size(), corners);
  }
  return memory;
}

// The hostile files measured when each expansion was first bounded, at
// their sizes then: each is refused before it is built, or opens within the
// memory its size allows, counted as the loaded document holds it.
TEST(UnboundedExpansion, HostileFilesAtTheirMeasuredSizesAreRefusedOrOpenWithinTheirAllowance) {
  // A 9 MB package whose one blob (17,600 faces) `users` objects name: 1,500
  // of them once grew past 13.4 GB, and refusing took 9 s and 1.5 GB.
  ProjectModel big = grid_project(1, 1);
  big.objects[0].mesh = large_mesh(17'600);
  big.objects[0].uv_workspace = UvWorkspace{};
  const Bytes one_blob = saved(big);
  const auto shared = [&](std::size_t users) {
    return edit_manifest(one_blob, [&](JsonValue& m) {
      auto& objects = std::get<JsonArray>(at(m, {"model", "state", "scene", "objects"}).value);
      // The others without the first one's UV map.
      JsonValue other = objects[0];
      at(other, {"uvWorkspace"}) = JsonValue(JsonObject{});
      auto& table = object_at(m, {"meshPathsByObjectID"});
      for (std::size_t i = 1; i < users; ++i) {
        JsonValue object = other;
        const Uuid id = test_id(static_cast<std::uint32_t>(50'000 + i));
        at(object, {"id"}) = JsonValue(to_string(id));
        objects.push_back(std::move(object));
        table[to_upper_uuid_string(id)] = JsonValue(mesh_blob_path(big.objects[0].id));
      }
    });
  };
  // 1.26 MB of UV maps without entries on a 5,000-face grid (it took 1.31 GB).
  const Bytes empty_maps = edit_manifest(saved(grid_project(1, 5'000)), [](JsonValue& m) {
    JsonValue& object = std::get<JsonArray>(at(m, {"model", "state", "scene", "objects"}).value)[0];
    auto& list = std::get<JsonArray>(at(object, {"uvWorkspace", "maps"}).value);
    JsonValue map = list[0];
    at(map, {"faceCoordinates"}) = JsonValue(JsonObject{});
    for (std::uint32_t n = 0; n < 13'000; ++n) {
      at(map, {"id"}) = JsonValue(to_string(test_id(100'000 + n)));
      list.push_back(map);
    }
  });
  // 20.6 KB of grids whose counts ask for far more cells than they list,
  // beside an atlas of 8192 x 8192 texels stored without them (1 GB).
  ProjectModel painted = grid_project(1, 16);
  for (Face& face : painted.objects[0].mesh.faces) face.paint_grid = StoredGrid{1, 4096, 4096, {test_id(7)}};
  painted.objects[0].uv_workspace.material_atlas = MaterialAtlas{{}, std::vector<std::uint16_t>(1, 0xFFFF), 8192, 8192};
  const Bytes padded = saved(painted);

  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t least_size;
    std::vector<const char*> refusals;  // empty: opens
  };
  const Case cases[] = {
      {"shared blob, 1,500 objects", shared(1'500), 9'000'000, {"faces copied from meshes that several objects share"}},
      {"shared blob, 20 objects", shared(20), 9'000'000, {}},
      {"empty UV maps", empty_maps, 1'260'000, {"UV map entries"}},
      {"paint padding and an empty atlas", padded, 1, {"paint grid exceeds", "material atlases exceed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(c.bytes.size(), c.least_size);
    auto loaded = load_package_with_warnings(c.bytes);
    if (c.refusals.empty()) {
      ASSERT_TRUE(loaded.has_value()) << package_error_text(loaded.error());
      EXPECT_LE(document_memory(loaded->model), document_memory_allowance(PackageLimits{}, c.bytes.size()));
      continue;
    }
    ASSERT_FALSE(loaded.has_value());
    const std::string text = package_error_text(loaded.error());
    EXPECT_TRUE(std::ranges::any_of(c.refusals, [&](const char* what) { return text.find(what) != std::string::npos; }))
        << text;
  }
  EXPECT_LT(padded.size(), 21'000u);
}

// The memory a document may take in all grows with the file up to a fixed
// ceiling: within the other limits, a package that holds its records in
// little room (here the same blob under many objects, with the copies
// allowed more room) is refused on the total.
TEST(UnboundedExpansion, TheDocumentsMemoryIsBoundedInAll) {
  PackageLimits limits;
  limits.document_bytes_floor = 0;
  limits.document_bytes_per_package_byte = 1;
  limits.unstored_floor = std::uint64_t{1} << 30;
  ProjectModel model = grid_project(1, 2'000);
  for (std::size_t i = 1; i < 40; ++i) {
    SceneObject object = model.objects[0];
    object.id = test_id(static_cast<std::uint32_t>(1'000 + i));
    object.mesh = Mesh{};
    object.uv_workspace = UvWorkspace{};
    model.objects.push_back(std::move(object));
  }
  const Bytes bytes = edit_manifest(saved(model), [&](JsonValue& m) {
    for (auto& [key, path] : object_at(m, {"meshPathsByObjectID"}))
      path = JsonValue(mesh_blob_path(model.objects[0].id));
  });
  ASSERT_TRUE(load_package_with_warnings(bytes).has_value());
  auto refused = load_package_with_warnings(bytes, limits);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(package_error_text(refused.error()),
            "Rulka package is too large to open: the document would take more than " +
                std::to_string(bytes.size() / 1'000'000) + " MB of memory");

  // What this program writes opens in less memory than the package's size,
  // painted or not.
  ProjectModel painted = grid_project(2, 3'000);
  for (Face& face : painted.objects[1].mesh.faces)
    face.paint_grid = StoredGrid{4, 4, 4, std::vector<std::optional<Uuid>>(16, test_id(9))};
  for (const ProjectModel* project : {&model, &painted}) {
    const Bytes package = saved(*project);
    EXPECT_LT(document_memory(opened(package).model), package.size());
  }

  // The allowance: the floor and the factor, up to the ceiling.
  EXPECT_EQ(document_memory_allowance(PackageLimits{}, 0), std::uint64_t{256} << 20);
  EXPECT_EQ(document_memory_allowance(PackageLimits{}, 1'000'000), (std::uint64_t{256} << 20) + 16'000'000);
  EXPECT_EQ(document_memory_allowance(PackageLimits{}, ~std::uint64_t{0}), std::uint64_t{6} << 30);
}

// Level 3 of a 20,000-face grid once took 6.5 GB: previews stored beyond
// their budget together open at levels that fit it, with a warning.
TEST(SubdivisionOnLoad, PreviewsBeyondTheirBudgetAreLoweredWithAWarning) {
  ProjectModel model = grid_project(3, 20'000);
  for (SceneObject& object : model.objects) object.subdivision_level = 3;  // 1,280,000 faces each
  model.objects[2].subdivision_level = 1;                                  // 80,000
  const LoadedPackage loaded = opened(saved(model));
  ASSERT_EQ(kinds(loaded), std::vector<Kind>{Kind::SubdivisionLevelsLowered});
  EXPECT_EQ(loaded.warnings[0].count, 2u);
  EXPECT_EQ(loaded.model.objects[0].subdivision_level, 2);  // 320,000
  EXPECT_EQ(loaded.model.objects[1].subdivision_level, 2);  // 640,000 together
  EXPECT_EQ(loaded.model.objects[2].subdivision_level, 1);  // 720,000
  EXPECT_EQ(package_warning_text(loaded.warnings[0]),
            "the subdivision previews would hold more than 1048576 faces; 2 objects were given a lower preview level");
}

// Cycles, missing parents and child lists that disagree once loaded as they
// were, and every later walk up the hierarchy had to defend itself.
TEST(HierarchyOnLoad, DamagedParentLinksAreRepairedWithAWarning) {
  ProjectModel model = grid_project(5, 1);
  auto& o = model.objects;
  o[0].parent_id = o[1].id;  // 0 -> 1 -> 0: a cycle
  o[1].parent_id = o[0].id;
  o[2].parent_id = test_id(4242);  // missing parent
  o[3].children_ids = {o[4].id};   // a child list its child does not agree with
  const LoadedPackage loaded = opened(saved(model));
  ASSERT_EQ(kinds(loaded), std::vector<Kind>{Kind::HierarchyRepaired});
  EXPECT_EQ(loaded.warnings[0].count, 3u);  // the second of the cycle keeps its links
  EXPECT_EQ(package_warning_text(loaded.warnings[0]),
            "the object hierarchy was inconsistent and has been repaired (3 objects)");
  const auto& back = loaded.model.objects;
  EXPECT_FALSE(back[0].parent_id.has_value()) << "the first object of the cycle loses its parent";
  EXPECT_EQ(back[1].parent_id, back[0].id);
  EXPECT_EQ(back[0].children_ids, std::vector<Uuid>{back[1].id});
  EXPECT_FALSE(back[2].parent_id.has_value());
  EXPECT_TRUE(back[3].children_ids.empty());

  // A sound hierarchy loads without a word.
  ProjectModel sound = grid_project(2, 1);
  sound.objects[1].parent_id = sound.objects[0].id;
  sound.objects[0].children_ids = {sound.objects[1].id};
  EXPECT_TRUE(opened(saved(sound)).warnings.empty());
}

// The package file of `entries`, the entry `hole` (of them or not) made
// `hole_bytes` of zeros that the file holds as a hole: large on its face,
// nothing on the disk.
std::filesystem::path package_with_hole(PackageEntries entries, const std::string& hole, std::uint64_t hole_bytes) {
  entries[hole] = {};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("rulka-oversized-" + std::to_string(::getpid()) + ".astevarulka");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  std::uint64_t size = 0;
  const auto put = [&](const void* data, std::size_t bytes) {
    EXPECT_EQ(::write(fd, data, bytes), static_cast<ssize_t>(bytes));
    size += bytes;
  };
  const auto le = [&](std::uint64_t value, std::size_t width) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    put(bytes.data(), width);
  };
  put(kContainerMagic.data(), kContainerMagic.size());
  le(entries.size(), 4);
  for (const auto& [name, data] : entries) {
    le(name.size(), 2);
    put(name.data(), name.size());
    if (name == hole) {
      le(hole_bytes, 8);
      size += hole_bytes;
      EXPECT_GE(::lseek(fd, static_cast<off_t>(size), SEEK_SET), 0);
      continue;
    }
    le(data.size(), 8);
    put(data.data(), data.size());
  }
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
  return path;
}

[[maybe_unused]] double peak_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// An entry whose size or header already tells that it is no part of this
// program's once made the load read it whole (a checksums entry of
// gigabytes twice, a blob or a manifest of zeros before their first bytes
// said they were no mesh and no JSON, an entry a save carries over, a
// thumbnail or a blob no object owns, read twice to be kept): each is
// judged on its declared size or its first bytes, and the load takes no
// memory for the rest of it.
TEST(OversizedEntries, AreJudgedBeforeTheirBodiesAreRead) {
  const PackageEntries entries = entries_of(*save_package(full_project()));
  constexpr std::uint64_t kHole = std::uint64_t{256} << 20;
  constexpr const char* kCarried = "the entries beside the manifest and the meshes are larger than 134217728 bytes";
  struct Case {
    const char* name;
    std::string entry;
    const char* error;  // or the warnings, when it opens
    std::vector<Kind> warnings;
  };
  const Case cases[] = {
      {"a named blob of zeros", mesh_blob_path(test_id(200)), "invalid ARMESH1 header", {}},
      {"the checksums", std::string(kChecksumsEntry), nullptr, {Kind::ChecksumsUnreadable}},
      {"the checksums under a damaged name",
       "mesh-checksums.jsno",
       nullptr,
       {Kind::ChecksumsUnreadable, Kind::ChecksumsMisnamed}},
      {"a manifest of zeros", std::string(kManifestEntry), "expected value at line 1 column 1", {}},
      {"a thumbnail a save would carry over", "previews/thumbnail.png", kCarried, {}},
      {"a blob no object owns, which a save carries over too", mesh_blob_path(test_id(999)), kCarried, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageEntries damaged = entries;
    if (c.entry != std::string(kChecksumsEntry) && c.entry.starts_with("mesh-")) {
      damaged.erase(std::string(kChecksumsEntry));
    }
    const std::filesystem::path path = package_with_hole(damaged, c.entry, kHole);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const double before = peak_megabytes();
    const auto loaded = load_package_file(path);
    [[maybe_unused]] const double peak = peak_megabytes() - before;
    std::filesystem::remove(path);
    ASSERT_EQ(loaded.has_value(), c.error == nullptr);
    if (c.error != nullptr) {
      EXPECT_NE(package_file_error_text(loaded.error()).find(c.error), std::string::npos)
          << package_file_error_text(loaded.error());
    } else {
      EXPECT_EQ(kinds(loaded->package), c.warnings);
    }
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak, 64.0) << "MB taken beyond what was held";
#endif
  }
}

// Entries under names this program never writes once opened without a word
// and went out again with every save, so that a package could carry a
// payload through a user's saves, or show other readers a second
// "manifest.json": each is left out with a warning, in memory and from a
// file, and no save keeps it; an ordinary unknown entry still stays.
TEST(UnsafeEntryNames, AreDroppedWithAWarningAndNeverSaved) {
  const Bytes package = *save_package(full_project());
  const std::string longest(65'535, 'n');
  const std::string names[] = {
      "previews\\thumbnail.png",  "./manifest.json", "previews//thumbnail.png", "notes/",
      "a\x1b]0;owned\x07\x1b[2J", "tab\tname",       "c1\xc2\x9bname",          longest,
  };
  const auto entry_names = [](std::span<const std::uint8_t> bytes) {
    std::vector<std::string> found;
    for (const auto& [path, data] : entries_of(bytes)) found.push_back(path);
    return found;
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 32));
    PackageEntries entries = entries_of(package);
    entries[name] = Bytes{'p', 'a', 'y'};
    entries["notes/readme.txt"] = Bytes{'k', 'e', 'p', 't'};
    const Bytes damaged = package_of(entries);
    const LoadedPackage loaded = opened(damaged);
    ASSERT_FALSE(loaded.warnings.empty());
    EXPECT_EQ(loaded.warnings.front().kind, Kind::EntryDropped);
    EXPECT_EQ(loaded.warnings.front().key, shown_entry_name(name));
    EXPECT_LE(package_warning_text(loaded.warnings.front()).size(), 300u);
    const auto resaved = save_package(loaded.model, damaged);
    ASSERT_TRUE(resaved);
    EXPECT_FALSE(std::ranges::count(entry_names(*resaved), name));
    EXPECT_EQ(std::ranges::count(entry_names(*resaved), "notes/readme.txt"), 1);

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rulka-unsafe-name-" + std::to_string(::getpid()));
    {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    const auto from_file = load_package_file(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(from_file) << package_file_error_text(from_file.error());
    EXPECT_EQ(from_file->package.warnings, loaded.warnings);
    EXPECT_FALSE(std::ranges::count(entry_names(from_file->earlier), name));
    EXPECT_EQ(std::ranges::count(entry_names(from_file->earlier), "notes/readme.txt"), 1);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
