#include "rulka/core/evaluation/flat_mesh.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "evaluation/subdivision_cage.hpp"
#include "mesh/index_tables.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"

namespace rulka {

namespace {

// The drawn faces of a flattening, before their triangles are grouped by
// material: face f owns the flat vertices [start[f], start[f + 1]).
// `origin[f]` names the face whose material it takes (consecutive faces of
// one origin share a range, so it is looked up once per origin);
// `evaluated[f]` and `stored[f]` are its index in evaluate_mesh's result and
// among the stored faces. A face listed in `kept_faces` has only the
// triangles kept[kept_start[k], kept_start[k + 1]) (flat vertex triples
// relative to its start), the others are whole fans.
struct DrawnFaces {
  std::vector<std::uint32_t> start{0};
  std::vector<std::uint32_t> origin;
  std::vector<std::uint32_t> evaluated;
  std::vector<std::uint32_t> stored;
  std::vector<std::uint32_t> kept_faces;  // ascending
  std::vector<std::uint32_t> kept_start{0};
  std::vector<std::array<std::uint32_t, 3>> kept;

  std::size_t count() const { return origin.size(); }
};

// Faces per piece of the loops below that split their work over helper
// threads. The pieces are cut by sizes alone, so the flat form does not
// depend on how many threads made it.
constexpr std::size_t kFacesPerPiece = 8192;

std::size_t piece_count(std::size_t faces) { return (faces + kFacesPerPiece - 1) / kFacesPerPiece; }

// Runs work(first, end) over the faces [0, faces) in pieces, on helper
// threads when there are several.
template <class Work>
void for_face_pieces(std::size_t faces, const Work& work) {
  const std::size_t pieces = piece_count(faces);
  run_indexed(pieces, helpers_for_pieces(pieces),
              [&](std::size_t piece) { work(piece * kFacesPerPiece, std::min(faces, (piece + 1) * kFacesPerPiece)); });
}

// Groups the faces' triangles by material, in order of the first face with
// each, face order kept inside a group; fills every per-triangle array and
// the ranges. `material_of(origin)` is the material of an origin face.
template <class MaterialOf>
void emit_triangles(FlatMesh& flat, const DrawnFaces& faces, MaterialOf&& material_of) {
  const std::size_t face_count = faces.count();
  std::vector<std::uint32_t> face_range(face_count);
  std::vector<std::uint32_t> face_triangles(face_count);
  std::vector<std::uint32_t> range_triangles;
  IdMap<std::uint32_t> range_of_material;
  std::uint32_t range_of_none = detail::kNoIndex;
  std::uint32_t last_origin = detail::kNoIndex, last_range = 0;
  // Neighbouring faces mostly share a material: it is looked up only when
  // it changes.
  std::optional<Uuid> last_material;
  bool material_known = false;
  std::size_t next_kept = 0;
  for (std::size_t f = 0; f < face_count; ++f) {
    if (faces.origin[f] != last_origin) {
      last_origin = faces.origin[f];
      const std::optional<Uuid>& material = material_of(last_origin);
      if (!material_known || material != last_material) {
        material_known = true;
        last_material = material;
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
    }
    face_range[f] = last_range;
    if (next_kept < faces.kept_faces.size() && faces.kept_faces[next_kept] == f) {
      face_triangles[f] = faces.kept_start[next_kept + 1] - faces.kept_start[next_kept];
      ++next_kept;
    } else {
      face_triangles[f] = faces.start[f + 1] - faces.start[f] - 2;
    }
    range_triangles[last_range] += face_triangles[f];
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

  // Where each piece's triangles begin in each range: its own counts after
  // those of the pieces before it.
  const std::size_t ranges = flat.material_ranges.size();
  const std::size_t pieces = piece_count(face_count);
  std::vector<std::uint32_t> piece_start(pieces * ranges, 0);
  for_face_pieces(face_count, [&](std::size_t begin, std::size_t end) {
    std::uint32_t* counts = piece_start.data() + (begin / kFacesPerPiece) * ranges;
    for (std::size_t f = begin; f < end; ++f) counts[face_range[f]] += face_triangles[f];
  });
  for (std::size_t r = 0; r < ranges; ++r) {
    std::uint32_t at = flat.material_ranges[r].first_triangle;
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::uint32_t count = piece_start[p * ranges + r];
      piece_start[p * ranges + r] = at;
      at += count;
    }
  }
  for_face_pieces(face_count, [&](std::size_t begin, std::size_t end) {
    std::vector<std::uint32_t> next(
        piece_start.begin() + static_cast<std::ptrdiff_t>((begin / kFacesPerPiece) * ranges),
        piece_start.begin() + static_cast<std::ptrdiff_t>((begin / kFacesPerPiece + 1) * ranges));
    std::size_t kept = static_cast<std::size_t>(
        std::lower_bound(faces.kept_faces.begin(), faces.kept_faces.end(), static_cast<std::uint32_t>(begin)) -
        faces.kept_faces.begin());
    for (std::size_t f = begin; f < end; ++f) {
      const std::uint32_t start = faces.start[f], stop = faces.start[f + 1];
      std::uint32_t& t = next[face_range[f]];
      const auto put = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        flat.indices[3 * t + 0] = a;
        flat.indices[3 * t + 1] = b;
        flat.indices[3 * t + 2] = c;
        flat.triangle_faces[t] = faces.evaluated[f];
        flat.triangle_source_faces[t] = faces.stored[f];
        ++t;
      };
      if (kept < faces.kept_faces.size() && faces.kept_faces[kept] == f) {
        for (std::uint32_t k = faces.kept_start[kept]; k < faces.kept_start[kept + 1]; ++k) {
          put(start + faces.kept[k][0], start + faces.kept[k][1], start + faces.kept[k][2]);
        }
        ++kept;
        continue;
      }
      for (std::uint32_t c = start + 1; c + 1 < stop; ++c) put(start, c, c + 1);
    }
  });
}

// Each face's normal on all its flat vertices.
void fill_face_normals(FlatMesh& flat, const DrawnFaces& faces) {
  flat.normals.resize(flat.positions.size());
  for_face_pieces(faces.count(), [&](std::size_t begin, std::size_t stop) {
    for (std::size_t f = begin; f < stop; ++f) {
      const std::uint32_t start = faces.start[f], end = faces.start[f + 1];
      const std::span<const Vector3> corners(flat.positions.data() + start, end - start);
      const Vector3 normal = polygon_unit_normal(corners).value_or(Vector3{});
      std::fill(flat.normals.begin() + start, flat.normals.begin() + end, normal);
    }
  });
}

// Empties every list of the flat form, keeping its memory for what is
// written next.
void clear_flat(FlatMesh& flat) {
  flat.positions.clear();
  flat.normals.clear();
  flat.uvs.clear();
  flat.corner_vertices.clear();
  flat.indices.clear();
  flat.triangle_faces.clear();
  flat.triangle_source_faces.clear();
  flat.material_ranges.clear();
}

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
void flatten_cage(FlatMesh& flat, const detail::SubdivisionCage& cage, const CageSource& source) {
  clear_flat(flat);
  const std::size_t face_count = cage.face_count();
  const std::size_t corner_count = cage.corners.size();
  flat.positions.resize(corner_count);
  flat.uvs.assign(cage.corner_uvs.begin(), cage.corner_uvs.end());
  flat.corner_vertices.assign(cage.corners.begin(), cage.corners.end());
  for (std::size_t c = 0; c < corner_count; ++c) flat.positions[c] = cage.positions[cage.corners[c]];

  DrawnFaces faces;
  faces.start.assign(cage.face_start.begin(), cage.face_start.end());
  faces.origin.assign(cage.face_origin.begin(), cage.face_origin.end());
  faces.evaluated.resize(face_count);
  faces.stored.resize(face_count);
  for (std::size_t f = 0; f < face_count; ++f) {
    const std::uint32_t start_face = cage.face_origin[f];
    faces.evaluated[f] = source.subdivided ? static_cast<std::uint32_t>(f) : start_face;
    faces.stored[f] = source.stored_face(start_face);
  }
  fill_face_normals(flat, faces);
  emit_triangles(flat, faces, [&](std::uint32_t origin) -> const std::optional<Uuid>& {
    return source.stored->faces[source.stored_face(origin)].material_id;
  });
}

// The faces of the mesh not in `hidden_faces`, flattened as they are: the
// cage's slots and corners (every vertex a slot, a corner the last vertex of
// its id) and the same coordinates, without the edges only a subdivision
// needs. A face's index in evaluate_mesh's result counts the faces not
// hidden before it.
// The serial walk of flatten_stored_faces, which also keeps what it can of
// faces with corners that name no vertex.
void flatten_stored_faces_serially(FlatMesh& flat, const Mesh& mesh, const IdSet& hidden_faces,
                                   const FlatMeshOptions& options) {
  clear_flat(flat);
  detail::IdIndexTable slots(mesh.vertices.size());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    slots.assign(mesh.vertices[i].id, static_cast<std::uint32_t>(i));
  }
  std::size_t corner_total = 0;
  for (const Face& face : mesh.faces) corner_total += face.vertex_ids.size();
  flat.positions.reserve(corner_total);
  flat.uvs.reserve(corner_total);
  flat.corner_vertices.reserve(corner_total);

