// Long edits off the frame: the same document as the synchronous edit, ids
// included; nothing changed by a cancel; frames and navigation go on while
// one runs; Escape and the Cancel button stop it; other changes wait.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "rulka/ui/headless_gui.hpp"
#include "rulka/ui/hud/viewport_rows.hpp"
#include "rulka/ui/shell/frame.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

constexpr std::uint64_t kEverythingLong = 0;
constexpr std::uint64_t kNothingLong = std::numeric_limits<std::uint64_t>::max();

// The starter box and a second box through its top corner: a pair that
// Subtract cuts, the first the target.
ProjectModel two_boxes() {
  ProjectModel model = new_document();
  SceneObject cutter = new_scene_object("Cutter");
  cutter.mesh = build_box_mesh(0.6f);
  cutter.transform.position = {0.4f, 1.4f, 0.4f};
  model.objects.push_back(std::move(cutter));
  return model;
}

void select_objects(UiState& ui, SelectionMode mode = SelectionMode::object) {
  Document& document = writable_document(ui);
  document.selection = SelectionState{};
  document.selection.mode = mode;
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
}

// What a user sees of the document after an edit, and where the id source
// goes on from.
struct Result {
  ProjectModel model;
  std::uint64_t hash = 0;
  SelectionState selection;
  std::size_t undo = 0;
  std::optional<std::string> status;
  CommandId tool = CommandId::move;
  Uuid next_id;
};

struct Case {
  const char* name;
  std::function<void(UiState&)> setup;
  DocumentRequest request;
};

Result run(const Case& c, const ProjectModel& start, std::uint64_t long_from) {
  const ScopedSeededIds seed(2024);
  UiState ui = UiState::create(start);
  ui.session.long_edit_work = long_from;
  c.setup(ui);
  ui.session.requests.push(c.request);
  commit_requests(ui);
  if (long_from != kEverythingLong) {
    EXPECT_FALSE(long_edit_running(ui)) << c.name;
  } else if (!long_edit_running(ui)) {
    // On a busy machine the helper can finish a small edit before the step
    // ends, and the step then commits its result at once, or says why it
    // changed nothing.
    EXPECT_TRUE(ui.document().revision > 0u || ui.session.status_line) << c.name;
  }
  if (long_edit_running(ui)) {
    // The document waits for the result.
    EXPECT_EQ(ui.document().revision, 0u) << c.name;
    wait_for_long_edit(ui);
  }
  EXPECT_FALSE(long_edit_running(ui));
  const Document& document = ui.document();
  return Result{document.model,
                format::project_hash(document.model),
                document.selection,
                undo_depth(document),
                ui.session.status_line,
                document.active_tool,
                new_uuid()};
}

std::vector<Case> long_cases() {
  return {
      {"subtract", [](UiState& ui) { select_objects(ui); }, request::RunCommand{CommandId::csg_subtract}},
      {"bevel",
       [](UiState& ui) {
         select_objects(ui);
         writable_document(ui).active_tool = CommandId::bevel;
         ui.tools.bevel.amount = 0.05f;
         ui.tools.bevel.segments = 3;
       },
       request::ApplyTool{}},
      {"array",
       [](UiState& ui) {
         select_objects(ui);
         writable_document(ui).active_tool = CommandId::array;
         ui.tools.array.count = 4;
       },
       request::ApplyTool{}},
      {"subdivide", [](UiState& ui) { select_objects(ui); }, request::RunCommand{CommandId::subdivide}},
      {"freeze sub-d",
       [](UiState& ui) {
         select_objects(ui);
         for (SceneObject& object : writable_document(ui).model.objects) object.subdivision_level = 2;
       },
       request::FreezeSubdivision{}},
  };
}

TEST(LongEdit, GivesTheSynchronousDocumentIdsIncluded) {
  // One model for both: a new one would carry another creation time.
  const ProjectModel start = two_boxes();
  for (const Case& c : long_cases()) {
    SCOPED_TRACE(c.name);
    const Result synchronous = run(c, start, kNothingLong);
    const Result off_the_frame = run(c, start, kEverythingLong);
    EXPECT_GT(synchronous.undo, 0u);
    EXPECT_EQ(off_the_frame.model, synchronous.model);
    EXPECT_EQ(off_the_frame.hash, synchronous.hash);
    EXPECT_EQ(off_the_frame.selection, synchronous.selection);
    EXPECT_EQ(off_the_frame.undo, synchronous.undo);
    EXPECT_EQ(off_the_frame.status, synchronous.status);
    EXPECT_EQ(off_the_frame.tool, synchronous.tool);
    EXPECT_EQ(off_the_frame.next_id, synchronous.next_id);
  }
}

