/*
 * Answers read-only questions about the current selection, such as the distance between two
 * vertices or the largest inset its faces allow, and holds thin entries that pass mesh edits on to
 * shared helpers. The inset path runs from per-object limits to the smallest of them, optionally
 * through a memo the caller owns, and the clamp turns a requested amount into a usable one. An
 * absent optional means that there was nothing to measure or that no limit was found, and the
 * clamp accepts that case too.
 */
#include "rulka/core/command/ruler_entries.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/command/merge_command.hpp"
#include "rulka/core/command/transform_frame_helpers.hpp"
#include "rulka/core/command/transform_panel.hpp"
#include "rulka/core/modeling/inset_limits.hpp"

namespace rulka {

std::optional<float> measure_ruler_distance(const Document& document) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::vertex || selection.vertex_ids.size() != 2) return std::nullopt;
  const std::vector<Vector3> points = selected_vertex_parent_space_positions(document.model.objects, selection);
  if (points.size() != 2) return std::nullopt;  // a vertex outside the selected objects, or stale ids
  const Vector3 d = points[0] - points[1];
  // Nested fused multiply-adds round fewer times than separate products and sums. A difference of
  // (3, 4, 0) gives sqrt(9 + 16) = 5.
  return std::sqrt(std::fma(d.x, d.x, std::fma(d.y, d.y, d.z * d.z)));
}

std::optional<float> max_inset_amount(const Document& document, bool region) {
  const SelectionState& selection = document.selection;
  if (selection.mode != SelectionMode::face || selection.face_ids.empty() || selection.object_ids.empty() ||
      document.model.objects.empty()) {
    return std::nullopt;
  }
  std::optional<float> smallest;
  for (const SceneObject& object : document.model.objects) {
    if (!selection.object_ids.contains(object.id)) continue;
    const std::optional<float> limit = max_inset_for_faces(object.mesh, selection.face_ids, region);
    // The tightest object decides: limits of 0.5 and 0.2 give 0.2. An object without a limit is
    // passed over and does not make the result absent.
    if (limit && (!smallest || total_order_less(*limit, *smallest))) smallest = limit;
  }
  return smallest;
}

std::optional<float> max_inset_amount(InsetLimitMemo& memo, const Document& document, bool region) {
  const std::uint64_t stamp = selection_change_stamp(document.selection);
  // An absent limit is remembered as well, so `filled`, not the limit, tells whether the memo
  // holds an answer.
  if (memo.filled && memo.revision == document.revision && memo.region == region && memo.selection_stamp == stamp) {
    return memo.limit;
  }
  memo.limit = max_inset_amount(document, region);
  memo.revision = document.revision;
  memo.region = region;
  memo.selection_stamp = stamp;
  memo.filled = true;
  return memo.limit;
}

float clamp_inset_amount(float amount, std::optional<float> limit) {
  // A limit below 1e-4 is raised to it, so a positive amount is not forced to zero: 0.5 with limit
  // 0 gives 0.0001, with limit 0.2 gives 0.2.
  const float upper = limit ? std::max(*limit, 1e-4f) : 4.0f;
  if (!(amount > 0.0f)) return 0.0f;  // NaN included
  return std::min(amount, upper);
}

EditOutcome collapse_selected_vertices_to_center(Document& document) {
  if (document.selection.mode != SelectionMode::vertex) return unchanged_outcome();
  return merge_selected_vertices(document, true);
}

EditOutcome move_origin_to_mesh_center(Document& document) {
  return move_origin_to_mesh_bounds(document, OriginPlacement::center);
}

// A command without a case here allows the shortcut, so a new tool that must block it has to be
// listed.
bool collapse_shortcut_allowed(CommandId active_tool) {
  switch (active_tool) {
    case CommandId::offset:
    case CommandId::align_to_face:
    case CommandId::flatten:
    case CommandId::circlify:
    case CommandId::push_pull:
    case CommandId::extrude:
    case CommandId::inset:
    case CommandId::arc:
    case CommandId::cut:
    case CommandId::lathe:
    case CommandId::loop_cut:
    case CommandId::edge_slide:
    case CommandId::solidify:
    case CommandId::bevel:
    case CommandId::array: return false;
    default: return true;
  }
}

}  // namespace rulka
