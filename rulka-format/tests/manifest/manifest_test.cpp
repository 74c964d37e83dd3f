/*
 * Turns project models into manifest text and back, and checks both directions down to the exact
 * characters and error messages. Most tests follow one path: a model goes through
 * manifest_for_model, write_manifest_text and read_manifest, and project_model_from_manifest then
 * gives back a model to compare. Others start from hand-written text, often built by with_state,
 * to pin what the reader refuses, fills in, ignores or corrects. Format and version are judged by
 * a separate call after reading. Where a default time matters, a fixed clock must be in place
 * before the text is read.
 */
#include "rulka/format/manifest/manifest.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/fixtures.hpp"
#include "rulka/base/clock.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

// The text of default_render_settings(), which small_project uses, so a changed default has to be
// changed here too. Single-precision values appear widened to double: 1.65 held as a float is
// written 1.649999976158142. Member names are in byte order.
constexpr const char* kRenderSettings =
    R"({"ambientOcclusionRadius":10.5,"ambientOcclusionStrength":1.649999976158142,"areHDRReflectionsEnabled":false,)"
    R"("areReflectionProbesEnabled":true,"areScreenSpaceReflectionsEnabled":false,"areTexturesEnabled":true,)"
    R"("bloomIntensity":0.550000011920929,"bloomRadius":1.350000023841858,"bloomThreshold":1.350000023841858,)"
    R"("environmentIntensity":1.0,"environmentMap":"studio_small_01_1k","environmentRotationDegrees":0.0,)"
    R"("exposure":1.0,"isAmbientOcclusionEnabled":true,"isBloomEnabled":true,"isDiffusePathPreviewEnabled":false,)"
    R"("isEnvironmentEnabled":false,"isStudioRendererEnabled":false,"isTemporalRefinementEnabled":true,)"
    R"("materialPreviewStyle":"material","pathTraceHeight":1080,"pathTraceSamples":128,"pathTraceWidth":1920,)"
    R"("qualityPreset":"realtime","reflectionProbeIntensity":0.6800000071525574,)"
    R"("reflectionProbeRoughnessFloor":0.18000000715255737,"sceneCameraID":null,"smoothNormalAngleDegrees":70.0,)"
    R"("sunTimeOfDay":14.0,"temporalMaxSamples":64,"toneMapper":"aces","usesSceneLights":false,)"
    R"("usesSmoothNormals":false,"vignetteStrength":0.07999999821186066})";

// The first literal is wrapped in std::string because two plain character pointers cannot be
// joined with +. Members are in byte order at every level, so "version" comes last although it
// decides how the package is judged. Whole numbers appear in two forms, such as the camera's 6 and
// the pivot's 0.0, and the comparison is by character, so the difference counts.
const std::string kGolden =
    std::string(
        R"({"format":"astevarulka.package","meshPathsByObjectID":{"00000000-0000-4000-8000-000000000020":)"
        R"("geometry/00000000-0000-4000-8000-000000000020.armesh"},"model":{"state":{"activeTool":"move",)"
        R"("camera":{"distance":6,"orthographicScale":4.5,"pitch":0.45,"projection":"perspective",)"
        R"("target":{"x":0,"y":1,"z":0},"yaw":0.65},"grid":{"isVisible":true,"rotationSnapDegrees":15,)"
        R"("subdivisions":4},"metadata":{"author":"","createdAt":10.5,"id":"00000000-0000-4000-8000-000000000001",)"
        R"("modifiedAt":10.5,"summary":"","tags":[],"title":"T"},"projectUnit":"meters","referenceImage":null,)"
        R"("renderSettings":)") +
    kRenderSettings +
    R"(,"scene":{"animation":{"clips":[],"schemaVersion":2},"layers":[{"id":"00000000-0000-0000-0000-000000000101",)"
    R"("isVisible":true,"name":"Default"}],"materials":[],"objects":[{"childrenIDs":[],"hiddenFaceIDs":[],)"
    R"("id":"00000000-0000-4000-8000-000000000020","isQuickPaletteLocked":false,"isVisible":true,"layerID":null,)"
    R"("mesh":{"edges":[],"faces":[],"id":"00000000-0000-4000-8000-000000000021","vertices":[]},"name":"Box",)"
    R"("parentID":null,"pivot":{"x":0.0,"y":0.0,"z":0.0},"quickPaletteMaterialIDs":null,"subdivisionLevel":0,)"
    R"("transform":{"position":{"x":0.0,"y":0.0,"z":0.0},"rotation":{"x":0.0,"y":0.0,"z":0.0},)"
    R"("scale":{"x":1.0,"y":1.0,"z":1.0}},"uvWorkspace":{"activeMapID":null,"maps":[],"materialAtlas":null}}]},)"
    R"("selection":{"edgeIDs":[],"faceIDs":[],"mode":"object","objectIDs":[],"vertexIDs":[]},)"
    R"("symmetry":{"axes":["x"]}}},"thumbnailPath":"previews/thumbnail.png","version":1})";

