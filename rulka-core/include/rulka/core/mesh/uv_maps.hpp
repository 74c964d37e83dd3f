#pragma once
// UV workspaces and maps. The maps are the authority on UV coordinates; a
// face's own `uvs` mirror the active map. Synchronisation keeps every map in
// step with the object's mesh and is idempotent.
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

struct SceneObject;

// Layout of map entries a face lacks: n = 1 gives (0,0), n = 2 (0,0),(1,0);
// otherwise corners on the circle from the bottom, counter-clockwise.
std::vector<Vector2> map_default_uv_layout(std::size_t corner_count);

// One map "UVMap" (fresh id) filled from the mesh's faces, active; no atlas.
UvWorkspace new_uv_workspace(const Mesh& mesh);

// At least one map, every map in step with the mesh, a valid active map id.
void sync_uv_workspace(UvWorkspace& workspace, const Mesh& mesh);
// Drops entries of missing faces and seams of missing vertices, and fills
// faces lacking complete coordinates.
void sync_uv_map(UvMap& map, const Mesh& mesh);

// The map named by the active id, else the first map, else none.
const UvMap* active_uv_map(const UvWorkspace& workspace);
UvMap* active_uv_map(UvWorkspace& workspace);

// A face's coordinates in a map: its complete entry, else its own complete
// uvs, else the map default layout.
std::vector<Vector2> face_uv_coordinates(const UvMap& map, const Face& face);

// A face's own complete uvs, else the circle layout of `new_face`.
std::vector<Vector2> face_corner_uvs(const Face& face);

// Whether sync_uv_workspace_and_faces would change nothing: an active map
// named, distinct face ids, every map holding a complete entry for each face
// and no other, seams between vertices the mesh has, and the active map's
// coordinates already in the faces.
bool uv_workspace_in_sync(const UvWorkspace& workspace, const Mesh& mesh);

// Every face's uvs rewritten from the active map (nothing without maps).
void apply_active_uv_map_to_faces(const UvWorkspace& workspace, Mesh& mesh);

// sync_uv_workspace, then apply_active_uv_map_to_faces, finding the faces'
// map entries once instead of twice.
void sync_uv_workspace_and_faces(UvWorkspace& workspace, Mesh& mesh);

// Synchronises, then sets the active map's entry of every face from the
// face's own uvs (or the default layout).
void reset_active_map_face_uvs(UvWorkspace& workspace, const Mesh& mesh);
// What reset_active_map_face_uvs makes of a copy of `workspace`, without
// copying the active map's entries it would replace.
UvWorkspace reset_active_map_face_uvs_of_copy(const UvWorkspace& workspace, const Mesh& mesh);

// The workspace of a copy whose faces copy `source_faces` (all faces when
// absent) of `source_mesh`, pair by pair in order.
UvWorkspace remap_uv_workspace(const UvWorkspace& source, const Mesh& source_mesh, const Mesh& copy_mesh,
                               const IdSet* source_faces = nullptr);

// Plane frame of a polygon for paint grids, Fit and picking.
struct PolygonFrame {
  Vector2 origin{};  // min u, min v
  Vector2 extent{};  // each at least 1e-4
  Vector3 u_axis{};
  Vector3 v_axis{};
  friend bool operator==(const PolygonFrame&, const PolygonFrame&) = default;
};
std::optional<PolygonFrame> compute_polygon_frame(std::span<const Vector3> corners);

UvEdgeKey make_uv_edge_key(const Uuid& a, const Uuid& b);
void insert_seam_edge(UvMap& map, const UvEdgeKey& key);
std::optional<UvEdgeKey> remap_seam_edge_key(const std::map<Uuid, Uuid>& vertex_map, const UvEdgeKey& key);

// Ids of the listed objects / faces whose id is in `ids`, in list order.
std::vector<Uuid> collect_object_ids_in_set(std::span<const SceneObject> objects, const IdSet& ids);
std::vector<Uuid> collect_face_ids_in_set(std::span<const Face> faces, const IdSet& ids);

}  // namespace rulka
