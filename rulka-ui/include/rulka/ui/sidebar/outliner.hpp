#pragma once
// The scene outliner: the object tree of the scene section. Rebuilt from the
// document every frame; only a rename in progress lives in the view state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

struct OutlinerRow {
  std::string name;
  Uuid object_id;
  std::uint16_t depth = 0;  // saturates at 65535
  bool visible = true;
  bool folder = false;  // has children ids, or its mesh has no vertices
  // Which scene components the object has, for its kind icon.
  enum class Components : std::uint8_t { none, camera, light, other };
  Components components = Components::none;
};

// Natural order of names, case-insensitive: "Box 2" before "box 10".
bool natural_name_less(std::string_view a, std::string_view b);

// Appends the rows of `object_id` and its descendants, depth first, children
// in stored order (by natural name order when `by_name`, ties in stored
// order). Ids already visited, and ids the index lacks, add no row. Walks
// with an explicit stack, so a deep chain from a file cannot overflow.
void collect_outliner_rows(const Uuid& object_id, std::uint16_t depth, const ObjectIndex& index, IdSet& visited,
                           std::vector<OutlinerRow>& rows, bool by_name = false);

// Every object once: the trees under the roots (no parent, or a parent that
// is not in the document) first, then what they did not reach (cycles,
// objects their parent does not list) in document order. With `by_name`
// the roots and each object's children come in natural name order.
std::vector<OutlinerRow> build_outliner_rows(const Document& document, bool by_name = false);

// What the outliner reads and writes: the rename in progress and the sort
// order (view), the library page a selection closes, and the document.
struct OutlinerAreas {
  ViewState& view;
  LibraryWindowState& library;
  ShellRequests& shell;
  PanelContext panel;
};

// Draws the header and the rows in the current window; returns the object
// whose row was selected by a click this frame (the last one wins).
std::optional<Uuid> show_scene_outliner(OutlinerAreas areas);

void show_outliner_root_header(const Localizer& localizer);
// One row's contents; sets `clicked` when the row's object was selected.
void show_outliner_row(OutlinerAreas areas, const OutlinerRow& row, bool selected, std::optional<Uuid>& clicked);
void show_outliner_row_actions(ViewState& view, const PanelContext& panel, const OutlinerRow& row, bool selected);

// Takes the rename in progress and renames its object (one undo step, or
// nothing for a blank or unchanged text); clears the focus request.
void commit_outliner_rename(ViewState& view, RequestQueue& requests);
// Makes the object the whole selection in scene mode and closes the online
// library (a busy one gets the cancel request).
void select_outliner_object(LibraryWindowState& library, ShellRequests& shell, RequestQueue& requests,
                            const Uuid& object_id);

}  // namespace rulka::ui
