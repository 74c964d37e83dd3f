#pragma once
// The tools' area of the interface state: the grid, the options of new
// primitives, one record of option values per modal tool, and what the tools
// keep while they work (preview flags, handle drags, placed points, the live
// preview). Each tool's parts (tools/<tool>/) read and write its own record;
// the values live for the whole run and are not stored with the project.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/command/ruler_entries.hpp"
#include "rulka/core/command/tool_previews.hpp"
#include "rulka/ui/base/ui_choices.hpp"
#include "rulka/ui/state/gizmo_drag_record.hpp"

namespace rulka::ui {

// Modal tools with options whose preview is rebuilt when their flag is set.
enum class PendingTool : std::uint8_t {
  offset = 0,
  circlify,
  push_pull,
  extrude,
  inset,
  arc,
  loop_cut,
  edge_slide,
  bevel,
  solidify,
};
inline constexpr std::size_t kPendingToolCount = 10;

// Tools whose handle drags have a slot, in Escape's order.
enum class HandleDragTool : std::uint8_t { push_pull = 0, extrude, inset, arc, bevel, solidify };
inline constexpr std::size_t kHandleDragToolCount = 6;

// The option values of each modal tool. Lengths are model units and step by
// the grid (1 / grid subdivisions); angles are degrees.
struct OffsetOptions {
  float amount = 0.25f;
  ToolAxis axis = ToolAxis::x;
};
struct FlattenOptions {
  FlattenMode mode = FlattenMode::angle;
};
struct CirclifyOptions {
  float amount = 1.0f;  // influence, 0..1
  bool preserve_surface = true;
  bool regular_spacing = true;
};
struct PushPullOptions {
  float amount = 0.1f;
};
struct ExtrudeOptions {
  float amount = 0.25f;
  bool per_face = false;
};
struct InsetOptions {
  float amount = 0.25f;  // stored as typed; every use clamps it into the limit
  bool per_face = true;
  // The limit of the current document and selection, measured once for each.
  mutable InsetLimitMemo limit_memo;
};
struct ArcOptions {
  float amount = 0.5f;  // the arc's height
  std::uint8_t segments = 8;
  ArcDirection direction = ArcDirection::primary;
};
struct LatheOptions {
  std::uint16_t segments = 16;
  bool top_cap = true;
  bool bottom_cap = true;
  std::uint8_t profile_subdivisions = 1;
  std::vector<Vector2> points;         // the profile placed so far: radius, height
  std::optional<Vector2> hover_point;  // the profile point under the pointer this frame
};
struct LoopCutOptions {
  float position = 0.5f;  // along the ring, 0.05..0.95
  bool mirror = false;
};
struct EdgeSlideOptions {
  float amount = 0.0f;  // -1..1
};
struct SolidifyOptions {
  float thickness = 0.1f;
  bool inward = false;
};
struct BevelOptions {
  float amount = 0.1f;
  std::uint8_t segments = 1;
};
struct ArrayToolOptions {
  std::uint8_t count = 4;
  bool radial = false;
  ToolAxis axis = ToolAxis::z;              // radial
  ArrayCenter center = ArrayCenter::world;  // radial
  float angle = 90.0f;                      // radial, degrees
  Vector3 offset{2.0f, 0.0f, 0.0f};         // between copies
};

// The points the knife tool placed on one face.
struct KnifePoints {
  Uuid object_id;
  Uuid face_id;
  std::vector<Vector3> points;
};

// One handle drag of a modal tool: live, and the amount when it began.
struct HandleDragSlot {
  bool live = false;
  float start_amount = 0.0f;
  std::uint8_t start_segments = 0;  // bevel only
  // The heads-up display's drag: screen direction, value so far, whether the
  // pointer moved (push/pull and extrude commit only then), bevel handle kind.
  std::array<float, 2> direction{};
  float accumulated = 0.0f;
  float accumulated_segments = 0.0f;
  bool moved = false;
  BevelHandleKind kind = BevelHandleKind::amount;  // bevel only
};

// The last live preview of the active tool with what it was computed from
// (tool, document revision and option values); the heads-up display fills
// and reuses it, panels empty it to force a fresh one.
struct ToolPreviewCache {
  std::uint8_t tool = 255;
  std::uint64_t revision = 0;
  std::vector<float> values;
  std::uint8_t flags = 0;
  std::uint64_t selection_stamp = 0;  // selection_change_stamp of the selection
  // Shared so that frames with an unchanged key hand out one object.
  std::shared_ptr<const ToolPreview> preview;
  std::uint64_t generation = 0;  // rises with every new preview, never repeats
  // With no preview: why the selection gives the tool nothing to do, as a
  // message id for the status line (Loop Cut only); nullptr otherwise.
  const char* refusal = nullptr;
};

struct ToolOptions {
  std::uint32_t grid_subdivisions = 4;  // 1, 2, 4 ... 64
  float rotation_snap = 15.0f;          // degrees
  bool grid_visible = true;

  float torus_thickness = 0.28f;
  std::uint16_t cylinder_segments = 16;
  std::uint16_t sphere_segments = 16;
  std::uint16_t capsule_segments = 16;
  std::uint16_t torus_segments = 16;

  float brush_size = 16.0f;
  SymmetryOrigin symmetry_origin = SymmetryOrigin::local;

  OffsetOptions offset;
  FlattenOptions flatten;
  CirclifyOptions circlify;
  PushPullOptions push_pull;
  ExtrudeOptions extrude;
  InsetOptions inset;
  ArcOptions arc;
  LatheOptions lathe;
  LoopCutOptions loop_cut;
  EdgeSlideOptions edge_slide;
  SolidifyOptions solidify;
  BevelOptions bevel;
  ArrayToolOptions array;

  // The selection's shared subdivision level and crease, as the toolbar and
  // the crease slider show them, and the last level above 0.
  std::uint8_t subdivision_readout = 0;
  std::uint8_t last_subdivision_level = 1;
  float crease_readout = 0.0f;
  std::optional<float> edge_crease_cache;

  // Indexed by PendingTool: the tool's preview must be rebuilt.
  std::array<bool, kPendingToolCount> pending_changes{true, true, true, true, true, true, true, true, true, true};
  // The document revision and selection a tool's values were last committed
  // at: Apply has nothing new to do until either, or a value, changes.
  struct ToolCommitMark {
    std::uint64_t revision = 0;
    std::uint64_t selection_stamp = 0;
  };
  std::optional<ToolCommitMark> tool_commit_mark;
  std::optional<ToolPreviewCache> tool_preview_cache;
  // Numbers the previews across cache resets: the shell re-reads the scene
  // only when the number changes, so a reset must not start it again at 1.
  std::uint64_t last_preview_generation = 0;

  // Indexed by HandleDragTool.
  std::array<HandleDragSlot, kHandleDragToolCount> handle_drags{};
  std::optional<GizmoDragRecord> gizmo_drag;
  std::optional<KnifePoints> knife_points;

  bool& pending_change(PendingTool tool) { return pending_changes[static_cast<std::size_t>(tool)]; }
  bool pending_change(PendingTool tool) const { return pending_changes[static_cast<std::size_t>(tool)]; }
  HandleDragSlot& handle_drag(HandleDragTool tool) { return handle_drags[static_cast<std::size_t>(tool)]; }
  const HandleDragSlot& handle_drag(HandleDragTool tool) const { return handle_drags[static_cast<std::size_t>(tool)]; }
};

}  // namespace rulka::ui