// Each long edit's step undoes and redoes to exactly the documents before
// and after it, however often, whatever its result traded with the document
// (Freeze Sub-D's batch holds its mesh once).
TEST(LongEdit, UndoAndRedoGiveBackTheDocumentsBeforeAndAfter) {
  const ProjectModel start = two_boxes();
  for (const Case& c : long_cases()) {
    SCOPED_TRACE(c.name);
    const ScopedSeededIds seed(2024);
    UiState ui = UiState::create(start);
    ui.session.long_edit_work = kEverythingLong;
    c.setup(ui);
    const std::uint64_t before = format::project_hash(ui.document().model);
    ui.session.requests.push(c.request);
    commit_requests(ui);
    wait_for_long_edit(ui);
    const ProjectModel after = ui.document().model;
    const std::uint64_t after_hash = format::project_hash(after);
    ASSERT_NE(after_hash, before);
    for (int round = 0; round < 2; ++round) {
      ui.session.requests.push(request::Undo{});
      commit_requests(ui);
      EXPECT_EQ(format::project_hash(ui.document().model), before);
      ui.session.requests.push(request::Redo{});
      commit_requests(ui);
      EXPECT_EQ(format::project_hash(ui.document().model), after_hash);
      EXPECT_TRUE(ui.document().model == after);
    }
  }
}

TEST(LongEdit, ACancelledEditChangesNothing) {
  for (const Case& c : long_cases()) {
    SCOPED_TRACE(c.name);
    UiState ui = UiState::create(two_boxes());
    ui.session.long_edit_work = kEverythingLong;
    c.setup(ui);
    const std::uint64_t revision = ui.document().revision;
    const std::uint64_t hash = format::project_hash(ui.document().model);
    const std::size_t undo = undo_depth(ui.document());
    ui.session.requests.push(c.request);
    ui.session.requests.push(request::CancelLongEdit{});
    commit_requests(ui);
    wait_for_long_edit(ui);
    EXPECT_FALSE(long_edit_running(ui));
    EXPECT_EQ(ui.document().revision, revision);
    EXPECT_EQ(format::project_hash(ui.document().model), hash);
    EXPECT_EQ(undo_depth(ui.document()), undo);
    EXPECT_NE(ui.session.status_line->find("was cancelled"), std::string::npos) << *ui.session.status_line;
  }
}

// A shell that reads the scene beside the frame: the committed result stays
// under its bar, other changes waiting, until that scene is shown; a Cancel
// meanwhile gives back the document and the ids a cancel before it gave.
TEST(LongEdit, TheResultWaitsUnderItsBarUntilItsSceneIsShown) {
  const ProjectModel start = two_boxes();
  const Case subdivide = long_cases()[3];
  const Result before = run({"nothing", [](UiState& ui) { select_objects(ui); }, request::ClearTransformOverrides{}},
                            start, kNothingLong);
  const Result synchronous = run(subdivide, start, kNothingLong);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "shown");
    const ScopedSeededIds seed(2024);
    UiState ui = UiState::create(start);
    ui.session.long_edit_work = kEverythingLong;
    ui.session.scene_follows = true;
    subdivide.setup(ui);
    ui.session.requests.push(subdivide.request);
    for (int i = 0; i < 5000 && ui.document().revision == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      commit_requests(ui);
    }
    ASSERT_EQ(ui.document().revision, 1u);
    EXPECT_TRUE(long_edit_running(ui));
    EXPECT_EQ(ui.session.long_edit_scene, ui.document().revision);
    ui.session.requests.push(request::Undo{});
    commit_requests(ui);
    EXPECT_EQ(ui.document().revision, 1u);  // refused: the bar is up
    if (cancel) {
      ui.session.requests.push(request::CancelLongEdit{});
    } else {
      ui.session.shown_scene = ui.document().revision;
    }
    commit_requests(ui);
    EXPECT_FALSE(long_edit_running(ui));
    const Result& expected = cancel ? before : synchronous;
    EXPECT_EQ(format::project_hash(ui.document().model), expected.hash);
    EXPECT_EQ(ui.document().selection, expected.selection);
    EXPECT_EQ(new_uuid(), expected.next_id);
  }
}

