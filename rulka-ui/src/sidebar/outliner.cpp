/*
 * Draws the scene tree in the sidebar as a flat, scrolling list and turns clicks in it into
 * requests. On each call show_scene_outliner rebuilds the rows from the document: parent links
 * give the roots, child lists give order and depth, and a visited set keeps an id from being
 * listed twice. A clipper then draws just the rows in view, each with its select box, kind glyph,
 * name or rename field, and action icons. The document is read here and changed through the
 * request queue, while an open rename lives in ViewState and so carries over between frames.
 */
#include "rulka/ui/sidebar/outliner.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "rulka/core/command/scene_object_operations.hpp"
#include "rulka/core/command/selection_operations.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/ui/base/shown_text.hpp"
#include "rulka/ui/base/theme.hpp"
#include "rulka/ui/state/ui_state.hpp"
#include "rulka/ui/widgets/widgets.hpp"
#include "widgets/sidebar_controls.hpp"

namespace rulka::ui {
namespace {

using sidebar::glyph_button;
using sidebar::glyph_label;
using sidebar::normal_text_color;

constexpr ImU32 kHeaderFill = IM_COL32(32, 34, 39, 255);
constexpr ImU32 kOutlinerSelectedFill = IM_COL32(224, 184, 42, 255);
constexpr ImU32 kRowFill = IM_COL32(38, 40, 45, 255);
constexpr ImU32 kSelectedText = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kRowText = IM_COL32(255, 255, 255, 255);
constexpr float kOutlinerRowHeight = 30.0f;  // 22 of contents, 4 above and below
// Used between the icons of a row and between rows. The clipper's pitch and the pushed item
// spacing both take it from here, which keeps the two equal.
constexpr float kRowGap = 4.0f;
// Width kept free of the name for the icons that are laid out from the right edge.
constexpr float kActionsWidth = 110.0f;

constexpr const char* kCheckSquare = "\uE186";
constexpr const char* kSquare = "\uE45E";
constexpr const char* kCamera = "\uE10E";
constexpr const char* kLightbulb = "\uE2DC";
constexpr const char* kPlusSquare = "\uED4A";
constexpr const char* kFolder = "\uE24A";
constexpr const char* kCube = "\uE1DA";
constexpr const char* kTrash = "\uE4A6";
constexpr const char* kPencil = "\uE3AE";
constexpr const char* kCrosshair = "\uE1D6";
constexpr const char* kEye = "\uE220";
constexpr const char* kEyeSlash = "\uE224";

// Stays at 0xFFFF instead of wrapping to 0, which would draw a very deep child at the left edge
// like a root.
std::uint16_t child_depth(std::uint16_t depth) {
  return depth == 0xFFFF ? depth : static_cast<std::uint16_t>(depth + 1);
}

// Components decide before the folder flag does: a camera object with children shows the camera,
// and the folder or cube is reached when the row has no components.
std::string_view kind_glyph(const OutlinerRow& row) {
  switch (row.components) {
    case OutlinerRow::Components::camera: return kCamera;
    case OutlinerRow::Components::light: return kLightbulb;
    case OutlinerRow::Components::other: return kPlusSquare;
    case OutlinerRow::Components::none: break;
  }
  return row.folder ? kFolder : kCube;
}

// The first match wins, so an object with both a camera and a light counts as a camera. A
// component set with neither gives other, not none.
OutlinerRow::Components components_of(const SceneObject& object) {
  if (!object.components) return OutlinerRow::Components::none;
  if (object.components->camera) return OutlinerRow::Components::camera;
  if (object.components->light) return OutlinerRow::Components::light;
  return OutlinerRow::Components::other;
}

ItemResponse help(const Localizer& localizer, ItemResponse response, std::string_view message_id) {
  return attach_hover_help_text(response, tr(localizer, message_id));
}

// The name label: clickable, clipped to its box, the whole name as a tooltip
// when it does not fit. Names are drawn as given, never formatted.
bool name_label(const std::string& whole_name, float width, ImU32 color) {
  // This local string owns the bytes that begin and end point into, so it has to outlive the draw
  // calls below.
  const std::string name = shown_text(whole_name);
  // ImGui asserts on an invisible button of zero size, and the caller passes 0 when the panel is
  // too narrow, hence the floor of 1.
  const bool clicked = ImGui::InvisibleButton("name", ImVec2(std::max(width, 1.0f), 22.0f));
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const char* begin = name.data();
  const char* end = begin + name.size();
  const ImVec2 size = ImGui::CalcTextSize(begin, end);
  const ImVec4 clip(min.x, min.y, max.x, max.y);
  // A null font and size 0 stand for the current font at its current size. The spare height is
  // split evenly: text 16 high starts 3 below the top of the 22 high box.
  ImGui::GetWindowDrawList()->AddText(nullptr, 0.0f, ImVec2(min.x, min.y + (22.0f - size.y) * 0.5f), color, begin, end,
                                      0.0f, &clip);
  // AddText submits no item, so IsItemHovered still refers to the button above.
  if (size.x > max.x - min.x && ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(begin, end);
    ImGui::EndTooltip();
  }
  return clicked;
}

// Null for an id the index lacks, such as a child id without an object; callers have to test for
// it.
const SceneObject* find(const ObjectIndex& index, const Uuid& id) {
  const auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace

// Orders names without regard to ASCII case and with digit runs taken as numbers. In "Cube2" and
// "cube10" the letters match, then a run of one digit is shorter than a run of two, so Cube2 comes
// first. Names that differ just in case or leading zeros, such as "a01" and "A1", are less in
// neither direction, which leaves their order to the stable sort.
bool natural_name_less(std::string_view a, std::string_view b) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Whole numbers compare by value: leading zeros skipped, then length, then digits.
      while (i + 1 < a.size() && a[i] == '0' && digit(a[i + 1])) ++i;
      while (j + 1 < b.size() && b[j] == '0' && digit(b[j + 1])) ++j;
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // With leading zeros gone, the longer run is the larger number, and runs of equal length
      // order as text just as they do by value. Nothing is converted to an integer, so a long run
      // cannot overflow.
      if (ei - i != ej - j) return ei - i < ej - j;
      const int order = a.substr(i, ei - i).compare(b.substr(j, ej - j));
      if (order != 0) return order < 0;
      i = ei;
      j = ej;
      continue;
    }
    // Compared as unsigned so that bytes from 0x80 up sort after ASCII whether or not char is
    // signed.
    const auto ca = static_cast<unsigned char>(lower(a[i]));
    const auto cb = static_cast<unsigned char>(lower(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // At least one name is used up here, so the one with less left is the lesser: "Cube" comes
  // before "Cube1", and two used-up names are equivalent.
  return a.size() - i < b.size() - j;
}

namespace {

// `ids` in natural name order of their objects, stable; ids the index
// lacks keep their place at the end.
std::vector<Uuid> by_name_order(std::vector<Uuid> ids, const ObjectIndex& index) {
  std::stable_sort(ids.begin(), ids.end(), [&](const Uuid& a, const Uuid& b) {
    const SceneObject* x = find(index, a);
    const SceneObject* y = find(index, b);
    // Two unknown ids must compare as equivalent, because stable_sort needs a strict ordering;
    // true in both directions would be undefined behaviour.
    if (x == nullptr || y == nullptr) return x != nullptr && y == nullptr;
    return natural_name_less(x->name, y->name);
  });
  return ids;
}

}  // namespace

// Appends the object and its descendants depth first, parents before children. An explicit stack
// replaces recursion, so a deep tree does not use up the call stack. The visited set is shared
// between calls: an id already reached, through a cycle or a second parent, adds no row.
void collect_outliner_rows(const Uuid& object_id, std::uint16_t depth, const ObjectIndex& index, IdSet& visited,
                           std::vector<OutlinerRow>& rows, bool by_name) {
  struct Pending {
    Uuid id;
    std::uint16_t depth;
  };
  std::vector<Pending> stack{{object_id, depth}};
  while (!stack.empty()) {
    const Pending next = stack.back();
    stack.pop_back();
    // The second member is false for an id seen before, which is what ends a loop such as A to B
    // to A.
    if (!visited.insert(next.id).second) continue;
    const SceneObject* object = find(index, next.id);
    if (object == nullptr) continue;
    // A leaf whose mesh has no vertices counts as a folder too, not just an object with children.
    rows.push_back(OutlinerRow{object->name, object->id, next.depth, object->is_visible,
                               !object->children_ids.empty() || object->mesh.vertices.empty(), components_of(*object)});
    const std::vector<Uuid> children = by_name ? by_name_order(object->children_ids, index) : object->children_ids;
    // Pushed in reverse so the first child is visited first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, child_depth(next.depth)});
  }
}

std::vector<OutlinerRow> build_outliner_rows(const Document& document, bool by_name) {
  const auto& objects = document.model.objects;
  const ObjectIndex index = index_objects_by_id(objects);
  IdSet visited;
  visited.reserve(objects.size());
  std::vector<OutlinerRow> rows;
  rows.reserve(objects.size());
  std::vector<Uuid> roots;
  for (const SceneObject& object : objects) {
    // An object whose parent id is not in the index becomes a root, so its subtree is still
    // listed.
    if (!object.parent_id || !index.contains(*object.parent_id)) roots.push_back(object.id);
  }
  if (by_name) roots = by_name_order(std::move(roots), index);
  for (const Uuid& root : roots) collect_outliner_rows(root, 0, index, visited, rows, by_name);
  // Objects in a parent cycle are not reached from a root: if A and B are each other's parent,
  // neither is in roots. This pass starts at the first such object in document order and gives it
  // depth 0, while visited skips what is already listed.
  for (const SceneObject& object : objects) {
    if (rows.size() == objects.size()) break;  // every object is listed
    collect_outliner_rows(object.id, 0, index, visited, rows, by_name);
  }
  return rows;
}

// Takes the rename out of the view before pushing it, so a second call finds none and pushes
// nothing. The text goes out as typed, without a check for empty or unchanged names.
void commit_outliner_rename(ViewState& view, RequestQueue& requests) {
  std::optional<OutlinerRename> rename = std::exchange(view.outliner_rename, std::nullopt);
  view.outliner_rename_focus = false;
  if (rename) requests.push(request::RenameObject{rename->object_id, std::move(rename->text)});
}

// The common path for the select box, the name and the row button. The selection is queued ahead
// of the mode change.
void select_outliner_object(LibraryWindowState& library, ShellRequests& shell, RequestQueue& requests,
                            const Uuid& object_id) {
  requests.push(request::SelectObject{object_id});
  dismiss_library_view(library, shell);
  requests.push(request::SetSelectionMode{SelectionMode::scene});
}

void show_outliner_root_header(const Localizer& localizer) {
  muted_label(tr(localizer, "scene-tray"));
  ImGui::SameLine();
  // The theme has no bold face; the caption is drawn twice, one pixel apart.
  const std::string root = tr(localizer, "scene-root");
  const ImVec2 at = ImGui::GetCursorScreenPos();
  muted_label(root);
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + 1.0f, at.y), kMutedColor, root.data(), root.data() + root.size());
}

void show_outliner_row_actions(ViewState& view, const PanelContext& panel, const OutlinerRow& row, bool selected) {
  // Right to left from the cursor's x, which is the right edge.
  const ImVec2 right = ImGui::GetCursorScreenPos();
  float x = right.x;
  auto place = [&] {
    // Moves left by one box, puts the cursor there, then moves over the gap, so x is ready for the
    // next icon.
    x -= sidebar::kGlyphBoxSize;
    ImGui::SetCursorScreenPos(ImVec2(x, right.y));
    x -= kRowGap;
  };
  const ImU32 icon_color = normal_text_color();
  place();
  if (help(panel.localizer, glyph_button("delete", kTrash, 15.0f, icon_color), "scene-delete").clicked) {
    // Dropping the rename of this row keeps a later commit from pushing a new name for an object
    // whose deletion was just requested.
    if (view.outliner_rename && view.outliner_rename->object_id == row.object_id) {
      view.outliner_rename.reset();
      view.outliner_rename_focus = false;
    }
    panel.requests.push(request::DeleteObjectTree{row.object_id});
  }
  place();
  if (help(panel.localizer, glyph_button("rename", kPencil, 15.0f, icon_color), "scene-rename").clicked) {
    // If this row is already being renamed, the click just asks for focus again and keeps the
    // typed text. A rename open on another row is committed first, since the view holds one at a
    // time.
    if (view.outliner_rename && view.outliner_rename->object_id == row.object_id) {
      view.outliner_rename_focus = true;
    } else {
      if (view.outliner_rename) commit_outliner_rename(view, panel.requests);
      // This row's name was drawn before its icons, so the field takes the label's place on the
      // next frame.
      view.outliner_rename = OutlinerRename{row.object_id, row.name};
      view.outliner_rename_focus = true;
    }
  }
  // The crosshair takes a place on the active object's row alone; there the visibility icon sits
  // one place further left.
  if (panel.document.selection.active_object_id == row.object_id) {
    place();
    help(panel.localizer, glyph_label(kCrosshair, 15.0f, selected ? kSelectedText : kRowText), "scene-active-object");
  }
  place();
  const ItemResponse visibility =
      help(panel.localizer, glyph_button("visibility", row.visible ? kEye : kEyeSlash, 15.0f, icon_color),
           row.visible ? "scene-hide-object" : "scene-show-object");
  if (visibility.clicked) {
    // Carries the wanted state, not a toggle: a visible row asks for false.
    panel.requests.push(request::Edit{edit::SetObjectVisibility{!row.visible, row.object_id}});
  }
}

void show_outliner_row(OutlinerAreas areas, const OutlinerRow& row, bool selected, std::optional<Uuid>& clicked) {
  ViewState& view = areas.view;
  const PanelContext& panel = areas.panel;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The frame's right margin is 8, as its left one.
  const float right = start.x + ImGui::GetContentRegionAvail().x - 8.0f;
  const ImU32 text_color = selected ? kSelectedText : kRowText;
  // Each level indents by 14, so depth 3 starts 42 further right.
  float x = start.x + std::round(14.0f * static_cast<float>(row.depth) * 32.0f) / 32.0f;
  auto place = [&](float width) {
    ImGui::SetCursorScreenPos(ImVec2(x, start.y));
    x += width + kRowGap;
  };
  place(sidebar::kGlyphBoxSize);
  if (help(panel.localizer, glyph_button("select", selected ? kCheckSquare : kSquare, 16.0f, normal_text_color()),
           "scene-multi-select")
          .clicked) {
    select_outliner_object(areas.library, areas.shell, panel.requests, row.object_id);
    clicked = row.object_id;
  }
  place(sidebar::kGlyphBoxSize);
  help(panel.localizer, glyph_label(kind_glyph(row), 16.0f, text_color), row.folder ? "scene-folder" : "scene-object");

  const float available = right - x;
  ImGui::SetCursorScreenPos(ImVec2(x, start.y));
  if (view.outliner_rename && view.outliner_rename->object_id == row.object_id) {
    // The flag is used up here: left set, it would pull the keyboard back to the field on every
    // frame. SetKeyboardFocusHere acts on the next widget, so it has to come before the input.
    const bool focus = std::exchange(view.outliner_rename_focus, false);
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(std::max(available - kActionsWidth, 40.0f));
    sidebar::input_string("##outliner-rename", view.outliner_rename->text);
    if (ImGui::IsItemDeactivated()) {
      // Escape cancels; Enter and a click elsewhere commit.
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        view.outliner_rename.reset();
        view.outliner_rename_focus = false;
      } else {
        commit_outliner_rename(view, panel.requests);
      }
    }
  } else if (name_label(row.name, std::max(available - kActionsWidth, 0.0f), text_color)) {
    // Commits a rename open on another row first, so that its request precedes the selection.
    if (view.outliner_rename) commit_outliner_rename(view, panel.requests);
    select_outliner_object(areas.library, areas.shell, panel.requests, row.object_id);
    clicked = row.object_id;
  }
  ImGui::SetCursorScreenPos(ImVec2(right, start.y));
  show_outliner_row_actions(view, panel, row, selected);
}

