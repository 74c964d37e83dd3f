#pragma once
// The persisted view of the editor: camera, grid, selection and active tool.
#include <cstdint>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/command_id.hpp"
#include "rulka/core/document/selection.hpp"

namespace rulka {

enum class CameraProjection : std::uint8_t { perspective = 0, isometric = 1 };

struct CameraState {
  CameraProjection projection = CameraProjection::perspective;
  Vector3 target{0, 1, 0};
  float distance = 6.0f;
  float yaw = 0.65f;    // radians
  float pitch = 0.45f;  // radians
  float orthographic_scale = 4.5f;
  friend bool operator==(const CameraState&, const CameraState&) = default;
};

struct GridState {
  std::uint32_t subdivisions = 4;  // a power of two 1..64 once sanitised
  float rotation_snap_degrees = 15.0f;
  bool is_visible = true;
  friend bool operator==(const GridState&, const GridState&) = default;
};

struct EditorState {
  CameraState camera{};
  GridState grid{};
  SelectionState selection{};
  CommandId active_tool = CommandId::move;
  friend bool operator==(const EditorState&, const EditorState&) = default;
};

EditorState default_editor_state();

// Subdivisions snapped to the nearest power of two in 1..64 (ties go up);
// rotation snap made finite, clamped to [1, 180] and rounded to 0.1.
GridState sanitize_grid_state(GridState grid);

}  // namespace rulka
