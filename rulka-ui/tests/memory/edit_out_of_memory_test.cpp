// An edit that runs out of memory says so on the status line and leaves the
// document as it was (model, project hash, revision, undo depth), whether it
// runs in the commit step or off the frame, where the helper's work or the
// commit of its result may be the one that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_source.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"
#include "rulka/format/project_hash/project_hash.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/testing/failing_allocator.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/commit/long_edit.hpp"
#include "rulka/ui/hud/tool_preview.hpp"
#include "rulka/ui/state/ui_state.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using rulka::testing::AllocationFailures;
using rulka::testing::AllocationRule;

constexpr std::uint64_t kEverythingLong = 0;
constexpr std::uint64_t kNothingLong = std::numeric_limits<std::uint64_t>::max();

// The starter box and a second box through its top corner, both selected;
// the first is the target of a subtract.
Document two_boxes() {
  ProjectModel model = new_document();
  SceneObject cutter = new_scene_object("Cutter");
  cutter.mesh = build_box_mesh(0.6f);
  cutter.transform.position = {0.4f, 1.4f, 0.4f};
  model.objects.push_back(std::move(cutter));
  Document document = create_editor(std::move(model));
  for (const SceneObject& object : document.model.objects) document.selection.object_ids.insert(object.id);
  document.selection.active_object_id = document.model.objects.front().id;
  return document;
}

struct Case {
  const char* name;
  std::function<void(UiState&)> setup;
  DocumentRequest request;
};

std::vector<Case> cases() {
  const auto tool = [](CommandId id) { return [id](UiState& ui) { writable_document(ui).active_tool = id; }; };
  return {
      {"array", tool(CommandId::array), request::ApplyTool{}},
      {"bevel",
       [tool](UiState& ui) {
         tool(CommandId::bevel)(ui);
         ui.tools.bevel.amount = 0.05f;
         ui.tools.bevel.segments = 3;
       },
       request::ApplyTool{}},
      {"subdivide", [](UiState&) {}, request::RunCommand{CommandId::subdivide}},
      {"freeze sub-d",
       [](UiState& ui) {
         for (SceneObject& object : writable_document(ui).model.objects) object.subdivision_level = 2;
       },
       request::FreezeSubdivision{}},
      {"subtract", [](UiState&) {}, request::RunCommand{CommandId::csg_subtract}},
  };
}

struct Seen {
  ProjectModel model;
  std::uint64_t hash = 0;
  std::uint64_t revision = 0;
  std::size_t undo = 0;
  // What the window's title also compares with the saved project.
  SelectionState selection;
  CommandId tool{};
};

Seen seen(const UiState& ui) {
  const Document& d = ui.document();
  return {d.model, format::project_hash(d.model), d.revision, undo_depth(d), d.selection, d.active_tool};
}

// Puts the document back and sets the case up, on one interface state for
// all runs (making one reads the whole Fluent resource).
void start(UiState& ui, const Case& c, std::uint64_t long_from) {
  static const Document boxes = two_boxes();
  writable_document(ui) = boxes;
  ui.session.long_edit_work = long_from;
  ui.session.status_line.reset();
  c.setup(ui);
}

// Runs the case with the nth allocation of the calling thread failing
// (none: just counts), and returns how many were made.
std::uint64_t run(UiState& ui, const Case& c, std::optional<std::uint64_t> failing) {
  const ScopedSeededIds ids(2024);
  ui.session.requests.push(c.request);
  const AllocationFailures failures(AllocationRule{
      .succeed_first = failing.value_or(std::numeric_limits<std::uint64_t>::max()), .then_fail_all = false});
  commit_requests(ui);
  wait_for_long_edit(ui);
  return failures.allocations();
}

// Every allocation in turn, or a few hundred spread over them.
std::vector<std::uint64_t> failing_points(std::uint64_t allocations) {
  std::vector<std::uint64_t> points;
  const std::uint64_t stride = std::max<std::uint64_t>(1, allocations / 400);
  for (std::uint64_t n = 0; n < allocations; n += stride) points.push_back(n);
  return points;
}

