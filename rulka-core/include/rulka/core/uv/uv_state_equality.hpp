#pragma once
// Whether a UV operation changed anything. The defaulted operators compare
// floats with ==, under which a NaN never equals itself: a map or mesh
// holding one (from a file, or a degenerate face) would always look changed
// and every no-op action would record an undo step. Here a float equals
// another when they compare equal or have the same bits, so a NaN left as it
// was counts as unchanged, and -0 still equals +0 as before.
#include <map>
#include <vector>

#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

bool same_uv_coordinates(const std::map<Uuid, std::vector<Vector2>>& a, const std::map<Uuid, std::vector<Vector2>>& b);

bool same_uv_workspace(const UvWorkspace& a, const UvWorkspace& b);

// Every field, positions, creases and corner uvs compared as above.
bool same_mesh_values(const Mesh& a, const Mesh& b);

}  // namespace rulka
