#pragma once
// The solid a cut through removes: the prism swept by the source face from
// its corners to their hits on the far face. The probe's corner segments are
// only the prism's side edges, so a hollow (an earlier tunnel, a pocket, a
// cavity) that lies between them goes unseen by the probe; this test looks at
// every face of the mesh instead.
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/csg/through_probe.hpp"

namespace rulka {

// The ids (in face order) of the faces outside `skip` that reach deeper than
// `slack` into the prism of `pairs`: past the source plane, short of the
// plane of the hits and inside the source outline. Faces lying on the
// prism's boundary (the source's neighbours, the far face's, walls flush
// with a side) do not count. Nothing when the prism cannot be set up (fewer
// than 3 pairs, no direction, no far plane, an outline that does not
// triangulate): callers then cannot vouch that it is empty.
std::optional<std::vector<Uuid>> faces_inside_through_prism(const Mesh& mesh, std::span<const CornerPair> pairs,
                                                            const IdSet& skip, float slack);

}  // namespace rulka
