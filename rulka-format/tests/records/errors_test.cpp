// What each record reader reports for input it refuses.
#include <gtest/gtest.h>

#include <functional>

#include "records/fixtures.hpp"
#include "rulka/format/records/animation.hpp"
#include "rulka/format/records/editor_state.hpp"
#include "rulka/format/records/layer.hpp"
#include "rulka/format/records/material.hpp"
#include "rulka/format/records/project_unit.hpp"
#include "rulka/format/records/reference_image.hpp"
#include "rulka/format/records/render_settings.hpp"
#include "rulka/format/records/scene_components.hpp"
#include "rulka/format/records/scene_object.hpp"
#include "rulka/format/records/symmetry.hpp"
#include "rulka/format/records/uv_workspace.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

using Reader = std::function<std::optional<JsonError>(std::string_view)>;

// Wraps a streaming reader so that it returns the error, or nothing when the text is accepted: the
// reverse of the usual result, since these tests want a refusal. The reader is captured by copy
// because the returned function outlives this call.
template <class Read>
Reader text_reader(Read read) {
  return [read](std::string_view text) -> std::optional<JsonError> {
    auto result = read_all(text, read);
    if (result) return std::nullopt;
    return result.error();
  };
}

// The same wrapper for readers that work on a parsed value tree. A syntax error from the parse is
// returned like a reader error, so a case with broken JSON would fail on its message rather than
// count as accepted.
template <class Read>
Reader value_reader(Read read) {
  return [read](std::string_view text) -> std::optional<JsonError> {
    auto value = parse_json(text);
    if (!value) return value.error();
    auto result = read(*value);
    if (result) return std::nullopt;
    return result.error();
  };
}

// An input that must be refused and the message it must give.
struct Case {
  std::string text;
  std::string message;  // a trailing '*' matches any rest
};

// Runs a table of refused inputs through one reader. With placed set, the error must also carry a
// line number, counted from 1; value-tree readers are called with it off.
void expect_errors(const Reader& read, const std::vector<Case>& cases, bool placed = true) {
  for (const Case& c : cases) {
    // Adds the input to the failure message; without it a failure would not tell which row of the
    // table it came from.
    SCOPED_TRACE(c.text);
    const auto error = read(c.text);
    // An accepted input ends the whole table here, because a fatal assertion returns from this
    // function and there is no error to look at. A wrong message further down lets the remaining
    // cases run.
    ASSERT_TRUE(error.has_value()) << "accepted";
    // The star is cut off before comparing, so "UUID parsing failed: *" checks the first 21
    // characters and leaves the detail after them open.
    if (c.message.ends_with('*')) {
      EXPECT_TRUE(error->message.starts_with(c.message.substr(0, c.message.size() - 1))) << error->message;
    } else {
      EXPECT_EQ(error->message, c.message);
    }
    if (placed) {
      EXPECT_GT(error->line, 0u);
    }
  }
}

// The JSON quotes are part of the string, so it can be pasted into a text as a complete value.
const std::string kId = "\"00000000-0000-4000-8000-000000000001\"";
// Uses the array form of the vectors, which is accepted as well as the x, y, z object.
const std::string kTransform = R"({"position":[0,0,0],"rotation":[0,0,0],"scale":[1,1,1]})";

