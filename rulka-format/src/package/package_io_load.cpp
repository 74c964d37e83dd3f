#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "package/document_budget.hpp"
#include "package/mesh_prefetch.hpp"
#include "package/mesh_table.hpp"
#include "package/package_parts.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {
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

// Every object's UV maps brought in step with its faces, big projects'
// objects on several cores at once.
void sync_uv_workspaces(std::vector<SceneObject>& objects) {
  constexpr std::size_t kLeastFacesOnHelpers = 10'000;
  std::size_t faces = 0;
  for (const SceneObject& object : objects) faces += object.mesh.faces.size();
  // A workspace without maps gets one under a fresh id: those are made
  // here, in order, so that a seeded id source gives the ids it always did.
  std::vector<bool> done(objects.size(), false);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i].uv_workspace.maps.empty()) continue;
    sync_uv_workspace_and_faces(objects[i].uv_workspace, objects[i].mesh);
    done[i] = true;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failed;
  std::exception_ptr failure;
  const auto sync = [&] {
    try {
      for (std::size_t i; (i = next++) < objects.size();) {
        if (!done[i]) sync_uv_workspace_and_faces(objects[i].uv_workspace, objects[i].mesh);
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
}

std::expected<LoadedPackage, PackageError> load(std::span<const std::uint8_t> bytes, const PackageLimits& limits) {
  if (bytes.size() > limits.package_bytes) {
    return std::unexpected(too_large("the package is larger than " + std::to_string(limits.package_bytes) + " bytes"));
  }
  auto entries = parse_container_view(bytes);
  if (!entries) return std::unexpected(PackageError{PackageError::Container{std::move(entries.error())}});
  const auto manifest_entry = entries->find(kManifestEntry);
  if (manifest_entry == entries->end()) return std::unexpected(PackageError{PackageError::MissingManifest{}});
  const std::uint64_t unstored = unstored_allowance(limits, bytes.size());
  PaintCellBudget paint{std::min(limits.paint_padding, unstored)};
  AtlasTexelBudget atlas{std::min(limits.unbacked_atlas_texels, unstored)};
  // The mesh blobs are decoded ahead while the manifest is read, against the
  // whole paint budget: the manifest only spends from it.
  std::map<std::string_view, std::size_t, std::less<>> blob_index;
  std::vector<std::span<const std::uint8_t>> blobs;
  for (const auto& [path, blob] : *entries) {
    if (!is_mesh_blob_path(path)) continue;
    blob_index.emplace(path, blobs.size());
    blobs.push_back(blob);
  }
  MeshPrefetch prefetch(std::move(blobs), paint);
  auto manifest = read_manifest(entry_text(manifest_entry->second), paint, atlas);
  if (!manifest) return std::unexpected(invalid_manifest(json_error_text(manifest.error())));
  if (auto supported = check_manifest_format(*manifest); !supported) return std::unexpected(supported.error());

  std::vector<SceneObject>& objects = manifest->model.state.scene.objects;
  std::vector<Uuid> ids;
  ids.reserve(objects.size());
  for (const SceneObject& object : objects) ids.push_back(object.id);
  const std::vector<TableMember> table = match_mesh_table(ids, manifest->mesh_paths_by_object_id);
  std::vector<PackageWarning> warnings;
  // How each object is named: its canonical member, and otherwise a member
  // whose damaged key loading can still follow.
  std::vector<const TableMember*> by_path(objects.size(), nullptr);
  std::vector<const TableMember*> other_spelling(objects.size(), nullptr);
  std::vector<bool> canonical(objects.size(), false);
  for (const TableMember& member : table) {
    if (member.match == TableMatch::Canonical) canonical[member.object] = true;
  }
  for (const TableMember& member : table) {
    switch (member.match) {
      case TableMatch::Canonical: break;
      case TableMatch::ByPath: by_path[member.object] = &member; break;
      case TableMatch::OtherSpelling:
        if (!canonical[member.object] && other_spelling[member.object] == nullptr) {
          other_spelling[member.object] = &member;
          break;
        }
        [[fallthrough]];
      case TableMatch::Unmatched:
        warnings.push_back(PackageWarning{PackageWarning::Kind::UnmatchedMesh, {}, member.key, 0, {}});
        break;
    }
  }

  // A blob that several objects name is decoded once; each object holds a
  // copy, counted against the limits before it is made.
  DocumentBudget budget(limits, bytes.size());
  std::map<std::string, std::size_t, std::less<>> first_user;
  // An object whose id an earlier one has (a file written by hand or by
  // another tool) shows the mesh that id names too.
  const ObjectIndex first_with_id = index_objects_by_id(objects);
  std::vector<std::string> paths(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const SceneObject* first = first_with_id.at(objects[i].id);
    if (canonical[i]) {
      paths[i] = manifest->mesh_paths_by_object_id.at(to_upper_uuid_string(objects[i].id));
    } else if (by_path[i] != nullptr && entries->contains(by_path[i]->path)) {
      paths[i] = by_path[i]->path;
    } else if (first != &objects[i]) {
      paths[i] = paths[first - objects.data()];
    }
  }
  // From here on the blobs ahead are those the objects name, in their order.
  {
    std::vector<bool> listed(blob_index.size(), false);
    std::vector<std::size_t> order;
    for (const std::string& path : paths) {
      const auto index = blob_index.find(path);
      if (index != blob_index.end() && !listed[index->second]) {
        listed[index->second] = true;
        order.push_back(index->second);
      }
    }
    prefetch.follow(std::move(order));
  }
  // The objects still to come that name each path: the copies a blob's
  // first decoding will be asked for, taken before any is made.
  std::map<std::string_view, std::uint64_t, std::less<>> later_users;
  for (const std::string& path : paths) {
    if (!path.empty()) ++later_users[path];
  }
  std::vector<bool> taken(blob_index.size(), false);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SceneObject& object = objects[i];
    std::string path = paths[i];
    if (!path.empty()) --later_users.find(path)->second;
    if (path.empty()) {
      if (other_spelling[i] != nullptr) {
        warnings.push_back(
            PackageWarning{PackageWarning::Kind::MeshUnderOtherKey, object.name, other_spelling[i]->key, 0, {}});
      } else if (is_empty(object.mesh)) {
        warnings.push_back(PackageWarning{PackageWarning::Kind::MeshNotFound, object.name, {}, 0, {}});
      }
      if (auto r = budget.take_mesh(object.mesh); !r) return std::unexpected(r.error());
      continue;
    }
    if (const auto shared = first_user.find(path); shared != first_user.end()) {
      if (auto r = budget.take_mesh(objects[shared->second].mesh); !r) return std::unexpected(r.error());
      object.mesh = objects[shared->second].mesh;
      continue;
    }
    const auto blob = entries->find(path);
    if (blob == entries->end()) return std::unexpected(PackageError{PackageError::MissingMesh{path}});
    // A blob that failed for an object is decoded again for the next that
    // names it; one kept under another name than ours is decoded here.
    const auto index = blob_index.find(path);
    const bool ahead = index != blob_index.end() && !taken[index->second];
    auto mesh = ahead ? prefetch.take(index->second, paint) : decode_mesh_blob_repairing(blob->second, paint);
    if (ahead) taken[index->second] = true;
    if (!mesh) {
      if (canonical[i]) return std::unexpected(std::move(mesh.error()));
      warnings.push_back(PackageWarning{PackageWarning::Kind::MeshNotFound, object.name, {}, 0, {}});
      if (auto r = budget.take_mesh(object.mesh); !r) return std::unexpected(r.error());
      continue;
    }
    if (auto r = budget.take_mesh(mesh->mesh); !r) return std::unexpected(r.error());
    if (auto r = budget.take_copies(mesh->mesh, later_users.find(path)->second); !r) return std::unexpected(r.error());
    if (!canonical[i]) {
      warnings.push_back(PackageWarning{PackageWarning::Kind::MeshFoundByPath, object.name, by_path[i]->key, 0, {}});
    }
    for (MeshBlobRepair& repair : mesh->repairs) {
      const bool damaged_key = repair.kind == MeshBlobRepair::Kind::DamagedKey;
      warnings.push_back(
          PackageWarning{damaged_key ? PackageWarning::Kind::MeshKeyRepaired : PackageWarning::Kind::MeshListMissing,
                         object.name, std::move(repair.key), repair.count, std::move(repair.field)});
    }
    object.mesh = std::move(mesh->mesh);
    first_user.emplace(std::move(path), i);
  }

  LoadedPackage loaded;
  loaded.model = project_model_from_manifest(std::move(*manifest));
  ProjectModel& model = loaded.model;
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
  sync_uv_workspaces(model.objects);
  model.animation = normalize_animation_library(std::move(model.animation));
  if (model.reference_image) model.reference_image = clamp_reference_image_overlay(std::move(*model.reference_image));
  model.render_settings = sanitize_render_settings(model.render_settings);
  loaded.warnings = std::move(warnings);
  return loaded;
}

}  // namespace