// Ids and times are fixed, since a generated id or the current time would make the text differ
// from kGolden on each run. The box has a mesh id but no vertices, edges or faces, and no
// components, which is what keeps the manifest at version 1.
ProjectModel small_project() {
  ProjectModel model;
  model.id = nid(1);
  model.title = "T";
  model.metadata.created_at = JsonValue(10.5);
  model.metadata.modified_at = JsonValue(10.5);
  model.layers = default_layers();
  model.render_settings = default_render_settings();
  SceneObject box;
  box.id = nid(0x20);
  box.name = "Box";
  box.mesh.id = nid(0x21);
  model.objects.push_back(box);
  model.project_unit = ProjectUnit::meters;
  model.symmetry.axes = {SymmetryAxis::x};
  return model;
}

Manifest small_manifest() {
  Manifest manifest = manifest_for_model(small_project());
  // The key is the box's id, nid(0x20), written out as text. It must agree with kGolden.
  manifest.mesh_paths_by_object_id["00000000-0000-4000-8000-000000000020"] =
      "geometry/00000000-0000-4000-8000-000000000020.armesh";
  return manifest;
}

// A manifest text with `state` as the state object's members after "metadata"
// and "scene", which every state needs.
std::string with_state(const std::string& members,
                       const std::string& metadata = R"({"id":"00000000-0000-4000-8000-000000000001","title":"T"})") {
  // `members` is pasted straight after the scene's closing brace, so it must be empty or start
  // with its own comma. There is no "thumbnailPath" here, so each text that reads also shows that
  // this member may be absent.
  return R"({"format":"astevarulka.package","version":1,"meshPathsByObjectID":{},"model":{"state":{"metadata":)" +
         metadata + R"(,"scene":{"objects":[]})" + members + "}}}";
}

// Uses EXPECT and not ASSERT, because an ASSERT can only return from a function without a result.
// After a failure the caller gets an empty Manifest and carries on, so later mismatches in the
// same test may just follow from the first one.
Manifest read_ok(const std::string& text) {
  auto manifest = read_manifest(text);
  // The streamed message is evaluated only when the expectation fails, so error() is not called on
  // a successful read.
  EXPECT_TRUE(manifest) << json_error_text(manifest.error());
  return manifest ? *manifest : Manifest{};
}

TEST(Manifest, SmallProjectWritesItsGoldenTextAndReadsBack) {
  const std::string text = write_manifest_text(small_manifest());
  EXPECT_EQ(text, kGolden);
  const Manifest back = read_ok(text);
  // Reading sanitises the render settings, so this equality also needs the defaults to pass
  // through sanitising unchanged.
  EXPECT_EQ(back, small_manifest());
  EXPECT_EQ(write_manifest_text(back), text);
  EXPECT_EQ(project_model_from_manifest(back), small_project());
}

