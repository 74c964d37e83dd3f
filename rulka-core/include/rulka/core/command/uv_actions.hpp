#pragma once
// Every UV command of the interface as one closed value, applied by
// run_uv_action: it picks the objects and faces, runs the UV operation and
// commits all changed objects as one standalone UV edit ("history-uv").
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_edit.hpp"
#include "rulka/core/uv/uv_packing.hpp"
#include "rulka/core/uv/uv_projection.hpp"

namespace rulka {

namespace uv_action {
struct AddMap {
  std::string name;
  bool duplicate = false;  // copy the active map
};
struct DeleteMap {
  Uuid map_id;
};
struct RenameMap {
  std::string name;
  Uuid map_id;
};
struct SetActiveMap {
  Uuid map_id;
};
struct MarkSeam {
  bool loop = false;  // the whole edge loops through the selected edges
};
struct ClearSeam {
  bool loop = false;
};
struct ClearAllSeams {};
struct SelectIsland {};
struct Unwrap {
  UvPackOptions pack_options;
  bool pack_after = false;
  bool selection_only = false;
};
struct Project {
  UvProjection projection;
  UvPackOptions pack_options;
  bool selection_only = false;
};
struct Pack {
  UvPackOptions pack_options;
  bool selection_only = false;
};
struct BuildMaterialAtlas {
  std::uint32_t resolution = 1024;  // texels per side
  std::uint32_t margin_pixels = 4;
};
struct TransformFaceUvs {
  std::uint8_t op = 61;  // command id 61..67 (UvFaceOp)
};
}  // namespace uv_action

using UvAction = std::variant<uv_action::AddMap, uv_action::DeleteMap, uv_action::RenameMap, uv_action::SetActiveMap,
                              uv_action::MarkSeam, uv_action::ClearSeam, uv_action::ClearAllSeams,
                              uv_action::SelectIsland, uv_action::Unwrap, uv_action::Project, uv_action::Pack,
                              uv_action::BuildMaterialAtlas, uv_action::TransformFaceUvs>;

struct UvActionApplied {
  bool changed = false;
  friend bool operator==(const UvActionApplied&, const UvActionApplied&) = default;
};
// Failure: an object the action needed is missing (nothing committed).
using UvActionResult = std::expected<UvActionApplied, EditError>;

UvActionResult run_uv_action(Document& document, UvAction action);

bool has_selected_uv_faces(const Document& document);
const UvWorkspace* selected_object_uv_workspace(const Document& document);

}  // namespace rulka
