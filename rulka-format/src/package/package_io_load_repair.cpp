#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "package/document_budget.hpp"
#include "package/package_io_load.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"

namespace rulka::format::package_load {
namespace {

// Parents that lead round in a circle: the repair of the object list leaves
// them (it clears only parents that are the object itself or missing), and
// every walk up the hierarchy would loop. In each circle the object first in
// the list loses its parent.
bool break_parent_cycles(std::vector<SceneObject>& objects) {
  const ObjectIndex index = index_objects_by_id(objects);
  enum : std::uint8_t { kUnvisited, kOnPath, kDone };
  std::vector<std::uint8_t> state(objects.size(), kUnvisited);
  std::vector<std::size_t> path;
  bool broke = false;
  for (std::size_t start = 0; start < objects.size(); ++start) {
    path.clear();
    for (std::size_t at = start; state[at] == kUnvisited;) {
      state[at] = kOnPath;
      path.push_back(at);
      const auto& parent = objects[at].parent_id;
      const auto next = parent ? index.find(*parent) : index.end();
      if (next == index.end()) break;
      const auto up = static_cast<std::size_t>(next->second - objects.data());
      if (state[up] == kOnPath) {
        const auto circle = std::find(path.begin(), path.end(), up);
        objects[*std::min_element(circle, path.end())].parent_id.reset();
        broke = true;
        break;
      }
      at = up;
    }
    for (const std::size_t i : path) state[i] = kDone;
  }
  return broke;
}

// The hierarchy made consistent; the number of objects whose links changed.
std::size_t repair_hierarchy(std::vector<SceneObject>& objects) {
  std::vector<std::pair<std::optional<Uuid>, std::vector<Uuid>>> before;
  before.reserve(objects.size());
  for (const SceneObject& object : objects) before.emplace_back(object.parent_id, object.children_ids);
  repair_object_hierarchy(objects);
  if (break_parent_cycles(objects)) repair_object_hierarchy(objects);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].parent_id != before[i].first || objects[i].children_ids != before[i].second) ++changed;
  }
  return changed;
}

// Two objects under one id would save their meshes to one blob, so a save
// would keep only one of them: an object whose id an earlier one already
// has gets a fresh id (links to the id go on meaning the first). The number
// of objects given one.
std::size_t give_repeated_object_ids_fresh_ones(std::vector<SceneObject>& objects) {
  IdSet taken;  // every id in the list, and those given out here
  taken.reserve(objects.size());
  for (const SceneObject& object : objects) taken.insert(object.id);
  if (taken.size() == objects.size()) return 0;
  IdSet seen;
  std::size_t renamed = 0;
  for (SceneObject& object : objects) {
    if (seen.insert(object.id).second) continue;
    do object.id = new_uuid();
    while (!taken.insert(object.id).second);
    ++renamed;
  }
  return renamed;
}

// Previews beyond their budget together, as a file from before the budget or
// a hand-made one can hold: in list order, each object keeps the highest
// level that fits what the ones before it left. The number of objects
// lowered.
std::size_t fit_subdivision_previews(std::vector<SceneObject>& objects) {
  if (preview_faces_of(objects) <= kSubdivisionPreviewFaceBudget) return 0;
  std::uint64_t left = kSubdivisionPreviewFaceBudget;
  std::size_t lowered = 0;
  for (SceneObject& object : objects) {
    if (object.subdivision_level == 0) continue;
    const std::uint8_t stored = object.subdivision_level;
    while (object.subdivision_level > 0 && subdivision_preview_faces(object.mesh, object.subdivision_level) > left) {
      --object.subdivision_level;
    }
    if (object.subdivision_level != stored) ++lowered;
    if (object.subdivision_level > 0) left -= subdivision_preview_faces(object.mesh, object.subdivision_level);
  }
  return lowered;
}

// The face entries of the maps and the faces' own coordinates that a sync
// changed: added, dropped or replaced (a map made anew counts its entries).
std::size_t changed_uv_entries(const UvWorkspace& before, const std::vector<std::vector<Vector2>>& uvs_before,
                               const UvWorkspace& after, const Mesh& mesh) {
  std::size_t changed = 0;
  for (const UvMap& map : after.maps) {
    const auto old = std::ranges::find(before.maps, map.id, &UvMap::id);
    if (old == before.maps.end()) {
      changed += map.face_coordinates.size();
      continue;
    }
    for (const auto& [face, coordinates] : map.face_coordinates) {
      const auto was = old->face_coordinates.find(face);
      if (was == old->face_coordinates.end() || was->second != coordinates) ++changed;
    }
    for (const auto& entry : old->face_coordinates) {
      if (!map.face_coordinates.contains(entry.first)) ++changed;
    }
    for (const UvEdgeKey& seam : old->seam_edges) {
      if (!map.seam_edges.contains(seam)) ++changed;
    }
  }
  for (const UvMap& map : before.maps) {
    if (std::ranges::find(after.maps, map.id, &UvMap::id) == after.maps.end()) changed += map.face_coordinates.size();
  }
  for (std::size_t f = 0; f < mesh.faces.size() && f < uvs_before.size(); ++f) {
    if (mesh.faces[f].uvs != uvs_before[f]) ++changed;
  }
  return std::max<std::size_t>(changed, 1);  // an active map named anew, at least
}