TEST(Manifest, RichProjectRoundTrips) {
  const ProjectModel project = rich_project();
  const Manifest manifest = manifest_for_model(project);
  EXPECT_EQ(manifest.version, 2u);  // an object has components
  const Manifest back = read_ok(write_manifest_text(manifest));
  ProjectModel expected = project;
  expected.render_settings = sanitize_render_settings(project.render_settings);  // reading sanitises
  EXPECT_EQ(project_model_from_manifest(back), expected);
  // Pretty-printed text reads the same.
  auto value = parse_json(write_manifest_text(manifest));
  ASSERT_TRUE(value);
  std::string spaced = write_manifest_text(back);
  // Puts a line break, a tab and a space after each comma that stands before a quote. The new text
  // is five characters long, and moving on by 4 lands on its last space, just before the quote.
  // The search knows nothing of strings: a string value ending in a comma would get raw line
  // breaks inside it, so the fixture must not hold one.
  for (std::size_t at = 0; (at = spaced.find(",\"", at)) != std::string::npos; at += 4)
    spaced.replace(at, 1, ",\r\n\t ");
  EXPECT_EQ(read_ok(spaced), back);
}

TEST(Manifest, VersionFollowsComponents) {
  ProjectModel project = small_project();
  EXPECT_EQ(manifest_for_model(project).version, 1u);
  // An empty set of components is enough for version 2: being present counts, not what it
  // contains.
  project.objects[0].components = SceneComponents{};
  EXPECT_EQ(manifest_for_model(project).version, 2u);
  EXPECT_EQ(manifest_version_for({}), 1u);
}

TEST(Manifest, FormatAndVersionCheck) {
  struct Case {
    const char* format;
    std::uint32_t version;
    const char* error;  // nullptr: accepted
  };
  // Versions 0 to 2 pass and 3 is the first refused; 4294967295 is the largest value a u32 holds.
  // The name must match exactly, including case and trailing spaces. The double spaces in two of
  // the messages are right: one comes from the name's own trailing space, the other from an empty
  // name between two separators.
  const Case cases[] = {
      {"astevarulka.package", 0, nullptr},
      {"astevarulka.package", 1, nullptr},
      {"astevarulka.package", 2, nullptr},
      {"astevarulka.package", 3, "unsupported Rulka package astevarulka.package version 3"},
      {"astevarulka.package", 4294967295u, "unsupported Rulka package astevarulka.package version 4294967295"},
      {"Astevarulka.package", 1, "unsupported Rulka package Astevarulka.package version 1"},
      {"astevarulka.package ", 1, "unsupported Rulka package astevarulka.package  version 1"},
      {"", 2, "unsupported Rulka package  version 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Manifest manifest = small_manifest();
    manifest.format = c.format;
    manifest.version = c.version;
    // Reading succeeds even for the refused cases, which shows that read_manifest accepts any
    // format name and any u32 version. A caller has to call check_manifest_format itself.
    const Manifest read = read_ok(write_manifest_text(manifest));
    const auto checked = check_manifest_format(read);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked);
      // An accepted case has no error to look at, and its null text must not reach the comparisons
      // below.
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), (PackageError{PackageError::UnsupportedFormat{c.format, c.version}}));
    EXPECT_EQ(package_error_text(checked.error()), c.error);
  }
}

