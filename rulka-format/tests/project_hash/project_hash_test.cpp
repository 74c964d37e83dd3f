/*
 * Checks the JSON text a project is hashed from and the hash itself. write_project_hash_json
 * streams the text to a sink in pieces, hash_text joins them, and the tests compare project_hash
 * with siphash13 over that joined text. One group of tests fixes the spelling of the text, another
 * which changes move the hash, and the rest vary the number of cores, cancel the work or make the
 * sink fail. Most start from small_model and alter one thing, while pinned_model fixes exact bytes
 * that must stay the same between builds.
 */
#include "rulka/format/project_hash/project_hash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "rulka/base/codec.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/siphash.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/records/record.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/one_core.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// Joins the pieces in the order the sink receives them. It uses EXPECT_TRUE because the ASSERT
// macros return without a value and so cannot stand in a function that returns a string.
std::string hash_text(const ProjectModel& model) {
  std::string text;
  auto written = write_project_hash_json(model, [&](std::string_view bytes) -> std::expected<void, ByteSinkError> {
    text.append(bytes);
    return {};
  });
  EXPECT_TRUE(written);
  return text;
}

// A plain project: one object named "Box" with a one-triangle mesh.
ProjectModel small_model() {
  ProjectModel model;
  model.id = test_id(1);
  model.title = "T";
  model.metadata.created_at = JsonValue(10.5);
  model.metadata.modified_at = JsonValue(nullptr);
  model.layers = default_layers();
  model.render_settings = default_render_settings();
  SceneObject object;
  object.id = test_id(2);
  object.name = "Box";
  object.mesh.id = test_id(3);
  // Vertices take ids 10 to 12, the face 20 and the edge 30. Tests below rebuild the expected text
  // from these numbers, so changing one here breaks them.
  for (std::uint32_t i = 0; i < 3; ++i) object.mesh.vertices.push_back(Vertex{test_id(10 + i), {float(i), 0, 0}});
  object.mesh.faces.push_back(
      Face{test_id(20), {test_id(10), test_id(11), test_id(12)}, std::nullopt, {{0, 0}, {1, 0}, {0, 1}}, std::nullopt});
  object.mesh.edges.push_back(Edge{test_id(30), {test_id(10), test_id(11)}, 0});
  model.objects.push_back(object);
  model.project_unit = ProjectUnit::meters;
  return model;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ProjectHashText, TopLevelMembersInOrder) {
  const std::string text = hash_text(small_model());
  EXPECT_TRUE(
      text.starts_with(R"({"metadata":{"author":"","summary":"","tags":[],"createdAt":10.5,"modifiedAt":null},)"
                       R"("layers":[{"id":"00000000-0000-0000-0000-000000000101","name":"Default","isVisible":true}],)"
                       R"("animation":{)"))
      << text;
  std::size_t at = 0;
  for (const char* key :
       {"\"metadata\":", "\"layers\":", "\"animation\":", "\"referenceImage\":null,\"renderSettings\":",
        "\"document_id\":\"", "\"name\":\"T\",\"objects\":[", "\"materials\":[]", "\"projectUnit\":\"meters\"",
        "\"symmetry\":{\"axes\":[]}}"}) {
    // The search starts at the previous hit, so a key that is present but too early in the text is
    // not found and the order is checked too.
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " after " << at << " in " << text;
    at = found;
  }
  EXPECT_TRUE(contains(text, "\"document_id\":\"" + to_string(test_id(1)) + "\""));
  EXPECT_TRUE(text.ends_with("\"symmetry\":{\"axes\":[]}}"));
  // Looks for a space from the render settings to the end, since the text has to be compact there.
  EXPECT_EQ(text.find(' ', text.find("\"renderSettings\"")), std::string::npos);
}

TEST(ProjectHashText, ObjectsStartWithComponentsOnlyWhenPresent) {
  ProjectModel model = small_model();
  EXPECT_TRUE(contains(hash_text(model), "\"objects\":[{\"layerID\":null,\"id\":"));
  // The components are present but hold nothing set by the test; being present is enough for the
  // member to be written, and it then comes before layerID.
  model.objects[0].components = SceneComponents{};
  EXPECT_TRUE(contains(hash_text(model), "\"objects\":[{\"components\":{"));
}

