// The shell's gizmo placement keeps its last result while nothing it reads
// changes, and always answers what a fresh placement would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/entry_points.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Three perpendicular unit vectors along -Z, +Y and +X. They differ from the default ViewAxes,
// which the camera test relies on when it swaps one for the other.
const ViewAxes kTilted{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};

// The box with three of its faces selected, centred on the selection and
// framed on it.
UiState three_faces() {
  // Each call builds its own document, so what one case edits can't reach the next.
  UiState ui = UiState::create(new_document());
  const SceneObject& box = writable_document(ui).model.objects.at(0);
  SelectionState& selection = writable_document(ui).selection;
  selection.mode = SelectionMode::face;
  for (std::size_t i = 0; i < 3; ++i) selection.face_ids.insert(box.mesh.faces.at(i).id);
  // Face 0 is the active one, so a case can take face 1 out of the selection without also removing
  // the active face.
  selection.active_face_id = box.mesh.faces.at(0).id;
  ui.view.transform_center = TransformCenter::selection;
  ui.view.transform_axis = TransformAxisSpace::selection;
  return ui;
}

// Calls the placement function directly and never touches ui.caches, which makes it the reference
// for the memoised answer. It doesn't read the timeline, so it can't stand in for the playing
// case.
std::optional<TransformFrame> fresh(const UiState& ui, const ViewAxes& camera) {
  return compute_transform_frame(ui.document(), ui.view.transform_center, ui.view.transform_axis, camera);
}

struct Change {
  std::string name;
  std::function<void(UiState&, ViewAxes&)> apply;
};