TEST(Manifest, ReadErrors) {
  const std::string meta = R"({"id":"00000000-0000-4000-8000-000000000001","title":"T"})";
  struct Case {
    std::string text;
    std::string message;
  };
  // Most structs may also be arrays of their members in a fixed order, and "invalid length N"
  // gives the index of the first required element that is absent. In ["x",1,[[]]] the state is
  // empty; its first two elements may be left out but the third, the metadata, may not, hence
  // length 2. Metadata itself is refused as an array. A missing id is reported before a wrongly
  // typed author, so {"author":5} names `id`. The last text is cut at 40 characters, just before
  // the closing quote of "version".
  const std::vector<Case> cases = {
      {R"({"format":"astevarulka.package","version":-1,"meshPathsByObjectID":{},"model":{}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"format":"astevarulka.package","version":1.5,"meshPathsByObjectID":{},"model":{}})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"format":"astevarulka.package","version":1,"model":{"state":{}}})", "missing field `metadata`"},
      {R"({"format":"x","version":1,"meshPathsByObjectID":{}})", "missing field `model`"},
      {R"({"format":"x","version":1,"model":{"state":{"metadata":)" + meta + R"(,"scene":{"objects":[]}}}})",
       "missing field `meshPathsByObjectID`"},
      {R"({"format":"x","format":"y"})", "duplicate field `format`"},
      {R"({"version":1})", "missing field `format`"},
      {"[]", "invalid length 0, expected struct Manifest with 4 elements"},
      {R"(["x",1,[]])", "invalid length 0, expected struct ManifestModel with 1 element"},
      {R"(["x",1,[[]]])", "invalid length 2, expected struct ManifestState with 6 elements"},
      {R"(["x",1,[[null,{},)" + meta + ",[]]]]", "invalid length 2, expected struct ManifestScene with 4 elements"},
      {R"(["x",1,[[null,{},)" + meta + ",[null,{},[]]]]]",
       "invalid length 3, expected struct Manifest with 4 elements"},
      {"null", "invalid type: null, expected struct Manifest"},
      {with_state(R"(,"symmetry":null)"), "invalid type: null, expected struct SymmetryState"},
      {with_state(R"(,"renderSettings":null)"), "invalid type: null, expected struct RenderSettingsWire"},
      {R"(["x",1,[[null,null,)" + meta + ",[]]]]", "invalid type: null, expected struct RenderSettingsWire"},
      {with_state(R"(,"projectUnit":"metres")"),
       "unknown variant `metres`, expected one of `millimeters`, `centimeters`, `meters`, `inches`"},
      {with_state("", R"(["00000000-0000-4000-8000-000000000001","T"])"),
       "invalid type: sequence, expected struct ManifestMetadata"},
      {with_state("", R"({"title":"T"})"), "missing field `id`"},
      {with_state("", R"({"id":"00000000-0000-4000-8000-000000000001"})"), "missing field `title`"},
      {with_state("", R"({"author":5})"), "missing field `id`"},
      {with_state("", R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","author":5})"),
       "invalid type: integer `5`, expected a string"},
      {with_state("", R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","tags":["a",1]})"),
       "invalid type: integer `1`, expected a string"},
      {with_state("", R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","tags":"a"})"),
       "invalid type: string \"a\", expected a sequence"},
      {with_state("", R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","author":"a","author":"b"})"),
       "duplicate field `author`"},
      {with_state("", R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","title":"U"})"),
       "duplicate field `title`"},
      {with_state(R"(,"scene":{})"), "duplicate field `scene`"},
      {R"({"format":"x","version":1,"meshPathsByObjectID":{"A":1},"model":{}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"format":"x","version":1,"meshPathsByObjectID":[],"model":{}})", "invalid type: sequence, expected a map"},
      {with_state("") + " {}", "trailing characters"},
      {with_state("").substr(0, 40), "EOF while parsing a string"},
  };
  // Messages are compared whole, so rewording one in the reader breaks its case here. Several
  // texts have more than one fault, which also fixes which is reported first: {"version":1} lacks
  // three members and names `format`.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto manifest = read_manifest(c.text);
    ASSERT_FALSE(manifest);
    EXPECT_EQ(manifest.error().message, c.message);
    EXPECT_GT(manifest.error().line, 0u);
  }
}