TEST(ProjectHashText, EdgeCreaseFollowsTheStoredRule) {
  struct Case {
    float crease;
    const char* written;
  };
  // A crease of zero or below is left out. NaN is written, as null, so the rule is "leave out when
  // at most zero" and not "write when above zero", since NaN fails both comparisons.
  const Case cases[] = {{0.0f, "\"vertexIDs\":[\"%1\",\"%2\"]}"},
                        {-1.0f, "\"vertexIDs\":[\"%1\",\"%2\"]}"},
                        {0.25f, "\"vertexIDs\":[\"%1\",\"%2\"],\"crease\":0.25}"},
                        {std::numeric_limits<float>::quiet_NaN(), "\"vertexIDs\":[\"%1\",\"%2\"],\"crease\":null}"}};
  for (const Case& c : cases) {
    ProjectModel model = small_model();
    model.objects[0].mesh.edges[0].crease = c.crease;
    std::string want = c.written;
    // %1 and %2 stand for the ids of the edge's two vertices, which are only known at run time.
    want.replace(want.find("%1"), 2, to_string(test_id(10)));
    want.replace(want.find("%2"), 2, to_string(test_id(11)));
    EXPECT_TRUE(contains(hash_text(model), "\"edges\":[{\"id\":\"" + to_string(test_id(30)) + "\"," + want))
        << c.crease;
  }
}

TEST(ProjectHashText, FaceWithoutMaterialOrPaintHasThreeMembers) {
  const std::string ids =
      "\"" + to_string(test_id(10)) + "\",\"" + to_string(test_id(11)) + "\",\"" + to_string(test_id(12)) + "\"";
  // The brace directly after uvs shows that an absent material or paint leaves no member behind,
  // not even a null.
  EXPECT_TRUE(contains(hash_text(small_model()),
                       "\"faces\":[{\"id\":\"" + to_string(test_id(20)) + "\",\"vertexIDs\":[" + ids +
                           "],\"uvs\":[{\"x\":0.0,\"y\":0.0},{\"x\":1.0,\"y\":0.0},{\"x\":0.0,\"y\":1.0}]}]"));
}

TEST(ProjectHashText, FloatsInTheirShortestForm) {
  ProjectModel model = small_model();
  // 0.1f must come out as 0.1; widened to double first it would read 0.10000000149011612. JSON has
  // no infinity, so that becomes null.
  model.objects[0].mesh.vertices[0].position = {0.1f, 1.0f, std::numeric_limits<float>::infinity()};
  EXPECT_TRUE(contains(hash_text(model), "\"position\":{\"x\":0.1,\"y\":1.0,\"z\":null}"));
}

TEST(ProjectHashText, FaceCoordinatesFlatWithUpperCaseIds) {
  ProjectModel model = small_model();
  UvMap map;
  map.id = test_id(40);
  map.name = "UVMap";
  model.objects[0].uv_workspace.maps.push_back(map);
  // The map is written as one flat array in which a face id is followed by its coordinates, so an
  // empty map gives [] and not {}.
  EXPECT_TRUE(contains(hash_text(model), "\"faceCoordinates\":[]"));
  model.objects[0].uv_workspace.maps[0].face_coordinates[test_id(0xABC)] = {{0.5f, 0.25f}};
  // Face ids used as keys here are in upper case, unlike the ids written elsewhere in the text,
  // which match to_string.
  EXPECT_TRUE(contains(hash_text(model), "\"faceCoordinates\":[\"" + to_upper_uuid_string(test_id(0xABC)) +
                                             "\",[{\"x\":0.5,\"y\":0.25}]]"));
}

TEST(ProjectHashText, CarriesTheWholeMesh) {
  ProjectModel model = small_model();
  model.objects[0].mesh = build_box_mesh(2.0f);
  const std::string text = hash_text(model);
  std::size_t positions = 0;
  // Each search starts one character past the last hit, so no position is counted twice.
  for (std::size_t at = text.find("\"position\":{"); at != std::string::npos;
       at = text.find("\"position\":{", at + 1)) {
    ++positions;
  }
  // Eight vertices, plus the object transform's own position.
  EXPECT_EQ(positions, 9u);
}