void check_every_allocation(std::uint64_t long_from) {
  UiState ui = UiState::create(two_boxes().model);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    start(ui, c, long_from);
    const Seen before = seen(ui);
    const std::uint64_t allocations = run(ui, c, std::nullopt);
    const Seen done = seen(ui);
    const std::optional<std::string> done_status = ui.session.status_line;
    ASSERT_GT(done.undo, before.undo);
    const std::string command = ui.session.long_edit ? ui.session.long_edit->command : std::string();
    int refused = 0;
    for (const std::uint64_t n : failing_points(allocations)) {
      start(ui, c, long_from);
      run(ui, c, n);
      ASSERT_FALSE(long_edit_running(ui));
      const std::string status = ui.session.status_line.value_or("");
      const Seen after = seen(ui);
      if (ui.session.status_line == done_status) {
        // Some allocations may fail without harm (a sort that then sorts in
        // place): the edit is as with memory enough.
        EXPECT_TRUE(after.model == done.model) << n;
        EXPECT_EQ(after.undo, done.undo) << n;
      } else if (after.revision == before.revision) {
        if (after.undo != before.undo || !(after.model == before.model)) ADD_FAILURE() << "allocation " << n;
        EXPECT_EQ(after.hash, before.hash) << n;
        EXPECT_TRUE(after.selection == before.selection) << n;
        EXPECT_EQ(after.tool, before.tool) << n;
        // The synchronous step or the long edit's commit says it.
        EXPECT_TRUE(status == tr(ui.localizer, "edit-out-of-memory") ||
                    status.find("needed more memory than is free. Nothing was changed.") != std::string::npos)
            << n << ": " << status;
        ++refused;
      } else {
        // The commit happened whole, and what followed it failed.
        EXPECT_TRUE(after.model == done.model) << n;
        EXPECT_EQ(after.undo, done.undo) << n;
        EXPECT_EQ(status, tr(ui.localizer, "edit-out-of-memory-partly")) << n;
      }
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(refused, 0);
  }
}

TEST(EditOutOfMemory, InTheCommitStepEachSaysSoAndChangesNothing) { check_every_allocation(kNothingLong); }

TEST(EditOutOfMemory, OffTheFrameEachSaysSoAndChangesNothing) { check_every_allocation(kEverythingLong); }

TEST(EditOutOfMemory, TheHelpersWorkRunningOutSaysSo) {
  // 127 copies of each box: the helper's list of copies is the one block of
  // this size; the frame's steps take less.
  UiState ui = UiState::create(two_boxes().model);
  const Case array{"array",
                   [](UiState& state) {
                     writable_document(state).active_tool = CommandId::array;
                     state.tools.array.count = 128;
                   },
                   request::ApplyTool{}};
  start(ui, array, kEverythingLong);
  const Seen before = seen(ui);
  ui.session.requests.push(array.request);
  {
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = 64 * 1024},
                                      AllocationFailures::Threads::every_one);
    commit_requests(ui);
    wait_for_long_edit(ui);
    EXPECT_TRUE(failures.failed());
  }
  const Seen after = seen(ui);
  EXPECT_TRUE(after.model == before.model);
  EXPECT_EQ(after.hash, before.hash);
  EXPECT_EQ(after.revision, before.revision);
  EXPECT_EQ(after.undo, before.undo);
  EXPECT_EQ(ui.session.status_line,
            tr_with_string(ui.localizer, "long-edit-out-of-memory", "command", tr(ui.localizer, "action-array-title")));
}

// Opening a tool from the panel with memory short for its first preview.
struct ToolOpening {
  Document base = two_boxes();
  UiState ui = UiState::create(base.model);
  Seen before;
  // Whether the frame after the commit step ran out making the preview.
  bool frame_failed = false;

