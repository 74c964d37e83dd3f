#include "rulka/core/evaluation/flat_mesh.hpp"

#include <algorithm>
#include <span>

#include "evaluation/subdivision_cage.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

namespace {

// Where the faces of a cage come from: the stored mesh and, per face of the
// start mesh (the stored mesh without its hidden faces), its index among the
// stored faces.
struct CageSource {
  const Mesh* stored = nullptr;
  const std::vector<std::uint32_t>* stored_index = nullptr;  // null: the start mesh is the stored one
  bool subdivided = false;                                   // false: cage faces are the start mesh's usable faces

  std::uint32_t stored_face(std::uint32_t start_face) const {
    return stored_index ? (*stored_index)[start_face] : start_face;
  }
};

// Flat vertices are the cage's corners, in order; each face a fan.
FlatMesh flatten_cage(const detail::SubdivisionCage& cage, const CageSource& source) {
  FlatMesh flat;
  const std::size_t face_count = cage.face_count();
  const std::size_t corner_count = cage.corners.size();
  flat.positions.resize(corner_count);
  flat.normals.resize(corner_count);
  flat.uvs.assign(cage.corner_uvs.begin(), cage.corner_uvs.end());
  flat.corner_vertices.assign(cage.corners.begin(), cage.corners.end());
  for (std::size_t c = 0; c < corner_count; ++c) flat.positions[c] = cage.positions[cage.corners[c]];

  // Materials in order of first appearance; each face's range. The faces
  // of one start face follow each other and share its material, so the
  // range is looked up once per start face.
  std::vector<std::uint32_t> face_range(face_count);
  std::vector<std::uint32_t> range_triangles;
  IdMap<std::uint32_t> range_of_material;
  std::uint32_t range_of_none = detail::kNoIndex;
  std::uint32_t last_origin = detail::kNoIndex, last_range = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t start = cage.face_start[f], end = cage.face_start[f + 1];
    const std::span<const Vector3> corners(flat.positions.data() + start, end - start);
    const Vector3 normal = polygon_unit_normal(corners).value_or(Vector3{});
    std::fill(flat.normals.begin() + start, flat.normals.begin() + end, normal);

    if (cage.face_origin[f] != last_origin) {
      last_origin = cage.face_origin[f];
      const std::optional<Uuid>& material = source.stored->faces[source.stored_face(last_origin)].material_id;
      const auto fresh = static_cast<std::uint32_t>(flat.material_ranges.size());
      if (material) {
        last_range = range_of_material.try_emplace(*material, fresh).first->second;
      } else {
        if (range_of_none == detail::kNoIndex) range_of_none = fresh;
        last_range = range_of_none;
      }
      if (last_range == fresh) {
        flat.material_ranges.push_back(FlatMaterialRange{material, 0, 0});
        range_triangles.push_back(0);
      }
    }
    face_range[f] = last_range;
    range_triangles[last_range] += end - start - 2;
  }

  std::uint32_t first = 0;
  for (std::size_t r = 0; r < flat.material_ranges.size(); ++r) {
    flat.material_ranges[r].first_triangle = first;
    flat.material_ranges[r].triangle_count = range_triangles[r];
    first += range_triangles[r];
  }
  const std::size_t triangle_count = first;
  flat.indices.resize(3 * triangle_count);
  flat.triangle_faces.resize(triangle_count);
  flat.triangle_source_faces.resize(triangle_count);
  std::vector<std::uint32_t> next(flat.material_ranges.size());
  for (std::size_t r = 0; r < next.size(); ++r) next[r] = flat.material_ranges[r].first_triangle;
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t start = cage.face_start[f], end = cage.face_start[f + 1];
    const std::uint32_t start_face = cage.face_origin[f];
    const std::uint32_t evaluated_face = source.subdivided ? static_cast<std::uint32_t>(f) : start_face;
    const std::uint32_t stored_face = source.stored_face(start_face);
    std::uint32_t& t = next[face_range[f]];
    for (std::uint32_t c = start + 1; c + 1 < end; ++c, ++t) {
      flat.indices[3 * t + 0] = start;
      flat.indices[3 * t + 1] = c;
      flat.indices[3 * t + 2] = c + 1;
      flat.triangle_faces[t] = evaluated_face;
      flat.triangle_source_faces[t] = stored_face;
    }
  }
  return flat;
}

