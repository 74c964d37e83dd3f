/*
 * Adds, deletes and renames the UV maps of a workspace while keeping names distinct and an active
 * map chosen. Adding and renaming both pass the wanted name through the same search for a free
 * one. Deletion refuses to remove the last map, and moves the active id when the active map goes.
 */
#include "rulka/core/uv/uv_map_list.hpp"

#include <algorithm>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/object_names.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka {

namespace {

constexpr std::string_view kDefaultMapName = "UVMap";

bool name_taken(const UvWorkspace& workspace, const std::string& name, const std::optional<Uuid>& except) {
  return std::any_of(workspace.maps.begin(), workspace.maps.end(),
                     [&](const UvMap& map) { return map.name == name && (!except || map.id != *except); });
}

}  // namespace

// A blank name falls back to the default. If "UVMap" is taken, "UVMap 2" is tried next, then
// "UVMap 3"; `except` lets a map being renamed keep its own name.
std::string unique_uv_map_name(const UvWorkspace& workspace, std::string_view name, const std::optional<Uuid>& except) {
  std::string_view base = trim_unicode_white_space(name);
  if (base.empty()) base = kDefaultMapName;
  std::string candidate(base);
  for (std::uint64_t counter = 2; name_taken(workspace, candidate, except); ++counter) {
    candidate = std::string(base) + " " + std::to_string(counter);
  }
  return candidate;
}

Uuid add_uv_map(UvWorkspace& workspace, std::string_view name, const Mesh& mesh, const std::optional<Uuid>& source) {
  UvMap map;
  const auto copied = source ? std::find_if(workspace.maps.begin(), workspace.maps.end(),
                                            [&](const UvMap& m) { return m.id == *source; })
                             : workspace.maps.end();
  // An unknown source id is treated like no source: the layout is then built from the mesh.
  if (copied != workspace.maps.end()) {
    map.face_coordinates = copied->face_coordinates;
    map.seam_edges = copied->seam_edges;
  } else {
    for (const Face& face : mesh.faces) {
      // The face's own coordinates count only when there is one per corner.
      map.face_coordinates[face.id] =
          face.uvs.size() == face.vertex_ids.size() ? face.uvs : map_default_uv_layout(face.vertex_ids.size());
    }
  }
  map.name = unique_uv_map_name(workspace, name);
  map.id = new_uuid();
  sync_uv_map(map, mesh);
  // Kept aside because the map is moved from on the next line.
  const Uuid id = map.id;
  workspace.maps.push_back(std::move(map));
  workspace.active_map_id = id;
  return id;
}

bool delete_uv_map(UvWorkspace& workspace, const Uuid& map_id) {
  if (workspace.maps.size() < 2) return false;
  const auto found =
      std::find_if(workspace.maps.begin(), workspace.maps.end(), [&](const UvMap& m) { return m.id == map_id; });
  if (found == workspace.maps.end()) return false;
  const auto position = static_cast<std::size_t>(found - workspace.maps.begin());
  workspace.maps.erase(found);
  if (workspace.active_map_id == map_id) {
    // The map that slid into the gap becomes active, or the new last one: deleting the third of
    // three picks index min(2, 1) = 1.
    workspace.active_map_id = workspace.maps[std::min(position, workspace.maps.size() - 1)].id;
  }
  return true;
}

bool rename_uv_map(UvWorkspace& workspace, const Uuid& map_id, std::string_view name) {
  if (trim_unicode_white_space(name).empty()) return false;
  const std::string unique = unique_uv_map_name(workspace, name, map_id);
  const auto found =
      std::find_if(workspace.maps.begin(), workspace.maps.end(), [&](const UvMap& m) { return m.id == map_id; });
  // False also when the name would not change.
  if (found == workspace.maps.end() || found->name == unique) return false;
  found->name = unique;
  return true;
}

}  // namespace rulka
