/*
 * Offsets the selection along one axis, or flattens selected vertices onto a plane through their
 * centroid. Both commands gather position records, leaving out objects with a zero scale
 * component, compute new local positions and finish in one shared step that commits the edit and
 * puts the earlier selection back. Offset in object mode writes object transforms instead. The
 * plane's normal is a fixed axis or is fitted to the points from their scatter. Requests with
 * nothing to move return an unchanged outcome before any commit.
 */
#include "rulka/core/command/offset_flatten.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "rulka/base/float.hpp"
#include "rulka/core/command/handler_frame.hpp"
#include "rulka/core/command/selection_gathering.hpp"
#include "rulka/core/command/transform_frame_helpers.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/geometry/affine.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {
namespace {

constexpr float kMinDistance = 1e-6f;
// Compared with squared lengths, so it stands for a length of 0.001, whereas the distance limit
// above applies to the distance itself.
constexpr float kMinSquaredLength = 1e-6f;

// A zero component collapses an axis, so the mapping from local to parent space has no inverse.
// The test is exact: a tiny scale passes, and -0.0 counts as zero.
bool has_zero_scale(const SceneObject& object) {
  const Vector3 s = object.transform.scale;
  return s.x == 0.0f || s.y == 0.0f || s.z == 0.0f;
}

// The first object with the id, by a linear search of the list.
const SceneObject* object_with_id(const ProjectModel& model, const Uuid& id) { return find_object(model, id); }

// Records of objects that cannot be placed back (a zero scale component)
// are left out: their vertices have no local position for a moved point.
std::vector<VertexPositionEntry> placeable_tool_records(const Document& document) {
  std::vector<VertexPositionEntry> records = collect_tool_records(document);
  std::erase_if(records, [&](const VertexPositionEntry& record) {
    const SceneObject* object = object_with_id(document.model, record.object_id);
    // Records whose object is not found are kept, so that commit_flatten can report the missing
    // object instead of silently dropping it.
    return object != nullptr && has_zero_scale(*object);
  });
  return records;
}

// The snapshot has to be taken before the edit. It is sanitised after the commit, against the
// model as the edit left it, and the selection is not touched when the outcome is not a change.
EditOutcome commit_and_keep_selection(Document& document, DocumentEdit edit, const SelectionState& snapshot,
                                      CommandId tool) {
  EditOutcome outcome = commit_command_edit(document, std::move(edit));
  if (outcome_changed(outcome)) set_selection(document, sanitize_selection(snapshot, document.model), tool);
  return outcome;
}

// Symmetric 3 x 3 scatter about the centroid, not divided by the count.
struct Scatter {
  float a[3][3] = {};
};

// Sums the upper triangle and mirrors it, since the rotations read elements from both halves.
// Points that all share one z leave a[2][2] and the other z terms at zero, which makes z the
// direction of least spread.
Scatter scatter_of(std::span<const Vector3> points, Vector3 centroid) {
  Scatter m;
  for (const Vector3& p : points) {
    const Vector3 d = p - centroid;
    m.a[0][0] += d.x * d.x;
    m.a[1][1] += d.y * d.y;
    m.a[2][2] += d.z * d.z;
    m.a[0][1] += d.x * d.y;
    m.a[0][2] += d.x * d.z;
    m.a[1][2] += d.y * d.z;
  }
  m.a[1][0] = m.a[0][1];
  m.a[2][0] = m.a[0][2];
  m.a[2][1] = m.a[1][2];
  return m;
}

// Jacobi rotations on the scatter; the column of V for the smallest
// diagonal element, normalised (zero when degenerate).
Vector3 jacobi_smallest_eigenvector(Scatter m) {
  float(&a)[3][3] = m.a;
  float v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Clearing one off-diagonal pair can partly refill another, so the step repeats; the count
  // bounds the work if the limit below is not reached.
  for (int iteration = 0; iteration < 16; ++iteration) {
    // The largest off-diagonal magnitude; a later element wins a tie.
    int p = 0;
    int q = 1;
    float largest = std::fabs(a[0][1]);
    if (std::fabs(a[0][2]) >= largest) {
      p = 0;
      q = 2;
      largest = std::fabs(a[0][2]);
    }
    if (std::fabs(a[1][2]) >= largest) {
      p = 1;
      q = 2;
      largest = std::fabs(a[1][2]);
    }
    if (largest < 1e-6f) break;
    // The indices 0, 1 and 2 add up to 3, so this is the one left over: p = 0 and q = 2 give r =
    // 1.
    const int r = 3 - p - q;
    // The angle that makes the rotated a[p][q] zero. atan2 also copes with equal diagonal
    // elements: a positive a[p][q] then gives a quarter of pi.
    const float theta = 0.5f * std::atan2(2.0f * a[p][q], a[q][q] - a[p][p]);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // Old values are saved first, because the assignments below overwrite elements that later
    // formulas still need.
    const float app = a[p][p];
    const float aqq = a[q][q];
    const float apq = a[p][q];
    a[p][p] = c * c * app - 2.0f * s * c * apq + s * s * aqq;
    a[q][q] = s * s * app + 2.0f * s * c * apq + c * c * aqq;
    a[p][q] = a[q][p] = 0.0f;
    const float arp = a[r][p];
    const float arq = a[r][q];
    a[r][p] = a[p][r] = c * arp - s * arq;
    a[r][q] = a[q][r] = s * arp + c * arq;
    // The same rotation is applied to the columns of v, which keeps column k paired with the
    // diagonal element a[k][k].
    for (auto& row : v) {
      const float vip = row[p];
      const float viq = row[q];
      row[p] = c * vip - s * viq;
      row[q] = s * vip + c * viq;
    }
  }
  int k = total_order_less(a[1][1], a[0][0]) ? 1 : 0;
  if (total_order_less(a[2][2], a[k][k])) k = 2;
  return unit_or_zero(Vector3{v[0][k], v[1][k], v[2][k]});
}

// The first fan cross product from the first point that is not degenerate.
std::optional<Vector3> fan_normal(std::span<const Vector3> points) {
  // Writing the bound as i + 1 avoids unsigned wrap-around for an empty list. Fewer than three
  // points give no normal.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vector3 n = cross(points[i] - points[0], points[i + 1] - points[0]);
    if (dot(n, n) > kMinSquaredLength) return unit_or_zero(n);
  }
  return std::nullopt;
}

}  // namespace