// Returns the object picked in this frame through the select box, the name or the row itself, or
// nothing. The action icons do not count as a pick.
std::optional<Uuid> show_scene_outliner(OutlinerAreas areas) {
  const PanelContext& panel = areas.panel;
  std::optional<Uuid> clicked;
  ImDrawList& draw_list = *ImGui::GetWindowDrawList();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);

  // Header frame: the fill goes under the caption line once its height is known.
  {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Channel 1 takes the caption and channel 0 the fill. Merging puts channel 0 underneath,
    // although it is drawn later.
    draw_list.ChannelsSplit(2);
    draw_list.ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(start.x + 8.0f, start.y + 6.0f));
    ImGui::BeginGroup();
    show_outliner_root_header(panel.localizer);
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + 6.0f;
    draw_list.ChannelsSetCurrent(0);
    draw_list.AddRectFilled(start, ImVec2(start.x + width, bottom), kHeaderFill, 6.0f);
    draw_list.ChannelsMerge();
    // Goes back to the corner and claims the whole frame as one item, so the rows start below the
    // fill and not below the caption.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, bottom - start.y));
  }

  const std::vector<OutlinerRow> rows = build_outliner_rows(panel.document, areas.view.outliner_sorted_by_name);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kRowGap, kRowGap));
  ImGuiListClipper clipper;
  // The clipper works out positions from one fixed pitch, 30 + 4 = 34, so row 10 begins 340 below
  // row 0. A row of another height would break the scrolling.
  clipper.Begin(static_cast<int>(rows.size()), kOutlinerRowHeight + kRowGap);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const OutlinerRow& row = rows[static_cast<std::size_t>(i)];
      const bool selected = panel.document.selection.object_ids.contains(row.object_id);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      // Rows share labels such as "name" and "delete"; the object id on the ID stack tells their
      // widgets apart.
      sidebar::push_object_id(row.object_id);
      draw_list.AddRectFilled(start, ImVec2(start.x + width, start.y + kOutlinerRowHeight),
                              selected ? kOutlinerSelectedFill : kRowFill, 6.0f);
      // Controls first: the frame's button below only takes what they leave.
      ImGui::PushClipRect(start, ImVec2(start.x + width, start.y + kOutlinerRowHeight), true);
      ImGui::SetCursorScreenPos(ImVec2(start.x + 8.0f, start.y + 4.0f));
      ImGui::BeginGroup();
      show_outliner_row(areas, row, selected, clicked);
      ImGui::EndGroup();
      ImGui::PopClipRect();
      // The button covers the full row again and, as the last item, decides where the next row
      // begins: 34 lower with the pushed spacing.
      ImGui::SetCursorScreenPos(start);
      if (ImGui::InvisibleButton("row", ImVec2(width, kOutlinerRowHeight))) {
        select_outliner_object(areas.library, areas.shell, panel.requests, row.object_id);
        clicked = row.object_id;
      }
      ImGui::PopID();
    }
  }
  clipper.End();
  ImGui::PopStyleVar();
  return clicked;
}

}  // namespace rulka::ui