// A bevel too small for the boxes' corners changes nothing either way, and
// both say the smallest amount that serves, as a short decimal.
TEST(LongEdit, ABevelTooSmallNamesTheSmallestAmountEitherWay) {
  const ProjectModel start = two_boxes();
  const Case too_small{"bevel too small",
                       [](UiState& ui) {
                         select_objects(ui);
                         writable_document(ui).active_tool = CommandId::bevel;
                         ui.tools.bevel.amount = 1e-4f;
                         ui.tools.bevel.segments = 2;
                       },
                       request::ApplyTool{}};
  const Localizer localizer = Localizer::create();
  const std::string expected = format_message(localizer, "bevel-amount-too-small", {{"amount", 0.0015}});
  EXPECT_NE(expected.find(" 0.0015"), std::string::npos) << expected;
  for (const std::uint64_t long_from : {kNothingLong, kEverythingLong}) {
    const Result result = run(too_small, start, long_from);
    EXPECT_EQ(result.model, start);
    EXPECT_EQ(result.undo, 0u);
    EXPECT_EQ(result.status, expected);
  }
}

TEST(LongEdit, SmallEditsStaySynchronous) {
  // Two small boxes at the size the program decides by: no helper thread.
  UiState ui = UiState::create(two_boxes());
  select_objects(ui);
  ui.session.requests.push(request::RunCommand{CommandId::csg_subtract});
  commit_requests(ui);
  EXPECT_FALSE(long_edit_running(ui));
  EXPECT_EQ(undo_depth(ui.document()), 1u);
}

// A long edit that holds until the test lets it go, reporting half done.
class HeldEdit {
 public:
  explicit HeldEdit(UiState& ui) : ui_(ui) {
    start_long_edit(ui, {"Held", [this]() -> LongEditCommit {
                           report_progress(0.5f);
                           started_ = true;
                           while (!released_.load()) {
                             check_cancelled();
                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           }
                           return [this](UiState&, Document& document) {
                             committed_ = true;
                             (void)commit_standalone_edit(document,
                                                          DocumentEdit{edit::SetProjectUnit{ProjectUnit::millimeters}});
                           };
                         }});
  }
  // The helper reads this record: it stops before the record goes.
  ~HeldEdit() {
    release();
    if (long_edit_running(ui_)) wait_for_long_edit(ui_);
  }
  HeldEdit(const HeldEdit&) = delete;
  HeldEdit& operator=(const HeldEdit&) = delete;
  void release() { released_ = true; }
  bool committed() const { return committed_; }
  // A busy machine may start the helper some frames late.
  bool started() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started_.load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return started_.load();
  }

 private:
  UiState& ui_;
  std::atomic<bool> started_{false};
  std::atomic<bool> released_{false};
  bool committed_ = false;
};

// The whole frame as the shell runs it, with the commit step after each.
class Frames {
 public:
  Frames() {
    ui.view.preferences.animated_buttons = false;
    gui.after_frame = [this] { (void)commit_requests(ui); };
  }
  UiState ui = UiState::create(two_boxes());
  HeadlessGui gui;
  FrameOutput last;

  void frame(std::vector<RawInputEvent> events = {}) {
    gui.frame([&] {
      FrameInputs inputs;
      inputs.events = events;
      last = show_frame(ui, inputs);
    });
  }
  void escape() {
    constexpr int kEscape = 27, kScanEscape = 41;
    RawInputEvent e;
    e.kind = RawInputEvent::Kind::key;
    e.keycode = kEscape;
    e.scancode = kScanEscape;
    e.pressed = true;
    gui.input.keys_down[ImGuiKey_Escape] = true;
    frame({e});
    e.pressed = false;
    gui.input.keys_down[ImGuiKey_Escape] = false;
    frame({e});
  }
  // The progress window as the last frame laid it out.
  const ImGuiWindow* progress_window() const {
    const ImGuiWindow* window = ImGui::FindWindowByName("rulka_long_edit");
    return window != nullptr && window->Active ? window : nullptr;
  }
};

