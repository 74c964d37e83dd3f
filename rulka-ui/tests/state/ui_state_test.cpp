/*
 * Checks the interface state without drawing panels: what a fresh state holds, how library pages
 * are merged, how shell requests queue up, and what the timeline preview, publishing and help mode
 * leave behind. Most tests begin with fresh_state and name ids by small numbers through id_of.
 * Library functions change their part of the state at once, whereas the tests of document changes
 * call commit_requests before they look at the document.
 */
#include "rulka/ui/state/ui_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "rulka/core/document/animation_cursor_ops.hpp"
#include "rulka/core/edit/animation_cursor.hpp"
#include "rulka/ui/base/help_targets.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/headless_commit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/queued_requests.hpp"
#include "rulka/ui/state/frame_records.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// Equal numbers give equal ids and different numbers different ones, because only byte 15 varies.
// The remaining bytes keep whatever Uuid starts with.
Uuid id_of(std::uint8_t n) {
  Uuid id;
  id.bytes[15] = n;
  id.bytes[0] = 0x5A;
  return id;
}

// The project has id 200 and its single object id 1, so tests that need an unrelated id use other
// numbers.
UiState fresh_state() {
  ProjectModel model;
  model.id = id_of(200);
  SceneObject object;
  object.id = id_of(1);
  object.name = "Box";
  model.objects.push_back(object);
  return UiState::create(std::move(model));
}

// Two calls with the same number and the defaults describe an unchanged record. Passing another
// time or thumbnail path gives the same id with changed content.
library::Record record(std::uint8_t n, std::string modified = "2026-01-01", std::string thumbnail = "t.png") {
  library::Record r;
  r.id = id_of(n);
  r.title = "record " + std::to_string(n);
  r.modified_at = std::move(modified);
  r.thumbnail_path = std::move(thumbnail);
  return r;
}

std::vector<library::Record> records(std::uint8_t first, std::size_t count) {
  std::vector<library::Record> list;
  // The sum is cut to 8 bits, so ids would repeat once it passed 255. The largest use here,
  // records(10, 24), ends at 33.
  for (std::size_t i = 0; i < count; ++i) list.push_back(record(static_cast<std::uint8_t>(first + i)));
  return list;
}

// The first frame of a fresh interface: the full actions page at its full
// width, no window or mode left open from elsewhere.
TEST(UiState, TheFirstFrameOpensOnTheFullActionsPage) {
  const UiState ui = fresh_state();
  const SidebarTarget target = pick_sidebar_page(ui);
  EXPECT_EQ(target.page, SidebarPage::actions_full);
  EXPECT_EQ(target.width, 300.0f);
  EXPECT_FALSE(ui.library.library_open || ui.timeline.timeline_open || ui.timeline.playing || ui.help.help_mode ||
               ui.view.scene_panel_open || ui.view.uv_tools_open || ui.view.paint_panel_shown);
}

// Nothing is waiting to run on the first frame: every tool builds its
// preview on first use, no drag or gesture is live and no request, reply
// or cached result from elsewhere is pending.
TEST(UiState, StartsWithNothingPending) {
  const UiState ui = fresh_state();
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
  EXPECT_FALSE(ui.library.library_status || ui.library.library_user);
  EXPECT_TRUE(ui.library.library_thumbnails.empty() && ui.library.library_failed_thumbnails.empty());
  EXPECT_TRUE(ui.timeline.timeline_followed_ids.empty() && ui.timeline.object_clips.empty() &&
              ui.timeline.selected_keys.empty());
  EXPECT_FALSE(ui.timeline.current_clip_time || ui.timeline.target_clip || ui.timeline.target_object ||
               ui.path_render.path_render_image);
  EXPECT_TRUE(ui.session.recent_projects.empty() && ui.session.environments.empty() &&
              ui.view.video_feedback_marks.empty() && ui.tools.lathe.points.empty());
  EXPECT_FALSE(ui.session.svg_import_source || ui.session.pending_reference_image);
  EXPECT_FALSE(ui.help.help_topic || ui.caches.help_labels || ui.help.help_window_rect);
  EXPECT_FALSE(ui.session.status_line || ui.session.boolean_panel_message || ui.tools.knife_points ||
               ui.view.outliner_rename || ui.tools.gizmo_drag || ui.view.scene_camera_drag ||
               ui.view.tool_options_rect || ui.tools.lathe.hover_point || ui.tools.tool_preview_cache ||
               ui.tools.edge_crease_cache);
}

TEST(UiState, HoldsTheGivenDocumentWithDefaultRenderSettings) {
  ProjectModel model;
  // A value in the model that the session's working copy must not pick up when the state is
  // created.
  model.render_settings.exposure = 3.0f;
  model.title = "Given";
  const UiState ui = UiState::create(std::move(model));
  EXPECT_EQ(ui.document().model.title, "Given");
  EXPECT_EQ(ui.document().revision, 0u);
  // The working copy is the default until the first frame replaces it.
  EXPECT_EQ(ui.session.render_settings, default_render_settings());
  EXPECT_EQ(tr(ui.localizer, "csg-preview-result"), "Preview Result");
}

