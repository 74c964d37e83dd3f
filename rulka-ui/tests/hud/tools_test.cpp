// Tool previews and status texts on a real document.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/command/tool_interaction.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/ui/commit/commit_step.hpp"
#include "rulka/ui/commit/document_access.hpp"
#include "rulka/ui/hud/tool_preview.hpp"
#include "rulka/ui/hud/tool_status.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/tools/tool_table.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

// The box with its first face selected and `tool` active.
UiState face_tool(CommandId tool) {
  UiState ui = UiState::create(new_document());
  const SceneObject& box = writable_document(ui).model.objects.at(0);
  // The mode is set before the ids are filled in, so whatever a mode change does to the selection,
  // the tests start with exactly this box and this face.
  set_selection_mode(writable_document(ui), SelectionMode::face);
  writable_document(ui).selection.object_ids = {box.id};
  writable_document(ui).selection.face_ids = {box.mesh.faces.at(0).id};
  writable_document(ui).active_tool = tool;
  return ui;
}

// The preview is kept in a cache under a key made of the tool, the document revision, the tool's
// values and flags, and a stamp of the selection. As long as the key holds, the cached result is
// handed out again.
TEST(ToolPreview, UnchangedKeySharesOneResult) {
  UiState ui = face_tool(CommandId::push_pull);
  ui.tools.pending_change(PendingTool::push_pull) = true;
  ui.tools.push_pull.amount = 0.25f;
  const auto first = update_tool_preview(ui);
  ASSERT_TRUE(first);
  // This compares pointers, not contents: an equal preview built a second time would fail.
  EXPECT_EQ(update_tool_preview(ui), first);
  // A changed value replaces it.
  ui.tools.push_pull.amount = 0.5f;
  const auto second = update_tool_preview(ui);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // The first call counts 1, the repeated call adds nothing, and the changed amount makes 2.
  EXPECT_EQ(ui.tools.tool_preview_cache->generation, 2u);
}

// The shell re-reads the scene only when the generation changes: the Array
// panel drops the cache on a mode change, and the radial copies must not go
// out under the offset copies' number.
TEST(ToolPreview, APreviewAfterACacheResetHasANewGeneration) {
  UiState ui = face_tool(CommandId::array);
  // The helper leaves one face selected, but this test wants copies of the whole object, so the
  // mode and the object id are set anew.
  set_selection_mode(writable_document(ui), SelectionMode::object);
  writable_document(ui).selection.object_ids = {writable_document(ui).model.objects.at(0).id};
  ASSERT_TRUE(update_tool_preview(ui));
  // The number is copied out because the reset below destroys the cache that holds it. The next
  // one must still be higher, so counting cannot start over with each new cache.
  const std::uint64_t offset_generation = ui.tools.tool_preview_cache->generation;
  ui.tools.array.radial = true;
  ui.tools.tool_preview_cache.reset();
  ASSERT_TRUE(update_tool_preview(ui));
  EXPECT_GT(ui.tools.tool_preview_cache->generation, offset_generation);
}

TEST(ToolPreview, UnchangedKeyAsksTheCoreNothing) {
  UiState ui = face_tool(CommandId::bevel);
  ui.tools.pending_change(PendingTool::bevel) = true;
  // A cached result under the current key stands in for the core: were the
  // core asked, a new object would come back.
  const ToolPreviewRow row = tool_preview_row(ui);
  // Tool, revision, values, flags and selection stamp must all match what the next call works out.
  // If one differs, the planted result is passed over and the check below fails.
  ToolPreviewCache cache;
  cache.tool = static_cast<std::uint8_t>(CommandId::bevel);
  cache.revision = writable_document(ui).revision;
  cache.values = row.values;
  cache.flags = row.flags;
  cache.selection_stamp = selection_change_stamp(writable_document(ui).selection);
  cache.preview = std::make_shared<const ToolPreview>();
  ui.tools.tool_preview_cache = cache;
  EXPECT_EQ(update_tool_preview(ui), cache.preview);
  // The selection is part of the key.
  writable_document(ui).selection.face_ids.clear();
  // The local cache still owns the planted preview, so a new result cannot turn up at the same
  // address and look equal by chance.
  EXPECT_NE(update_tool_preview(ui), cache.preview);
}

