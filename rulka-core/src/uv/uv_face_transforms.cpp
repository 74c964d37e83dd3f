/*
 * Edits the stored UV coordinates of selected faces, one operation code per call. The finite
 * corners stored for the selection first give one bounding box, whose centre is the pivot a
 * rotation shares, so the faces turn together; flips mirror each face within its own bounds. Faces
 * are then taken in mesh order, and each result replaces that face's entry in the map. A face that
 * cannot take the operation keeps its entry.
 */
#include "rulka/core/uv/uv_face_transforms.hpp"

#include <algorithm>
#include <cmath>

#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/vertex_lookup.hpp"

namespace rulka {
namespace {

struct Bounds {
  Vector2 min{INFINITY, INFINITY};
  Vector2 max{-INFINITY, -INFINITY};
  bool any = false;
  void add(Vector2 c) {
    // One NaN or infinite corner would spoil the box for the rest, so it is left out.
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
    min = {std::min(min.x, c.x), std::min(min.y, c.y)};
    max = {std::max(max.x, c.x), std::max(max.y, c.y)};
    any = true;
  }
};

// Each corner projected onto the frame's axes and scaled into the unit square.
std::vector<Vector2> fit_face_uvs_to_frame(std::span<const Vector3> positions, const PolygonFrame& frame) {
  std::vector<Vector2> uvs;
  uvs.reserve(positions.size());
  for (const Vector3& p : positions) {
    const float s = fused_dot(p, frame.u_axis);
    const float t = fused_dot(p, frame.v_axis);
    uvs.push_back({(s - frame.origin.x) / frame.extent.x, (t - frame.origin.y) / frame.extent.y});
  }
  return uvs;
}

}  // namespace

void transform_face_uvs(UvMap& map, const Mesh& mesh, const std::set<Uuid>& face_ids, std::uint8_t op,
                        const std::optional<std::vector<Vector2>>& clipboard) {
  if (face_ids.empty() || map.face_coordinates.empty()) return;
  Bounds selection;
  for (const Uuid& id : face_ids) {
    const auto it = map.face_coordinates.find(id);
    if (it == map.face_coordinates.end()) continue;
    for (const Vector2& c : it->second) selection.add(c);
  }
  if (!selection.any) return;
  const Vector2 centre{(selection.min.x + selection.max.x) * 0.5f, (selection.min.y + selection.max.y) * 0.5f};

  // Checked before the cast in the switch; other codes leave the map untouched.
  const bool handled = (op >= 61 && op <= 65) || op == 67;
  if (!handled) return;
  IdMap<Vector3> positions;
  if (op == static_cast<std::uint8_t>(UvFaceOp::fit)) {
    positions = index_vertex_positions(mesh.vertices);
  }

  for (const Face& face : mesh.faces) {
    if (!face_ids.contains(face.id)) continue;
    std::vector<Vector2> uvs = face_uv_coordinates(map, face);
    Bounds own;
    for (const Vector2& c : uvs) own.add(c);
    // A face without a finite corner is skipped, even for operations that ignore its old
    // coordinates.
    if (!own.any) continue;
    const std::size_t n = face.vertex_ids.size();
    switch (static_cast<UvFaceOp>(op)) {
      case UvFaceOp::rotate:
        // Quarter turn: about (0.5, 0.5), corner (1, 0.5) goes to (0.5, 1).
        for (Vector2& c : uvs) c = {centre.x - (c.y - centre.y), centre.y + (c.x - centre.x)};
        break;
      case UvFaceOp::flip_u: {
        // With u from 0.2 to 0.6 the sum is 0.8, so 0.2 and 0.6 swap and the bounds stay.
        const float sum = own.min.x + own.max.x;
        for (Vector2& c : uvs) c.x = sum - c.x;
        break;
      }
      case UvFaceOp::flip_v: {
        const float sum = own.min.y + own.max.y;
        for (Vector2& c : uvs) c.y = sum - c.y;
        break;
      }
      case UvFaceOp::reset: uvs = polygon_uv_layout(n); break;
      case UvFaceOp::fit: {
        const auto corners = resolve_face_positions(face, positions);
        // Here `continue` moves on to the next face, past the write below the switch.
        if (!corners) continue;
        const auto frame = compute_polygon_frame(*corners);
        uvs = frame ? fit_face_uvs_to_frame(*corners, *frame) : polygon_uv_layout(n);
        break;
      }
      case UvFaceOp::paste:
        // Pasting needs exactly one coordinate per corner.
        if (!clipboard || clipboard->size() != n) continue;
        uvs = *clipboard;
        break;
      case UvFaceOp::copy: continue;
    }
    map.face_coordinates[face.id] = std::move(uvs);
  }
}

}  // namespace rulka
