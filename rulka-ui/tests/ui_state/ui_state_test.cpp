/*
 * Checks the state behind the editor's interface without opening a window: what a new state holds,
 * and how library replies, queued shell requests, a published id, the timeline preview and help
 * mode change it. Most tests start from one small document and use numbered ids, so that expected
 * lists can be written out by hand. Where a change reaches the document through a request, the
 * test calls commit_requests before it looks at the document. The help test needs a GUI context
 * and takes a headless one.
 */
#include "rulka/ui/state/ui_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/queued_requests.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Different numbers give different ids through the last byte. The fixed first byte keeps an id
// from being all zero, even for n = 0.
Uuid id_of(std::uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  id.bytes[0] = 0x5A;
  return id;
}

// A document with one object. Its ids, 200 for the model and 1 for the object, are fixed, so tests
// can tell them from the ids they bring in, such as 9, 40 and 77.
UiState fresh_state() {
  ProjectModel model;
  model.id = id_of(200);
  SceneObject object;
  object.id = id_of(1);
  object.name = "Box";
  model.objects.push_back(object);
  return UiState::create(std::move(model));
}

// Two records made with the same number and the defaults agree in date and thumbnail path, and so
// count as unchanged. A test passes another date or path to make the same id look edited.
library::Record record(std::uint8_t n, std::string modified = "2026-01-01", std::string thumbnail = "t.png") {
  library::Record r;
  r.id = id_of(n);
  r.title = "record " + std::to_string(n);
  r.modified_at = std::move(modified);
  r.thumbnail_path = std::move(thumbnail);
  return r;
}

// Numbers run from `first` upwards: records(3, 3) holds 3, 4 and 5. The cast wraps after 255, so
// first + count must stay at or below 256 for the ids to remain distinct.
std::vector<library::Record> records(std::uint8_t first, std::size_t count) {
  std::vector<library::Record> list;
  for (std::size_t i = 0; i < count; ++i) list.push_back(record(static_cast<std::uint8_t>(first + i)));
  return list;
}

// Every scalar initial value, by field.
struct InitialValue {
  // Printed when the row fails, since the numbers alone do not tell which field is wrong.
  const char* field;
  // Flags, counts, enums and floats are all widened to double so that one table can hold them. An
  // enum appears as its underlying number, so reordering its values can break a row here.
  double actual;
  // The comparison is exact. A fraction such as 0.1f has to be written double(0.1f), because the
  // double 0.1 is a different number; 0.25 and 0.5 are the same in both types.
  double expected;
};

