// What every writer refuses alike: a scene with nothing visible to write,
// and a transform that is not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "export_fixtures.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/format/export/glb.hpp"
#include "rulka/format/export/obj.hpp"
#include "rulka/format/export/stl.hpp"
#include "rulka/format/export/usdz.hpp"
#include "rulka/format/export/vertex_obj.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using namespace testing;

using Writer = std::function<std::optional<ExportError>(const ProjectModel&)>;

// Drops the written value so that writers with different result types fit one signature; nullopt
// means the export succeeded. The explicit optional gives both branches of the conditional a
// common type.
template <class Result>
std::optional<ExportError> error_of(const Result& result) {
  return result.has_value() ? std::nullopt : std::optional<ExportError>(result.error());
}

// Both tests loop over this table, so a writer added here is held to the same refusals.
const std::pair<const char*, Writer> kWriters[] = {
    {"STL", [](const ProjectModel& m) { return error_of(write_stl(m, "x", 1.0f)); }},
    {"textured OBJ", [](const ProjectModel& m) { return error_of(write_obj_textured(m, "x", 1.0f, "mm")); }},
    {"vertex-colour OBJ", [](const ProjectModel& m) { return error_of(write_obj_vertex_colors(m, "x", 1.0f, "mm")); }},
    {"GLB", [](const ProjectModel& m) { return error_of(write_glb(m, "x", 0.001f)); }},
    {"USDZ", [](const ProjectModel& m) { return error_of(write_usdz(m, "x", 0.001f)); }},
};

TEST(ExportRefusals, NothingVisibleIsRefusedByEveryWriter) {
  ScopedSeededIds ids(1);
  SceneObject hidden = object_with("Hidden", unit_cube_mesh());
  hidden.is_visible = false;
  // The object itself stays visible while its face is hidden, so a check of object visibility
  // alone would miss this scene.
  SceneObject faces_hidden = object_with("Faces hidden", unit_quad_mesh());
  faces_hidden.hidden_face_ids.insert(faces_hidden.mesh.faces[0].id);
  SceneObject no_faces = object_with("No faces", Mesh{});
  const std::pair<const char*, ProjectModel> scenes[] = {
      {"no objects", model_with({})},
      {"a hidden object", model_with({hidden})},
      {"every face hidden, and an object without faces", model_with({faces_hidden, no_faces})},
  };
  for (const auto& [writer, write] : kWriters) {
    for (const auto& [scene, model] : scenes) {
      const auto error = write(model);
      // Has to stop the test on failure, since the next line dereferences the error.
      ASSERT_TRUE(error.has_value()) << writer << ", " << scene;
      EXPECT_EQ(error->kind, ExportErrorKind::nothing_visible) << writer << ", " << scene;
    }
    // The counterpart: one visible quad is accepted, so a writer that refused everything would
    // fail here.
    EXPECT_FALSE(write(model_with({object_with("Quad", unit_quad_mesh())})).has_value()) << writer;
  }
  EXPECT_EQ(export_error_message_id(ExportErrorKind::nothing_visible), "export-error-empty");
}

TEST(ExportRefusals, NonFiniteTransformIsInvalidGeometryInEveryWriter) {
  ScopedSeededIds ids(2);
  // Infinity is tried beside NaN because a test for NaN alone would let it through.
  for (const float bad : {NAN, INFINITY}) {
    // Picks one number each from position, rotation and scale, on a different axis each time.
    for (const int component : {0, 1, 2}) {
      // A new cube for each pass, so exactly one component is bad and no earlier value lingers.
      SceneObject cube = object_with("Cube", unit_cube_mesh());
      (component == 0   ? cube.transform.position.x
       : component == 1 ? cube.transform.rotation.y
                        : cube.transform.scale.z) = bad;
      for (const auto& [writer, write] : kWriters) {
        const auto error = write(model_with({cube}));
        ASSERT_TRUE(error.has_value()) << writer << ", " << bad << " in component " << component;
        EXPECT_EQ(error->kind, ExportErrorKind::invalid_geometry) << writer << ", " << bad << " in " << component;
      }
    }
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