  const bool check_hidden = !hidden_faces.empty();
  detail::DefaultUvLayouts layouts;
  DrawnFaces faces;
  faces.origin.reserve(mesh.faces.size());
  faces.evaluated.reserve(mesh.faces.size());
  faces.start.reserve(mesh.faces.size() + 1);
  std::vector<std::uint32_t> resolved;
  std::vector<std::uint32_t> local;
  std::uint32_t evaluated = 0;
  // On a large mesh every look-up misses the caches: a second cursor runs a
  // few corners ahead, starting to load the slots the look-ups will read.
  constexpr std::size_t kAhead = 16;
  std::size_t ahead_face = 0;
  std::size_t ahead_corner = 0;
  const auto read_ahead = [&] {
    while (ahead_face < mesh.faces.size() && ahead_corner >= mesh.faces[ahead_face].vertex_ids.size()) {
      ++ahead_face;
      ahead_corner = 0;
    }
    if (ahead_face < mesh.faces.size()) slots.prefetch(mesh.faces[ahead_face].vertex_ids[ahead_corner++]);
  };
  for (std::size_t i = 0; i < kAhead; ++i) read_ahead();
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const Face& face = mesh.faces[f];
    const std::size_t n = face.vertex_ids.size();
    for (std::size_t k = 0; k < n; ++k) read_ahead();
    if (check_hidden && hidden_faces.contains(face.id)) continue;
    const std::uint32_t evaluated_face = evaluated++;
    if (n < 3) continue;
    resolved.resize(n);
    std::size_t unknown = 0;
    for (std::size_t k = 0; k < n; ++k) {
      resolved[k] = slots.find(face.vertex_ids[k]);
      if (resolved[k] == detail::kNoIndex) ++unknown;
    }
    if (unknown != 0 && (!options.keep_placeable_triangles || resolved[0] == detail::kNoIndex)) continue;