TEST(UiState, SetRecentProjectsStoresTheFlagAndReplacesTheList) {
  UiState ui = fresh_state();
  // The first call sets the flag and two paths so that the second has something to overwrite: the
  // flag must go back to false and the list must shrink to one entry instead of growing to three.
  set_recent_projects(ui, true, {"/a.astevarulka", "/b.astevarulka"});
  set_recent_projects(ui, false, {"/c.astevarulka"});
  EXPECT_FALSE(ui.session.has_file_path);
  ASSERT_EQ(ui.session.recent_projects.size(), 1u);
  EXPECT_EQ(ui.session.recent_projects[0], "/c.astevarulka");
}

TEST(LibraryPage, AReplyForAnotherQueryChangesNothing) {
  UiState ui = fresh_state();
  ui.library.library_query = "chair";
  apply_library_page(ui.library, "chair", 0, records(1, 3));
  // The query changes while page 1 for "chair" is still on its way, so the reply below no longer
  // belongs to it.
  ui.library.library_query = "table";
  // A full page of 24 for page 1 is sent on purpose: had it been applied, the record count, the
  // page number and the has-more flag would all differ from the values checked below.
  apply_library_page(ui.library, "chair", 1, records(10, 24));
  EXPECT_EQ(ui.library.library_records.size(), 3u);
  EXPECT_EQ(ui.library.library_loaded_query, "chair");
  EXPECT_EQ(ui.library.library_page, 0u);
  EXPECT_FALSE(ui.library.library_has_more);
}

TEST(LibraryPage, AFullPageOf24SetsHasMoreAnd23ClearsIt) {
  for (const auto& [count, more] : {std::pair{24u, true}, std::pair{23u, false}, std::pair{0u, false}}) {
    UiState ui = fresh_state();
    // The flag starts at the opposite of the expected value, so the test passes only if the call
    // really writes it.
    ui.library.library_has_more = !more;
    apply_library_page(ui.library, "", 0, records(1, count));
    EXPECT_EQ(ui.library.library_has_more, more) << count;
    EXPECT_EQ(ui.library.library_records.size(), count);
  }
}

TEST(LibraryPage, ALaterPageAppendsOnlyRecordsNotYetListed) {
  UiState ui = fresh_state();
  apply_library_page(ui.library, "", 0, records(1, 3));
  std::vector<library::Record> next = records(3, 3);  // 3 is listed already
  next.push_back(record(4));                          // twice in the reply
  // The reply holds 3, 4, 5 and 4 again on top of the listed 1, 2, 3. Duplicates are dropped both
  // against the list and within the reply, and the order of first appearance is kept, which gives
  // 1 to 5.
  apply_library_page(ui.library, "", 1, std::move(next));
  std::vector<Uuid> ids;
  for (const library::Record& r : ui.library.library_records) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<Uuid>{id_of(1), id_of(2), id_of(3), id_of(4), id_of(5)}));
  EXPECT_EQ(ui.library.library_page, 1u);
}

TEST(LibraryPage, PageZeroKeepsOnlyThumbnailsOfUnchangedRecords) {
  UiState ui = fresh_state();
  apply_library_page(ui.library, "", 0, {record(1), record(2), record(3), record(4)});
  for (std::uint8_t n = 1; n <= 4; ++n) ui.library.library_thumbnails[id_of(n)] = GuiImage{{}, 8, 8};
  // Record 2 has a failed mark as well as an image; since its modification time changes below,
  // both must go.
  ui.library.library_failed_thumbnails.insert(id_of(2));

  // 1 unchanged; 2 has a new modification time; 3 a new thumbnail path; 4 is gone.
  apply_library_page(ui.library, "", 0,
                     {record(1), record(2, "2026-02-02"), record(3, "2026-01-01", "u.png"), record(5)});
  EXPECT_TRUE(ui.library.library_thumbnails.contains(id_of(1)));
  EXPECT_FALSE(ui.library.library_thumbnails.contains(id_of(2)));
  EXPECT_FALSE(ui.library.library_thumbnails.contains(id_of(3)));
  EXPECT_FALSE(ui.library.library_thumbnails.contains(id_of(4)));
  // Only record 1 keeps its image; the new record 5 does not gain one from the merge.
  EXPECT_EQ(ui.library.library_thumbnails.size(), 1u);
  EXPECT_TRUE(ui.library.library_failed_thumbnails.empty());
  ASSERT_EQ(ui.library.library_records.size(), 4u);
  EXPECT_EQ(ui.library.library_records[1].modified_at, "2026-02-02");
}