TEST(Manifest, AbsentAndNullMembersReadAsTheirDefaults) {
  // Stands in for the current time, which the reader uses for the two metadata times when they are
  // absent.
  ScopedFixedClock clock(777.25);
  // Layers that are absent, null or an empty list must all end as the default layers. The text
  // also has a number as "thumbnailPath", which does not stop the reading.
  for (const char* layers : {"", R"(,"layers":null)", R"(,"layers":[])"}) {
    SCOPED_TRACE(layers);
    const std::string text =
        R"({"format":"astevarulka.package","version":1,"meshPathsByObjectID":{},"model":{"state":)"
        R"({"metadata":{"id":"00000000-0000-4000-8000-000000000001","title":"T"},"scene":{"objects":[])" +
        std::string(layers) + R"(},"referenceImage":null,"projectUnit":null}},"thumbnailPath":7})";
    const Manifest manifest = read_ok(text);
    const ManifestState& state = manifest.model.state;
    EXPECT_EQ(state.scene.layers, default_layers());
    EXPECT_FALSE(state.reference_image);
    // Null is allowed for this member and leaves it unset; the change to meters comes later, in
    // project_model_from_manifest. For "symmetry" and "renderSettings" null is an error, as
    // ReadErrors shows.
    EXPECT_FALSE(state.project_unit);
    EXPECT_EQ(state.render_settings, default_render_settings());
    EXPECT_EQ(state.symmetry, SymmetryState{});
    EXPECT_EQ(state.scene.animation, AnimationLibrary{});
    EXPECT_TRUE(state.scene.materials.empty());
    EXPECT_EQ(state.metadata.project.author, "");
    EXPECT_TRUE(state.metadata.project.tags.empty());
    EXPECT_EQ(state.metadata.project.created_at, JsonValue(777.25));
    EXPECT_EQ(state.metadata.project.modified_at, JsonValue(777.25));
    EXPECT_EQ(project_model_from_manifest(manifest).project_unit, ProjectUnit::meters);
  }
}

TEST(Manifest, PresentRenderSettingsAreSanitisedAndEditorMembersIgnored) {
  const Manifest manifest =
      read_ok(with_state(R"(,"renderSettings":{"pathTraceSamples":3,"exposure":100},"camera":5,"selection":"x",)"
                         R"("grid":null,"activeTool":[])"));
  // Values out of range are moved, not refused: 3 samples become 4 and an exposure of 100 becomes
  // 4. The camera, selection, grid and tool in the text have the wrong types and still raise no
  // error.
  EXPECT_EQ(manifest.model.state.render_settings.path_trace_samples, 4u);
  EXPECT_EQ(manifest.model.state.render_settings.exposure, 4.0f);
}

TEST(Manifest, MetadataIsFlattenedAndKeepsFreeTimes) {
  ScopedFixedClock clock(5);
  const Manifest manifest = read_ok(
      with_state("", R"({"tags":["a","b"],"createdAt":null,"id":"00000000-0000-4000-8000-000000000001","note":{"x":1},)"
                     R"("title":"T","author":"Ana","modifiedAt":{"when":"now"}})"));
  const ProjectMetadata& project = manifest.model.state.metadata.project;
  EXPECT_EQ(project.author, "Ana");
  EXPECT_EQ(project.summary, "");
  EXPECT_EQ(project.tags, (std::vector<std::string>{"a", "b"}));
  // A time that is present but null stays null; the clock fills in only a time that is absent, as
  // for modifiedAt below.
  EXPECT_TRUE(project.created_at.is_null());
  EXPECT_EQ(project.modified_at, JsonValue(JsonObject{{"when", JsonValue("now")}}));
  const std::string text = write_manifest_text(manifest);
  // The unknown member "note" is gone, the absent summary is written as an empty string, and the
  // members come out in byte order whatever order they were read in.
  EXPECT_NE(text.find(R"("metadata":{"author":"Ana","createdAt":null,"id":"00000000-0000-4000-8000-000000000001",)"
                      R"("modifiedAt":{"when":"now"},"summary":"","tags":["a","b"],"title":"T"})"),
            std::string::npos)
      << text;

  const Manifest created_only =
      read_ok(with_state("", R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","createdAt":3})"));
  EXPECT_EQ(created_only.model.state.metadata.project.created_at, JsonValue(std::uint64_t{3}));
  EXPECT_EQ(created_only.model.state.metadata.project.modified_at, JsonValue(5.0));
}

