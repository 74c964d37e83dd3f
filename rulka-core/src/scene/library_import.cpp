#include "rulka/core/scene/library_import.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/document/scene_content.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/scene/component_references.hpp"
#include "rulka/core/scene/library_names.hpp"
#include "rulka/core/uv/material_atlas.hpp"

namespace rulka {
namespace {

void remap_uv_seam_edges(UvMap& map, const IdMap<Uuid>& vertex_map);

void remap_uv_face_coordinates(UvMap& map, const IdMap<Uuid>& face_map);

void remap_property_key_clips(std::vector<ScenePropertyKey>& keys, const IdMap<Uuid>& clip_map);

void map_fresh(IdMap<Uuid>& map, const Uuid& id) {
  if (!map.contains(id)) map.emplace(id, new_uuid());
}

std::optional<Uuid> mapped(const IdMap<Uuid>& map, const Uuid& id) {
  const auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::optional<Uuid> mapped(const IdMap<Uuid>& map, const std::optional<Uuid>& id) {
  return id ? mapped(map, *id) : std::nullopt;
}

void scale_camera(SceneCamera& camera, float k) {
  camera.orthographic_size *= k;
  camera.near_clip *= k;
  camera.far_clip *= k;
}

void scale_light(SceneLight& light, float k) {
  light.range *= k;
  light.width *= k;
  light.height *= k;
}

void merge_components(SceneComponents& components, const IdMap<Uuid>& object_map, const IdMap<Uuid>& clip_map,
                      float k) {
  remap_component_references(components, object_map, false);
  remap_property_key_clips(components.property_keys, clip_map);
  if (components.camera) scale_camera(*components.camera, k);
  if (components.light) scale_light(*components.light, k);
  for (ScenePropertyKey& key : components.property_keys) {
    if (key.camera) scale_camera(*key.camera, k);
    if (key.light) scale_light(*key.light, k);
  }
}

// Sides within the limit and a texel list of exactly width x height, as the
// file reader makes them; missing texels are unpainted.
void bound_material_atlas(MaterialAtlas& atlas) {
  atlas.width = std::clamp<std::uint32_t>(atlas.width, 1, kMaxAtlasSide);
  atlas.height = std::clamp<std::uint32_t>(atlas.height, 1, kMaxAtlasSide);
  atlas.texels.resize(std::size_t{atlas.width} * atlas.height, kNoAtlasMaterial);
}

// Every id inside the object renewed, references following, lengths scaled.
void renew_object_ids(SceneObject& object, const IdMap<Uuid>& material_map, float k) {
  Mesh& mesh = object.mesh;
  UvWorkspace& workspace = object.uv_workspace;

  // Filled from the very ids the later steps look up, so those lookups find
  // every id.
  IdMap<Uuid> vertex_map;
  for (const Vertex& vertex : mesh.vertices) map_fresh(vertex_map, vertex.id);
  for (const Edge& edge : mesh.edges) {
    for (const Uuid& id : edge.vertex_ids) map_fresh(vertex_map, id);
  }
  for (const Face& face : mesh.faces) {
    for (const Uuid& id : face.vertex_ids) map_fresh(vertex_map, id);
  }
  for (const UvMap& map : workspace.maps) {
    for (const UvEdgeKey& key : map.seam_edges) {
      map_fresh(vertex_map, key.first_vertex_id);
      map_fresh(vertex_map, key.second_vertex_id);
    }
  }
  IdMap<Uuid> face_map;
  for (const Face& face : mesh.faces) map_fresh(face_map, face.id);
  for (const UvMap& map : workspace.maps) {
    for (const auto& entry : map.face_coordinates) map_fresh(face_map, entry.first);
  }

  mesh.id = new_uuid();
  for (Vertex& vertex : mesh.vertices) {
    vertex.id = vertex_map.at(vertex.id);
    vertex.position = vertex.position * k;
  }
  for (Edge& edge : mesh.edges) {
    edge.id = new_uuid();
    for (Uuid& id : edge.vertex_ids) id = vertex_map.at(id);
  }
  for (Face& face : mesh.faces) {
    face.id = face_map.at(face.id);
    for (Uuid& id : face.vertex_ids) id = vertex_map.at(id);
    face.material_id = mapped(material_map, face.material_id);
    if (face.paint_grid) {
      for (std::optional<Uuid>& cell : face.paint_grid->cells) cell = mapped(material_map, cell);
    }
  }

  IdSet hidden;
  for (const Uuid& id : object.hidden_face_ids) {
    if (const auto face = mapped(face_map, id)) hidden.insert(*face);
  }
  object.hidden_face_ids = std::move(hidden);

  IdMap<Uuid> uv_map_ids;
  for (UvMap& map : workspace.maps) {
    const Uuid fresh = new_uuid();
    uv_map_ids.try_emplace(map.id, fresh);
    map.id = fresh;
    remap_uv_face_coordinates(map, face_map);
    remap_uv_seam_edges(map, vertex_map);
  }
  workspace.active_map_id = mapped(uv_map_ids, workspace.active_map_id);
  if (workspace.material_atlas) {
    bound_material_atlas(*workspace.material_atlas);
    // The palette follows the materials: paint of a material that was not
    // carried over disappears.
    std::map<Uuid, Uuid> palette_map;
    for (const Uuid& id : workspace.material_atlas->material_ids) {
      if (const auto material = mapped(material_map, id)) palette_map.emplace(id, *material);
    }
    reindex_atlas_materials(*workspace.material_atlas, palette_map);
  }
  // As after loading: every map in step with the mesh, faces showing the
  // active map.
  sync_uv_workspace_and_faces(workspace, mesh);
}

LibraryNameKeys name_keys_of(const auto& items) {
  LibraryNameKeys keys;
  for (const auto& item : items) keys.insert(library_name_key(item.name));
  return keys;
}

bool same_but_id(const Material& a, const Material& b) {
  return a.name == b.name && a.color == b.color && a.family == b.family && a.roughness == b.roughness &&
         a.metallic == b.metallic && a.transmission == b.transmission && a.subsurface == b.subsurface &&
         a.emission_strength == b.emission_strength;
}

// Maps from every id of the list to a fresh id (a repeated id keeps its
// first mapping). Vertices: fresh_vertex_id_map in topology/element_copies.
IdMap<Uuid> fresh_object_id_map(std::span<const SceneObject> objects) {
  IdMap<Uuid> map;
  for (const SceneObject& object : objects) map_fresh(map, object.id);
  return map;
}

IdMap<Uuid> fresh_clip_id_map(std::span<const TransformAnimationClip> clips) {
  IdMap<Uuid> map;
  for (const TransformAnimationClip& clip : clips) map_fresh(map, clip.id);
  return map;
}

// Keeps, in order, the keys whose clip is in `clip_map`, with the mapped id.
void remap_property_key_clips(std::vector<ScenePropertyKey>& keys, const IdMap<Uuid>& clip_map) {
  std::erase_if(keys, [&](ScenePropertyKey& key) {
    const auto clip = mapped(clip_map, key.clip_id);
    if (!clip) return true;
    key.clip_id = *clip;
    return false;
  });
}

// Keeps, in order, the tracks whose target is a key of `object_map`.
void retain_tracks_of_mapped_objects(std::vector<ObjectTransformTrack>& tracks, const IdMap<Uuid>& object_map) {
  std::erase_if(tracks,
                [&](const ObjectTransformTrack& track) { return !object_map.contains(track.target_object_id); });
}

// The map's face entries under their mapped ids (unmapped faces dropped).
void remap_uv_face_coordinates(UvMap& map, const IdMap<Uuid>& face_map) {
  std::map<Uuid, std::vector<Vector2>> remapped;
  for (auto& [face_id, coordinates] : map.face_coordinates) {
    if (const auto face = mapped(face_map, face_id)) remapped.insert_or_assign(*face, std::move(coordinates));
  }
  map.face_coordinates = std::move(remapped);
}

// The map's seams with both ends mapped, smaller id first (seams with an
// unmapped end dropped).
void remap_uv_seam_edges(UvMap& map, const IdMap<Uuid>& vertex_map) {
  std::set<UvEdgeKey> remapped;
  for (const UvEdgeKey& key : map.seam_edges) {
    const auto first = mapped(vertex_map, key.first_vertex_id);
    const auto second = mapped(vertex_map, key.second_vertex_id);
    if (first && second) remapped.insert(make_uv_edge_key(*first, *second));
  }
  map.seam_edges = std::move(remapped);
}

}  // namespace

void break_parent_cycles(std::span<SceneObject> objects) {
  const ObjectIndex index = index_objects_by_id(objects);
  // 0: not seen, 1: on the current walk, 2: known to reach a root.
  std::vector<std::uint8_t> state(objects.size(), 0);
  std::vector<std::size_t> walk;
  for (std::size_t start = 0; start < objects.size(); ++start) {
    walk.clear();
    std::size_t at = start;
    while (state[at] == 0) {
      state[at] = 1;
      walk.push_back(at);
      const auto& parent = objects[at].parent_id;
      const auto next = parent ? index.find(*parent) : index.end();
      if (next == index.end()) break;
      const auto up = static_cast<std::size_t>(next->second - objects.data());
      if (state[up] == 1) {
        objects[at].parent_id.reset();  // this link closes the cycle
        break;
      }
      at = up;
    }
    for (std::size_t i : walk) state[i] = 2;
  }
}

edit::MergeProject merge_library_project(const Document& document, const ProjectModel& downloaded,
                                         const std::optional<Uuid>& active_object, const LibraryFallbackNames& names) {
  SceneContent content = clone_scene_content(document.model);
  const float k = project_unit_meters(downloaded.project_unit) / project_unit_meters(document.model.project_unit);

  // 1. Materials: one equal in all but the id is reused.
  IdMap<Uuid> material_map;
  LibraryNameKeys material_keys = name_keys_of(content.materials);
  for (const Material& material : downloaded.materials) {
    const auto equal = std::find_if(content.materials.begin(), content.materials.end(),
                                    [&](const Material& existing) { return same_but_id(existing, material); });
    if (equal != content.materials.end()) {
      material_map.try_emplace(material.id, equal->id);
      continue;
    }
    Material copy = material;
    copy.id = new_uuid();
    copy.name = unique_library_name(material.name, names.material, material_keys);
    material_map.try_emplace(material.id, copy.id);
    content.materials.push_back(std::move(copy));
  }

  // 2. Layers. The downloaded default layer is the document's.
  IdMap<Uuid> layer_map;
  LibraryNameKeys layer_keys = name_keys_of(content.layers);
  for (const SceneLayer& layer : downloaded.layers) {
    if (layer.id == kDefaultLayerId) continue;
    SceneLayer copy{new_uuid(), unique_library_name(layer.name, names.layer, layer_keys), layer.is_visible};
    layer_map.try_emplace(layer.id, copy.id);
    content.layers.push_back(std::move(copy));
  }
  // An object on no layer of its own joins the default layer, when the
  // document has one to join.
  const bool has_default_layer = std::any_of(content.layers.begin(), content.layers.end(),
                                             [](const SceneLayer& layer) { return layer.id == kDefaultLayerId; });
  const std::optional<Uuid> fallback_layer = has_default_layer ? std::optional<Uuid>(kDefaultLayerId) : std::nullopt;

  // 3. Clips as a loaded file has them, and the id maps.
  const AnimationLibrary animation = normalize_animation_library(downloaded.animation);
  const IdMap<Uuid> clip_map = fresh_clip_id_map(animation.clips);
  const IdMap<Uuid> object_map = fresh_object_id_map(downloaded.objects);
  LibraryNameKeys object_keys = name_keys_of(content.objects);

  // 4. Objects. An id repeated in the download names its first object; the
  // later ones still get ids of their own, so ids stay unique.
  const std::size_t first_merged = content.objects.size();
  IdSet used_object_ids;
  for (const SceneObject& source : downloaded.objects) {
    SceneObject object = clone_scene_object(source);
    object.id = object_map.at(source.id);
    if (!used_object_ids.insert(object.id).second) object.id = new_uuid();
    object.name = unique_library_name(source.name, names.object, object_keys);
    object.transform.position = object.transform.position * k;
    object.pivot = object.pivot * k;
    if (object.components) merge_components(*object.components, object_map, clip_map, k);
    object.parent_id = mapped(object_map, source.parent_id);
    object.children_ids.clear();
    for (const Uuid& child : source.children_ids) {
      if (const auto id = mapped(object_map, child)) object.children_ids.push_back(*id);
    }
    const auto layer = mapped(layer_map, source.layer_id);
    object.layer_id = layer ? layer : fallback_layer;
    if (object.quick_palette_material_ids) {
      std::vector<Uuid> palette;
      for (const Uuid& id : *object.quick_palette_material_ids) {
        if (const auto material = mapped(material_map, id)) palette.push_back(*material);
      }
      object.quick_palette_material_ids = std::move(palette);
    }
    object.subdivision_level = std::min(object.subdivision_level, kMaxSubdivisionLevel);
    renew_object_ids(object, material_map, k);
    content.objects.push_back(std::move(object));
  }

  // 5. The newer schema of the two.
  content.animation.schema_version = std::max(content.animation.schema_version, animation.schema_version);

  // 6. Clips: tracks of merged objects, fresh ids, positions scaled. A clip
  // is kept while it animates something.
  IdSet keyed_clips;
  for (std::size_t i = first_merged; i < content.objects.size(); ++i) {
    if (!content.objects[i].components) continue;
    for (const ScenePropertyKey& key : content.objects[i].components->property_keys) keyed_clips.insert(key.clip_id);
  }
  IdSet used_clip_ids;
  for (const TransformAnimationClip& source : animation.clips) {
    TransformAnimationClip clip = source;
    clip.id = clip_map.at(source.id);
    // A repeated clip id keeps property keys on its first clip.
    if (!used_clip_ids.insert(clip.id).second) clip.id = new_uuid();
    retain_tracks_of_mapped_objects(clip.tracks, object_map);
    for (ObjectTransformTrack& track : clip.tracks) {
      track.id = new_uuid();
      track.target_object_id = object_map.at(track.target_object_id);
      for (TransformChannel channel : kTransformChannels) {
        for (VectorKeyframe& key : channel_keys(track, channel)) {
          key.id = new_uuid();
          if (channel == TransformChannel::position) key.value = key.value * k;
        }
      }
    }
    if (!clip.tracks.empty() || keyed_clips.contains(clip.id)) content.animation.clips.push_back(std::move(clip));
  }

  // 7. Hierarchy: no cycles among the merged objects, children lists from
  // the parent links.
  break_parent_cycles(std::span<SceneObject>(content.objects).subspan(first_merged));
  repair_object_hierarchy(content.objects);

  // 8. Selection: the merged objects.
  SelectionState selection = new_selection();
  for (std::size_t i = first_merged; i < content.objects.size(); ++i) {
    selection.object_ids.insert(content.objects[i].id);
  }
  if (const auto active = mapped(object_map, active_object)) {
    selection.active_object_id = active;
  } else if (content.objects.size() > first_merged) {
    selection.active_object_id = content.objects[first_merged].id;
  }
  return edit::MergeProject{std::move(content), std::move(selection)};
}

}  // namespace rulka