TEST(LibraryPage, RefreshTwiceLeavesOneSearchForPageZero) {
  UiState ui = fresh_state();
  ui.library.library_query = "lamp";
  ui.library.library_page = 3;
  ui.library.library_has_more = true;
  // A request of the same kind is already waiting. The first refresh must replace it and the
  // second must replace the first, which leaves one item.
  ui.shell.push(library::LibraryRequest(library::request::Cancel{}));
  request_library_refresh(ui.library, ui.shell);
  request_library_refresh(ui.library, ui.shell);
  ASSERT_EQ(ui.shell.items.size(), 1u);
  // get_if yields null when the waiting request is not a List, so the check below also catches a
  // Cancel that was left in place.
  const auto* list = std::get_if<library::request::List>(ui.shell.find<library::LibraryRequest>());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->query, "lamp");
  EXPECT_EQ(list->page, 0u);
  EXPECT_EQ(ui.library.library_page, 0u);
  EXPECT_FALSE(ui.library.library_has_more);
}

// The shell carries requests out in the order made, one of each kind: a
// second export entry clicked before the frame ends replaces the first.
TEST(ShellRequests, ANewerRequestOfAKindReplacesTheOlderAndComesLast) {
  ShellRequests shell;
  shell.push(FileCommand{FileCommandKind::Save, {}});
  shell.push(InterchangeRequest::stl);
  shell.push(InterchangeRequest::glb);
  shell.push(FileCommand{FileCommandKind::Quit, {}});
  // Traced through: glb takes the place of stl, then Quit removes Save and goes to the end, which
  // leaves glb followed by Quit.
  ASSERT_EQ(shell.items.size(), 2u);
  EXPECT_EQ(std::get<InterchangeRequest>(shell.items[0]), InterchangeRequest::glb);
  EXPECT_EQ(std::get<FileCommand>(shell.items[1]).kind, FileCommandKind::Quit);
  // Taking the requests hands over both and leaves the queue empty, so none is carried out twice.
  EXPECT_EQ(shell.take().size(), 2u);
  EXPECT_TRUE(shell.items.empty());
}

TEST(LibraryPage, CarryOverKeepsTheListAndResetsThePageFlags) {
  UiState old_state = fresh_state();
  old_state.library.library_query = "vase";
  // Consent and the open page are both switched on in the old state, so the checks below fail if
  // either is carried over.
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

TEST(UiState, PublishedIdChangesTheDocumentIdInOneUndoStep) {
  UiState ui = fresh_state();
  // Setting the id that the document already has must leave neither an undo step nor a new
  // revision.
  set_published_document_id(ui, writable_document(ui).model.id);
  commit_requests(ui);
  EXPECT_TRUE(ui.document().undo_stack.empty());
  EXPECT_EQ(ui.document().revision, 0u);

  set_published_document_id(ui, id_of(77));
  commit_requests(ui);
  EXPECT_EQ(ui.document().model.id, id_of(77));
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
  // The same id a second time is again no change, so the undo stack stays at one step.
  set_published_document_id(ui, id_of(77));
  commit_requests(ui);
  EXPECT_EQ(ui.document().undo_stack.size(), 1u);
}

TEST(UiState, TimelinePreviewWithTheTimelineClosedRemovesTheCursor) {
  UiState ui = fresh_state();
  // The cursor is placed directly on the document, as if an earlier preview had left it there.
  set_animation_cursor(writable_document(ui), AnimationCursor{id_of(9), {}, 3, KeyInterpolation::linear, false});
  ui.timeline.current_clip_time = 1.5;
  ui.timeline.playback_started = true;
  writable_document(ui).pending_key_selection = IdSet{id_of(40)};
  // fresh_state leaves the timeline closed, so this call has to clear the preview instead of
  // updating it.
  apply_timeline_preview(ui);
  commit_requests(ui);
  EXPECT_FALSE(ui.document().animation_cursor);
  EXPECT_FALSE(ui.timeline.current_clip_time);
  EXPECT_FALSE(ui.timeline.playback_started);
  EXPECT_FALSE(ui.document().pending_key_selection);
  // The pending key selection is not lost: it moves from the document to the timeline's own
  // selection.
  EXPECT_EQ(ui.timeline.selected_keys, IdSet{id_of(40)});
}

TEST(UiState, TimelinePreviewWithAClipSetsTheCursor) {
  UiState ui = fresh_state();
  ui.timeline.timeline_open = true;
  // The model holds no clip with this id, yet the cursor is expected to carry it as given.
  ui.timeline.target_clip = id_of(9);
  ui.timeline.current_frame = 12;
  ui.timeline.auto_key = true;
  ui.timeline.new_key_interpolation = KeyInterpolation::ease_in_out;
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
  // Stands for a window position kept from earlier. It is set again before the second toggle,
  // because both switching on and switching off must drop it.
  ui.help.help_window_rect = ScreenRect{{1, 1}, {5, 5}};
  toggle_help_mode(ui, *gui.context());
  EXPECT_TRUE(ui.help.help_mode);
  EXPECT_EQ(ui.help.help_topic, "helpMode");
  EXPECT_FALSE(ui.help.help_window_rect);
  // The mode lives in two places, the state and the ImGui context, and a toggle has to keep them
  // in step.
  EXPECT_TRUE(is_help_mode_on(*gui.context()));
  ASSERT_TRUE(ui.caches.help_labels);
  // The address is kept, not the content, because a rebuilt map could have equal entries and only
  // a changed pointer would reveal it.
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