TEST(LongEdit, FramesGoOnAndShowTheProgressWhileItRuns) {
  Frames f;
  f.frame();
  HeldEdit held(f.ui);
  const int before = f.gui.frame_count();
  for (int i = 0; i < 5; ++i) f.frame();
  EXPECT_EQ(f.gui.frame_count(), before + 5);
  ASSERT_TRUE(long_edit_running(f.ui));
  ASSERT_NE(f.progress_window(), nullptr);
  ASSERT_TRUE(f.ui.session.long_edit.has_value());
  EXPECT_EQ(f.ui.session.long_edit->command, "Held");
  ASSERT_TRUE(held.started());
  EXPECT_FLOAT_EQ(f.ui.session.long_edit->progress->fraction(), 0.5f);
  // Navigation goes on: an orbit drag over the viewport still reaches the camera.
  f.gui.input.mouse_pos = ImVec2(500.0f, 450.0f);
  f.frame();
  f.gui.input.mouse_down[ImGuiMouseButton_Right] = true;
  f.frame();
  f.gui.input.mouse_pos = ImVec2(540.0f, 450.0f);
  f.frame();
  EXPECT_NE(f.last.drag_delta[0], 0.0f);
  f.gui.input.mouse_down[ImGuiMouseButton_Right] = false;
  f.frame();
  EXPECT_EQ(f.ui.document().revision, 0u);
  held.release();
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       long_edit_running(f.ui) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.frame();
  }
  EXPECT_TRUE(held.committed());
  EXPECT_EQ(f.ui.document().model.project_unit, ProjectUnit::millimeters);
  EXPECT_EQ(undo_depth(f.ui.document()), 1u);
  f.frame();
  EXPECT_EQ(f.progress_window(), nullptr);
}

TEST(LongEdit, EscapeCancels) {
  Frames f;
  f.frame();
  HeldEdit held(f.ui);
  f.frame();
  f.escape();
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       long_edit_running(f.ui) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.frame();
  }
  EXPECT_FALSE(long_edit_running(f.ui));
  EXPECT_FALSE(held.committed());
  EXPECT_EQ(f.ui.document().revision, 0u);
  EXPECT_EQ(*f.ui.session.status_line, "Held was cancelled. Nothing was changed.");
  // The next edit does not run under the last one's message.
  HeldEdit next(f.ui);
  EXPECT_FALSE(f.ui.session.status_line.has_value());
}

TEST(LongEdit, TheCancelButtonCancels) {
  Frames f;
  f.frame();
  HeldEdit held(f.ui);
  // A window that fits its content is measured unseen in its first frame.
  f.frame();
  f.frame();
  const ImGuiWindow* window = f.progress_window();
  ASSERT_NE(window, nullptr);
  // Clear of the bottom rows' buttons.
  EXPECT_LE(window->Pos.y + window->Size.y, bottom_row_places(f.last.viewport_rect).top);
  // The button closes the window's one row, at its right end.
  const ImVec2 button(window->Pos.x + window->Size.x - 30.0f, window->Pos.y + window->Size.y - 20.0f);
  f.gui.click(button, [&] {
    FrameInputs inputs;
    (void)show_frame(f.ui, inputs);
  });
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       long_edit_running(f.ui) && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    f.frame();
  }
  EXPECT_FALSE(long_edit_running(f.ui));
  EXPECT_FALSE(held.committed());
  EXPECT_EQ(f.ui.document().revision, 0u);
}

TEST(LongEdit, OtherChangesAreRefusedWhileItRuns) {
  UiState ui = UiState::create(two_boxes());
  HeldEdit held(ui);
  const Uuid box = ui.document().model.objects.front().id;
  ui.session.requests.push(request::SelectObject{box});
  ui.session.requests.push(request::RunCommand{CommandId::create_box});
  ui.session.requests.push(request::Undo{});
  const CommitReport report = commit_requests(ui);
  EXPECT_EQ(report.refused, 3u);
  EXPECT_FALSE(report.document_changed);
  EXPECT_EQ(ui.document().model.objects.size(), 2u);
  EXPECT_EQ(*ui.session.status_line, "Held is still running. Wait for it to finish, or press Escape to cancel it.");
  held.release();
  wait_for_long_edit(ui);
  EXPECT_TRUE(held.committed());
  // Afterwards the document takes changes again.
  ui.session.requests.push(request::Undo{});
  EXPECT_EQ(commit_requests(ui).refused, 0u);
  EXPECT_EQ(undo_depth(ui.document()), 0u);
}

TEST(LongEdit, StopsWhatReadsTheDocumentBeforeItCommits) {
  UiState ui = UiState::create(two_boxes());
  int stops = 0;
  std::uint64_t revision_at_stop = 99;
  ui.session.before_change = [&] {
    ++stops;
    revision_at_stop = ui.document().revision;
  };
  HeldEdit held(ui);
  held.release();
  wait_for_long_edit(ui);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(revision_at_stop, 0u);
  EXPECT_EQ(ui.document().revision, 1u);
  // The timeline's pose every frame reads nothing changed, and stops nothing.
  ui.session.requests.push(request::TimelinePreview{});
  commit_requests(ui);
  EXPECT_EQ(stops, 1);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