// A named edit of the selection. The mesh is passed along so that an edit can pick ids of real
// faces.
struct SelectionEdit {
  std::string name;
  std::function<void(SelectionState&, const Mesh&)> apply;
};

// Every kind of write to the selection asks the core again; reads, copies
// and writes that leave it as it was do not.
TEST(ToolPreview, EverySelectionChangeAsksTheCoreAgain) {
  // These edits rely on the start that face_tool gives: face mode, with only face 0 selected.
  // Inserting face 1 or removing face 0 is therefore a real change.
  const std::vector<SelectionEdit> changes = {
      {"a face added", [](SelectionState& s, const Mesh& m) { s.face_ids.insert(m.faces.at(1).id); }},
      {"the face removed", [](SelectionState& s, const Mesh& m) { s.face_ids.erase(m.faces.at(0).id); }},
      {"the set emptied", [](SelectionState& s, const Mesh&) { s.face_ids.clear(); }},
      {"the set replaced", [](SelectionState& s, const Mesh& m) { s.face_ids = IdSet{m.faces.at(2).id}; }},
      {"an active face", [](SelectionState& s, const Mesh& m) { s.active_face_id = m.faces.at(0).id; }},
      {"another mode", [](SelectionState& s, const Mesh&) { s.mode = SelectionMode::edge; }},
      {"an earlier copy put back",
       [](SelectionState& s, const Mesh& m) {
         // The selection ends with the ids it began with, yet a new preview is expected. Comparing
         // contents before and after would miss this case.
         const SelectionState earlier = s;
         s.face_ids.insert(m.faces.at(3).id);
         s = earlier;
       }},
  };
  // Measured against the same start, these leave things as they are: face 0 is already in the set,
  // face 5 is not, no vertex is selected and the mode is already face.
  const std::vector<SelectionEdit> no_changes = {
      {"a member inserted again", [](SelectionState& s, const Mesh& m) { s.face_ids.insert(m.faces.at(0).id); }},
      {"a stranger erased", [](SelectionState& s, const Mesh& m) { s.face_ids.erase(m.faces.at(5).id); }},
      {"an empty set cleared", [](SelectionState& s, const Mesh&) { s.vertex_ids.clear(); }},
      {"the same mode", [](SelectionState& s, const Mesh&) { s.mode = SelectionMode::face; }},
      {"a copy taken", [](SelectionState& s, const Mesh&) { (void)clone_selection(s); }},
  };
  for (const bool changing : {true, false}) {
    for (const SelectionEdit& edit : changing ? changes : no_changes) {
      SCOPED_TRACE(edit.name);
      // A fresh state for each edit keeps one edit from altering the start of the next.
      UiState ui = face_tool(CommandId::push_pull);
      ui.tools.pending_change(PendingTool::push_pull) = true;
      ui.tools.push_pull.amount = 0.25f;
      const auto first = update_tool_preview(ui);
      ASSERT_TRUE(first);
      const std::uint64_t generation = ui.tools.tool_preview_cache->generation;
      edit.apply(writable_document(ui).selection, writable_document(ui).model.objects.at(0).mesh);
      const auto next = update_tool_preview(ui);
      // One change raises the number by exactly one; a cached answer leaves it alone.
      EXPECT_EQ(ui.tools.tool_preview_cache->generation, changing ? generation + 1 : generation);
      // After a change, only the new generation is required. What comes back is left open, since
      // some edits leave Push/Pull without a selected face.
      if (!changing) {
        EXPECT_EQ(next, first);
      }
    }
  }
}