TEST(RecordErrors, SceneObject) {
  // Holds the three required fields and leaves the object open. A case appends one bad member and
  // the closing brace, so that member is the one thing that can be refused.
  const std::string head = "{\"id\":" + kId + ",\"name\":\"a\",\"transform\":" + kTransform;
  // Missing fields are reported in the order id, name, transform, whatever order the text has. In
  // the array form the length given is the index of the first required element that is missing:
  // the first two may be absent, so [] reports 2, and adding the id after two nulls reports 3. A
  // whole number written 2.0 is still no i64, and 9223372036854775808 is one over its maximum.
  // With "mesh":{} the missing `id` is the mesh's, since the head has already given the object's
  // own.
  expect_errors(text_reader([](JsonReader& r) { return deserialize_scene_object(r); }),
                {
                    {"{}", "missing field `id`"},
                    {"{\"id\":" + kId + "}", "missing field `name`"},
                    {"{\"name\":\"a\",\"id\":" + kId + "}", "missing field `transform`"},
                    {"[]", "invalid length 2, expected struct SceneObject with 15 elements"},
                    {"[null,null," + kId + "]", "invalid length 3, expected struct SceneObject with 15 elements"},
                    {"[null,null," + kId + ",\"a\"]", "invalid length 4, expected struct SceneObject with 15 elements"},
                    {"\"box\"", "invalid type: string \"box\", expected struct SceneObject"},
                    {head + ",\"id\":" + kId + "}", "duplicate field `id`"},
                    {head + ",\"subdivisionLevel\":2.0}", "invalid type: floating point `2.0`, expected i64"},
                    {head + ",\"subdivisionLevel\":\"2\"}", "invalid type: string \"2\", expected i64"},
                    {head + ",\"subdivisionLevel\":9223372036854775808}",
                     "invalid value: integer `9223372036854775808`, expected i64"},
                    {head + ",\"childrenIDs\":null}", "invalid type: null, expected a sequence"},
                    {head + ",\"hiddenFaceIDs\":[7]}", "invalid type: integer `7`, expected a formatted UUID string"},
                    {head + ",\"isVisible\":null}", "invalid type: null, expected a boolean"},
                    {head + ",\"layerID\":\"nope\"}", "UUID parsing failed: *"},
                    {head + ",\"quickPaletteMaterialIDs\":{}}", "invalid type: map, expected a sequence"},
                    {"{\"id\":" + kId + ",\"name\":\"a\",\"transform\":{\"position\":[0,0,0],\"rotation\":[0,0,0]}}",
                     "missing field `scale`"},
                    {head + ",\"mesh\":{}}", "missing field `id`"},
                    {head + ",\"uvWorkspace\":null}", "invalid type: null, expected struct UvWorkspace"},
                    {head + ",\"components\":[7]}", "invalid type: integer `7`, expected a sequence"},
                });
}

TEST(RecordErrors, MaterialLayerSymmetryAndUnit) {
  // The second array has ten elements for nine fields. A streaming reader stops after the ninth
  // and finds text where the bracket should close, hence "trailing characters" and not a length.
  // Family names are case-sensitive, and a color needs its alpha: three components are refused.
  expect_errors(
      text_reader(deserialize_material),
      {
          {"{\"id\":" + kId + ",\"name\":\"a\"}", "missing field `color`"},
          {"[" + kId + "]", "invalid length 1, expected struct Material with 9 elements"},
          {"[" + kId + ",\"a\",[1,1,1,1],\"matte\",0,0,0,0,0,0]", "trailing characters"},
          {"{\"id\":" + kId + ",\"name\":\"a\",\"color\":[1,1,1,1],\"family\":\"Matte\"}",
           "unknown variant `Matte`, expected one of `matte`, `plastic`, `metal`, `glass`, `wax`, `emission`"},
          {"{\"id\":" + kId + ",\"name\":\"a\",\"color\":[1,1,1,1],\"roughness\":null}",
           "invalid type: null, expected f32"},
          {"{\"id\":" + kId + ",\"name\":\"a\",\"color\":[1,1,1]}",
           "invalid length 3, expected struct ColorRgba with 4 elements"},
      });
  // A layer needs all three of its fields, in the object form as in the array form, and null does
  // not stand for an empty layer.
  expect_errors(text_reader(deserialize_scene_layer),
                {
                    {"{\"id\":" + kId + ",\"name\":\"a\"}", "missing field `isVisible`"},
                    {"[" + kId + ",\"a\"]", "invalid length 2, expected struct SceneLayer with 3 elements"},
                    {"null", "invalid type: null, expected struct SceneLayer"},
                });
  // An axis is one lower-case letter per element; "xy" is not split into two axes.
  expect_errors(text_reader(deserialize_symmetry_state),
                {
                    {R"({"axes":["X"]})", "unknown variant `X`, expected one of `x`, `y`, `z`"},
                    {R"({"axes":["xy"]})", "unknown variant `xy`, expected one of `x`, `y`, `z`"},
                    {R"({"axes":null})", "invalid type: null, expected a sequence"},
                    {"null", "invalid type: null, expected struct SymmetryState"},
                });
  // A unit is a string or a map with one key and a null value. {"meters":1} therefore fails on the
  // value and a map of two units on its second key, though both name known units. Short forms such
  // as "m" are not accepted.
  expect_errors(
      text_reader(deserialize_project_unit),
      {
          {R"("metres")", "unknown variant `metres`, expected one of `millimeters`, `centimeters`, `meters`, `inches`"},
          {R"("m")", "unknown variant `m`, expected one of `millimeters`, `centimeters`, `meters`, `inches`"},
          {R"({"meters":1})", "invalid type: integer `1`, expected unit"},
          {R"({"meters":null,"inches":null})", "invalid value: map, expected map with a single key"},
          {"3", "invalid type: integer `3`, expected string or map"},
      });
}

