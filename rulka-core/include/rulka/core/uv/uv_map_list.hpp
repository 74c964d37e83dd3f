#pragma once
// The list of UV maps of a workspace: add (a fresh or duplicated map, made
// the active one), delete and rename. Names are trimmed and made unique in
// the workspace: "UVMap", then "UVMap 2", "UVMap 3", ...
#include <optional>
#include <string>
#include <string_view>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

// The trimmed name ("UVMap" when blank), with " 2", " 3", ... appended until
// no map other than `except` bears it (byte-for-byte).
std::string unique_uv_map_name(const UvWorkspace& workspace, std::string_view name,
                               const std::optional<Uuid>& except = std::nullopt);

// Appends a map (a copy of `source`'s coordinates and seams when it names a
// map, else filled from the faces), synchronised and made active; its id.
Uuid add_uv_map(UvWorkspace& workspace, std::string_view name, const Mesh& mesh, const std::optional<Uuid>& source);

// False for an unknown id and for the only map. The active map moves to the
// map now at the removed position (the last when it was last).
bool delete_uv_map(UvWorkspace& workspace, const Uuid& map_id);

// False for a blank name, an unknown id or an unchanged name.
bool rename_uv_map(UvWorkspace& workspace, const Uuid& map_id, std::string_view name);

}  // namespace rulka