    const std::vector<Vector2>& uvs = face.uvs.size() == n ? face.uvs : layouts.of(n);
    if (unknown != 0) {
      // Only the fan triangles of known corners; none left, no face.
      local.assign(n, detail::kNoIndex);
      std::uint32_t known = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (resolved[k] != detail::kNoIndex) local[k] = known++;
      }
      const auto kept_before = static_cast<std::uint32_t>(faces.kept.size());
      for (std::size_t k = 1; k + 1 < n; ++k) {
        if (local[k] != detail::kNoIndex && local[k + 1] != detail::kNoIndex) {
          faces.kept.push_back({local[0], local[k], local[k + 1]});
        }
      }
      if (faces.kept.size() == kept_before) continue;
      faces.kept_faces.push_back(static_cast<std::uint32_t>(faces.count()));
      faces.kept_start.push_back(static_cast<std::uint32_t>(faces.kept.size()));
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (resolved[k] == detail::kNoIndex) continue;
      flat.positions.push_back(mesh.vertices[resolved[k]].position);
      flat.uvs.push_back(uvs[k]);
      flat.corner_vertices.push_back(resolved[k]);
    }
    faces.start.push_back(static_cast<std::uint32_t>(flat.positions.size()));
    faces.origin.push_back(static_cast<std::uint32_t>(f));
    faces.evaluated.push_back(evaluated_face);
  }
  if (faces.count() == 0) {
    clear_flat(flat);
    return;
  }
  faces.stored = faces.origin;
  fill_face_normals(flat, faces);
  emit_triangles(flat, faces,
                 [&](std::uint32_t origin) -> const std::optional<Uuid>& { return mesh.faces[origin].material_id; });
}