TEST(RecordErrors, ReferenceImage) {
  // Puts the data into a record that is otherwise complete, so a refusal can come from the base64
  // text alone.
  const auto image = [](std::string_view data) {
    return "{\"id\":" + kId + ",\"displayName\":\"a\",\"imageData\":\"" + std::string(data) +
           "\",\"isVisible\":true,\"isLocked\":false,\"opacity\":1,\"centerX\":0,\"centerY\":0,\"widthFraction\":1}";
  };
  // Base64 is read strictly, with offsets counted in the decoded JSON string: the escaped newline
  // after "QQ==" is one character at offset 4. "QQ" lacks its padding, and "-" belongs to the URL
  // alphabet, not this one. In "QR==" the two symbols hold 12 bits for one byte, so the last four
  // must be zero; R is 17, binary 010001, and leaves 0001. "Q===" offers six bits, too few for a
  // byte. Whitespace is reported by its hex code, printable characters as themselves.
  expect_errors(
      text_reader(deserialize_reference_image),
      {
          {image("QQ"), "invalid length"},
          {image("QQ==\\n"), "invalid symbol 0x0A, offset 4"},
          {image("Q Q=="), "invalid symbol 0x20, offset 1"},
          {image("Q@=="), "invalid symbol `@`, offset 1"},
          {image("Q-_="), "invalid symbol `-`, offset 1"},
          {image("QR=="), "invalid last symbol `R`, offset 1"},
          {image("Q==="), "invalid padding"},
          {image("Q=Q="), "invalid padding"},
          {"{\"id\":" + kId +
               ",\"displayName\":\"a\",\"imageData\":\"\",\"isVisible\":true,"
               "\"isLocked\":false,\"opacity\":1,\"centerX\":0,\"centerY\":0}",
           "missing field `widthFraction`"},
          {"{\"id\":" + kId + ",\"displayName\":\"a\",\"imageData\":null}", "invalid type: null, expected a string"},
          {"[" + kId + ",\"a\",\"\",true,false,1,0,0]",
           "invalid length 8, expected struct ReferenceImageOverlay with 9 elements"},
      });
}