// Pins the defaults a new state starts with, so a changed default shows up as a named row. A new
// scalar field needs a row of its own here; nothing finds it by itself.
TEST(UiState, StartsWithTheInitialValuesOfEveryField) {
  const UiState ui = fresh_state();
  const InitialValue table[] = {
      {"library_page", double(ui.library.library_page), 0},
      {"library_open", double(ui.library.library_open), 0},
      {"library_configured", double(ui.library.library_configured), 0},
      {"library_busy", double(ui.library.library_busy), 0},
      {"library_has_more", double(ui.library.library_has_more), 0},
      {"library_failed", double(ui.library.library_failed), 0},
      {"publish_consent", double(ui.library.publish_consent), 0},
      {"playback_started", double(ui.timeline.playback_started), 0},
      {"timeline_revision", double(ui.timeline.timeline_revision), 0},
      {"current_frame", double(ui.timeline.current_frame), 0},
      {"timeline_open", double(ui.timeline.timeline_open), 0},
      {"playing", double(ui.timeline.playing), 0},
      {"preview_all", double(ui.timeline.preview_all), 0},
      {"auto_key", double(ui.timeline.auto_key), 0},
      {"confirm_delete_clip", double(ui.timeline.confirm_delete_clip), 0},
      {"new_key_interpolation", double(ui.timeline.new_key_interpolation), 1},
      {"path_render_progress", double(ui.path_render.path_render_progress), 0},
      {"path_render_finished", double(ui.path_render.path_render_finished), 0},
      {"path_render_no_image", double(ui.path_render.path_render_no_image), 0},
      {"uv_pack_options.resolution", double(ui.uv.uv_pack_options.resolution), 1024},
      {"uv_pack_options.margin_pixels", double(ui.uv.uv_pack_options.margin_pixels), 4},
      {"uv_pack_options.normalize", double(ui.uv.uv_pack_options.normalize), 1},
      {"uv_pack_options.allow_rotation", double(ui.uv.uv_pack_options.allow_rotation), 1},
      {"uv_pack_options.pack_to_others", double(ui.uv.uv_pack_options.pack_to_others), 0},
      {"uv_smart_angle", double(ui.uv.uv_smart_angle), 66},
      {"uv_show_seams", double(ui.uv.uv_show_seams), 0},
      {"uv_projection_axis", double(ui.uv.uv_projection_axis), 1},
      {"svg_import_options.curve_quality", double(ui.session.svg_import_options.curve_quality), 12},
      {"svg_import_options.width", double(ui.session.svg_import_options.width), 4.0},
      {"svg_import_options.depth", double(ui.session.svg_import_options.depth), double(0.25f)},
      {"svg_import_options.combine_paths", double(ui.session.svg_import_options.combine_paths), 1},
      {"help_mode", double(ui.help.help_mode), 0},
      {"ruler_readout_on", double(ui.session.ruler_readout_on), 0},
      {"ruler_readout", double(ui.session.ruler_readout), 0},
      {"viewport_drag.state", double(ui.view.viewport_drag.state), 0},
      {"grid_subdivisions", double(ui.tools.grid_subdivisions), 4},
      {"rotation_snap", double(ui.tools.rotation_snap), 15},
      {"grid_visible", double(ui.tools.grid_visible), 1},
      {"crease_readout", double(ui.tools.crease_readout), 0},
      {"torus_thickness", double(ui.tools.torus_thickness), double(0.28f)},
      {"array_offset.x", double(ui.tools.array_offset.x), 2},
      {"array_offset.y", double(ui.tools.array_offset.y), 0},
      {"array_offset.z", double(ui.tools.array_offset.z), 0},
      {"array_angle", double(ui.tools.array_angle), 90},
      {"brush_size", double(ui.tools.brush_size), 16},
      {"offset_amount", double(ui.tools.offset_amount), 0.25},
      {"circlify_amount", double(ui.tools.circlify_amount), 1},
      {"push_pull_amount", double(ui.tools.push_pull_amount), double(0.1f)},
      {"extrude_amount", double(ui.tools.extrude_amount), 0.25},
      {"inset_amount", double(ui.tools.inset_amount), 0.25},
      {"arc_amount", double(ui.tools.arc_amount), 0.5},
      {"loop_cut_position", double(ui.tools.loop_cut_position), 0.5},
      {"edge_slide_amount", double(ui.tools.edge_slide_amount), 0},
      {"bevel_amount", double(ui.tools.bevel_amount), double(0.1f)},
      {"solidify_thickness", double(ui.tools.solidify_thickness), double(0.1f)},
      {"cylinder_segments", double(ui.tools.cylinder_segments), 16},
      {"sphere_segments", double(ui.tools.sphere_segments), 16},
      {"capsule_segments", double(ui.tools.capsule_segments), 16},
      {"torus_segments", double(ui.tools.torus_segments), 16},
      {"lathe_segments", double(ui.tools.lathe_segments), 16},
      {"lathe_top_cap", double(ui.tools.lathe_top_cap), 1},
      {"lathe_bottom_cap", double(ui.tools.lathe_bottom_cap), 1},
      {"lathe_profile_subdivisions", double(ui.tools.lathe_profile_subdivisions), 1},
      {"array_count", double(ui.tools.array_count), 4},
      {"arc_segments", double(ui.tools.arc_segments), 8},
      {"bevel_segments", double(ui.tools.bevel_segments), 1},
      {"array_radial", double(ui.tools.array_radial), 0},
      // The radial array's axis is Z and its centre the world origin.
      {"array_axis", double(ui.tools.array_axis), 2},
      {"array_center", double(ui.tools.array_center), 0},
      {"offset_axis", double(ui.tools.offset_axis), 0},
      {"flatten_mode", double(ui.tools.flatten_mode), 0},
      {"circlify_preserve_surface", double(ui.tools.circlify_preserve_surface), 1},
      {"circlify_regular_spacing", double(ui.tools.circlify_regular_spacing), 1},
      {"extrude_per_face", double(ui.tools.extrude_per_face), 0},
      {"inset_per_face", double(ui.tools.inset_per_face), 1},
      {"arc_direction", double(ui.tools.arc_direction), 0},
      {"loop_cut_mirror", double(ui.tools.loop_cut_mirror), 0},
      {"solidify_inward", double(ui.tools.solidify_inward), 0},
      {"symmetry_origin", double(ui.tools.symmetry_origin), 0},
      {"animated_buttons", double(ui.view.animated_buttons), 1},
      {"viewport_info", double(ui.view.viewport_info), 1},
      {"video_feedback", double(ui.view.video_feedback), 0},
      {"component_xray", double(ui.view.component_xray), 0},
      {"show_pivots", double(ui.view.show_pivots), 0},
      {"action_layout", double(ui.view.action_layout), 0},
      {"viewport_keyboard", double(ui.view.viewport_keyboard), 0},
      {"scene_panel_open", double(ui.view.scene_panel_open), 0},
      {"uv_tools_open", double(ui.view.uv_tools_open), 0},
      {"paint_panel_shown", double(ui.view.paint_panel_shown), 0},
      {"has_file_path", double(ui.session.has_file_path), 0},
      {"selection_mode_mirror", double(ui.view.selection_mode_mirror), 0},
      {"subdivision_readout", double(ui.tools.subdivision_readout), 0},
      {"last_subdivision_level", double(ui.tools.last_subdivision_level), 1},
      {"isometric_projection", double(ui.view.isometric_projection), 0},
      {"shading_mode", double(ui.view.shading_mode), 0},
      {"gizmo_visible", double(ui.view.gizmo_visible), 1},
      {"transform_axis", double(ui.view.transform_axis), 0},
      {"transform_center", double(ui.view.transform_center), 1},
      {"paint_scope", double(ui.view.paint_scope), 2},
      {"selection_tool", double(ui.view.selection_tool), 0},
      {"selection_operation", double(ui.view.selection_operation), 0},  // replace
      {"paint_ignore_back_faces", double(ui.view.paint_ignore_back_faces), 1},
  };
  // EXPECT rather than ASSERT, so one run reports each row that differs and not just the first.
  for (const InitialValue& row : table) EXPECT_EQ(row.actual, row.expected) << row.field;

  // The pending flags start set, while the drag slots below start idle. Both loops run over the
  // whole container, so an entry added later is checked without a change here.
  for (bool flag : ui.tools.pending_changes) EXPECT_TRUE(flag);
  for (const HandleDragSlot& slot : ui.tools.handle_drags) EXPECT_FALSE(slot.live);
  EXPECT_FALSE(ui.view.sidebar_transition.started);
  EXPECT_FALSE(ui.view.tool_options_transition.started);
  EXPECT_FALSE(ui.view.timeline_transition.started);
  EXPECT_FALSE(ui.view.paint_transition.started);

  // Lists, maps, sets and optional fields start empty.
  EXPECT_TRUE(ui.library.library_records.empty() && ui.library.library_query.empty() &&
              ui.library.library_loaded_query.empty());
  EXPECT_TRUE(ui.library.publish_title.empty() && ui.library.publish_author.empty() &&
              ui.library.publish_tags.empty() && ui.library.publish_summary.empty() &&
              ui.library.publish_license.empty());
  EXPECT_TRUE(ui.shell.items.empty());
  // Joined with ||, the check fails as soon as one of the fields holds something. For an optional
  // it asks whether a value is present, not what it is: one holding zero or empty text would fail
  // too.
  EXPECT_FALSE(ui.library.library_status || ui.library.library_user);
  EXPECT_TRUE(ui.library.library_thumbnails.empty() && ui.library.library_failed_thumbnails.empty());
  EXPECT_TRUE(ui.timeline.timeline_followed_ids.empty() && ui.timeline.object_clips.empty() &&
              ui.timeline.selected_keys.empty());
  EXPECT_FALSE(ui.timeline.current_clip_time || ui.timeline.target_clip || ui.timeline.target_object ||
               ui.path_render.path_render_image);
  EXPECT_TRUE(ui.session.recent_projects.empty() && ui.session.environments.empty() &&
              ui.view.video_feedback_marks.empty() && ui.tools.lathe_points.empty());
  EXPECT_FALSE(ui.session.svg_import_source || ui.session.pending_reference_image);
  EXPECT_FALSE(ui.help.help_topic || ui.caches.help_labels || ui.help.help_window_rect);
  EXPECT_FALSE(ui.session.status_line || ui.session.boolean_panel_message || ui.tools.knife_points ||
               ui.view.outliner_rename || ui.tools.gizmo_drag || ui.view.scene_camera_drag ||
               ui.view.tool_options_rect || ui.tools.lathe_hover_point || ui.tools.tool_preview_cache ||
               ui.tools.edge_crease_cache);
}