TEST(ProjectHash, IsSipHashOfTheText) {
  const ProjectModel model = small_model();
  const std::string text = hash_text(model);
  // Compares with a hash taken over the joined text in one go, so it must not matter how the text
  // was cut into pieces. The second check catches anything that varies between two calls.
  EXPECT_EQ(project_hash(model),
            siphash13(0, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  EXPECT_EQ(project_hash(model), project_hash(model));
}

// Changes that touch what is stored change the hash; the rest does not.
TEST(ProjectHash, FollowsModelChangesOnly) {
  ScopedSeededIds ids(3);
  Document document = create_editor(small_model());
  const std::uint64_t base = project_hash(document);

  // Selection, active tool, revision, transform overrides and active material lie outside the
  // model, so changing them together must leave the hash alone.
  Document view = document;
  view.selection.face_ids.insert(test_id(20));
  view.selection.mode = ComponentSelectionMode::face;
  view.active_tool = static_cast<CommandId>(12);
  view.revision += 5;
  view.transform_overrides[test_id(2)] = Transform{{4, 4, 4}, {}, {1, 1, 1}};
  view.active_material_id = test_id(99);
  EXPECT_EQ(project_hash(view), base);

  const std::function<void(ProjectModel&)> changes[] = {
      [](ProjectModel& m) { m.title = "Say \"hi\""; },
      [](ProjectModel& m) { m.objects[0].name = "Other"; },
      [](ProjectModel& m) { m.objects[0].mesh.vertices[1].position.y = 1e-7f; },
      [](ProjectModel& m) { m.symmetry.axes.insert(SymmetryAxis::y); },
      [](ProjectModel& m) { m.objects[0].hidden_face_ids.insert(test_id(20)); },
      [](ProjectModel& m) {
        m.reference_image = new_reference_image_overlay("a.png", {1, 2, 3});
      },
  };
  for (const auto& change : changes) {
    // Each change is made to a fresh copy, so one that has no effect cannot hide behind an earlier
    // one.
    Document changed = document;
    change(changed.model);
    EXPECT_NE(project_hash(changed), base);
  }
}

TEST(ProjectHash, ReplacingPictureBytesChangesIt) {
  ProjectModel model = small_model();
  model.reference_image = new_reference_image_overlay("a.png", {1, 2, 3});
  const std::uint64_t before = project_hash(model);
  // Only the last byte differs. The length, name and id stay as they were, so the hash has to
  // depend on the picture's content.
  model.reference_image->image_data = SharedBytes({1, 2, 4});
  EXPECT_NE(project_hash(model), before);
  // Bytes 1, 2, 4 split into the six-bit groups 0, 16, 8, 4, which base64 writes as A, Q, I, E.
  EXPECT_TRUE(contains(hash_text(model), "\"imageData\":\"AQIE\""));
}

// A long picture or atlas goes into the hash in pieces; its text is the
// base64 of all its bytes at once, over every piece boundary.
TEST(ProjectHashText, LongPictureAndAtlasTextIsTheirWholeBase64) {
  ProjectModel model = small_model();
  // Base64 turns three bytes into four characters. The sizes cover no bytes, a single byte, both
  // sides of 24,576, which is a multiple of three, and a longer run; 24,575 leaves two bytes over
  // and 24,577 leaves one.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{24'575}, std::size_t{24'577}, std::size_t{50'002}}) {
    std::vector<std::uint8_t> bytes(size);
    // The i / 7 term keeps the pattern from repeating every 256 bytes, so a piece that is dropped,
    // repeated or swapped changes the text.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
    model.reference_image = new_reference_image_overlay("a.png", bytes);
    MaterialAtlas atlas;
    atlas.width = 1;
    // The atlas is one texel wide and its height follows the picture size. At two bytes a texel,
    // size 24,575 gives 12,288 texels and 24,576 bytes, and size 0 still gives one texel.
    atlas.height = static_cast<std::uint32_t>(size / 2 + 1);
    atlas.texels.resize(atlas.height);
    for (std::size_t i = 0; i < atlas.texels.size(); ++i) atlas.texels[i] = static_cast<std::uint16_t>(i * 40'503);
    model.objects[0].uv_workspace.material_atlas = atlas;
    std::vector<std::uint8_t> texel_bytes;
    // Texels are expected low byte first, built by shifting so that the result does not depend on
    // the machine's byte order.
    for (const std::uint16_t texel : atlas.texels) {
      texel_bytes.push_back(static_cast<std::uint8_t>(texel & 0xFF));
      texel_bytes.push_back(static_cast<std::uint8_t>(texel >> 8));
    }
    const std::string text = hash_text(model);
    EXPECT_TRUE(contains(text, "\"imageData\":\"" + base64_encode(bytes) + "\",")) << size;
    EXPECT_TRUE(contains(text, "\"texelData\":\"" + base64_encode(texel_bytes) + "\"}")) << size;
    EXPECT_EQ(project_hash(model),
              siphash13(0, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        << size;
  }
}

// Hidden faces are a hash set: hiding and unhiding, or building the same set
// in another order, must not look like a change.
TEST(ProjectHash, IgnoresSetOrder) {
  ProjectModel model = small_model();
  model.objects[0].mesh = build_box_mesh(2.0f);
  const std::uint64_t shown = project_hash(model);
  IdSet forward;
  IdSet backward;
  const auto& faces = model.objects[0].mesh.faces;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    forward.insert(faces[i].id);
    // Inserts the same ids from the other end, so both sets have equal members but a different
    // history.
    backward.insert(faces[faces.size() - 1 - i].id);
  }
  ProjectModel a = model;
  a.objects[0].hidden_face_ids = forward;
  ProjectModel b = model;
  b.objects[0].hidden_face_ids = backward;
  // A different number of buckets can change the order in which the set is walked, beyond what the
  // order of insertion does.
  b.objects[0].hidden_face_ids.rehash(512);
  // Comparing the texts shows where they differ; two unequal hashes would not.
  EXPECT_EQ(hash_text(a), hash_text(b));

  // After the insert and erase the set is empty again, though it may keep the buckets it grew, and
  // the hash must return to its first value.
  model.objects[0].hidden_face_ids.insert(faces[2].id);
  model.objects[0].hidden_face_ids.erase(faces[2].id);
  EXPECT_EQ(project_hash(model), shown);
}

// A project with every kind of record and a mesh long enough for helper
// threads to write it in blocks; its sets hold one member each, so the text
// does not depend on the id hasher's key.
ProjectModel pinned_model() {
  // Ids drawn while this model is built come from a fixed seed, since fresh random ones would give
  // another text on each run.
  ScopedSeededIds ids(5);
  ProjectModel model = small_model();
  model.title = "Pinned \"desk\"\n\u00e9";
  model.metadata.author = "Ana";
  model.metadata.tags = {"lamp", "desk"};
  model.metadata.modified_at = JsonValue(JsonObject{{"zeta", JsonValue(std::uint64_t{7})}, {"by", JsonValue("hand")}});
  model.materials = {
      Material{test_id(901), "Clay", {0.8f, 0.7f, 0.6f, 1}},
      Material{test_id(902), "Glass", {0.2f, 0.4f, 0.9f, 0.5f}, MaterialFamily::glass, 0.05f, 0, 1, 0, 0}};
  // 3,001 is one more than a multiple of three, so the pinned base64 ends in padding.
  model.reference_image = new_reference_image_overlay("front.png", std::vector<std::uint8_t>(3001, 0x5A));
  model.reference_image->id = test_id(800);
  model.render_settings.scene_camera_id = test_id(2);
  model.render_settings.sun_time_of_day = 7.3f;
  model.symmetry.axes = {SymmetryAxis::x};

  // box refers into model.objects, and the push_back at the end may move the elements, so changes
  // to this object have to be made before then.
  SceneObject& box = model.objects[0];
  box.components = SceneComponents{};
  box.components->camera = SceneCamera{SceneCameraProjection::orthographic, 0.7f, 3.0f, 0.1f, 50.0f};
  box.transform = Transform{{1, 2, 3}, {0.1f, 0.2f, 0.3f}, {2, 2, 0.5f}};
  box.hidden_face_ids = {test_id(20)};
  box.subdivision_level = 2;
  box.quick_palette_material_ids = std::vector<Uuid>{test_id(902)};

  SceneObject grid;
  grid.id = test_id(50);
  grid.name = "Grid";
  grid.mesh = large_mesh(20'000);
  // NaN, negative zero and a very small number pin how unusual floats are spelled in the text.
  grid.mesh.vertices[17].position = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-30f};
  // Infinity is above zero, so this crease is written, unlike a zero one.
  grid.mesh.edges[3].crease = std::numeric_limits<float>::infinity();
  grid.uv_workspace = new_uv_workspace(grid.mesh);
  UvMap& map = grid.uv_workspace.maps.front();
  // Each coordinate is computed from its own old value alone, so the order in which the map is
  // walked has no effect on the result.
  for (auto& [face_id, coordinates] : map.face_coordinates) {
    for (Vector2& uv : coordinates) uv = {uv.x * 0.3f + 0.1f, uv.y / 3.0f};
  }
  map.seam_edges.insert(make_uv_edge_key(grid.mesh.edges[0].vertex_ids[0], grid.mesh.edges[0].vertex_ids[1]));
  MaterialAtlas atlas;
  atlas.width = 3;
  atlas.height = 2;
  atlas.material_ids = {test_id(901)};
  // Six texels for an atlas 3 wide and 2 high, with kNoAtlasMaterial among them.
  atlas.texels = {0, kNoAtlasMaterial, 0, 1, 0, 0};
  grid.uv_workspace.material_atlas = atlas;
  model.objects.push_back(std::move(grid));
  return model;
}

// The bytes themselves are pinned: however the writer is arranged, a
// project saved before keeps its hash and does not open as changed.
constexpr std::size_t kPinnedTextSize = 13'492'026;
// Both constants depend on everything pinned_model builds, including its mesh and id helpers, so a
// change to that model moves them just as a change to the writer does.
constexpr std::uint64_t kPinnedHash = 0x39a86e65c29f90baULL;

TEST(ProjectHash, PinnedForAFixedProject) {
  const ProjectModel model = pinned_model();
  const std::string text = hash_text(model);
  // The size is checked before the hash, as it tells whether text was added or lost, which the
  // hash cannot.
  EXPECT_EQ(text.size(), kPinnedTextSize);
  EXPECT_EQ(project_hash(model), kPinnedHash);
  // Held until the end of the test, so the second hash runs on one core and must match the one
  // made with the cores normally available.
  const test::OneCore one_core;
  EXPECT_EQ(project_hash(model), kPinnedHash);
}

// The value project_hash is measured against: the text is joined in memory first and then hashed
// in a single call.
std::uint64_t text_hash(const ProjectModel& model) {
  const std::string text = hash_text(model);
  return siphash13(0, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A grid object whose faces have ids drawn at random, so that its UV map's
// entries spread over every range of first bytes.
SceneObject spread_grid(std::uint32_t id, std::size_t faces) {
  SceneObject object;
  object.id = test_id(id);
  object.name = "Grid " + std::to_string(id);
  object.mesh = large_mesh(faces);
  // The ids have to be replaced before the UV workspace is made, because its map is keyed by face
  // id and would otherwise hold ids that no face has.
  for (Face& face : object.mesh.faces) face.id = new_uuid();
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

// Written on threads of their own, the long lists give the text a plain
// write gives, on any number of cores: lists just short of and past the
// length handed over, a map whose entries crowd into one range of first
// bytes and maps spread over all of them, painted faces among plain ones,
// big objects back to back, and many small objects whose text alone fills
// the pieces held.
TEST(ProjectHash, OnAnyNumberOfCoresIsSipHashOfTheText) {
  ScopedSeededIds ids(11);
  // Takes the objects by value and moves them in, which spares copies of large meshes. The small
  // "Box" object stays in front of them.
  const auto with = [](std::vector<SceneObject> objects) {
    ProjectModel model = small_model();
    for (SceneObject& object : objects) model.objects.push_back(std::move(object));
    return model;
  };
  // Unlike spread_grid, this keeps the face ids that large_mesh assigns, which is what makes the
  // entries of its map crowd together.
  const auto plain_grid = [](std::uint32_t id, std::size_t faces) {
    SceneObject object;
    object.id = test_id(id);
    object.mesh = large_mesh(faces);
    object.uv_workspace = new_uv_workspace(object.mesh);
    return object;
  };
  std::vector<SceneObject> small_objects;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    SceneObject object;
    object.id = test_id(5000 + i);
    object.name = "Small";
    object.mesh = sample_mesh();
    small_objects.push_back(std::move(object));
  }
  struct Case {
    const char* name;
    ProjectModel model;
  };
  // The 400 and 529 face grids lie on either side of the length at which lists are handed over. If
  // that length changes, these two numbers have to move with it.
  const Case cases[] = {
      {"lists short of being handed over", with({plain_grid(40, 400)})},
      {"lists just past it", with({plain_grid(41, 529)})},
      {"a map in one range", with({plain_grid(42, 5000)})},
      {"maps over every range, back to back", with({spread_grid(43, 9000), spread_grid(44, 20'000)})},
      {"many small objects", with(std::move(small_objects))},
  };
  for (const Case& c : cases) {
    // Computed once, before the number of cores is limited, so each run below is compared with the
    // same value.
    const std::uint64_t expected = text_hash(c.model);
    for (const int cores : {1, 2, 3, 64}) {
      // Lives for one turn of the loop, so each count applies to a single hash.
      const test::FirstCores held(cores);
      EXPECT_EQ(project_hash(c.model), expected) << c.name << " on " << cores << " cores";
    }
  }
}

// A hash on a thread bound to long work stops when that work is cancelled,
// its helpers with it.
TEST(ProjectHash, StopsWhenCancelled) {
  ScopedSeededIds ids(12);
  ProjectModel model = small_model();
  // Four grids of 20,000 faces give long lists for helper threads to work on, so cancelling has to
  // reach them as well as the calling thread.
  for (std::uint32_t i = 0; i < 4; ++i) model.objects.push_back(spread_grid(60 + i, 20'000));
  for (const int cores : {1, 2, 64}) {
    const test::FirstCores held(cores);
    WorkProgress progress;
    // Cancelling before the hash begins keeps the test free of timing: the work finds the request
    // already made.
    progress.request_cancel();
    // The scope holds a pointer to progress. Declared after it, the scope is destroyed first, so
    // the pointer does not outlive what it points to.
    const WorkScope scope(&progress);
    EXPECT_THROW((void)project_hash(model), WorkCancelled) << cores << " cores";
  }
}

TEST(ProjectHashSink, FirstErrorStopsTheWrite) {
  ProjectModel model = small_model();
  // The mesh is large enough to need many pieces, so a writer that ignored the error would call
  // the sink again and raise the count above 1.
  model.objects[0].mesh = large_mesh(2000);
  int calls = 0;
  auto written = write_project_hash_json(model, [&](std::string_view) -> std::expected<void, ByteSinkError> {
    ++calls;
    return std::unexpected(ByteSinkError{"disk full"});
  });
  ASSERT_FALSE(written);
  // The sink's own error has to come back unchanged, for the caller to report.
  EXPECT_EQ(written.error().message, "disk full");
  EXPECT_EQ(calls, 1);
}

// The text is streamed: on one core no piece handed to the sink is larger
// than a small buffer plus the largest single value, however large the
// project; where helper threads write a long list, its pieces are blocks of
// about a megabyte.
TEST(ProjectHashSink, PiecesStaySmall) {
  ProjectModel model = small_model();
  model.objects[0].mesh = large_mesh(20'000);
  model.reference_image = new_reference_image_overlay("a.png", std::vector<std::uint8_t>(30'000, 7));
  // Writes the project once and returns the length of its largest piece. It runs twice below, with
  // one core and then with the cores normally available.
  const auto pieces = [&] {
    std::size_t total = 0;
    std::size_t largest = 0;
    auto written = write_project_hash_json(model, [&](std::string_view bytes) -> std::expected<void, ByteSinkError> {
      total += bytes.size();
      largest = std::max(largest, bytes.size());
      return {};
    });
    EXPECT_TRUE(written);
    // Makes sure that the text is far longer than either limit; with a short text the limits would
    // hold even if it came in one piece.
    EXPECT_GT(total, 2'000'000u);
    return largest;
  };
  {
    const test::OneCore one_core;
    // The 30,000 picture bytes become 40,000 base64 characters, the largest single value. With
    // 8,192 for the buffer and 1,024 to spare, the limit is 49,216.
    EXPECT_LT(pieces(), 8192u + 40'000u + 1024u);
  }
  // one_core has gone out of scope, so helper threads may take part. The limit is 2 MiB, about
  // twice the size of a block.
  EXPECT_LT(pieces(), std::size_t{2} << 20);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