  void start(const Case& c) {
    writable_document(ui) = base;
    ui.session.long_edit_work = kNothingLong;
    ui.session.status_line.reset();
    c.setup(ui);
    ui.tools.tool_preview_cache.reset();
    ui.tools.pending_changes.fill(false);
    before = seen(ui);
  }

  // The commit step, then the frame's preview, under the rule; returns the
  // allocations made.
  std::uint64_t open(const Case& c, const AllocationRule& rule) {
    start(c);
    const ScopedSeededIds ids(2024);
    ui.session.requests.push(c.request);
    const AllocationFailures failures(rule);
    commit_requests(ui);
    frame_failed = false;
    try {
      (void)update_tool_preview(ui);
    } catch (const std::bad_alloc&) {
      frame_failed = true;
    }
    return failures.allocations();
  }

  // Refused: the tool, the selection and the document as they were, and it
  // says so.
  void expect_refused() const {
    const Seen after = seen(ui);
    EXPECT_EQ(after.tool, before.tool);
    EXPECT_TRUE(after.selection == before.selection);
    EXPECT_TRUE(after.model == before.model);
    EXPECT_EQ(after.hash, before.hash);
    EXPECT_EQ(after.revision, before.revision);
    EXPECT_EQ(after.undo, before.undo);
    EXPECT_TRUE(std::ranges::none_of(ui.tools.pending_changes, [](bool pending) { return pending; }));
    EXPECT_EQ(ui.session.status_line, tr(ui.localizer, "edit-out-of-memory"));
  }
};

std::vector<Case> tools_with_a_first_preview() {
  const auto faces_of_first = [](UiState& ui) {
    Document& d = writable_document(ui);
    d.selection.mode = SelectionMode::face;
    for (const Face& face : d.model.objects.front().mesh.faces) d.selection.face_ids.insert(face.id);
  };
  return {
      {"solidify", [](UiState&) {}, request::RunCommand{CommandId::solidify}},
      {"array", [](UiState&) {}, request::RunCommand{CommandId::array}},
      {"extrude", faces_of_first, request::RunCommand{CommandId::extrude}},
      {"inset", faces_of_first, request::RunCommand{CommandId::inset}},
  };
}

CommandId tool_of(const Case& c) { return std::get<request::RunCommand>(c.request).id; }

TEST(EditOutOfMemory, AToolIsOpenedWithItsPreviewOrNotAtAll) {
  ToolOpening opening;
  for (const Case& c : tools_with_a_first_preview()) {
    SCOPED_TRACE(c.name);
    const std::uint64_t allocations = opening.open(c, AllocationRule{});
    ASSERT_EQ(opening.ui.document().active_tool, tool_of(c));
    ASSERT_TRUE(opening.ui.tools.tool_preview_cache && opening.ui.tools.tool_preview_cache->preview);
    int refused = 0;
    for (const std::uint64_t n : failing_points(allocations)) {
      opening.open(c, AllocationRule{.succeed_first = n, .then_fail_all = false});
      SCOPED_TRACE(n);
      if (opening.ui.document().active_tool == tool_of(c)) {
        // A failure it could do without: open, and with its preview.
        const std::optional<ToolPreviewCache>& cache = opening.ui.tools.tool_preview_cache;
        EXPECT_TRUE(cache && cache->preview);
        if (::testing::Test::HasFailure()) return;
        continue;
      }
      opening.expect_refused();
      ++refused;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(refused, 0);
  }
}

// Too little memory for a copy of the mesh: the frame would fail on the
// preview every time, and the title would show a tool that never opened.
TEST(EditOutOfMemory, AToolWithoutMemoryForItsPreviewIsNotOpened) {
  ToolOpening opening;
  opening.base.model.objects.front().mesh = build_torus_mesh(96, 0.3f);
  for (const Case& c : tools_with_a_first_preview()) {
    SCOPED_TRACE(c.name);
    opening.open(c, AllocationRule{.fail_from_bytes = 64 * 1024});
    EXPECT_FALSE(opening.frame_failed);
    opening.expect_refused();
  }
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