namespace {

// A name or key in quotes, cut short: a damaged file's can be of any length,
// and the line goes into a message box.
std::string quoted_excerpt(std::string_view text) {
  constexpr std::size_t kLongest = 80;  // bytes, backed off to a whole UTF-8 sequence
  if (text.size() <= kLongest) return "\"" + std::string(text) + "\"";
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "\u2026\"";
}

}  // namespace

std::string package_warning_text(const PackageWarning& warning) {
  const std::string object = quoted_excerpt(warning.object_name);
  const std::string key = quoted_excerpt(warning.key);
  switch (warning.kind) {
    case PackageWarning::Kind::MeshFoundByPath:
      return "the mesh table of the package is damaged; the mesh of object " + object + " was found by its file name";
    case PackageWarning::Kind::MeshUnderOtherKey:
      return "the mesh of object " + object + " is stored under another spelling of its id (" + key +
             ") and was not opened; saving without editing the object restores it";
    case PackageWarning::Kind::MeshNotFound:
      return "the mesh of object " + object + " was not found in the package; the object is empty";
    case PackageWarning::Kind::UnmatchedMesh:
      return "the package holds a mesh that belongs to no object (" + key + "); it is kept when the project is saved";
    case PackageWarning::Kind::RepeatedObjectIdsReplaced:
      return "several objects of the package had the same id; " + std::to_string(warning.count) +
             (warning.count == 1 ? " object was" : " objects were") + " given a new id";
    case PackageWarning::Kind::MeshKeyRepaired:
      return "the mesh of object " + object + " held the damaged key " + key + ", read as \"" + warning.field + "\"";
    case PackageWarning::Kind::MeshListMissing:
      if (warning.field == "edges") {
        return "the mesh of object " + object + " has no edge list; its edges were made again from its faces";
      }
      return "the mesh of object " + object + " has no \"" + warning.field + "\" list and opens without " +
             warning.field + "; saving keeps it so";
    case PackageWarning::Kind::SubdivisionLevelsLowered:
      return "the subdivision previews would hold more than " + std::to_string(kSubdivisionPreviewFaceBudget) +
             " faces; " + std::to_string(warning.count) + (warning.count == 1 ? " object was" : " objects were") +
             " given a lower preview level";
    case PackageWarning::Kind::HierarchyRepaired:
      return "the object hierarchy was inconsistent and has been repaired (" + std::to_string(warning.count) +
             (warning.count == 1 ? " object)" : " objects)");
  }
  return "the package was damaged";
}

std::expected<LoadedPackage, PackageError> load_package_with_warnings(std::span<const std::uint8_t> bytes,
                                                                      const PackageLimits& limits) {
  // Limits keep hostile counts from asking for memory; what memory still
  // runs out on is a refusal too, never an exception out of the loader.
  try {
    return load(bytes, limits);
  } catch (const std::bad_alloc&) {
    return std::unexpected(too_large("there is not enough memory"));
  } catch (const std::length_error&) {
    return std::unexpected(too_large("there is not enough memory"));
  }
}

std::expected<ProjectModel, PackageError> load_package(std::span<const std::uint8_t> bytes) {
  auto loaded = load_package_with_warnings(bytes);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(loaded->model);
}

}  // namespace rulka::format