// The document takes the given model as it is, and taking it does not count as a change, so the
// revision is 0. The session's working copy of the render settings is compared with the defaults,
// not with the exposure of 3 that the model brings.
TEST(UiState, HoldsTheGivenDocumentWithDefaultRenderSettings) {
  ProjectModel model;
  model.render_settings.exposure = 3.0f;
  model.title = "Given";
  const UiState ui = UiState::create(std::move(model));
  EXPECT_EQ(ui.document().model.title, "Given");
  EXPECT_EQ(ui.document().revision, 0u);
  // The working copy is the default until the first frame replaces it.
  EXPECT_EQ(ui.session.render_settings, default_render_settings());
  // The localizer has to be usable straight after create, with English text for this key.
  EXPECT_EQ(tr(ui.localizer, "csg-preview-result"), "Preview Result");
}

TEST(UiState, SetRecentProjectsStoresTheFlagAndReplacesTheList) {
  UiState ui = fresh_state();
  // The first call passes true and two paths, so the second has something to overwrite. Had the
  // list been appended to, it would hold three entries; had the flag been kept, it would still be
  // true.
  set_recent_projects(ui, true, {"/a.astevarulka", "/b.astevarulka"});
  set_recent_projects(ui, false, {"/c.astevarulka"});
  EXPECT_FALSE(ui.session.has_file_path);
  ASSERT_EQ(ui.session.recent_projects.size(), 1u);
  EXPECT_EQ(ui.session.recent_projects[0], "/c.astevarulka");
}