// flatten_stored_faces on helper threads: the faces in pieces, each piece
// resolving its corners into the vertex slots, then, once every piece's
// counts are known, writing its flat vertices and faces in place. Nothing
// when some drawn face has a corner that names no vertex (false: the serial
// walk takes those).
bool flatten_stored_faces_in_pieces(FlatMesh& flat, const Mesh& mesh, const IdSet& hidden_faces,
                                    const detail::IdIndexTable& slots) {
  const std::size_t face_count = mesh.faces.size();
  const std::size_t pieces = piece_count(face_count);
  // Per face: where its corners' slots begin in `resolved`, and per piece
  // what it adds (faces not hidden, drawn faces, flat vertices).
  std::vector<std::uint32_t> corner_start(face_count + 1, 0);
  for (std::size_t f = 0; f < face_count; ++f) {
    corner_start[f + 1] = corner_start[f] + static_cast<std::uint32_t>(mesh.faces[f].vertex_ids.size());
  }
  std::vector<std::uint32_t> resolved(corner_start.back());
  constexpr std::uint32_t kHidden = 0xFFFFFFFFu;  // in `drawn`: not counted among the evaluated faces
  constexpr std::uint32_t kNotDrawn = 0xFFFFFFFEu;
  std::vector<std::uint32_t> drawn(face_count);  // per face: its flat vertices, or kHidden / kNotDrawn
  struct PieceCounts {
    std::uint32_t evaluated = 0;
    std::uint32_t faces = 0;
    std::uint32_t vertices = 0;
    bool damaged = false;
  };
  std::vector<PieceCounts> counts(pieces);
  const bool check_hidden = !hidden_faces.empty();
  for_face_pieces(face_count, [&](std::size_t begin, std::size_t end) {
    PieceCounts& c = counts[begin / kFacesPerPiece];
    // Every look-up of a large mesh misses the caches: the slots of the
    // faces a few ahead are loaded while this one is resolved.
    constexpr std::size_t kFacesAhead = 4;
    const auto read_ahead = [&](std::size_t f) {
      if (f >= end) return;
      for (const Uuid& id : mesh.faces[f].vertex_ids) slots.prefetch(id);
    };
    for (std::size_t f = begin; f < std::min(end, begin + kFacesAhead); ++f) read_ahead(f);
    for (std::size_t f = begin; f < end; ++f) {
      read_ahead(f + kFacesAhead);
      const Face& face = mesh.faces[f];
      if (check_hidden && hidden_faces.contains(face.id)) {
        drawn[f] = kHidden;
        continue;
      }
      ++c.evaluated;
      const std::size_t n = face.vertex_ids.size();
      drawn[f] = kNotDrawn;
      if (n < 3) continue;
      bool known = true;
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t slot = slots.find(face.vertex_ids[k]);
        resolved[corner_start[f] + k] = slot;
        known = known && slot != detail::kNoIndex;
      }
      if (!known) {
        // Left out whole unless its fans are to be kept.
        c.damaged = true;
        continue;
      }
      drawn[f] = static_cast<std::uint32_t>(n);
      ++c.faces;
      c.vertices += static_cast<std::uint32_t>(n);
    }
  });
  std::vector<PieceCounts> first(pieces);
  PieceCounts total;
  for (std::size_t p = 0; p < pieces; ++p) {
    if (counts[p].damaged) return false;
    first[p] = total;
    total.evaluated += counts[p].evaluated;
    total.faces += counts[p].faces;
    total.vertices += counts[p].vertices;
  }
  clear_flat(flat);
  if (total.faces == 0) return true;
  flat.positions.resize(total.vertices);
  flat.uvs.resize(total.vertices);
  flat.corner_vertices.resize(total.vertices);
  DrawnFaces faces;
  faces.start.resize(std::size_t{total.faces} + 1);
  faces.origin.resize(total.faces);
  faces.evaluated.resize(total.faces);
  faces.start[total.faces] = total.vertices;
  for_face_pieces(face_count, [&](std::size_t begin, std::size_t end) {
    const PieceCounts& at = first[begin / kFacesPerPiece];
    std::uint32_t evaluated = at.evaluated;
    std::uint32_t drawn_face = at.faces;
    std::uint32_t vertex = at.vertices;
    detail::DefaultUvLayouts layouts;
    for (std::size_t f = begin; f < end; ++f) {
      if (drawn[f] == kHidden) continue;
      const std::uint32_t evaluated_face = evaluated++;
      if (drawn[f] == kNotDrawn) continue;
      const Face& face = mesh.faces[f];
      const std::size_t n = drawn[f];
      const std::vector<Vector2>& uvs = face.uvs.size() == n ? face.uvs : layouts.of(n);
      faces.start[drawn_face] = vertex;
      faces.origin[drawn_face] = static_cast<std::uint32_t>(f);
      faces.evaluated[drawn_face] = evaluated_face;
      ++drawn_face;
      for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t slot = resolved[corner_start[f] + k];
        flat.positions[vertex] = mesh.vertices[slot].position;
        flat.uvs[vertex] = uvs[k];
        flat.corner_vertices[vertex] = slot;
        ++vertex;
      }
    }
  });
  faces.stored = faces.origin;
  fill_face_normals(flat, faces);
  emit_triangles(flat, faces,
                 [&](std::uint32_t origin) -> const std::optional<Uuid>& { return mesh.faces[origin].material_id; });
  return true;
}