TEST(RecordErrors, RenderSettings) {
  // A negative or too large integer is an invalid value, a fraction an invalid type; 4294967296 is
  // one over the u32 maximum. The repeated qualityPreset is refused as a duplicate, not for its
  // first value "x", so an unknown preset name gets past the reader. The long array is refused
  // only at its end, after its earlier elements have been read without complaint. Choices between
  // two names are worded "`a` or `b`", longer ones "one of".
  expect_errors(text_reader(deserialize_render_settings),
                {
                    {"null", "invalid type: null, expected struct RenderSettingsWire"},
                    {R"({"toneMapper":"ACES"})",
                     "unknown variant `ACES`, expected one of `aces`, `filmic`, `reinhard`, `linear`"},
                    {R"({"materialPreviewStyle":"Clay"})", "unknown variant `Clay`, expected `material` or `clay`"},
                    {R"({"pathTraceWidth":-5})", "invalid value: integer `-5`, expected u32"},
                    {R"({"pathTraceWidth":12.5})", "invalid type: floating point `12.5`, expected u32"},
                    {R"({"temporalMaxSamples":4294967296})", "invalid value: integer `4294967296`, expected u32"},
                    {R"({"qualityPreset":"x","qualityPreset":"realtime"})", "duplicate field `qualityPreset`"},
                    {R"({"exposure":"1"})", "invalid type: string \"1\", expected f32"},
                    {R"({"usesSceneLights":1})", "invalid type: integer `1`, expected a boolean"},
                    {R"({"environmentMap":null})", "invalid type: null, expected a string"},
                    {R"({"sceneCameraID":"abc"})", "UUID parsing failed: *"},
                    {"[null,false,null,14,false,false,128,1920,1080,false,70,true,true,true,false,false,true,false,"
                     "\"material\",\"aces\",true,\"x\",1,0,0.68,0.18,10.5,1.65,0.55,1.35,1.35,1,0.08,64,0]",
                     "trailing characters"},
                });
}

TEST(RecordErrors, SceneComponents) {
  // The scene camera knows perspective and orthographic and refuses isometric; the editor camera,
  // tested further down, does the opposite. An extension needs version and payload, reported in
  // that order. Its nodeReferences may be left out, as the message about the missing payload
  // shows, but null is not the same as leaving it out. The same goes for propertyKeys and
  // extensions: absent is fine, null is a wrong type.
  expect_errors(
      text_reader(deserialize_scene_components),
      {
          {R"({"light":{"kind":"Spot"}})",
           "unknown variant `Spot`, expected one of `directional`, `point`, `spot`, `area`"},
          {R"({"camera":{"projection":"isometric"}})",
           "unknown variant `isometric`, expected `perspective` or `orthographic`"},
          {R"({"aim":{}})", "missing field `targetID`"},
          {R"({"aim":[]})", "invalid length 0, expected struct AimConstraint with 1 element"},
          {R"({"propertyKeys":null})", "invalid type: null, expected a sequence"},
          {R"({"extensions":null})", "invalid type: null, expected a map"},
          {R"({"extensions":{"a":{}}})", "missing field `version`"},
          {R"({"extensions":{"a":{"version":1}}})", "missing field `payload`"},
          {R"({"extensions":{"a":[1]}})", "invalid length 1, expected struct SceneExtension with 3 elements"},
          {R"({"extensions":{"a":{"version":-1,"payload":0}}})", "invalid value: integer `-1`, expected u32"},
          {R"({"extensions":{"a":{"version":1,"payload":0,"nodeReferences":null}}})",
           "invalid type: null, expected a map"},
          {R"({"extensions":{"a":{"version":1,"payload":0,"nodeReferences":{"n":"x"}}}})", "UUID parsing failed: *"},
          {R"({"light":{"color":[1,1]}})", "invalid length 2, expected struct Vector3 with 3 elements"},
          {R"({"camera":"x"})", "invalid type: string \"x\", expected struct SceneCamera"},
          {R"({"light":7})", "invalid type: integer `7`, expected struct SceneLight"},
          {R"("x")", "invalid type: string \"x\", expected struct SceneComponents"},
      });
  // Quoted like kId, ready to paste as a JSON value.
  const std::string clip = R"("00000000-0000-4000-8000-000000000001")";
  // The third element, the interpolation, may be missing. So [clip,1] passes over index 2 and
  // fails at index 3, reporting length 3, the same as when "linear" is given. Adding a null as the
  // fourth element moves the report to 4, because null is a legal value there and the fifth is
  // then what is missing. The frame must fit an i32: 2147483648 is one over.
  expect_errors(
      text_reader(deserialize_scene_property_key),
      {
          {"{}", "missing field `clipID`"},
          {R"({"frame":1})", "missing field `clipID`"},
          {"{\"clipID\":" + clip + "}", "missing field `frame`"},
          {"{\"clipID\":" + clip + ",\"frame\":2.5}", "invalid type: floating point `2.5`, expected i32"},
          {"{\"clipID\":" + clip + ",\"frame\":2147483648}", "invalid value: integer `2147483648`, expected i32"},
          {"[]", "invalid length 0, expected struct ScenePropertyKey with 5 elements"},
          {"[" + clip + "]", "invalid length 1, expected struct ScenePropertyKey with 5 elements"},
          {"[" + clip + ",1]", "invalid length 3, expected struct ScenePropertyKey with 5 elements"},
          {"[" + clip + ",1,\"linear\"]", "invalid length 3, expected struct ScenePropertyKey with 5 elements"},
          {"[" + clip + ",1,\"linear\",null]", "invalid length 4, expected struct ScenePropertyKey with 5 elements"},
          {"\"k\"", "invalid type: string \"k\", expected struct ScenePropertyKey"},
      });
}