TEST(ToolPreview, RowsAndConditions) {
  {
    UiState ui = face_tool(CommandId::push_pull);
    ui.tools.pending_change(PendingTool::push_pull) = false;
    // An empty cache is planted first, so the check below shows that the call removed it and not
    // that it was never there.
    ui.tools.tool_preview_cache = ToolPreviewCache{};
    EXPECT_FALSE(update_tool_preview(ui));
    EXPECT_FALSE(ui.tools.tool_preview_cache);  // emptied
  }
  {
    UiState ui = face_tool(CommandId::edge_slide);
    ui.tools.pending_change(PendingTool::edge_slide) = true;
    // The change is pending, but a slide this close to zero is not worth a preview.
    ui.tools.edge_slide.amount = 0.00005f;
    EXPECT_FALSE(tool_preview_row(ui).wanted);
  }
  {
    UiState ui = face_tool(CommandId::solidify);
    ui.tools.pending_change(PendingTool::solidify) = true;
    ui.tools.solidify.thickness = 0.1f;
    ui.tools.solidify.inward = true;
    const ToolPreviewRow row = tool_preview_row(ui);
    EXPECT_TRUE(row.wanted);
    // Inward turns the thickness of 0.1 into -0.1 and also sets the flag.
    EXPECT_EQ(row.values.at(0), -0.1f);
    EXPECT_EQ(row.flags, 1u);
  }
  {
    // Offset mode passes the count and three offsets; radial mode flags
    // axis + 3 x centre + 1.
    UiState ui = face_tool(CommandId::array);
    ui.tools.array.offset = Vector3{1, 2, 3};
    // The leading 4 is the default count, which this test does not touch.
    EXPECT_EQ(tool_preview_row(ui).values, (std::vector<float>{4, 1, 2, 3}));
    ui.tools.array.radial = true;
    ui.tools.array.axis = ToolAxis::y;
    ui.tools.array.center = ArrayCenter::selection;
    // Axis y counts 1 and the selection centre 1, so 1 + 3 x 1 + 1 = 5.
    EXPECT_EQ(tool_preview_row(ui).flags, 5u);
  }
}

// Every tool applied from its panel shows a live preview first.
TEST(ToolPreview, EveryToolWithAnApplyPreviews) {
  // Walking the tool table means that a new tool with an Apply footer is checked here without
  // adding a case.
  for (const ToolRow& row : tool_rows()) {
    if (row.footer != FooterGroup::apply) continue;
    SCOPED_TRACE(get_command_identifier(row.id));
    EXPECT_NE(row.preview_row, nullptr);
    EXPECT_NE(row.preview, nullptr);
  }
}

// Flatten of the whole box along Y: the viewport shows the flat sheet that
// Apply then makes, before it is applied.
TEST(ToolPreview, FlattenShowsTheSheetApplyMakes) {
  for (const FlattenMode mode : {FlattenMode::angle, FlattenMode::y}) {
    SCOPED_TRACE(static_cast<int>(mode));
    UiState ui = UiState::create(new_document());
    // The box is turned so that its own axes differ from the world's.
    writable_document(ui).model.objects.at(0).transform.rotation = {0.3f, 0.2f, 0.1f};
    writable_document(ui).selection = default_selection_for(ui.document().model);
    writable_document(ui).active_tool = CommandId::flatten;
    ui.tools.flatten.mode = mode;
    // Unlike the Push/Pull tests, this one marks no change as pending and still expects a preview.
    const std::shared_ptr<const ToolPreview> preview = update_tool_preview(ui);
    ASSERT_NE(preview, nullptr);
    // Without this check, a preview that merely repeats the document would pass if Apply did
    // nothing either.
    EXPECT_NE(preview->model, ui.document().model);
    // Pushing only queues the request; the document changes when the requests are committed.
    ui.session.requests.push(request::ApplyTool{});
    (void)commit_requests(ui);
    EXPECT_EQ(preview->model, ui.document().model);
  }
}