// The final cage of the evaluation, and where its faces come from.
struct EvaluatedCage {
  std::optional<detail::SubdivisionCage> cage;  // nothing without a usable face
  std::vector<std::uint32_t> stored_index;      // per start face; empty when the start mesh is the stored one
  bool hides = false;                           // the start mesh lacks hidden faces
  bool subdivided = false;

  CageSource source(const Mesh& stored) const { return {&stored, hides ? &stored_index : nullptr, subdivided}; }
};

// `with_uvs`: whether the flattening reads corner coordinates.
EvaluatedCage evaluated_cage(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces, bool with_uvs) {
  const std::uint8_t steps = std::min(level, kMaxSubdivisionLevel);
  EvaluatedCage out;
  out.subdivided = steps > 0;
  if (steps == 0) {
    // Without a step no edge is needed, nor a copy of the mesh without its
    // hidden faces: they are passed over where the cage is read.
    out.hides = !hidden_faces.empty();
    out.cage = detail::build_cage_faces(mesh, out.hides ? &hidden_faces : nullptr,
                                        out.hides ? &out.stored_index : nullptr, with_uvs);
    return out;
  }
  if (!detail::hides_any_face(mesh, hidden_faces)) {
    out.cage = detail::build_subdivision_cage(mesh);
  } else {
    // The start mesh evaluate_mesh makes (so creases and edges agree), and
    // where each of its faces sits among the stored ones.
    const Mesh start = detail::without_hidden_faces(mesh, hidden_faces);
    out.hides = true;
    out.stored_index.reserve(start.faces.size());
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      if (!hidden_faces.contains(mesh.faces[f].id)) out.stored_index.push_back(static_cast<std::uint32_t>(f));
    }
    out.cage = detail::build_subdivision_cage(start);
  }
  if (out.cage) {
    for (std::uint8_t i = 0; i < steps; ++i) *out.cage = detail::subdivide_cage(*out.cage, i + 1 < steps);
  }
  return out;
}

FlatFaces faces_of_cage(detail::SubdivisionCage&& cage, const CageSource& source) {
  FlatFaces faces;
  faces.source_faces.resize(cage.face_count());
  for (std::size_t f = 0; f < cage.face_count(); ++f) faces.source_faces[f] = source.stored_face(cage.face_origin[f]);
  faces.corner_vertices = std::move(cage.corners);
  faces.face_first = std::move(cage.face_start);
  faces.vertex_positions = std::move(cage.positions);
  return faces;
}

}  // namespace

FlatMesh evaluate_flat_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces) {
  const EvaluatedCage evaluated = evaluated_cage(mesh, level, hidden_faces, true);
  if (!evaluated.cage) return FlatMesh{};
  return flatten_cage(*evaluated.cage, evaluated.source(mesh));
}

FlatMesh flatten_mesh(const Mesh& mesh) { return evaluate_flat_mesh(mesh, 0, {}); }

FlatFaces evaluate_flat_faces(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces) {
  EvaluatedCage evaluated = evaluated_cage(mesh, level, hidden_faces, false);
  if (!evaluated.cage) return FlatFaces{};
  return faces_of_cage(std::move(*evaluated.cage), evaluated.source(mesh));
}

FlatMesh evaluated_object_flat_mesh(const SceneObject& object) {
  return evaluate_flat_mesh(object.mesh, preview_subdivision_level(object), object.hidden_face_ids);
}

std::shared_ptr<const FlatMesh> cached_flat_mesh(FlatMeshCache& cache, const SceneObject& object,
                                                 std::uint64_t revision) {
  FlatMeshCache::Entry& entry = cache.entries[object.id];
  if (!entry.mesh || entry.revision != revision) {
    entry.mesh = std::make_shared<const FlatMesh>(evaluated_object_flat_mesh(object));
    entry.revision = revision;
  }
  return entry.mesh;
}

void drop_stale_flat_meshes(FlatMeshCache& cache, std::uint64_t revision) {
  std::erase_if(cache.entries, [&](const auto& item) { return item.second.revision != revision; });
}

}  // namespace rulka