// The normal is the direction in which the points spread least, with a fan cross product as the
// fallback. Its sign is arbitrary, which does not matter to flattening: negating it also negates
// the height, and their product stays the same.
std::optional<Vector3> best_fit_plane_normal(std::span<const Vector3> points, Vector3 centroid) {
  Vector3 n = jacobi_smallest_eigenvector(scatter_of(points, centroid));
  if (dot(n, n) <= kMinSquaredLength) {
    const auto fallback = fan_normal(points);
    if (!fallback) return std::nullopt;
    n = *fallback;
  }
  if (dot(n, n) <= kMinSquaredLength) return std::nullopt;
  return n;
}

EditOutcome commit_offset(Document& document, float distance, std::uint8_t axis) {
  // Rejects NaN, infinities and distances of at most 1e-6 in either direction.
  if (!std::isfinite(distance) || !(std::fabs(distance) > kMinDistance)) return unchanged_outcome();
  const Vector3 offset = axis == 0   ? Vector3{distance, 0, 0}
                         : axis == 1 ? Vector3{0, distance, 0}
                                     : Vector3{0, 0, distance};
  const SelectionState snapshot = clone_selection(document.selection);
  if (snapshot.mode == SelectionMode::object) {
    // A selected object moves its descendants along: offsetting a selected
    // child as well would move it twice.
    const IdSet movers = top_level_selected_objects(document.model, snapshot);
    edit::SetObjectTransforms transforms;
    for (const SceneObject* object : objects_in_document_order(document.model, movers)) {
      Transform moved = object->transform;
      moved.position = moved.position + offset;
      transforms.entries.push_back(ObjectTransformEntry{object->id, moved});
    }
    if (transforms.entries.empty()) return unchanged_outcome();
    return commit_and_keep_selection(document, std::move(transforms), snapshot, CommandId::offset);
  }
  const std::vector<VertexPositionEntry> records = placeable_tool_records(document);
  if (records.empty()) return unchanged_outcome();
  auto moved = offset_local_positions(records, document.model.objects, offset);
  if (!moved) return failed_outcome(CommandFailure(CommandFailureKind::missing_object, moved.error()));
  return commit_and_keep_selection(document, edit::SetVertexPositions{std::move(*moved)}, snapshot, CommandId::offset);
}

EditOutcome commit_flatten(Document& document, FlattenMode mode) {
  const SelectionState snapshot = clone_selection(document.selection);
  std::vector<VertexPositionEntry> records = placeable_tool_records(document);
  if (records.empty()) return unchanged_outcome();

  // One lookup per run of records of the same object.
  std::vector<const SceneObject*> owners;
  owners.reserve(records.size());
  std::vector<Vector3> points;
  points.reserve(records.size());
  const SceneObject* owner = nullptr;
  for (const VertexPositionEntry& record : records) {
    if (owner == nullptr || owner->id != record.object_id) owner = object_with_id(document.model, record.object_id);
    if (owner == nullptr) return failed_outcome(CommandFailure(CommandFailureKind::missing_object, record.object_id));
    owners.push_back(owner);
    // The plane is measured in the parent's space, not in raw mesh coordinates. The write-back
    // below reverses this step with the same transform and pivot.
    points.push_back(local_to_parent_point(owner->transform, owner->pivot, record.position));
  }

  Vector3 sum{};
  for (const Vector3& p : points) sum += p;
  // The count cannot be zero here, because empty records returned earlier.
  const Vector3 centroid = sum / static_cast<float>(points.size());

  Vector3 normal{};
  switch (mode) {
    case FlattenMode::x: normal = {1, 0, 0}; break;
    case FlattenMode::y: normal = {0, 1, 0}; break;
    case FlattenMode::z: normal = {0, 0, 1}; break;
    case FlattenMode::angle: {
      // Fewer than three points do not determine a plane.
      if (points.size() < 3) return unchanged_outcome();
      const auto fitted = best_fit_plane_normal(points, centroid);
      if (!fitted) return unchanged_outcome();
      normal = *fitted;
      break;
    }
    default: return unchanged_outcome();
  }
  normal = unit_or_zero(normal);

  for (std::size_t i = 0; i < records.size(); ++i) {
    const Vector3 p = points[i];
    // The signed height of the point above the plane. In mode y, with a centroid at y = 2 and a
    // point at y = 5, h is 3 and the point lands on y = 2.
    const float h =
        std::fma(p.x - centroid.x, normal.x, std::fma(p.y - centroid.y, normal.y, (p.z - centroid.z) * normal.z));
    const Vector3 q = p - normal * h;
    records[i].position = parent_to_local_point(owners[i]->transform, owners[i]->pivot, q);
  }
  return commit_and_keep_selection(document, edit::SetVertexPositions{std::move(records)}, snapshot,
                                   CommandId::flatten);
}

}  // namespace rulka