// The faces of the mesh not in `hidden_faces`, flattened as they are (see
// flatten_stored_faces_serially); large meshes on helper threads.
void flatten_stored_faces(FlatMesh& flat, const Mesh& mesh, const IdSet& hidden_faces, const FlatMeshOptions& options) {
  if (piece_count(mesh.faces.size()) < 2) {
    flatten_stored_faces_serially(flat, mesh, hidden_faces, options);
    return;
  }
  detail::IdIndexTable slots(mesh.vertices.size());
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    if (i + 16 < mesh.vertices.size()) slots.prefetch(mesh.vertices[i + 16].id);
    slots.assign(mesh.vertices[i].id, static_cast<std::uint32_t>(i));
  }
  if (!flatten_stored_faces_in_pieces(flat, mesh, hidden_faces, slots)) {
    flatten_stored_faces_serially(flat, mesh, hidden_faces, options);
  }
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

std::uint32_t flat_material_range_of(const FlatMesh& flat, std::uint32_t triangle) {
  const auto it =
      std::upper_bound(flat.material_ranges.begin(), flat.material_ranges.end(), triangle,
                       [](std::uint32_t value, const FlatMaterialRange& r) { return value < r.first_triangle; });
  return static_cast<std::uint32_t>(it - flat.material_ranges.begin() - 1);
}

FlatMesh evaluate_flat_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces) {
  return evaluate_flat_mesh(mesh, level, hidden_faces, FlatMeshOptions{});
}