// A search can be answered after the user has typed another one. The reply carries its own query,
// and a mismatch with the current query drops it whole: records, loaded query, page number and the
// flag for more.
TEST(LibraryPage, AReplyForAnotherQueryChangesNothing) {
  UiState ui = fresh_state();
  ui.library.library_query = "chair";
  apply_library_page(ui.library, "chair", 0, records(1, 3));
  ui.library.library_query = "table";
  // This late reply would leave traces if it were applied: 24 new records would make 27, the page
  // would become 1, and a full page would set library_has_more.
  apply_library_page(ui.library, "chair", 1, records(10, 24));
  EXPECT_EQ(ui.library.library_records.size(), 3u);
  EXPECT_EQ(ui.library.library_loaded_query, "chair");
  EXPECT_EQ(ui.library.library_page, 0u);
  EXPECT_FALSE(ui.library.library_has_more);
}

// The number of records in the reply is the sign of a further page: 24 fills a page, and fewer
// means the end of the list. A full last page therefore still reports more.
TEST(LibraryPage, AFullPageOf24SetsHasMoreAnd23ClearsIt) {
  for (const auto& [count, more] : {std::pair{24u, true}, std::pair{23u, false}, std::pair{0u, false}}) {
    UiState ui = fresh_state();
    // Starts from the opposite value, so the check passes only if the call really writes the flag.
    // The empty query matches the one a fresh state holds.
    ui.library.library_has_more = !more;
    apply_library_page(ui.library, "", 0, records(1, count));
    EXPECT_EQ(ui.library.library_has_more, more) << count;
    EXPECT_EQ(ui.library.library_records.size(), count);
  }
}

