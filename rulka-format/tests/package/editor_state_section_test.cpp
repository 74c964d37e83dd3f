/*
 * Exercises how editor state is stored in and recovered from a package's manifest. Each test
 * builds its own package bytes, usually from fresh_package, passes them through write_editor_state
 * or alters the manifest directly, then compares what the readers return. Writing takes package
 * bytes and yields new package bytes or an error, so calls chain without shared state.
 * read_editor_state reports bad input as a PackageError, while read_loaded_editor_state is the
 * quick route, expected to agree with it on a package that loads.
 */
#include <gtest/gtest.h>

#include <array>

#include "package/full_project.hpp"
#include "package/json_edit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"
#include "support/mesh_fixtures.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// No editor state is written here, so tests can rely on this package reading back as
// default_editor_state().
Bytes fresh_package() {
  ProjectModel model = new_document();
  model.id = test_id(1);
  return *build_package(model);
}

// The camera, grid and selection mode differ from the defaults, so a reader that fell back to
// defaults would fail the comparison. The grid values must be ones that sanitising leaves alone:
// 16 is a power of two and 22.5 lies between 1 and 180. Otherwise the state could not come back
// equal.
EditorState rich_state() {
  EditorState state;
  state.camera = CameraState{CameraProjection::isometric, {1, -2, 3}, 12, -0.5f, 1.25f, 9};
  state.grid = GridState{16, 22.5f, false};
  state.selection.mode = ComponentSelectionMode::face;
  state.selection.object_ids = {test_id(30), test_id(31)};
  state.selection.active_object_id = test_id(30);
  state.selection.vertex_ids = {test_id(201)};
  state.selection.edge_ids = {test_id(210)};
  state.selection.active_edge_id = test_id(210);
  state.selection.face_ids = {test_id(220), test_id(221)};
  state.selection.active_face_id = test_id(221);
  state.active_tool = static_cast<CommandId>(61);
  return state;
}

TEST(EditorStateSection, WrittenStateReadsBack) {
  const EditorState state = rich_state();
  auto bytes = write_editor_state(fresh_package(), state);
  ASSERT_TRUE(bytes);
  auto back = read_editor_state(*bytes);
  ASSERT_TRUE(back) << package_error_text(back.error());
  EXPECT_EQ(*back, state);
}

TEST(EditorStateSection, ALoadedPackageReadsTheSameStateWithoutCheckingAgain) {
  // Names that put brackets, quotes and escapes in the values passed over.
  ProjectModel model = full_project();
  // The last name is an ordinary literal, not a raw one: its value is backslash, quote, space,
  // backslash. In JSON that final backslash is stored doubled, directly before the closing quote.
  // A scanner that only looked one character back would take that quote as escaped and run on into
  // the next value.
  const std::array<std::string, 3> names{R"(a "quoted" } name)", R"(back\slash ] [ {)", "\\\" \\"};
  for (std::size_t i = 0; i < model.objects.size(); ++i) model.objects[i].name = names[i % names.size()];
  model.title = R"(}}]] "title" \)";
  const EditorState state = rich_state();
  const Bytes bytes = *write_editor_state(*build_package(model), state);
  // Loading must succeed first, since the quick read is compared with the checked one on a package
  // known to be valid.
  ASSERT_TRUE(load_package_with_warnings(bytes));
  auto checked = read_editor_state(bytes);
  auto loaded = read_loaded_editor_state(bytes);
  ASSERT_TRUE(checked && loaded);
  EXPECT_EQ(*checked, state);
  EXPECT_EQ(*loaded, state);
  EXPECT_EQ(*read_loaded_editor_state(fresh_package()), default_editor_state());
}

