#pragma once
// T-junctions: a vertex of one face lying inside a side of another. A long
// side matched by a chain of shorter sides running back along it leaves
// both open; threading the chain's vertices into the long side closes them.
// The ring method's grid fill puts vertices on the cut face's sides, and a
// mesh cut once carries them into the next cut.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mesh/index_tables.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::csg_detail {

// Faces as cycles of vertex slots, flat: face f's corners are
// corners[offsets[f] .. offsets[f + 1]).
struct FaceCycles {
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> corners;

  std::size_t size() const { return offsets.size() - 1; }
  std::span<const std::uint32_t> of(std::size_t f) const {
    return {corners.data() + offsets[f], corners.data() + offsets[f + 1]};
  }
  void close_face() { offsets.push_back(static_cast<std::uint32_t>(corners.size())); }
};

// The mesh's faces through `slots` (vertex id -> slot); nothing when a
// corner names no vertex.
std::optional<FaceCycles> mesh_face_cycles(const Mesh& mesh, const detail::IdIndexTable& slots);

// Where a corner of a threaded face comes from: the old corner whose side it
// lies on, and how far along that side (0 for the old corner itself).
struct CornerOrigin {
  std::uint32_t corner = 0;
  float t = 0;
};

struct ThreadedCycles {
  FaceCycles cycles;
  std::vector<CornerOrigin> origins;  // one per corner of `cycles`
  std::vector<std::uint8_t> changed;  // one per face
};

// Every side that no face runs backwards gets, in order along it, the ends
// of such unmatched sides lying on it: within 1e-4 of it and further than
// that from both its ends, and not already a corner of its face. Nothing
// when no side gains a vertex. Expected linear time: the unmatched sides are
// sampled into a hashed grid of cells about as long as the sides, and each
// of their ends looks only in the cells around it. `unmatched`, when
// given, receives the number of sides found unmatched before threading.
std::optional<ThreadedCycles> thread_t_junctions(const FaceCycles& cycles, std::span<const Vector3> positions,
                                                 std::size_t* unmatched = nullptr);

// Whether every directed side is matched by one running the other way.
bool every_side_matched(const FaceCycles& cycles);

// A face after threading: its corners the slots of `cycle` (vertex ids and
// positions from `vertices`), where `origins` says each came from. A face
// that had UVs gets them interpolated along its split sides. The face is
// then made fan-ready (fan_ready.hpp): the first piece keeps the face's
// record (id, material, paint); any further piece is a new face with a fresh
// id, the face's UV layout at its corners and its paint resampled.
std::vector<Face> threaded_face(const Face& face, std::span<const std::uint32_t> cycle,
                                std::span<const CornerOrigin> origins, std::span<const Vertex> vertices);

}  // namespace rulka::csg_detail