// Brings the object's UV maps in step with its faces; the entries that
// changed (0 when they already were, as this program stores them).
std::size_t sync_uv_workspace_counting(SceneObject& object) {
  if (uv_workspace_in_sync(object.uv_workspace, object.mesh)) return 0;
  const UvWorkspace before = object.uv_workspace;
  std::vector<std::vector<Vector2>> uvs_before;
  uvs_before.reserve(object.mesh.faces.size());
  for (const Face& face : object.mesh.faces) uvs_before.push_back(face.uvs);
  sync_uv_workspace_and_faces(object.uv_workspace, object.mesh);
  return changed_uv_entries(before, uvs_before, object.uv_workspace, object.mesh);
}

// Every object's UV maps brought in step with its faces, big projects'
// objects on several cores at once; the entries changed, per object.
std::vector<std::size_t> sync_uv_workspaces(std::vector<SceneObject>& objects) {
  constexpr std::size_t kLeastFacesOnHelpers = 10'000;
  std::size_t faces = 0;
  for (const SceneObject& object : objects) faces += object.mesh.faces.size();
  // A workspace without maps gets one under a fresh id: those are made
  // here, in order, so that a seeded id source gives the ids it always did.
  std::vector<bool> done(objects.size(), false);
  std::vector<std::size_t> changed(objects.size(), 0);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].uv_workspace.maps.empty()) continue;
    changed[i] = sync_uv_workspace_counting(objects[i]);
    done[i] = true;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failed;
  std::exception_ptr failure;
  const auto sync = [&] {
    try {
      for (std::size_t i; (i = next++) < objects.size();) {
        if (!done[i]) changed[i] = sync_uv_workspace_counting(objects[i]);
      }
    } catch (...) {
      next = objects.size();
      const std::lock_guard lock(failed);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    const std::size_t wanted =
        faces < kLeastFacesOnHelpers ? 0 : std::min({usable_cores() - 1, objects.size() - 1, std::size_t{7}});
    start_helpers(helpers, wanted, sync);
    sync();
  }
  if (failure) std::rethrow_exception(failure);
  return changed;
}

}  // namespace

// The repairs of the model once every object has its mesh, each told when
// made.
std::expected<void, PackageError> repair_loaded_model(ProjectModel& model, DocumentBudget& budget,
                                                      std::vector<PackageWarning>& warnings) {
  // After the meshes: each object got the mesh its stored id names.
  if (const std::size_t renamed = give_repeated_object_ids_fresh_ones(model.objects); renamed > 0) {
    warnings.push_back(PackageWarning{PackageWarning::Kind::RepeatedObjectIdsReplaced, {}, {}, renamed, {}});
  }
  if (const std::size_t lowered = fit_subdivision_previews(model.objects); lowered > 0) {
    warnings.push_back(PackageWarning{PackageWarning::Kind::SubdivisionLevelsLowered, {}, {}, lowered, {}});
  }
  if (const std::size_t repaired = repair_hierarchy(model.objects); repaired > 0) {
    warnings.push_back(PackageWarning{PackageWarning::Kind::HierarchyRepaired, {}, {}, repaired, {}});
  }
  for (SceneObject& object : model.objects) {
    if (auto r = budget.take_uv(object.uv_workspace, object.mesh); !r) return std::unexpected(r.error());
  }
  const std::vector<std::size_t> uv_changes = sync_uv_workspaces(model.objects);
  for (std::size_t i = 0; i < model.objects.size(); ++i) {
    if (uv_changes[i] > 0) {
      warnings.push_back(
          PackageWarning{PackageWarning::Kind::UvMapsRepaired, model.objects[i].name, {}, uv_changes[i], {}});
    }
  }
  // Repairs a file this program stores never needs.
  AnimationLibrary normalized = normalize_animation_library(model.animation);
  if (!(normalized == model.animation)) {
    warnings.push_back(
        PackageWarning{PackageWarning::Kind::ManifestValuesRepaired, {}, "animation", 1, "struct AnimationLibrary"});
  }
  model.animation = std::move(normalized);
  if (model.reference_image) {
    ReferenceImageOverlay clamped = clamp_reference_image_overlay(*model.reference_image);
    if (!(clamped == *model.reference_image)) {
      warnings.push_back(PackageWarning{
          PackageWarning::Kind::ManifestValuesRepaired, {}, "referenceImage", 1, "struct ReferenceImageOverlay"});
    }
    model.reference_image = std::move(clamped);
  }
  model.render_settings = sanitize_render_settings(model.render_settings);
  return {};
}

}  // namespace rulka::format::package_load
