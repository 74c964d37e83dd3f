// The document's limits from the interface: a refused edit says how much the
// project would hold and how much it can, and changes nothing, whether it
// would run in the commit step or off the frame; an edit up to the limits
// commits, saves and opens again, and the package reader refuses one face
// more where the edit does.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rulka/core/edit/commit.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/package/package_limits.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using M = DocumentMeasure;

// A 1024th of every real limit: 4096 faces, 8192 vertices and edges.
DocumentLimits small_limits() {
  // Dividing each limit by the same number keeps their proportions, so the limit that is met first
  // is the same as with the real ones, but with meshes small enough for a quick test. A limit
  // added later and not set here keeps its default value.
  DocumentLimits small;
  small.faces = kDocumentLimits.faces / 1024;
  small.vertices = kDocumentLimits.vertices / 1024;
  small.edges = kDocumentLimits.edges / 1024;
  small.vertex_references = kDocumentLimits.vertex_references / 1024;
  small.uv_entries = kDocumentLimits.uv_entries / 1024;
  small.uv_corners = kDocumentLimits.uv_corners / 1024;
  small.paint_cells = kDocumentLimits.paint_cells / 1024;
  small.atlas_texels = kDocumentLimits.atlas_texels / 1024;
  return small;
}

// A torus of 64 quads (8 x 8): two edges and one vertex per face, the
// proportions the limits have.
SceneObject torus() {
  SceneObject object = new_scene_object("Torus");
  object.mesh = build_torus_mesh(8, 0.25f);
  // Built from the finished mesh, so it has to come after the line that sets the mesh.
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

// Needs at least one object, because the first becomes the active one. All objects are selected,
// so a tool applied afterwards works on every one of them. The small limits are set on the
// finished document, after it has been created with its own.
UiState state_with(std::vector<SceneObject> objects) {
  ProjectModel model = new_document();
  model.objects = std::move(objects);
  UiState ui = UiState::create(std::move(model));
  Document& document = writable_document(ui);
  document.limits = small_limits();
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
  return ui;
}

// The count includes the original: 64 means 64 instances in all, not 64 more. Waiting at the end
// lets one helper serve both ways of running, since the result of a long edit is not there when
// commit_requests returns.
void apply_array(UiState& ui, std::uint8_t count) {
  writable_document(ui).active_tool = CommandId::array;
  ui.tools.array.count = count;
  ui.session.requests.push(request::ApplyTool{});
  commit_requests(ui);
  wait_for_long_edit(ui);
}

// The threshold long_edit_work picks the way the edit runs: at 0 it counts as long and runs off
// the frame, at the largest value it stays in the commit step. Both must refuse with the same
// words and count one refusal.
TEST(EditLimits, ARefusalSaysHowMuchAndChangesNothing) {
  for (const std::uint64_t long_from : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) {
    SCOPED_TRACE(long_from == 0 ? "off the frame" : "in the commit step");
    std::vector<SceneObject> objects{torus(), torus()};
    objects.push_back(torus());
    UiState ui = state_with(std::move(objects));
    ui.session.long_edit_work = long_from;
    // A copy, not a reference, so that it still holds the old state when compared after the
    // refusal.
    const ProjectModel model = ui.document().model;
    const std::uint64_t hash = format::project_hash(model);
    const std::uint64_t refusals = ui.session.refusal_count;
    // 128 instances of 3 x 64 faces.
    apply_array(ui, 128);
    EXPECT_EQ(ui.session.status_line, format_message(ui.localizer, "edit-limit-faces",
                                                     MessageArguments{{"size", 3 * 64 * 128}, {"limit", 4096}}));
    // The check before this one proves the message and its numbers, and this one the English
    // wording: 3 x 64 x 128 = 24576, written without separators.
    EXPECT_EQ(ui.session.status_line,
              "This would make the project hold 24576 faces, more than the 4096 a project can hold, so nothing was "
              "changed.");
    EXPECT_EQ(ui.session.refusal_count, refusals + 1);
    EXPECT_TRUE(ui.document().model == model);
    EXPECT_EQ(format::project_hash(ui.document().model), hash);
    EXPECT_EQ(ui.document().revision, 0u);
    EXPECT_EQ(undo_depth(ui.document()), 0u);
  }
}

TEST(EditLimits, TheBevelAndTheSvgImportSayItToo) {
  UiState ui = state_with({torus()});
  const std::uint64_t hash = format::project_hash(ui.document().model);
  writable_document(ui).active_tool = CommandId::bevel;
  ui.tools.bevel.amount = 0.01f;
  ui.tools.bevel.segments = 60;
  ui.session.requests.push(request::ApplyTool{});
  commit_requests(ui);
  ASSERT_TRUE(ui.session.status_line.has_value());
  // Only the start of the sentence is compared, which is what rfind from position 0 does. The rest
  // depends on how many elements the bevel would make.
  EXPECT_EQ(ui.session.status_line->rfind("This would make the project hold ", 0), 0u) << *ui.session.status_line;

  std::vector<SvgSolid> shapes(130, SvgSolid{"shape", build_torus_mesh(8, 0.25f), 0, {}});
  // Cleared so that the bevel's message cannot pass for the import's.
  ui.session.status_line.reset();
  EXPECT_FALSE(commit_svg_import(ui, shapes, "drawing", false).has_value());
  // The size counts what the project already holds: 64 faces of the torus and 130 x 64 of the
  // shapes, 8384 in all.
  EXPECT_EQ(ui.session.status_line, format_message(ui.localizer, "edit-limit-faces",
                                                   MessageArguments{{"size", 64 + 130 * 64}, {"limit", 4096}}));
  EXPECT_EQ(format::project_hash(ui.document().model), hash);
  EXPECT_EQ(undo_depth(ui.document()), 0u);
}

TEST(EditLimits, UpToTheLimitsItCommitsSavesAndOpens) {
  // 64 instances of 64 faces are 4096, the limit itself.
  UiState ui = state_with({torus()});
  // The torus has 64 vertices and 128 edges, so 64 of them also reach 8192 edges, the limit for
  // edges. A limit that refused at equality would fail here.
  apply_array(ui, 64);
  ASSERT_EQ(undo_depth(ui.document()), 1u) << ui.session.status_line.value_or("");
  const ProjectModel& model = ui.document().model;
  ASSERT_EQ(model_size(model)[M::faces], 4096u);
  // Derived from the document's own small limits, so the reader stops at the same 4096 faces as
  // the edit.
  const format::PackageLimits limits = format::package_limits_for(ui.document().limits);

  const auto saved = format::save_package(model);
  ASSERT_TRUE(saved.has_value());
  const auto opened = format::load_package_with_warnings(*saved, limits);
  ASSERT_TRUE(opened.has_value()) << format::package_error_text(opened.error());
  EXPECT_EQ(model_size(opened->model), model_size(model));

  // One box more: the commit refuses it, and a package holding it would not
  // open.
  SceneObject box = new_scene_object("Box");
  box.mesh = build_box_mesh(1.0f);
  box.uv_workspace = new_uv_workspace(box.mesh);
  // The box goes in as a copy at the end of the list and is used again below. Its 6 faces make
  // 4096 + 6 = 4102, the size the error reports.
  const CommitResult refused = commit_standalone_edit(
      writable_document(ui), DocumentEdit(edit::CreateObjects{{ObjectInsertion{box, model.objects.size()}}}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().beyond_limit, (DocumentLimitExceeded{M::faces, 4102, 4096}));
  ProjectModel beyond = model;
  beyond.objects.push_back(box);
  // Saving is given no limits and succeeds, so it is the opening that refuses the package.
  const auto too_large = format::save_package(beyond);
  ASSERT_TRUE(too_large.has_value());
  const auto refused_open = format::load_package_with_warnings(*too_large, limits);
  ASSERT_FALSE(refused_open.has_value());
  EXPECT_EQ(format::package_error_text(refused_open.error()),
            "Rulka package is too large to open: the document would hold more than 4096 faces");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
