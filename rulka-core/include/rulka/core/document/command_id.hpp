#pragma once
// The 8-bit id of an editing command, 0 to 80. The values are stored (the
// persisted active tool) and each has a fixed camelCase identifier, which is
// also the middle of the command's "action-<identifier>-title" message id.
#include <cstdint>
#include <optional>
#include <string_view>

namespace rulka {

enum class CommandId : std::uint8_t {
  move = 0,
  offset = 1,
  resize = 2,
  rotate = 3,
  align_to_face = 4,
  flatten = 5,
  relax = 6,
  circlify = 7,
  push_pull = 8,
  extrude = 9,
  inset = 10,
  arc = 11,
  cut = 12,
  lathe = 13,
  cut_through = 14,
  subdivide = 15,
  subdivision_preview = 16,
  freeze_subdivision = 17,
  ruler = 18,
  split_edge = 19,
  select_edge_loop = 20,
  select_edge_ring = 21,
  select_boundary = 22,
  select_connected = 23,
  select_coplanar = 24,
  select_hard_edges = 25,
  select_open_edges = 26,
  grow_selection = 27,
  shrink_selection = 28,
  hide_selected_faces = 29,
  unhide_faces = 30,
  merge = 31,
  connect = 32,
  smart_poly = 33,  // named and stored, but has no table row
  fill = 34,
  bridge = 35,
  loop_cut = 36,
  edge_slide = 37,
  triangulate = 38,
  flip_normals = 39,
  recalculate_normals = 40,
  weld_vertices = 41,
  remove_degenerate_faces = 42,
  fill_holes = 43,
  cleanup_mesh = 44,
  separate = 45,
  join = 46,
  mirror_x = 47,
  mirror_y = 48,
  mirror_z = 49,
  symmetrize_x = 50,
  symmetrize_negative_x = 51,
  symmetrize_y = 52,
  symmetrize_negative_y = 53,
  symmetrize_z = 54,
  symmetrize_negative_z = 55,
  solidify = 56,
  apply_material = 57,
  clear_material = 58,
  clear_paint = 59,
  clear_appearance = 60,
  rotate_uv_90 = 61,
  flip_u = 62,
  flip_v = 63,
  reset_uv = 64,
  fit_uv_to_face = 65,
  copy_uv = 66,
  paste_uv = 67,
  bevel = 68,
  csg_subtract = 69,
  create_box = 70,
  create_cylinder = 71,
  create_sphere = 72,
  create_capsule = 73,
  create_torus = 74,
  duplicate = 75,
  array = 76,
  delete_selection = 77,  // identifier "delete"
  rotate_x_90 = 78,
  rotate_y_90 = 79,
  rotate_z_90 = 80,
};

inline constexpr std::uint8_t kCommandIdCount = 81;

// The camelCase identifier ("move", "rotateUV90", "delete"). Every value
// 0..80 has one; an out-of-range value gives "".
std::string_view get_command_identifier(CommandId id);

// The id of a raw byte, nothing above 80.
std::optional<CommandId> command_id_from_byte(std::uint8_t value);

// The id whose identifier is exactly `identifier`.
std::optional<CommandId> command_id_from_identifier(std::string_view identifier);

}  // namespace rulka