// Pages can overlap when the library changes between two requests, so records are matched by id.
// The list 1, 2, 3 meets the reply 3, 4, 5, 4 and becomes 1, 2, 3, 4, 5: known records keep their
// place, and new ones follow in the order of the reply.
TEST(LibraryPage, ALaterPageAppendsOnlyRecordsNotYetListed) {
  UiState ui = fresh_state();
  apply_library_page(ui.library, "", 0, records(1, 3));
  std::vector<library::Record> next = records(3, 3);  // 3 is listed already
  next.push_back(record(4));                          // twice in the reply
  apply_library_page(ui.library, "", 1, std::move(next));
  std::vector<Uuid> ids;
  for (const library::Record& r : ui.library.library_records) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<Uuid>{id_of(1), id_of(2), id_of(3), id_of(4), id_of(5)}));
  EXPECT_EQ(ui.library.library_page, 1u);
}

// Page zero replaces the list, but an image already loaded may stay if its record has the same id,
// modification time and thumbnail path. Each of records 2, 3 and 4 breaks one of these conditions,
// and only record 1 keeps its image.
TEST(LibraryPage, PageZeroKeepsOnlyThumbnailsOfUnchangedRecords) {
  UiState ui = fresh_state();
  apply_library_page(ui.library, "", 0, {record(1), record(2), record(3), record(4)});
  for (std::uint8_t n = 1; n <= 4; ++n) ui.library.library_thumbnails[id_of(n)] = GuiImage{{}, 8, 8};
  // Record 2 is marked as failed as well as given an image, so the reload has to clear both for a
  // changed record.
  ui.library.library_failed_thumbnails.insert(id_of(2));

  // 1 unchanged; 2 has a new modification time; 3 a new thumbnail path; 4 is gone.
  apply_library_page(ui.library, "", 0,
                     {record(1), record(2, "2026-02-02"), record(3, "2026-01-01", "u.png"), record(5)});
  EXPECT_TRUE(ui.library.library_thumbnails.contains(id_of(1)));
  EXPECT_FALSE(ui.library.library_thumbnails.contains(id_of(2)));
  EXPECT_FALSE(ui.library.library_thumbnails.contains(id_of(3)));
  EXPECT_FALSE(ui.library.library_thumbnails.contains(id_of(4)));
  EXPECT_EQ(ui.library.library_thumbnails.size(), 1u);
  // The failure belonged to the older version of record 2, so its mark goes along with the image.
  EXPECT_TRUE(ui.library.library_failed_thumbnails.empty());
  ASSERT_EQ(ui.library.library_records.size(), 4u);
  // The record itself comes from the reply, in the reply's order; what survives from the old list
  // is the image, not the data.
  EXPECT_EQ(ui.library.library_records[1].modified_at, "2026-02-02");
}