TEST(EditorStateSection, TheQuickReadStaysWithinADamagedManifest) {
  // Opening reads the state this way beside the load, before the load has
  // checked the manifest; each text ends where the quick read looks past it.
  const std::array<std::string_view, 5> manifests{
      R"({"model":{"state":{"metadata":"cut)",
      R"({"model":{"state":{"metadata":"cut\)",
      R"({"model":{"state":{"metadata":[1,[2,)",
      R"({"model":{"state":{"camera":}]]}}"}]]})",
      R"({"model":{"state":{"scene":{"objects":[{"a":"cut)",
  };
  // The texts stop inside a string, just after a backslash, inside nested arrays, after mismatched
  // closing brackets, and inside a string deep in the scene. The backslash case matters because
  // skipping an escaped character as a pair would step one byte past the manifest.
  for (std::string_view manifest : manifests) {
    SCOPED_TRACE(manifest);
    // Bytes after the manifest hold quotes and brackets to run into.
    PackageEntries entries = entries_of(fresh_package());
    entries["manifest.json"] = Bytes(manifest.begin(), manifest.end());
    entries["z-after"] = Bytes(64, '"');
    const Bytes bytes = package_of(entries);
    EXPECT_FALSE(load_package_with_warnings(bytes));
    EXPECT_FALSE(read_editor_state(bytes));
    (void)read_loaded_editor_state(bytes);  // any answer, within the bytes
  }
}

TEST(EditorStateSection, FreshPackageReadsAsTheDefaultState) {
  EXPECT_EQ(*read_editor_state(fresh_package()), default_editor_state());
}

TEST(EditorStateSection, DefaultStateIsStoredSortedWithStoredSpellings) {
  const Bytes bytes = *write_editor_state(fresh_package(), default_editor_state());
  const std::string text = manifest_text(bytes);
  // Keys appear in alphabetical order. Floats are widened to double before printing, so 0.45f
  // becomes 0.44999998807907104, and whole values keep their ".0". The integer subdivisions value
  // has no decimal point.
  EXPECT_NE(
      text.find(R"("activeTool":"move","camera":{"distance":6.0,"orthographicScale":4.5,)"
                R"("pitch":0.44999998807907104,"projection":"perspective","target":{"x":0.0,"y":1.0,"z":0.0},)"
                R"("yaw":0.6499999761581421},"grid":{"isVisible":true,"rotationSnapDegrees":15.0,"subdivisions":4})"),
      std::string::npos)
      << text;
  // Searched for separately because keys such as "metadata" or "scene" sort between "grid" and
  // "selection". Absent active ids are stored as null and empty id sets as [], rather than being
  // left out.
  EXPECT_NE(
      text.find(R"("selection":{"activeEdgeID":null,"activeFaceID":null,"activeObjectID":null,)"
                R"("activeVertexID":null,"edgeIDs":[],"faceIDs":[],"mode":"object","objectIDs":[],"vertexIDs":[]})"),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find(": "), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(EditorStateSection, StoredGridIsSanitisedOnReading) {
  struct Case {
    std::uint32_t subdivisions;
    float snap;
    std::uint32_t want_subdivisions;
    float want_snap;
  };
  // Subdivisions become a power of two from 1 to 64, with halfway values going up: 6 lies between
  // 4 and 8 and gives 8, while 100 is capped at 64. The snap angle is held between 1 and 180
  // degrees and rounded, so 22.46 gives 22.5.
  const Case cases[] = {{3, 15, 4, 15},    {6, 15, 8, 15},   {12, 15, 16, 15}, {0, 15, 1, 15},       {48, 15, 64, 15},
                        {100, 15, 64, 15}, {4, 0.04f, 4, 1}, {4, 200, 4, 180}, {4, 22.46f, 4, 22.5f}};
  for (const Case& c : cases) {
    EditorState state;
    // Visibility is false, unlike the default, so replacing the whole grid with defaults instead
    // of correcting one value would be noticed.
    state.grid = GridState{c.subdivisions, c.snap, false};
    auto back = read_editor_state(*write_editor_state(fresh_package(), state));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->grid.subdivisions, c.want_subdivisions) << c.subdivisions;
    EXPECT_FLOAT_EQ(back->grid.rotation_snap_degrees, c.want_snap) << c.snap;
    EXPECT_FALSE(back->grid.is_visible);
  }
}

TEST(EditorStateSection, MissingModelFailsToReadButIsCreatedByWriting) {
  // The empty path selects the manifest's root object.
  const Bytes no_model = edit_manifest(fresh_package(), [](JsonValue& m) { object_at(m, {}).erase("model"); });
  auto read = read_editor_state(no_model);
  ASSERT_FALSE(read);
  EXPECT_TRUE(std::holds_alternative<PackageError::InvalidManifest>(read.error().detail));

  auto written = write_editor_state(no_model, rich_state());
  ASSERT_TRUE(written);
  EXPECT_EQ(*read_editor_state(*written), rich_state());
}

// Unlike a missing model, a state object lacking these members is not an error; each one falls
// back to its default.
TEST(EditorStateSection, StateWithoutEditorMembersReadsAsDefault) {
  const Bytes bytes = edit_manifest(fresh_package(), [](JsonValue& m) {
    JsonObject& state = object_at(m, {"model", "state"});
    for (const char* key : {"camera", "grid", "selection", "activeTool"}) state.erase(key);
  });
  EXPECT_EQ(*read_editor_state(bytes), default_editor_state());
}

TEST(EditorStateSection, OtherWritersSpellingIsReadAndRewritten) {
  const std::string id = to_string(test_id(30));
  const Bytes bytes = edit_manifest(fresh_package(), [&](JsonValue& m) {
    // Replaces the whole selection, so the vertex, edge and face members are absent too and
    // reading must still succeed.
    at(m, {"model", "state", "selection"}) = JsonValue(JsonObject{{"mode", JsonValue("object")},
                                                                  {"objectIds", JsonValue(JsonArray{JsonValue(id)})},
                                                                  {"activeObjectId", JsonValue(id)}});
  });
  auto state = read_editor_state(bytes);
  ASSERT_TRUE(state) << package_error_text(state.error());
  EXPECT_EQ(state->selection.active_object_id, test_id(30));
  EXPECT_TRUE(state->selection.object_ids.contains(test_id(30)));

  const std::string text = manifest_text(*write_editor_state(bytes, *state));
  EXPECT_NE(text.find(R"("objectIDs":[")" + id + "\"]"), std::string::npos);
  EXPECT_NE(text.find(R"("activeObjectID":")" + id + "\""), std::string::npos);
  // The old key has to go, or the manifest would hold the same selection under two spellings.
  EXPECT_EQ(text.find("objectIds"), std::string::npos);
}

