#pragma once
// Arc: four-sided faces rounded into segmented arches.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka {

enum class ArcError {
  invalid_height,  // infinite or not a number
  no_faces,        // empty face set
  no_vertices,     // the mesh has none
  nothing_arched,  // no selected face could be arched
};

struct ArcResult {
  Mesh mesh;           // same mesh id
  IdSet new_face_ids;  // strips and caps
  // Selected faces left as they were: not a quad, a corner without a vertex,
  // a side of 1e-4 or less, a foot off the corners (not a parallelogram), or
  // no normal. The others are arched all the same.
  std::size_t skipped_faces = 0;
};

// Each selected quad becomes `segments` (clamped to [2, 24]) strip quads
// following half an ellipse of rise max(height, 0.001) along its normal
// (turned away from the mesh centre), running along its longer side (the
// shorter with `rotated`), closed by two flat caps; the four corners stay as
// the arch's feet. New faces take the quad's material; strips get UVs
// running 0..1 across and along, caps the half-ellipse profile. Sides shared
// with the old quad keep their edge ids and creases.
std::expected<ArcResult, ArcError> arc_face(const Mesh& mesh, const IdSet& face_ids, std::uint8_t segments,
                                            float height, bool rotated);

}  // namespace rulka