TEST(TransformGizmo, EveryChangeGivesTheFreshPlacement) {
  const std::vector<Change> changes = {
      {"object moved by an edit",
       [](UiState& ui, ViewAxes&) {
         // Starts from a copy of the current transform, so rotation and scale stay as they were
         // and only the position differs.
         Transform moved = writable_document(ui).model.objects[0].transform;
         moved.position = Vector3{1, 2, 3};
         // A failing ASSERT inside the lambda returns from the lambda alone; the loop below still
         // runs its comparisons for that case.
         ASSERT_TRUE(commit_standalone_edit(
                         writable_document(ui),
                         DocumentEdit{edit::SetObjectTransform{writable_document(ui).model.objects[0].id, moved}})
                         .has_value());
       }},
      {"a face leaves the selection",
       [](UiState& ui, ViewAxes&) {
         writable_document(ui).selection.face_ids.erase(writable_document(ui).model.objects[0].mesh.faces[1].id);
       }},
      {"a face is swapped for another",
       [](UiState& ui, ViewAxes&) {
         // The selection still holds three faces afterwards, now 0, 2 and 4, so comparing only the
         // number of ids would miss this change.
         const Mesh& mesh = writable_document(ui).model.objects[0].mesh;
         writable_document(ui).selection.face_ids.erase(mesh.faces[1].id);
         writable_document(ui).selection.face_ids.insert(mesh.faces[4].id);
       }},
      {"another active face",
       [](UiState& ui, ViewAxes&) {
         // The set of selected ids stays the same here; only the active id differs.
         writable_document(ui).selection.active_face_id = writable_document(ui).model.objects[0].mesh.faces[1].id;
       }},
      {"object mode", [](UiState& ui, ViewAxes&) { writable_document(ui).selection.mode = SelectionMode::object; }},
      {"centre at the origin", [](UiState& ui, ViewAxes&) { ui.view.transform_center = TransformCenter::origin; }},
      {"world axes", [](UiState& ui, ViewAxes&) { ui.view.transform_axis = TransformAxisSpace::world; }},
      {"view axes", [](UiState& ui, ViewAxes&) { ui.view.transform_axis = TransformAxisSpace::view; }},
      {"animation cursor poses the box",
       [](UiState& ui, ViewAxes&) {
         Transform posed = writable_document(ui).model.objects[0].transform;
         posed.position = Vector3{0, 5, 0};
         AnimationCursor cursor;
         cursor.clip_id = new_uuid();
         // The pose lives in the cursor, keyed by object id, while the model's own transform stays
         // untouched. Reuse that looked at the model and the selection alone would return the old
         // placement.
         cursor.preview_pose.emplace(writable_document(ui).model.objects[0].id, posed);
         writable_document(ui).animation_cursor = std::move(cursor);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    UiState ui = three_faces();
    ViewAxes camera = kTilted;
    const auto before = compute_transform_gizmo(ui, camera);
    ASSERT_TRUE(before.has_value());
    // Read after the first call has filled the memo, so the later difference counts only the call
    // that follows the change.
    const std::uint64_t computed = ui.caches.transform_gizmo_memo.computations;
    change.apply(ui, camera);
    const auto expected = fresh(ui, camera);
    ASSERT_NE(expected, before);  // the change matters to the placement
    EXPECT_EQ(compute_transform_gizmo(ui, camera), expected);
    // Exactly one more computation: zero would mean the old result was reused, and two would mean
    // one call did the work twice.
    EXPECT_EQ(ui.caches.transform_gizmo_memo.computations, computed + 1);
  }
}

TEST(TransformGizmo, TheCameraCountsOnlyForViewAxes) {
  UiState ui = three_faces();
  ui.view.transform_axis = TransformAxisSpace::view;
  ViewAxes camera = kTilted;
  (void)compute_transform_gizmo(ui, camera);
  // Under view axes the camera is an input, so a result memoised for kTilted must not be returned
  // for this one.
  camera = ViewAxes{};
  const auto expected = fresh(ui, camera);
  EXPECT_EQ(compute_transform_gizmo(ui, camera), expected);

  ui.view.transform_axis = TransformAxisSpace::selection;
  (void)compute_transform_gizmo(ui, camera);
  // The unchecked call above has already refilled the memo for selection axes, using the default
  // camera, so the count starts from a settled state.
  const std::uint64_t computed = ui.caches.transform_gizmo_memo.computations;
  EXPECT_EQ(compute_transform_gizmo(ui, kTilted), fresh(ui, kTilted));
  // The camera went from the default to kTilted, yet nothing was recomputed, because selection
  // axes don't read it.
  EXPECT_EQ(ui.caches.transform_gizmo_memo.computations, computed);
}

TEST(TransformGizmo, AnUnchangedFrameReusesThePlacement) {
  UiState ui = three_faces();
  const auto first = compute_transform_gizmo(ui, kTilted);
  const std::uint64_t computed = ui.caches.transform_gizmo_memo.computations;
  // Each pass checks the value, and the count below shows that none of the three calls computed
  // again.
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(compute_transform_gizmo(ui, kTilted), first);
  EXPECT_EQ(ui.caches.transform_gizmo_memo.computations, computed);
  // A selection put back as it was, in a set of another layout, reads the
  // same placement whether or not it is reused.
  IdSet rebuilt(writable_document(ui).selection.face_ids.begin(), writable_document(ui).selection.face_ids.end(), 64);
  writable_document(ui).selection.face_ids = std::move(rebuilt);
  EXPECT_EQ(compute_transform_gizmo(ui, kTilted), first);
}

TEST(TransformGizmo, NoneWhilePlayingOrWithNothingSelected) {
  UiState ui = three_faces();
  ui.timeline.playing = true;
  EXPECT_FALSE(compute_transform_gizmo(ui, kTilted).has_value());
  // Playback is switched off again so that the missing placement below can only come from the
  // empty selection.
  ui.timeline.playing = false;
  writable_document(ui).selection.face_ids.clear();
  EXPECT_EQ(compute_transform_gizmo(ui, kTilted), fresh(ui, kTilted));
  EXPECT_FALSE(compute_transform_gizmo(ui, kTilted).has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