// Unlike a struct, where a repeated member is a "duplicate field" error, this table takes repeats:
// "A" is first geometry/1 and ends as geometry/3.
TEST(Manifest, MeshPathTableKeepsTheLastOfARepeatedKey) {
  const Manifest manifest = read_ok(
      R"({"format":"astevarulka.package","version":1,"meshPathsByObjectID":{"A":"geometry/1","B":"geometry/2","A":"geometry/3"},)"
      R"("model":{"state":{"metadata":{"id":"00000000-0000-4000-8000-000000000001","title":"T"},"scene":{"objects":[]}}}})");
  EXPECT_EQ(manifest.mesh_paths_by_object_id,
            (std::map<std::string, std::string>{{"A", "geometry/3"}, {"B", "geometry/2"}}));
}

// JSON has no way to write NaN or infinity, so the text must still parse, and each such number
// must come back finite. The far clip and the roughness have no check of their own; they are
// covered by the read succeeding.
TEST(Manifest, NonFiniteNumbersStillReadBack) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  ProjectModel project = rich_project();
  project.objects[1].transform.position.x = kNan;
  project.objects[1].transform.scale.z = -kInf;
  project.objects[0].mesh.vertices[0].position.y = kInf;
  project.render_settings.sun_time_of_day = kNan;
  project.render_settings.exposure = kInf;
  project.reference_image->opacity = kNan;
  project.reference_image->center_y = kInf;
  project.objects[1].components->camera->far_clip = kNan;
  project.materials[0].roughness = kInf;
  const Manifest back = read_ok(write_manifest_text(manifest_for_model(project)));
  const ProjectModel model = project_model_from_manifest(back);
  EXPECT_EQ(model.objects[1].transform.position.x, 0.0f);
  // The fallback depends on the member: a scale returns to 1 and a position to 0.
  EXPECT_EQ(model.objects[1].transform.scale.z, 1.0f);
  EXPECT_EQ(model.objects[0].mesh.vertices[0].position.y, 0.0f);
  EXPECT_EQ(model.render_settings.sun_time_of_day, 14.0f);
  // Infinity gives the default of 1, not the upper limit of 4 that a large finite exposure such as
  // 100 is moved to.
  EXPECT_EQ(model.render_settings.exposure, 1.0f);
  EXPECT_EQ(model.reference_image->opacity, ReferenceImageOverlay{}.opacity);
  EXPECT_TRUE(std::isfinite(model.reference_image->center_y));
}

TEST(Manifest, AtlasesWithoutTexelsShareOneAllowance) {
  // A few bytes of text ask for 8192 x 8192 = 67,108,864 texels, which the reader has to supply
  // because none are listed. The transform uses the array form: position, rotation, scale.
  const std::string object =
      R"({"id":"00000000-0000-4000-8000-000000000001","name":"o","transform":[[0,0,0],[0,0,0],[1,1,1]],)"
      R"("uvWorkspace":{"materialAtlas":{"width":8192,"height":8192}}})";
  // The objects are exact copies, ids included, so the number of atlases is what separates the
  // text that reads from the one that fails.
  const auto manifest = [&](int count) {
    std::string objects;
    for (int i = 0; i < count; ++i) objects += (i ? "," : "") + object;
    return R"({"format":"astevarulka.package","version":1,"meshPathsByObjectID":{},"model":{"state":{"metadata":)"
           R"({"id":"00000000-0000-4000-8000-000000000001","title":"T"},"scene":{"objects":[)" +
           objects + "]}}}}";
  };
  auto one = read_manifest(manifest(1));
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(one->model.state.scene.objects[0].uv_workspace.material_atlas->texels.size(), 8192u * 8192u);
  auto two = read_manifest(manifest(2));
  ASSERT_FALSE(two);
  // Each atlas would fit alone, as the first read shows, but the allowance is counted over the
  // whole manifest, and two need 134,217,728 texels. A limit per atlas would let a short text
  // claim memory without bound by repeating the object.
  EXPECT_EQ(two.error().message, kAtlasTooLarge);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