TEST(LibraryPage, RefreshTwiceLeavesOneSearchForPageZero) {
  UiState ui = fresh_state();
  ui.library.library_query = "lamp";
  ui.library.library_page = 3;
  ui.library.library_has_more = true;
  // A waiting Cancel is a LibraryRequest too. The refresh has to displace it, and the second
  // refresh the first, so that one request is left in the queue.
  ui.shell.push(library::LibraryRequest(library::request::Cancel{}));
  request_library_refresh(ui.library, ui.shell);
  request_library_refresh(ui.library, ui.shell);
  ASSERT_EQ(ui.shell.items.size(), 1u);
  // LibraryRequest is a variant, so finding one does not yet show what it asks for. get_if gives
  // null for any other alternative, and the ASSERT stops the test before the pointer is used.
  const auto* list = std::get_if<library::request::List>(ui.shell.find<library::LibraryRequest>());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->query, "lamp");
  EXPECT_EQ(list->page, 0u);
  // The page goes from 3 back to 0 and the flag for more is cleared by the request itself, without
  // waiting for a reply.
  EXPECT_EQ(ui.library.library_page, 0u);
  EXPECT_FALSE(ui.library.library_has_more);
}

// The shell carries requests out in the order made, one of each kind: a
// second export entry clicked before the frame ends replaces the first.
TEST(ShellRequests, ANewerRequestOfAKindReplacesTheOlderAndComesLast) {
  // The kind is the type of the request, not the value inside it. After Save and stl, glb takes
  // the place of stl; Quit is a FileCommand like Save, so it removes Save and goes to the end. The
  // queue is then glb, Quit.
  ShellRequests shell;
  shell.push(FileCommand{FileCommandKind::Save, {}});
  shell.push(InterchangeRequest::stl);
  shell.push(InterchangeRequest::glb);
  shell.push(FileCommand{FileCommandKind::Quit, {}});
  ASSERT_EQ(shell.items.size(), 2u);
  EXPECT_EQ(std::get<InterchangeRequest>(shell.items[0]), InterchangeRequest::glb);
  EXPECT_EQ(std::get<FileCommand>(shell.items[1]).kind, FileCommandKind::Quit);
  // take hands over the requests and empties the queue, so the same request is not carried out
  // twice.
  EXPECT_EQ(shell.take().size(), 2u);
  EXPECT_TRUE(shell.items.empty());
}

// When one state takes over from another, the query and the records found go along. Whether the
// library is open and the consent to publish do not: both were true in the old state and are false
// in the new one, so consent has to be given again.
TEST(LibraryPage, CarryOverKeepsTheListAndResetsThePageFlags) {
  UiState old_state = fresh_state();
  old_state.library.library_query = "vase";
  old_state.library.publish_consent = true;
  old_state.library.library_open = true;
  apply_library_page(old_state.library, "vase", 0, records(1, 2));
  UiState next = fresh_state();
  carry_over_library_state(old_state.library, next.library);
  EXPECT_EQ(next.library.library_query, "vase");
  EXPECT_EQ(next.library.library_records.size(), 2u);
  EXPECT_FALSE(next.library.library_open);
  EXPECT_FALSE(next.library.publish_consent);
  EXPECT_FALSE(next.library.library_form_revision);
}

// Three calls cover the cases: the id the document already has changes nothing and leaves the
// revision at 0; a different id makes one undo step; the same id once more adds no second step.
TEST(UiState, PublishedIdChangesTheDocumentIdInOneUndoStep) {
  UiState ui = fresh_state();
  set_published_document_id(ui, writable_document(ui).model.id);
  commit_requests(ui);
  EXPECT_TRUE(ui.document().undo_stack.empty());
  EXPECT_EQ(ui.document().revision, 0u);

  set_published_document_id(ui, id_of(77));
  commit_requests(ui);
  EXPECT_EQ(ui.document().model.id, id_of(77));
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  set_published_document_id(ui, id_of(77));
  commit_requests(ui);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
}