TEST(ToolPreview, OpenTimelineHidesThePreviewAndKeepsTheCache) {
  UiState ui = face_tool(CommandId::push_pull);
  ui.tools.pending_change(PendingTool::push_pull) = true;
  const auto shown = update_tool_preview(ui);
  ASSERT_TRUE(shown);
  ui.timeline.timeline_open = true;
  // Nothing is returned while the timeline is open, but the cache must stay. This differs from a
  // tool with no pending change, where the cache is emptied.
  EXPECT_FALSE(update_tool_preview(ui));
  ASSERT_TRUE(ui.tools.tool_preview_cache);
  ui.timeline.timeline_open = false;
  // The same pointer comes back, so closing the timeline costs no new computation.
  EXPECT_EQ(update_tool_preview(ui), shown);
}

TEST(ToolStatus, TextsByTool) {
  struct Case {
    CommandId tool;
    // A plain function pointer is enough because the setters capture nothing.
    void (*set)(UiState&);
    std::string status;
  };
  // Push/Pull and Extrude drop trailing zeros and keep up to three decimals here, so 2.0 reads 2
  // and 0.1254 reads 0.125. Loop cut and Edge slide show two fixed decimals, and a negative inset
  // reads 0.
  const Case cases[] = {
      {CommandId::push_pull, [](UiState& ui) { ui.tools.push_pull.amount = 0.1f; }, "Push/Pull 0.1"},
      {CommandId::push_pull, [](UiState& ui) { ui.tools.push_pull.amount = 0.25f; }, "Push/Pull 0.25"},
      {CommandId::push_pull, [](UiState& ui) { ui.tools.push_pull.amount = 2.0f; }, "Push/Pull 2"},
      {CommandId::extrude, [](UiState& ui) { ui.tools.extrude.amount = 0.1254f; }, "Extrude 0.125"},
      {CommandId::inset, [](UiState& ui) { ui.tools.inset.amount = -1.0f; }, "Inset 0"},
      {CommandId::loop_cut, [](UiState& ui) { ui.tools.loop_cut.position = 0.5f; }, "Loop cut at 0.50"},
      {CommandId::edge_slide, [](UiState& ui) { ui.tools.edge_slide.amount = 0.3f; }, "Edge slide 0.30"},
      {CommandId::solidify, [](UiState& ui) { ui.tools.solidify.inward = true; }, "Solidify 0.1 · Inward"},
      {CommandId::lathe, [](UiState&) {}, "Profile points 0 · Radius 0.00 · Height 0.00"},
      {CommandId::cut, [](UiState&) {}, "Knife points 0"},
      {CommandId::bevel, [](UiState& ui) { ui.tools.bevel.segments = 3; }, "Bevel 0.1 · Segments 3"},
  };
  for (const Case& c : cases) {
    UiState ui = face_tool(c.tool);
    c.set(ui);
    const CommandDescriptor* row = find_command(c.tool);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(format_tool_status(ui, *row).status, c.status);
  }
}

TEST(ToolStatus, InsetShowsTheLimitAndOtherToolsTheirDescription) {
  UiState ui = face_tool(CommandId::inset);
  // An inset of 50 is far more than the face allows, so the text must show another number. The
  // limit itself is not pinned down, only that 50 is not shown.
  ui.tools.inset.amount = 50.0f;
  const std::string status = format_tool_status(ui, *find_command(CommandId::inset)).status;
  EXPECT_NE(status, "Inset 50");
  EXPECT_TRUE(status.starts_with("Inset ")) << status;

  UiState move = face_tool(CommandId::move);
  const CommandDescriptor& descriptor = *find_command(CommandId::move);
  const ToolStatusTexts texts = format_tool_status(move, descriptor);
  EXPECT_FALSE(texts.status.empty());
  EXPECT_EQ(texts.status.find("⟦"), std::string::npos);
  // The chips reflect the settings of a fresh state, which this test leaves alone.
  EXPECT_EQ(texts.snap_chip, "Snap 1/4");
  EXPECT_EQ(texts.gizmo_chip, "Gizmo");
  EXPECT_EQ(texts.axis_chip, "World");
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
