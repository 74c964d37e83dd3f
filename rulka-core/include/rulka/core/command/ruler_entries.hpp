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

// An order-independent summary of an id set: its size, and the sums and
// xors of the ids' two 64-bit halves. Comparing two costs one pass over the
// set without hashing; two different sets agreeing on all five is not a
// case that arises from editing.
struct IdSetSummary {
  std::size_t size = 0;
  std::uint64_t sum_low = 0, sum_high = 0, xor_low = 0, xor_high = 0;
  friend bool operator==(const IdSetSummary&, const IdSetSummary&) = default;
};

// max_inset_amount remembered for one document: a frame asks several times
// (panel, preview, status, handles) and pays once. The answer is reused while
// the revision, the region flag, the selection mode and the selected object
// and face ids are those it was computed for.
struct InsetLimitMemo {
  bool filled = false;
  std::uint64_t revision = 0;
  bool region = false;
  SelectionMode mode = SelectionMode::object;
  IdSetSummary objects;
  IdSetSummary faces;
  std::optional<float> limit;
};
std::optional<float> max_inset_amount(InsetLimitMemo& memo, const Document& document, bool region);
// The amount the Inset tool commits: clamped into [0, L], L the limit raised
// to at least 1e-4, or 4.0 without a limit.
float clamp_inset_amount(float amount, std::optional<float> limit);

// Vertex mode: the selected vertices of each selected object merged at their
// mean. Other modes: success without a change.
EditOutcome collapse_selected_vertices_to_center(Document& document);

// The transform panel's Center origin button: each selected object's origin
// to the centre of its mesh bounds.
EditOutcome move_origin_to_mesh_center(Document& document);

// Whether the Collapse to Center shortcut may run under the active tool: not
// while a modal tool that edits the selection is open.
bool collapse_shortcut_allowed(CommandId active_tool);

}  // namespace rulka
