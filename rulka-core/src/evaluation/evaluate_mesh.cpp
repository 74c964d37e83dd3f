#include "rulka/core/evaluation/evaluate_mesh.hpp"

#include <algorithm>
#include <cstdint>

#include "evaluation/subdivision_cage.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {

namespace detail {

bool hides_any_face(const Mesh& mesh, const IdSet& hidden_faces) {
  if (hidden_faces.empty()) return false;
  return std::any_of(mesh.faces.begin(), mesh.faces.end(),
                     [&](const Face& face) { return hidden_faces.contains(face.id); });
}

// The edges the remaining faces walk keep their ids and creases, so hiding a
// face never changes the shape of the rest.
Mesh without_hidden_faces(const Mesh& mesh, const IdSet& hidden_faces) {
  Mesh start;
  start.id = new_uuid();
  start.vertices = mesh.vertices;
  start.edges = mesh.edges;
  start.faces.reserve(mesh.faces.size());
  for (const Face& face : mesh.faces) {
    if (!hidden_faces.contains(face.id)) start.faces.push_back(face);
  }
  sync_mesh_edges(start);
  return start;
}

}  // namespace detail

namespace {

constexpr std::uint8_t kMaxLevel = 3;

Mesh subdivided(const Mesh& start, std::uint8_t steps) {
  auto cage = detail::build_subdivision_cage(start);
  if (!cage) return start;
  for (std::uint8_t i = 1; i < steps; ++i) *cage = detail::subdivide_cage(*cage, true);
  return detail::subdivide_cage_to_mesh(*cage, start);
}

}  // namespace

Mesh evaluate_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces) {
  const std::uint8_t steps = std::min(level, kMaxLevel);
  if (detail::hides_any_face(mesh, hidden_faces)) {
    Mesh start = detail::without_hidden_faces(mesh, hidden_faces);
    return steps == 0 ? start : subdivided(start, steps);
  }
  return steps == 0 ? mesh : subdivided(mesh, steps);
}

Mesh evaluated_object_mesh(const SceneObject& object) {
  return evaluate_mesh(object.mesh, preview_subdivision_level(object), object.hidden_face_ids);
}

std::uint64_t subdivision_preview_faces(const Mesh& mesh, std::uint8_t level) {
  const std::uint8_t steps = std::min(level, kMaxLevel);
  if (steps == 0) return mesh.faces.size();
  std::uint64_t faces = 0;
  for (const Face& face : mesh.faces) {
    if (face.vertex_ids.size() >= 3) faces += face.vertex_ids.size();
  }
  // A mesh with no usable face passes through unchanged.
  if (faces == 0) return mesh.faces.size();
  for (std::uint8_t step = 1; step < steps; ++step) {
    faces = faces > UINT64_MAX / 4 ? UINT64_MAX : faces * 4;
  }
  return faces;
}

std::uint64_t preview_faces_of(std::span<const SceneObject> objects) {
  std::uint64_t faces = 0;
  for (const SceneObject& object : objects) {
    if (object.subdivision_level == 0) continue;
    const std::uint64_t own = subdivision_preview_faces(object.mesh, object.subdivision_level);
    faces = own > UINT64_MAX - faces ? UINT64_MAX : faces + own;
  }
  return faces;
}

std::uint8_t preview_subdivision_level(const SceneObject& object) {
  std::uint8_t level = std::min(object.subdivision_level, kMaxLevel);
  while (level > 0 && subdivision_preview_faces(object.mesh, level) > kSubdivisionPreviewFaceBudget) --level;
  return level;
}

}  // namespace rulka