TEST(RecordErrors, Animation) {
  // Shared by the keyframe and track cases below, where it serves as an array element and as a
  // member value.
  const std::string uuid = R"("00000000-0000-4000-8000-000000000001")";
  // A keyframe may lack its id, since {"frame":1} complains about the value instead, but an id
  // that is present can't be null. In the array form the id holds the first place, so [id] lacks
  // the frame and reports length 1. A frame written 12.0 is refused although it is whole.
  expect_errors(
      text_reader(deserialize_vector_keyframe),
      {
          {R"({"frame":12.0,"value":[0,0,0]})", "invalid type: floating point `12.0`, expected i32"},
          {R"({"frame":2147483648,"value":[0,0,0]})", "invalid value: integer `2147483648`, expected i32"},
          {R"({"frame":1,"value":[0,0,0],"interpolation":null})", "invalid type: null, expected string or map"},
          {R"({"frame":1,"value":[0,0,0],"interpolation":"EaseIn"})",
           "unknown variant `EaseIn`, expected one of `stepped`, `linear`, `easeIn`, `easeOut`, `easeInOut`"},
          {R"({"value":[0,0,0]})", "missing field `frame`"},
          {R"({"frame":1})", "missing field `value`"},
          {"[" + uuid + "]", "invalid length 1, expected struct VectorKeyframe with 4 elements"},
          {"[" + uuid + ",1]", "invalid length 2, expected struct VectorKeyframe with 4 elements"},
          {R"({"id":null,"frame":1,"value":[0,0,0]})", "invalid type: null, expected a formatted UUID string"},
      });
  // The target is the field the empty object is refused for. Behaviors are read as nested records
  // with their own checks, so the capital in "Repeat" is reported from inside scaleBehavior, and
  // null is refused where a record is due.
  expect_errors(
      text_reader(deserialize_object_track),
      {
          {"{}", "missing field `targetObjectID`"},
          {"[" + uuid + "]", "invalid length 1, expected struct ObjectTransformTrack with 8 elements"},
          {"{\"targetObjectID\":" + uuid + ",\"positionKeys\":null}", "invalid type: null, expected a sequence"},
          {"{\"targetObjectID\":" + uuid + ",\"scaleBehavior\":{\"pre\":\"Repeat\"}}",
           "unknown variant `Repeat`, expected one of `constant`, `repeat`, `oscillate`, `offsetRepeat`"},
          {"{\"targetObjectID\":" + uuid + ",\"rotationBehavior\":null}",
           "invalid type: null, expected struct AnimationChannelBehavior"},
      });
  // Errors inside a clip come out as the inner reader worded them, with no mention of the clip or
  // its index. A second "clips" is refused even though both lists are empty. The array form has
  // two elements, so the third in [2,[],1] is trailing text.
  expect_errors(text_reader(deserialize_animation_library),
                {
                    {R"({"schemaVersion":-1})", "invalid value: integer `-1`, expected u32"},
                    {R"({"clips":null})", "invalid type: null, expected a sequence"},
                    {R"({"clips":[{"playbackMode":"Loop"}]})",
                     "unknown variant `Loop`, expected one of `once`, `loop`, `pingPong`"},
                    {R"({"clips":[{"frameRate":2147483648}]})", "invalid value: integer `2147483648`, expected i32"},
                    {R"({"clips":[{"name":null}]})", "invalid type: null, expected a string"},
                    {R"({"clips":[],"clips":[]})", "duplicate field `clips`"},
                    {"[2,[],1]", "trailing characters"},
                });
}