FlatMesh evaluate_flat_mesh(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces,
                            const FlatMeshOptions& options) {
  FlatMesh flat;
  evaluate_flat_mesh_into(flat, mesh, level, hidden_faces, options);
  return flat;
}

void evaluate_flat_mesh_into(FlatMesh& flat, const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces,
                             const FlatMeshOptions& options) {
  if (std::min(level, kMaxSubdivisionLevel) == 0) {
    flatten_stored_faces(flat, mesh, hidden_faces, options);
    return;
  }
  const EvaluatedCage evaluated = evaluated_cage(mesh, level, hidden_faces, true);
  if (!evaluated.cage) {
    clear_flat(flat);
    return;
  }
  flatten_cage(flat, *evaluated.cage, evaluated.source(mesh));
}

FlatMesh flatten_mesh(const Mesh& mesh) {
  FlatMesh flat;
  flatten_stored_faces(flat, mesh, IdSet{}, FlatMeshOptions{});
  return flat;
}

FlatFaces evaluate_flat_faces(const Mesh& mesh, std::uint8_t level, const IdSet& hidden_faces) {
  EvaluatedCage evaluated = evaluated_cage(mesh, level, hidden_faces, false);
  if (!evaluated.cage) return FlatFaces{};
  return faces_of_cage(std::move(*evaluated.cage), evaluated.source(mesh));
}

FlatMesh evaluated_object_flat_mesh(const SceneObject& object) {
  return evaluated_object_flat_mesh(object, FlatMeshOptions{});
}

FlatMesh evaluated_object_flat_mesh(const SceneObject& object, const FlatMeshOptions& options) {
  return evaluate_flat_mesh(object.mesh, preview_subdivision_level(object), object.hidden_face_ids, options);
}

FlatMesh object_flat_mesh(const SceneObject& object, FlatMeshForm form, const FlatMeshOptions& options) {
  FlatMesh flat;
  object_flat_mesh_into(flat, object, form, options);
  return flat;
}

void object_flat_mesh_into(FlatMesh& flat, const SceneObject& object, FlatMeshForm form,
                           const FlatMeshOptions& options) {
  const std::uint8_t level = form == FlatMeshForm::cage ? 0 : preview_subdivision_level(object);
  evaluate_flat_mesh_into(flat, object.mesh, level, object.hidden_face_ids, options);
}

namespace {

std::shared_ptr<const FlatMesh> cached_flat_mesh(FlatMeshCache& cache, const SceneObject& object,
                                                 std::uint64_t revision, std::optional<std::uint64_t> fingerprint) {
  FlatMeshCache::Entry& entry = cache.entries[object.id];
  const bool same = entry.mesh && (entry.revision == revision || (fingerprint && entry.fingerprint == fingerprint));
  if (!same) {
    // The kept mesh's lists serve the new one when nothing else holds it:
    // their memory is mapped already.
    std::shared_ptr<FlatMesh> storage = std::move(entry.storage);
    entry.mesh.reset();
    if (!storage || storage.use_count() != 1) storage = std::make_shared<FlatMesh>();
    object_flat_mesh_into(*storage, object, cache.form, cache.options);
    entry.storage = storage;
    entry.mesh = std::move(storage);
    entry.fingerprint = fingerprint;
  }
  entry.revision = revision;
  return entry.mesh;
}

}  // namespace

std::shared_ptr<const FlatMesh> cached_flat_mesh(FlatMeshCache& cache, const SceneObject& object,
                                                 std::uint64_t revision) {
  return cached_flat_mesh(cache, object, revision, std::nullopt);
}

std::shared_ptr<const FlatMesh> cached_flat_mesh(FlatMeshCache& cache, const SceneObject& object,
                                                 std::uint64_t revision, std::uint64_t fingerprint) {
  return cached_flat_mesh(cache, object, revision, std::optional<std::uint64_t>(fingerprint));
}

void drop_stale_flat_meshes(FlatMeshCache& cache, std::uint64_t revision) {
  std::erase_if(cache.entries, [&](const auto& item) { return item.second.revision != revision; });
}

}  // namespace rulka
