// Whatever an edit commits within the document's limits saves into a
// package that opens under the limits that go with them: the counts, and
// the manifest text, which a load refuses past its size. At a thousandth of
// the real limits, by the same arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "package/full_project.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/package/package_limits.hpp"

namespace rulka::format {
namespace RULKA_UNITY_ID {

using M = DocumentMeasure;

DocumentLimits scaled_limits(std::uint64_t divisor) {
  DocumentLimits limits;
  limits.faces /= divisor;
  limits.vertices /= divisor;
  limits.edges /= divisor;
  limits.vertex_references /= divisor;
  limits.uv_entries /= divisor;
  limits.uv_corners /= divisor;
  limits.paint_cells /= divisor;
  limits.atlas_texels /= divisor;
  limits.manifest_bytes /= divisor;
  return limits;
}

// One grid of `faces` faces whose `maps` maps hold coordinates that print at
// their longest, every face hidden.
ProjectModel long_text_project(std::size_t faces, std::size_t maps) {
  ProjectModel model = testing::grid_project(1, faces);
  SceneObject& object = model.objects.front();
  UvWorkspace& workspace = object.uv_workspace;
  sync_uv_workspace(workspace, object.mesh);
  while (workspace.maps.size() < maps) {
    UvMap map = workspace.maps.front();
    map.id = new_uuid();
    map.name = "Map " + std::to_string(workspace.maps.size());
    workspace.maps.push_back(std::move(map));
  }
  float value = -1.1754944e-38f * 1.2345679f;
  for (UvMap& map : workspace.maps) {
    for (auto& [face, coordinates] : map.face_coordinates) {
      for (Vector2& uv : coordinates) {
        uv = {value, value * 0.987654f};
        value = std::nextafter(value, 0.0f);
      }
    }
  }
  apply_active_uv_map_to_faces(workspace, object.mesh);
  for (const Face& face : object.mesh.faces) object.hidden_face_ids.insert(face.id);
  return model;
}

Document editor_of(ProjectModel model, const DocumentLimits& limits) {
  Document document = create_editor(std::move(model));
  document.limits = limits;
  document.selection.object_ids.insert(document.model.objects.front().id);
  document.selection.active_object_id = document.model.objects.front().id;
  return document;
}

// Every element selected, so that the editor state's lists are at their
// longest too.
EditorState everything_selected(const ProjectModel& model) {
  EditorState state = default_editor_state();
  for (const SceneObject& object : model.objects) {
    state.selection.object_ids.insert(object.id);
    for (const Vertex& vertex : object.mesh.vertices) state.selection.vertex_ids.insert(vertex.id);
    for (const Edge& edge : object.mesh.edges) state.selection.edge_ids.insert(edge.id);
    for (const Face& face : object.mesh.faces) state.selection.face_ids.insert(face.id);
  }
  return state;
}

struct Saved {
  std::size_t manifest_bytes = 0;
  std::expected<LoadedPackage, PackageError> opened;
};

Saved save_and_open(const ProjectModel& model, const DocumentLimits& limits) {
  const auto bytes = save_package(model, std::nullopt, everything_selected(model));
  if (!bytes) return {0, std::unexpected(bytes.error())};
  return {testing::manifest_text(*bytes).size(), load_package_with_warnings(*bytes, package_limits_for(limits))};
}

// The report's Array 2 of a grid with 64 maps, which landed on the UV entry
// limit and saved a manifest that no load accepts: refused before it is
// computed, by its text; and what does commit opens again.
TEST(LimitsRoundTrip, AnArrayOnTheUvEntryLimitIsRefusedForItsText) {
  const DocumentLimits limits = scaled_limits(1024);
  Document document = editor_of(long_text_project(64, 64), limits);
  const EditOutcome outcome = commit_array_copies(document, 2, ArrayOptions{});
  if (outcome.has_value()) {
    EXPECT_EQ(model_size(document.model)[M::uv_entries], limits.uv_entries);
    const Saved saved = save_and_open(document.model, limits);
    EXPECT_TRUE(saved.opened.has_value())
        << package_error_text(saved.opened.error()) << " (manifest of " << saved.manifest_bytes << " bytes)";
    return;
  }
  ASSERT_EQ(outcome.error().kind, CommandFailureKind::beyond_limit);
  EXPECT_EQ(outcome.error().limit.measure, M::manifest_bytes);
  EXPECT_EQ(document.model.objects.size(), 1u);
}

// With every limit exactly at what an Array makes, it commits; the package
// saved with everything selected opens under the matching load limits, and
// its whole manifest is within the objects' measure alone.
TEST(LimitsRoundTrip, AnEditAtEveryLimitSavesAndOpens) {
  for (const std::size_t maps : {1, 3, 8}) {
    SCOPED_TRACE(maps);
    DocumentSize made;
    {
      Document unlimited = editor_of(long_text_project(300, maps), kDocumentLimits);
      ASSERT_TRUE(outcome_changed(commit_array_copies(unlimited, 3, ArrayOptions{})));
      made = model_size(unlimited.model);
    }
    DocumentLimits exact;
    exact.faces = made[M::faces];
    exact.vertices = made[M::vertices];
    exact.edges = made[M::edges];
    exact.vertex_references = made[M::vertex_references];
    exact.uv_entries = made[M::uv_entries];
    exact.uv_corners = made[M::uv_corners];
    exact.paint_cells = made[M::paint_cells];
    exact.atlas_texels = made[M::atlas_texels];
    exact.manifest_bytes = made[M::manifest_bytes];
    Document document = editor_of(long_text_project(300, maps), exact);
    ASSERT_TRUE(outcome_changed(commit_array_copies(document, 3, ArrayOptions{})));
    const Saved saved = save_and_open(document.model, exact);
    ASSERT_TRUE(saved.opened.has_value()) << package_error_text(saved.opened.error());
    EXPECT_LE(saved.manifest_bytes, exact.manifest_bytes);
    EXPECT_EQ(model_size(saved.opened->model), made);
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::format