TEST(RecordErrors, UvWorkspace) {
  const std::string uuid = R"("00000000-0000-4000-8000-000000000001")";
  // The coordinates go in as raw JSON, so a case can put a value of any type there.
  const auto map = [&](std::string_view coordinates) {
    return "{\"id\":" + uuid + ",\"name\":\"m\",\"faceCoordinates\":" + std::string(coordinates) + "}";
  };
  // Face coordinates come in two shapes: an object keyed by face id, or a flat array in which an
  // id and its UV list alternate. In the flat form an id at the end lacks its list, two ids in a
  // row put a string where a list is due, and [[]] puts a list where an id is due. The text cut
  // off after the colon must report the end of input instead of a wrong type. A seam edge needs
  // both of its vertices in either form.
  expect_errors(
      text_reader(deserialize_uv_map),
      {
          {"{\"id\":" + uuid + "}", "missing field `name`"},
          {"[" + uuid + "]", "invalid length 1, expected struct UvMap with 4 elements"},
          {map("\"x\""), "invalid type: string \"x\", expected a UV coordinate dictionary keyed by UUID"},
          {map("null"), "invalid type: null, expected a UV coordinate dictionary keyed by UUID"},
          {map("7"), "invalid type: integer `7`, expected a UV coordinate dictionary keyed by UUID"},
          {"{\"id\":" + uuid + ",\"name\":\"m\",\"faceCoordinates\":", "EOF while parsing a value"},
          {map("[" + uuid + "]"), "missing UV coordinates"},
          {map("[" + uuid + "," + uuid + ",[]]"), "invalid type: string*"},
          {map("[[]]"), "invalid type: sequence, expected a formatted UUID string"},
          {map("{\"nope\":[]}"), "UUID parsing failed: *"},
          {map("{" + uuid + ":null}"), "invalid type: null, expected a sequence"},
          {"{\"id\":" + uuid + ",\"name\":\"m\",\"seamEdges\":null}", "invalid type: null, expected a sequence"},
          {"{\"id\":" + uuid + ",\"name\":\"m\",\"seamEdges\":[{\"firstVertexID\":" + uuid + "}]}",
           "missing field `secondVertexID`"},
          {"{\"id\":" + uuid + ",\"name\":\"m\",\"seamEdges\":[[" + uuid + "]]}",
           "invalid length 1, expected struct UvEdgeKey with 2 elements"},
      });
  // A workspace with nothing but an atlas is enough, so the first error comes from the atlas
  // itself.
  const auto atlas = [](std::string_view body) { return "{\"materialAtlas\":" + std::string(body) + "}"; };
  // `Stored` is part of the expected message, so renaming that struct in the messages breaks these
  // cases. Texel data follows the same strict base64 rules as the reference image: "AAA" is not a
  // multiple of four, and in "AB==" the B is 1, which leaves a bit set that no byte uses. Width
  // and height must be integers, and 1.5 is not rounded.
  expect_errors(text_reader([](JsonReader& r) { return deserialize_uv_workspace(r); }),
                {
                    {atlas(R"({"width":1})"), "missing field `height`"},
                    {atlas("[]"), "invalid length 0, expected struct Stored with 4 elements"},
                    {atlas("[1]"), "invalid length 1, expected struct Stored with 4 elements"},
                    {atlas(R"({"width":1.5,"height":1})"), "invalid type: floating point `1.5`, expected i64"},
                    {atlas(R"({"width":1,"height":1,"texelData":"AAA"})"), "invalid length"},
                    {atlas(R"({"width":1,"height":1,"texelData":"AB=="})"), "invalid last symbol `B`, offset 1"},
                    {atlas(R"({"width":1,"height":1,"texelData":null})"), "invalid type: null, expected a string"},
                    {atlas(R"({"width":1,"height":1,"materialIDs":null})"), "invalid type: null, expected a sequence"},
                    {atlas(R"("x")"), "invalid type: string \"x\", expected struct Stored"},
                    {R"({"maps":null})", "invalid type: null, expected a sequence"},
                    {R"({"activeMapID":5})", "invalid type: integer `5`, expected a formatted UUID string"},
                });
}