// A fresh state has its timeline closed. Applying the preview then clears what an earlier preview
// left: the cursor in the document, the clip time and the playback mark.
TEST(UiState, TimelinePreviewWithTheTimelineClosedRemovesTheCursor) {
  UiState ui = fresh_state();
  set_animation_cursor(writable_document(ui), AnimationCursor{id_of(9), {}, 3, KeyInterpolation::linear, false});
  ui.timeline.current_clip_time = 1.5;
  ui.timeline.playback_started = true;
  // The document holds a key selection waiting for the timeline. It is handed over even while the
  // timeline is closed: id 40 ends up in selected_keys, and the pending field is emptied so that
  // it is not applied again.
  writable_document(ui).pending_key_selection = IdSet{id_of(40)};
  apply_timeline_preview(ui);
  commit_requests(ui);
  EXPECT_FALSE(ui.document().animation_cursor);
  EXPECT_FALSE(ui.timeline.current_clip_time);
  EXPECT_FALSE(ui.timeline.playback_started);
  EXPECT_FALSE(ui.document().pending_key_selection);
  EXPECT_EQ(ui.timeline.selected_keys, IdSet{id_of(40)});
}

// With the timeline open and a clip chosen, the cursor in the document is built from the
// timeline's own fields: clip, frame, auto key and interpolation.
TEST(UiState, TimelinePreviewWithAClipSetsTheCursor) {
  UiState ui = fresh_state();
  ui.timeline.timeline_open = true;
  ui.timeline.target_clip = id_of(9);
  ui.timeline.current_frame = 12;
  ui.timeline.auto_key = true;
  // The timeline keeps the interpolation as a number, and 4 has to arrive in the cursor as
  // ease_in_out. It differs from the initial 1, so a default passed on by mistake would show.
  ui.timeline.new_key_interpolation = 4;
  apply_timeline_preview(ui);
  commit_requests(ui);
  ASSERT_TRUE(ui.document().animation_cursor);
  EXPECT_EQ(ui.document().animation_cursor->clip_id, id_of(9));
  EXPECT_EQ(ui.document().animation_cursor->frame, 12);
  EXPECT_TRUE(ui.document().animation_cursor->auto_key);
  EXPECT_EQ(ui.document().animation_cursor->key_interpolation, KeyInterpolation::ease_in_out);
}

TEST(UiState, TogglingHelpModeTwiceLeavesNoTopicAndNoWindowRect) {
  HeadlessGui gui;
  UiState ui = fresh_state();
  commit_after_each_frame(gui, ui);
  // Both toggles start with a window rectangle in place, here and again before the second one, so
  // that an empty field afterwards shows that the toggle cleared it.
  ui.help.help_window_rect = ScreenRect{{1, 1}, {5, 5}};
  toggle_help_mode(ui, *gui.context());
  EXPECT_TRUE(ui.help.help_mode);
  EXPECT_EQ(ui.help.help_topic, "helpMode");
  EXPECT_FALSE(ui.help.help_window_rect);
  // Help mode is kept in two places, the state and the GUI context, and both have to change
  // together in either direction.
  EXPECT_TRUE(is_help_mode_on(*gui.context()));
  ASSERT_TRUE(ui.caches.help_labels);
  // The address is noted to compare later. It may be used without owning the map because the cache
  // in `ui` keeps the map alive; a map built anew would replace the one noted here.
  const HelpLabelMap* built = ui.caches.help_labels.get();

  ui.help.help_window_rect = ScreenRect{{1, 1}, {5, 5}};
  toggle_help_mode(ui, *gui.context());
  EXPECT_FALSE(ui.help.help_mode);
  EXPECT_FALSE(ui.help.help_topic);
  EXPECT_FALSE(ui.help.help_window_rect);
  EXPECT_FALSE(is_help_mode_on(*gui.context()));
  // The label map is built once and kept.
  EXPECT_EQ(ui.caches.help_labels.get(), built);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