TEST(EditorStateSection, WritingChangesOnlyTheManifest) {
  PackageEntries entries = entries_of(fresh_package());
  entries["previews/thumbnail.png"] = Bytes{0x89, 'P', 'N', 'G'};
  const Bytes before = package_of(entries);
  const PackageEntries after = entries_of(*write_editor_state(before, rich_state()));
  // The size check catches added entries, which the loop over the original entries would not see.
  ASSERT_EQ(after.size(), entries.size());
  for (const auto& [path, bytes] : entries) {
    if (path != "manifest.json") {
      EXPECT_EQ(after.at(path), bytes) << path;
    }
  }
  // Guards against a write that passes the other checks by changing nothing.
  EXPECT_NE(after.at("manifest.json"), entries.at("manifest.json"));
}

TEST(EditorStateSection, BadPackagesFailBothWays) {
  const Bytes junk{'j', 'u', 'n', 'k'};
  PackageEntries no_manifest = entries_of(fresh_package());
  no_manifest.erase("manifest.json");
  const Bytes missing = package_of(no_manifest);
  const Bytes not_json = with_manifest(fresh_package(), "{");
  // A model of the wrong type is refused by the writer as well, whereas an absent model is
  // created.
  const Bytes numeric_model = edit_manifest(fresh_package(), [](JsonValue& m) { at(m, {"model"}) = JsonValue(1.5); });

  // Compares only which alternative the error holds, so details carried inside it do not affect
  // these checks.
  auto kind = [](const PackageError& error) { return error.detail.index(); };
  const auto container = PackageError{PackageError::Container{}}.detail.index();
  const auto missing_manifest = PackageError{PackageError::MissingManifest{}}.detail.index();
  const auto invalid = PackageError{PackageError::InvalidManifest{}}.detail.index();

  EXPECT_EQ(kind(read_editor_state(junk).error()), container);
  EXPECT_EQ(kind(write_editor_state(junk, rich_state()).error()), container);
  EXPECT_EQ(kind(read_editor_state(missing).error()), missing_manifest);
  EXPECT_EQ(kind(write_editor_state(missing, rich_state()).error()), missing_manifest);
  EXPECT_EQ(kind(read_editor_state(not_json).error()), invalid);
  EXPECT_EQ(kind(write_editor_state(not_json, rich_state()).error()), invalid);
  EXPECT_EQ(kind(read_editor_state(numeric_model).error()), invalid);
  EXPECT_EQ(kind(write_editor_state(numeric_model, rich_state()).error()), invalid);
  EXPECT_EQ(package_error_text(read_editor_state(missing).error()), "Rulka package has no manifest.json");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