TEST(RecordErrors, EditorStateValues) {
  // These read a value tree, so no line number is demanded. A tree knows its array lengths, and a
  // surplus element is reported as a length: 10 for a selection of nine, 7 for a camera of six, 5
  // for a state of four. objectIds and objectIDs are two spellings of one field, so giving both is
  // a duplicate, named in the Ids spelling. Tool names have no such second spelling: rotateUV90 is
  // refused. Its message goes on to list the tools, hence the star.
  expect_errors(
      value_reader(deserialize_editor_state_value),
      {
          {R"({"selection":{}})", "missing field `mode`"},
          {R"({"selection":[]})", "invalid length 0, expected struct SelectionState with 9 elements"},
          {R"({"selection":["object",[],null,[],null,[],null,[],null,1]})",
           "invalid length 10, expected fewer elements in array"},
          {R"({"selection":{"mode":"object","objectIds":[],"objectIDs":[]}})", "duplicate field `objectIds`"},
          {R"({"selection":{"mode":"object","activeFaceID":null,"activeFaceId":null}})",
           "duplicate field `activeFaceId`"},
          {R"({"selection":{"mode":"Object"}})",
           "unknown variant `Object`, expected one of `object`, `vertex`, `edge`, `face`, `paint`, `camera`, `scene`"},
          {R"({"selection":{"mode":"face","faceIDs":["x"]}})", "UUID parsing failed: *"},
          {R"({"selection":null})", "invalid type: null, expected struct SelectionState"},
          {R"({"activeTool":"rotateUV90"})", "unknown variant `rotateUV90`, expected one of `move`, `offset`*"},
          {R"({"activeTool":{"bevel":1}})", "invalid type: integer `1`, expected unit"},
          {R"({"activeTool":{"bevel":null,"move":null}})", "invalid value: map, expected map with a single key"},
          {R"({"activeTool":3})", "invalid type: integer `3`, expected string or map"},
          {R"({"camera":{"projection":"orthographic"}})",
           "unknown variant `orthographic`, expected `perspective` or `isometric`"},
          {R"({"camera":["perspective",[0,1,0],6,0.65,0.45,4.5,1]})",
           "invalid length 7, expected fewer elements in array"},
          {R"({"camera":{"target":[1,2]}})", "invalid length 2, expected struct Vector3 with 3 elements"},
          {R"({"camera":{"distance":null}})", "invalid type: null, expected f32"},
          {R"({"grid":{"subdivisions":4.0}})", "invalid type: floating point `4.0`, expected u32"},
          {R"({"grid":{"subdivisions":-1}})", "invalid value: integer `-1`, expected u32"},
          {R"({"grid":{"isVisible":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
          {"null", "invalid type: null, expected struct EditorState"},
          {"[{},{},{\"mode\":\"object\"},\"move\",1]", "invalid length 5, expected fewer elements in array"},
      },
      /*placed=*/false);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
