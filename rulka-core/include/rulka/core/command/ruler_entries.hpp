#pragma once
// Small entry points the interface calls directly: the ruler, the Inset
// tool's amount limit, the Collapse to Center shortcut and Center origin.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// The distance between the two selected vertices, each placed by its
// object's own transform (parents not applied). Vertex mode with exactly two
// selected ids that belong to selected objects; otherwise nothing.
std::optional<float> measure_ruler_distance(const Document& document);

// The largest inset amount the selected faces allow: the smallest limit over
// the selected objects (face mode), objects without a limit left out;
// nothing when none gives one.
std::optional<float> max_inset_amount(const Document& document, bool region);

// max_inset_amount remembered for one document: a frame asks several times
// (panel, preview, status, handles) and pays once. The answer is reused while
// the revision, the region flag and the selection's change stamp are those
// it was computed for.
struct InsetLimitMemo {
  bool filled = false;
  std::uint64_t revision = 0;
  bool region = false;
  std::uint64_t selection_stamp = 0;
  std::optional<float> limit;
};
std::optional<float> max_inset_amount(InsetLimitMemo& memo, const Document& document, bool region);
// The amount the Inset tool commits: clamped into [0, L], L the limit raised
// to at least 1e-4, or 4.0 without a limit.
float clamp_inset_amount(float amount, std::optional<float> limit);

// Vertex mode: the selected vertices of each selected object merged at their
// mean. Other modes: success without a change.
[[nodiscard]] EditOutcome collapse_selected_vertices_to_center(Document& document);

// The transform panel's Center origin button: each selected object's origin
// to the centre of its mesh bounds.
[[nodiscard]] EditOutcome move_origin_to_mesh_center(Document& document);

// Whether the Collapse to Center shortcut may run under the active tool: not
// while a modal tool that edits the selection is open.
bool collapse_shortcut_allowed(CommandId active_tool);

}  // namespace rulka
