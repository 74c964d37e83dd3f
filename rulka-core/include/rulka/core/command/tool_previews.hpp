#pragma once
// Live previews: what applying a tool with the current parameters would
// give, for the viewport to show every frame. Each runs the tool's real
// commit on a scratch document made from a copy of the project model and
// the selection (never the history), and hands back the scratch model, with
// its selection for most tools. The document itself is never touched.
// Nothing when the commit refuses or changes nothing.
#include <cstdint>
#include <optional>

#include "rulka/core/command/array_copies.hpp"
#include "rulka/core/command/offset_flatten.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

struct ToolPreview {
  ProjectModel model;
  std::optional<SelectionState> selection;  // absent for offset, flatten, push/pull and circlify
};

std::optional<ToolPreview> preview_arc(const Document& document, std::uint8_t segments, float height,
                                       std::uint8_t direction);
std::optional<ToolPreview> preview_array(const Document& document, std::uint32_t count, const ArrayOptions& options);
std::optional<ToolPreview> preview_bevel(const Document& document, float amount, std::uint8_t option);
std::optional<ToolPreview> preview_inset(const Document& document, float amount, bool region);
std::optional<ToolPreview> preview_extrude(const Document& document, float amount, bool per_face);
std::optional<ToolPreview> preview_loop_cut(const Document& document, float position, bool mirror);
std::optional<ToolPreview> preview_offset(const Document& document, float distance, std::uint8_t axis);
std::optional<ToolPreview> preview_flatten(const Document& document, FlattenMode mode);
std::optional<ToolPreview> preview_edge_slide(const Document& document, float amount);
std::optional<ToolPreview> preview_push_pull(const Document& document, float amount);
std::optional<ToolPreview> preview_circlify(const Document& document, float influence, bool preserve_surface,
                                            bool regular_spacing);

// Solidify without a commit: object mode thickens whole meshes, face mode
// the selected faces of each selected object, or all its faces when none of
// them is selected. The selection names the new faces in face mode.
std::optional<ToolPreview> preview_solidify(const Document& document, float thickness);

}  // namespace rulka
