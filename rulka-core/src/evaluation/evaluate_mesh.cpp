#include "rulka/core/evaluation/evaluate_mesh.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "evaluation/subdivision_cage.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/work_progress.hpp"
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

// Each step makes about four times the faces of the one before, so step i
// of n takes 4^i of the 4^0 + ... + 4^(n-1) parts of the progress; the
// cage is built within the first step's share.
Mesh subdivided(const Mesh& start, std::uint8_t steps) {
  float parts = 0;
  for (std::uint8_t i = 0; i < steps; ++i) parts += static_cast<float>(1u << (2 * i));
  float done = 0;
  const auto step_end = [&](std::uint8_t i) { return (done + static_cast<float>(1u << (2 * i))) / parts; };
  std::optional<detail::SubdivisionCage> cage;
  {
    ProgressStage stage(0.0f, step_end(0) * 0.1f);
    cage = detail::build_subdivision_cage(start);
  }
  if (!cage) return start;
  for (std::uint8_t i = 0; i + 1 < steps; ++i) {
    ProgressStage stage(i == 0 ? step_end(0) * 0.1f : done / parts, step_end(i));
    *cage = detail::subdivide_cage(*cage, true);
    done += static_cast<float>(1u << (2 * i));
  }
  ProgressStage stage(steps == 1 ? step_end(0) * 0.1f : done / parts, 1.0f);
  return detail::subdivide_cage_to_mesh(*cage, start);
}

}  // namespace

Mesh evaluate_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces) {
  const std::uint8_t steps = std::min(level, kMaxSubdivisionLevel);
  if (detail::hides_any_face(mesh, hidden_faces)) {
    Mesh start = detail::without_hidden_faces(mesh, hidden_faces);
    return steps == 0 ? start : subdivided(start, steps);
  }
  return steps == 0 ? mesh : subdivided(mesh, steps);
}

Mesh evaluated_object_mesh(const SceneObject& object) {
  return evaluate_mesh(object.mesh, preview_subdivision_level(object), object.hidden_face_ids);
}

}  // namespace rulka
