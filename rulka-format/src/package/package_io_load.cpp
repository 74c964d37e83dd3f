#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "package/checksums.hpp"
#include "package/document_budget.hpp"
#include "package/mesh_blob_read.hpp"
#include "package/mesh_prefetch.hpp"
#include "package/mesh_table.hpp"
#include "package/package_file.hpp"
#include "package/package_parts.hpp"
#include "package/package_writer.hpp"
#include "rulka/base/cores.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/core/animation/animation_editing.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/editor_state.hpp"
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

// The manifest reader's notes as warnings.
void warn_of_read_notes(const std::vector<ReadNote>& notes, std::size_t dropped,
                        std::vector<PackageWarning>& warnings) {
  for (const ReadNote& note : notes) {
    const PackageWarning::Kind kind = note.kind == ReadNote::Kind::SkippedKey ? PackageWarning::Kind::ManifestKeySkipped
                                      : note.kind == ReadNote::Kind::KeptKey
                                          ? PackageWarning::Kind::ManifestKeyKept
                                          : PackageWarning::Kind::ManifestValuesRepaired;
    warnings.push_back(PackageWarning{kind, {}, note.key, note.count, note.record});
  }
  if (dropped > 0)
    warnings.push_back(PackageWarning{PackageWarning::Kind::ManifestValuesRepaired, {}, {}, dropped, {}});
}

PackageWarning::Kind warning_kind_of(MeshBlobRepair::Kind kind) {
  switch (kind) {
    case MeshBlobRepair::Kind::DamagedKey: return PackageWarning::Kind::MeshKeyRepaired;
    case MeshBlobRepair::Kind::MissingList: return PackageWarning::Kind::MeshListMissing;
    case MeshBlobRepair::Kind::SkippedKey: return PackageWarning::Kind::MeshKeySkipped;
    case MeshBlobRepair::Kind::RepairedValue: return PackageWarning::Kind::MeshValuesRepaired;
    case MeshBlobRepair::Kind::UnusableFaces: return PackageWarning::Kind::UnusableFaces;
    case MeshBlobRepair::Kind::UnusableEdges: return PackageWarning::Kind::UnusableEdges;
    case MeshBlobRepair::Kind::UnreferencedValues: return PackageWarning::Kind::UnreferencedMeshValues;
  }
  return PackageWarning::Kind::MeshValuesRepaired;
}

// Where the bytes come from when they are a file's, read as the load needs
// them (see package_file.hpp), and what a load tells beside the package.
struct LoadSource {
  PackageFile* file = nullptr;
  std::error_code file_error;  // the read of the file that failed
};
struct LoadExtras {
  // Where the editor-state members' values stand in the manifest's text,
  // and whether the levels that hold them were objects.
  std::vector<ManifestReading::Span> editor_state_values;
  bool state_is_object = false;
  // Those values parsed, by member name, or why they would not parse.
  std::expected<JsonObject, JsonError> editor_state_members;
  // The blobs a later save over the package replaces without reading them.
  std::vector<std::string_view> replaced_paths;
  // Called once replaced_paths is known, before the meshes are read.
  std::function<void()> replaced_known;
  // Reads the manifest (its range of the package's bytes) where it is to be
  // kept and returns its bytes there; without it the manifest is read into
  // the package's bytes.
  std::function<std::span<const std::uint8_t>(std::span<const std::uint8_t>)> place_manifest;
};

// Thrown when the file being loaded cannot be read.
struct FileReadFailed {};

void read_in(LoadSource* source, std::span<const std::uint8_t> range) {
  if (source == nullptr || source->file == nullptr) return;
  if (auto read = source->file->read_in(range); !read) {
    source->file_error = read.error();
    throw FileReadFailed{};
  }
}

// The package's entries, a manifest among them, once the sizes the container
// declares are within the limits: checked before any entry is read, so that
// a few header bytes cannot make the load read gigabytes.
std::expected<PackageEntryViews, PackageError> open_entries(std::span<const std::uint8_t> bytes,
                                                            const PackageLimits& limits, LoadSource* source) {
  if (bytes.size() > limits.package_bytes) {
    return std::unexpected(too_large("the package is larger than " + std::to_string(limits.package_bytes) + " bytes"));
  }
  if (source != nullptr && source->file != nullptr) {
    if (auto read = source->file->read_in_headers(); !read) {
      source->file_error = read.error();
      throw FileReadFailed{};
    }
  }
  auto entries = parse_container_view(bytes);
  if (!entries) return std::unexpected(PackageError{PackageError::Container{std::move(entries.error())}});
  const auto manifest = entries->find(kManifestEntry);
  if (manifest == entries->end()) return std::unexpected(PackageError{PackageError::MissingManifest{}});
  if (manifest->second.size() > limits.manifest_bytes) {
    return std::unexpected(
        too_large("the manifest is larger than " + std::to_string(limits.manifest_bytes) + " bytes"));
  }
  return std::move(*entries);
}

// The mesh blobs among the entries, in path order, and where each stands in
// that order (the ranges go to the decoding ahead).
struct MeshBlobs {
  std::map<std::string_view, std::size_t, std::less<>> index;
  std::vector<std::span<const std::uint8_t>> ranges;
};

MeshBlobs mesh_blobs_of(const PackageEntryViews& entries) {
  MeshBlobs blobs;
  for (const auto& [path, blob] : entries) {
    if (!is_mesh_blob_path(path)) continue;
    blobs.index.emplace(path, blobs.ranges.size());
    blobs.ranges.push_back(blob);
  }
  return blobs;
}

// The checksums saved beside the parts, when there are any. Under a name one
// byte from theirs they are damaged, and read all the same, so that what
// they sum is still checked.
std::optional<PackageChecksums> read_saved_checksums(const PackageEntryViews& entries, const PackageLimits& limits,
                                                     LoadSource* source, std::vector<PackageWarning>& warnings) {
  auto sums = entries.find(kChecksumsEntry);
  if (sums == entries.end()) {
    sums = std::ranges::find_if(entries, [](const auto& entry) { return is_near_checksums_name(entry.first); });
    if (sums != entries.end()) {
      warnings.push_back(PackageWarning{PackageWarning::Kind::ChecksumsMisnamed, {}, std::string(sums->first), 0, {}});
    }
  }
  if (sums == entries.end()) return std::nullopt;
  std::optional<PackageChecksums> checksums;
  if (sums->second.size() <= limits.manifest_bytes) {
    read_in(source, sums->second);
    checksums = read_checksums(entry_text(sums->second));
  }
  if (!checksums) warnings.push_back(PackageWarning{PackageWarning::Kind::ChecksumsUnreadable, {}, {}, 0, {}});
  return checksums;
}

// The sums saved for the meshes, sorted: a blob that sums to one of them is
// most likely as it was saved.
std::vector<std::uint32_t> saved_mesh_sums(const std::optional<PackageChecksums>& checksums) {
  std::vector<std::uint32_t> sums;
  if (!checksums) return sums;
  for (const auto& entry : checksums->meshes) sums.push_back(entry.second);
  std::ranges::sort(sums);
  return sums;
}

// Reads the manifest (from where it is kept from here on, when the caller
// keeps it, which moves `range` there) and checks that this program reads
// its format.
std::expected<Manifest, PackageError> read_manifest_entry(std::span<const std::uint8_t>& range, LoadSource* source,
                                                          LoadExtras* extras, PaintCellBudget& paint,
                                                          AtlasTexelBudget& atlas, ManifestReading& reading) {
  if (extras != nullptr && extras->place_manifest) {
    range = extras->place_manifest(range);
  } else {
    read_in(source, range);
  }
  auto manifest = read_manifest(entry_text(range), paint, atlas, &reading);
  if (!manifest) return std::unexpected(invalid_manifest(json_error_text(manifest.error())));
  if (auto supported = check_manifest_format(*manifest); !supported) return std::unexpected(supported.error());
  return std::move(*manifest);
}

// Tells the caller which stored blobs a later save replaces without reading.
void note_replaced_blobs(const std::vector<TableMember>& table, const PackageEntryViews& entries, LoadExtras& extras) {
  for (const TableMember& member : table) {
    if ((member.match == TableMatch::Canonical || member.match == TableMatch::ByPath) &&
        is_mesh_blob_path(member.path)) {
      if (const auto stored = entries.find(member.path); stored != entries.end()) {
        extras.replaced_paths.push_back(stored->first);
      }
    }
  }
  if (extras.replaced_known) extras.replaced_known();
}

// The editor-state members the manifest's reader passed over, parsed once:
// for the keys their records do not know (which a save drops), and for the
// editor state a file's opening reads.
std::expected<JsonObject, JsonError> read_editor_state_members(std::string_view manifest_text,
                                                               const ManifestReading& reading,
                                                               std::vector<PackageWarning>& warnings) {
  std::expected<JsonObject, JsonError> members = JsonObject{};
  if (!reading.state_is_object) return members;
  for (const ManifestReading::Span& span : reading.editor_state_values) {
    auto value = parse_json(manifest_text.substr(span.begin, span.end - span.begin));
    if (!value) return std::unexpected(std::move(value.error()));
    members->insert_or_assign(span.key, std::move(*value));  // a key given twice: the last
  }
  std::vector<ReadNote> notes;
  std::size_t dropped = 0;
  note_unknown_editor_state_keys(*members, notes, dropped);
  warn_of_read_notes(notes, dropped, warnings);
  return members;
}

// How each object's mesh is named in the mesh table: its canonical member,
// and otherwise a member whose damaged key loading can still follow.
struct MeshNaming {
  std::vector<bool> canonical;
  std::vector<const TableMember*> by_path;
  std::vector<const TableMember*> other_spelling;
};

MeshNaming name_object_meshes(const std::vector<TableMember>& table, std::size_t objects,
                              std::vector<PackageWarning>& warnings) {
  MeshNaming naming{std::vector<bool>(objects, false), std::vector<const TableMember*>(objects, nullptr),
                    std::vector<const TableMember*>(objects, nullptr)};
  for (const TableMember& member : table) {
    if (member.match == TableMatch::Canonical) naming.canonical[member.object] = true;
  }
  for (const TableMember& member : table) {
    switch (member.match) {
      case TableMatch::Canonical: break;
      case TableMatch::ByPath: naming.by_path[member.object] = &member; break;
      case TableMatch::OtherSpelling:
        if (!naming.canonical[member.object] && naming.other_spelling[member.object] == nullptr) {
          naming.other_spelling[member.object] = &member;
          break;
        }
        [[fallthrough]];
      case TableMatch::Unmatched:
        warnings.push_back(PackageWarning{PackageWarning::Kind::UnmatchedMesh, {}, member.key, 0, {}});
        break;
    }
  }
  return naming;
}

// The blob path each object's mesh is read from (empty: none). An object
// whose id an earlier one has (a file written by hand or by another tool)
// shows the mesh that id names too.
std::vector<std::string> object_mesh_paths(const std::vector<SceneObject>& objects, const MeshNaming& naming,
                                           const Manifest& manifest, const PackageEntryViews& entries) {
  const ObjectIndex first_with_id = index_objects_by_id(objects);
  std::vector<std::string> paths(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const SceneObject* first = first_with_id.at(objects[i].id);
    if (naming.canonical[i]) {
      paths[i] = manifest.mesh_paths_by_object_id.at(to_upper_uuid_string(objects[i].id));
    } else if (naming.by_path[i] != nullptr && entries.contains(naming.by_path[i]->path)) {
      paths[i] = naming.by_path[i]->path;
    } else if (first != &objects[i]) {
      paths[i] = paths[first - objects.data()];
    }
  }
  return paths;
}

// From here on the blobs decoded ahead are those the objects name, in their
// order.
void follow_named_blobs(MeshPrefetch& prefetch, const MeshBlobs& blobs, const std::vector<std::string>& paths) {
  std::vector<bool> listed(blobs.index.size(), false);
  std::vector<std::size_t> order;
  for (const std::string& path : paths) {
    const auto index = blobs.index.find(path);
    if (index != blobs.index.end() && !listed[index->second]) {
      listed[index->second] = true;
      order.push_back(index->second);
    }
  }
  prefetch.follow(std::move(order));
}

// Where the objects' meshes come from.
struct MeshSources {
  const PackageEntryViews& entries;
  const MeshBlobs& blobs;
  MeshPrefetch& prefetch;
  PackageFile* file;
  BlobScratch& scratch;  // a blob this thread reads from the file
  const std::vector<std::uint32_t>& saved_sums;
};

// Gives each object the mesh its path names, with the warnings of what was
// repaired or not found. With `summed`, the CRC-32 of each blob read goes
// into `blob_sums` in its object's place. A blob that several objects name
// is decoded once; each object holds a copy, counted against the limits
// before it is made.
std::expected<void, PackageError> read_object_meshes(std::vector<SceneObject>& objects,
                                                     const std::vector<std::string>& paths, const MeshNaming& naming,
                                                     const MeshSources& from, PaintCellBudget& paint,
                                                     DocumentBudget& budget, bool summed,
                                                     std::vector<std::optional<std::uint32_t>>& blob_sums,
                                                     std::vector<PackageWarning>& warnings) {
  std::map<std::string, std::size_t, std::less<>> first_user;
  // The objects still to come that name each path: the copies a blob's
  // first decoding will be asked for, taken before any is made.
  std::map<std::string_view, std::uint64_t, std::less<>> later_users;
  for (const std::string& path : paths) {
    if (!path.empty()) ++later_users[path];
  }
  std::vector<bool> taken(from.blobs.index.size(), false);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    SceneObject& object = objects[i];
    std::string path = paths[i];
    if (!path.empty()) --later_users.find(path)->second;
    if (path.empty()) {
      if (naming.other_spelling[i] != nullptr) {
        warnings.push_back(
            PackageWarning{PackageWarning::Kind::MeshUnderOtherKey, object.name, naming.other_spelling[i]->key, 0, {}});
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
    const auto blob = from.entries.find(path);
    if (blob == from.entries.end()) return std::unexpected(PackageError{PackageError::MissingMesh{path}});
    // A blob that failed for an object is decoded again for the next that
    // names it; one kept under another name than ours is decoded here.
    const auto index = from.blobs.index.find(path);
    const bool ahead = index != from.blobs.index.end() && !taken[index->second];
    std::uint32_t crc = 0;
    std::expected<DecodedMesh, PackageError> mesh;
    if (ahead) {
      mesh = from.prefetch.take(index->second, paint, from.scratch, &crc);
    } else {
      const auto stored = from.file != nullptr ? from.file->read_copy(blob->second, from.scratch) : blob->second;
      crc = crc32_of(stored);
      const BlobOrigin origin =
          std::ranges::binary_search(from.saved_sums, crc) ? BlobOrigin::Saved : BlobOrigin::Unknown;
      mesh = decode_mesh_blob(stored, paint, BlobThreads::Several, origin);
    }
    if (summed) blob_sums[i] = crc;
    if (ahead) taken[index->second] = true;
    if (!mesh) {
      if (naming.canonical[i]) return std::unexpected(std::move(mesh.error()));
      warnings.push_back(PackageWarning{PackageWarning::Kind::MeshNotFound, object.name, {}, 0, {}});
      if (auto r = budget.take_mesh(object.mesh); !r) return std::unexpected(r.error());
      continue;
    }
    if (auto r = budget.take_mesh(mesh->mesh); !r) return std::unexpected(r.error());
    if (auto r = budget.take_copies(mesh->mesh, later_users.find(path)->second); !r) return std::unexpected(r.error());
    if (!naming.canonical[i]) {
      warnings.push_back(
          PackageWarning{PackageWarning::Kind::MeshFoundByPath, object.name, naming.by_path[i]->key, 0, {}});
    }
    for (MeshBlobRepair& repair : mesh->repairs) {
      warnings.push_back(PackageWarning{warning_kind_of(repair.kind), object.name, std::move(repair.key), repair.count,
                                        std::move(repair.field)});
    }
    object.mesh = std::move(mesh->mesh);
    first_user.emplace(std::move(path), i);
  }
  return {};
}

// Each blob read and the manifest against the sums saved with them (see
// checksums.hpp for when they count); `placeholders` are the empty meshes
// the manifest held in the objects' places, which the checksums name.
void check_saved_sums(const PackageChecksums& checksums, const std::vector<Uuid>& placeholders,
                      std::string_view manifest_text, const ManifestReading& reading,
                      const std::vector<SceneObject>& objects, const std::vector<std::string>& paths,
                      const std::vector<std::optional<std::uint32_t>>& blob_sums,
                      std::vector<PackageWarning>& warnings) {
  const ChecksumMatch match = match_checksums(checksums, placeholders);
  if (!match.own) return;
  std::vector<ValueRange> editor_values;
  for (const auto& span : reading.editor_state_values) editor_values.push_back(ValueRange{span.begin, span.end});
  std::ranges::sort(editor_values, {}, &ValueRange::begin);
  if (crc32_excluding(manifest_text, editor_values) != checksums.manifest) {
    warnings.push_back(PackageWarning{PackageWarning::Kind::ChecksumMismatch, {}, std::string(kManifestEntry), 0, {}});
  }
  for (const Uuid& id : match.unmatched) {
    warnings.push_back(PackageWarning{PackageWarning::Kind::ChecksumUnmatched, {}, to_string(id), 0, {}});
  }
  // A blob that several objects name (under a repeated id) is summed once,
  // under the placeholder of one of them.
  std::map<std::string_view, std::uint32_t, std::less<>> path_sums;
  bool unsummed = false;
  for (std::size_t i = 0; i < objects.size() && !unsummed; ++i) unsummed = blob_sums[i] && !match.sums[i];
  for (std::size_t i = 0; i < objects.size() && unsummed; ++i) {
    if (match.sums[i] && !paths[i].empty()) path_sums.insert_or_assign(paths[i], *match.sums[i]);
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (!blob_sums[i]) continue;  // no blob read for it
    std::optional<std::uint32_t> sum = match.sums[i];
    if (const auto shared = path_sums.find(paths[i]); !sum && shared != path_sums.end()) sum = shared->second;
    if (!sum) {
      warnings.push_back(PackageWarning{PackageWarning::Kind::ChecksumMissing, objects[i].name, paths[i], 0, {}});
    } else if (*blob_sums[i] != *sum) {
      warnings.push_back(PackageWarning{PackageWarning::Kind::ChecksumMismatch, objects[i].name, paths[i], 0, {}});
    }
  }
}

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

std::expected<LoadedPackage, PackageError> load(std::span<const std::uint8_t> bytes, const PackageLimits& limits,
                                                LoadSource* source, LoadExtras* extras) {
  auto opened = open_entries(bytes, limits, source);
  if (!opened) return std::unexpected(std::move(opened.error()));
  PackageEntryViews& entries = *opened;
  std::span<const std::uint8_t>& manifest_range = entries.find(kManifestEntry)->second;
  PackageFile* const file = source != nullptr ? source->file : nullptr;
  BlobScratch scratch;
  const std::uint64_t unstored = unstored_allowance(limits, bytes.size());
  PaintCellBudget paint{std::min(limits.paint_padding, unstored)};
  AtlasTexelBudget atlas{std::min(limits.unbacked_atlas_texels, unstored)};
  MeshBlobs blobs = mesh_blobs_of(entries);
  std::vector<PackageWarning> checksum_warnings;
  const std::optional<PackageChecksums> checksums = read_saved_checksums(entries, limits, source, checksum_warnings);
  const std::vector<std::uint32_t> saved_sums = saved_mesh_sums(checksums);
  // The mesh blobs are decoded ahead while the manifest is read, against the
  // whole paint budget: the manifest only spends from it.
  MeshPrefetch prefetch(std::move(blobs.ranges), paint, checksums.has_value(), file, saved_sums);
  ManifestReading reading;
  auto manifest = read_manifest_entry(manifest_range, source, extras, paint, atlas, reading);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  const std::string_view manifest_text = entry_text(manifest_range);

  std::vector<SceneObject>& objects = manifest->model.state.scene.objects;
  std::vector<Uuid> ids;
  ids.reserve(objects.size());
  for (const SceneObject& object : objects) ids.push_back(object.id);
  const std::vector<TableMember> table = match_mesh_table(ids, manifest->mesh_paths_by_object_id);
  if (extras != nullptr) note_replaced_blobs(table, entries, *extras);
  std::vector<PackageWarning> warnings;
  warn_of_read_notes(reading.notes, reading.notes_dropped, warnings);
  std::expected<JsonObject, JsonError> editor_members = read_editor_state_members(manifest_text, reading, warnings);
  std::vector<Uuid> placeholders;
  placeholders.reserve(objects.size());
  for (const SceneObject& object : objects) placeholders.push_back(object.mesh.id);
  const MeshNaming naming = name_object_meshes(table, objects.size(), warnings);

  DocumentBudget budget(limits, bytes.size());
  const std::vector<std::string> paths = object_mesh_paths(objects, naming, *manifest, entries);
  follow_named_blobs(prefetch, blobs, paths);
  std::vector<std::optional<std::uint32_t>> blob_sums(objects.size());
  const MeshSources from{entries, blobs, prefetch, file, scratch, saved_sums};
  if (auto read =
          read_object_meshes(objects, paths, naming, from, paint, budget, checksums.has_value(), blob_sums, warnings);
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  if (checksums) {
    check_saved_sums(*checksums, placeholders, manifest_text, reading, objects, paths, blob_sums, checksum_warnings);
  }
  // What explains the other warnings comes first.
  warnings.insert(warnings.begin(), checksum_warnings.begin(), checksum_warnings.end());

  if (extras != nullptr) {
    extras->editor_state_values = std::move(reading.editor_state_values);
    extras->state_is_object = reading.state_is_object;
    extras->editor_state_members = std::move(editor_members);
  }
  LoadedPackage loaded;
  loaded.model = project_model_from_manifest(std::move(*manifest));
  if (auto repaired = repair_loaded_model(loaded.model, budget, warnings); !repaired) {
    return std::unexpected(std::move(repaired.error()));
  }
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

// What a record type is called in a message, in the plural.
std::string_view record_words(std::string_view type_text) {
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"struct Mesh", "meshes"},
      {"struct Vertex", "vertices"},
      {"struct Vector3", "positions"},
      {"struct Edge", "edges"},
      {"struct Face", "faces"},
      {"struct Vector2", "UV coordinates"},
      {"struct StoredGrid", "paint grids"},
      {"struct SceneObject", "objects"},
      {"struct Transform", "transforms"},
      {"struct EulerRotation", "rotations"},
      {"struct ColorRgba", "colours"},
      {"struct Material", "materials"},
      {"struct SceneLayer", "layers"},
      {"struct ReferenceImageOverlay", "reference images"},
      {"struct RenderSettingsWire", "render settings"},
      {"struct UvWorkspace", "UV workspaces"},
      {"struct UvMap", "UV maps"},
      {"struct UvEdgeKey", "UV seams"},
      {"struct Stored", "paint atlases"},
      {"struct SceneComponents", "scene components"},
      {"struct SceneCamera", "cameras"},
      {"struct SceneLight", "lights"},
      {"struct AimConstraint", "aim constraints"},
      {"struct SceneExtension", "scene extensions"},
      {"struct ScenePropertyKey", "property keys"},
      {"struct SymmetryState", "symmetry settings"},
      {"struct AnimationLibrary", "animations"},
      {"struct TransformAnimationClip", "animation clips"},
      {"struct ObjectTransformTrack", "animation tracks"},
      {"struct VectorKeyframe", "keyframes"},
      {"struct AnimationChannelBehavior", "channel behaviours"},
      {"struct ManifestState", "project settings"},
      {"struct ManifestScene", "scene lists"},
      {"struct ManifestMetadata", "project descriptions"},
      {"struct CameraState", "view cameras"},
      {"struct GridState", "grid settings"},
      {"struct SelectionState", "selections"},
  };
  for (const auto& [type, words] : kWords) {
    if (type == type_text) return words;
  }
  return "records";
}

std::string times(std::size_t count) { return count == 1 ? "once" : std::to_string(count) + " times"; }

// Where in the manifest a level that a save keeps as it stands lies.
std::string_view manifest_level_place(std::string_view type_text) {
  static constexpr std::pair<std::string_view, std::string_view> kPlaces[] = {
      {"struct Manifest", "at its top level"},
      {"struct ManifestModel", "in \"model\""},
      {"struct ManifestState", "in \"model\".\"state\""},
      {"struct ManifestMetadata", "in \"model\".\"state\".\"metadata\""},
      {"struct ManifestScene", "in \"model\".\"state\".\"scene\""},
      {"struct AnimationLibrary", "in \"model\".\"state\".\"scene\".\"animation\""},
  };
  for (const auto& [type, place] : kPlaces) {
    if (type == type_text) return place;
  }
  return "in one of its levels";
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
    case PackageWarning::Kind::MeshKeySkipped:
      return "the mesh of object " + object + " held the unknown key " + key + " in its " +
             std::string(record_words(warning.field)) + " (" + times(warning.count) +
             "); what it holds was left out and is not saved";
    case PackageWarning::Kind::MeshValuesRepaired:
      if (warning.field == "crease") {
        return "the mesh of object " + object + " held " + std::to_string(warning.count) +
               " edge creases out of range; they were clamped";
      }
      return "the mesh of object " + object + " held " + std::to_string(warning.count) +
             " incomplete paint grids; they were completed";
    case PackageWarning::Kind::UnusableFaces:
      return "the mesh of object " + object + " has " + std::to_string(warning.count) +
             (warning.count == 1 ? " face that names" : " faces that name") +
             " missing vertices or has fewer than three corners; kept, but not shown or exported";
    case PackageWarning::Kind::UnusableEdges:
      return "the mesh of object " + object + " has " + std::to_string(warning.count) +
             (warning.count == 1 ? " edge that does" : " edges that do") + " not join two of its vertices";
    case PackageWarning::Kind::UnreferencedMeshValues:
      return "the mesh of object " + object + " is damaged: " + std::to_string(warning.count) +
             " stored values are not part of it, so parts of it may be missing";
    case PackageWarning::Kind::ManifestKeySkipped:
      return "the project's " + std::string(record_words(warning.field)) + " held the unknown key " + key + " (" +
             times(warning.count) + "); what it holds was left out and is not saved";
    case PackageWarning::Kind::ManifestValuesRepaired:
      if (warning.key.empty() && warning.field.empty()) {
        return "the project's records held " + std::to_string(warning.count) +
               " more keys or values of other kinds that were passed over or repaired";
      }
      if (warning.key.empty()) {
        return "the project's " + std::string(record_words(warning.field)) + " held incomplete values (" +
               times(warning.count) + "); they were completed";
      }
      return "the project's " + std::string(record_words(warning.field)) + " held " + key +
             " missing or out of range (" + times(warning.count) + "); it was replaced or clamped";
    case PackageWarning::Kind::UvMapsRepaired:
      return "the UV maps of object " + object + " did not match its faces; " + std::to_string(warning.count) +
             (warning.count == 1 ? " entry was" : " entries were") + " made again";
    case PackageWarning::Kind::ChecksumMismatch:
      if (warning.object_name.empty()) {
        return "the project's description (" + key +
               ") is not as it was saved (its checksum differs): the file is "
               "damaged, and values of the project may be wrong";
      }
      return "the mesh of object " + object + " is not as it was saved (its checksum differs): the file is damaged";
    case PackageWarning::Kind::ChecksumsUnreadable:
      return "the checksums of the package are damaged, so its meshes could not be checked";
    case PackageWarning::Kind::ChecksumsMisnamed:
      return "the checksums of the package are stored under a damaged name (" + key +
             "): the file is damaged; they were read from there";
    case PackageWarning::Kind::ChecksumUnmatched:
      return "the checksums of the package hold a sum for a mesh the package does not have (" + key +
             "): the file is damaged";
    case PackageWarning::Kind::ChecksumMissing:
      return "the mesh of object " + object +
             " has no checksum where the package's other meshes have one: the file is damaged";
    case PackageWarning::Kind::ManifestKeyKept:
      return "the project's manifest holds the unknown key " + key + " " +
             std::string(manifest_level_place(warning.field)) +
             ", which this version does not read: what it holds is not shown, and saving keeps it";
  }
  return "the package was damaged";
}

std::expected<LoadedPackage, PackageError> load_package_with_warnings(std::span<const std::uint8_t> bytes,
                                                                      const PackageLimits& limits) {
  // Limits keep hostile counts from asking for memory; what memory still
  // runs out on is a refusal too, never an exception out of the loader.
  try {
    return load(bytes, limits, nullptr, nullptr);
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

namespace rulka::format {
namespace {

// The editor state as read_editor_state reads it from the package's bytes,
// from the members the load found, when it can tell from them alone.
std::expected<EditorState, PackageError> editor_state_from(std::span<const std::uint8_t> bytes, LoadExtras& extras) {
  if (!extras.state_is_object) return read_loaded_editor_state(bytes);
  auto& members = extras.editor_state_members;
  if (!members) return std::unexpected(invalid_manifest(json_error_text(members.error())));
  auto state = deserialize_editor_state_value(JsonValue(std::move(*members)));
  if (!state) return std::unexpected(invalid_manifest(json_error_text(state.error())));
  state->grid = sanitize_grid_state(state->grid);
  return std::move(*state);
}

}  // namespace

std::expected<LoadedPackageFile, PackageFileError> load_package_file(const std::filesystem::path& path,
                                                                     const PackageLimits& limits) {
  auto opened = PackageFile::open(path, kMaxReadFileBytes);
  if (!opened) return std::unexpected(PackageFileError{opened.error()});
  PackageFile& file = **opened;
  LoadSource source{&file, {}};
  try {
    // Anything but a package is refused on its first bytes, whatever its
    // size.
    const std::span<const std::uint8_t> bytes = file.bytes();
    const std::span<const std::uint8_t> head = bytes.first(std::min(bytes.size(), kContainerMagic.size()));
    read_in(&source, head);
    if (!std::ranges::equal(head, kContainerMagic,
                            [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); })) {
      return std::unexpected(PackageFileError{
          PackageError{PackageError::Container{ContainerError{ContainerErrorKind::InvalidMagic, {}}}}});
    }
    LoadExtras extras;
    // What a later save keeps: all but the blobs it replaces unread. Where
    // no entry it keeps comes before the manifest (the blobs' folder sorts
    // first), the manifest is read once, into its place there, and the load
    // reads it from there; the entries after it follow once the load is
    // done. Otherwise it is built beside the meshes once the manifest tells
    // which blobs those are. Its outcome counts only where it did before,
    // after the load and the editor state.
    if (auto headers = file.read_in_headers(); !headers) {
      source.file_error = headers.error();
      throw FileReadFailed{};
    }
    const auto stored_views = parse_container_view(bytes);
    Bytes placed;  // the kept bytes as they are laid out, the manifest first
    std::size_t manifest_at = 0;
    std::size_t manifest_end = 0;
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> after_manifest;
    std::size_t stored_blobs = 0;
    bool in_place = false;
    if (stored_views) {
      const auto manifest = stored_views->find(kManifestEntry);
      in_place = manifest != stored_views->end() && manifest->second.size() <= limits.manifest_bytes;
      for (const auto& [name, data] : *stored_views) stored_blobs += is_mesh_blob_path(name) ? 1 : 0;
      for (auto it = stored_views->begin(); in_place && it != manifest; ++it) in_place = is_mesh_blob_path(it->first);
      if (in_place) {
        std::uint64_t others = 0;
        for (auto it = std::next(manifest); it != stored_views->end(); ++it) {
          after_manifest.emplace_back(*it);
          others += 10 + it->first.size() + it->second.size();
        }
        // Room for all of it, so that the manifest's bytes never move; none
        // for entries beyond what a manifest may take before the manifest
        // has been read.
        in_place = others <= limits.manifest_bytes;
        if (in_place)
          placed.reserve(static_cast<std::size_t>(12 + 10 + kManifestEntry.size() + manifest->second.size() + others));
      }
    }
    const auto place_entry = [&](std::string_view name, std::span<const std::uint8_t> data) {
      const auto le = [&](std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) placed.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
      };
      le(name.size(), 2);
      placed.insert(placed.end(), name.begin(), name.end());
      le(data.size(), 8);
      const std::size_t at = placed.size();
      placed.resize(at + data.size());
      if (auto read = file.read_into(data, placed.data() + at); !read) {
        source.file_error = read.error();
        throw FileReadFailed{};
      }
      return at;
    };
    if (in_place) {
      extras.place_manifest = [&](std::span<const std::uint8_t> manifest) {
        // A package of the manifest alone until the entries after it follow.
        placed.insert(placed.end(), kContainerMagic.begin(), kContainerMagic.end());
        placed.insert(placed.end(), {1, 0, 0, 0});
        manifest_at = place_entry(kManifestEntry, manifest);
        manifest_end = placed.size();
        return std::span<const std::uint8_t>(placed.data() + manifest_at, manifest.size());
      };
    }
    struct Kept {
      bool built = false;
      std::expected<Bytes, ContainerError> earlier;
      std::error_code read_error;
      std::exception_ptr failure;
    } kept;
    const auto build_kept = [&] {
      LoadSource own{&file, {}};
      try {
        // The entries (their headers, the manifest, the checksums) are in by now.
        const PackageEntryViews stored = *parse_container_view(bytes);
        // Sorted for a search per entry: a project of many objects has as
        // many paths as entries.
        std::vector<std::string_view> replaced = extras.replaced_paths;
        std::ranges::sort(replaced);
        PendingEntries entries;
        for (const auto& [name, data] : stored) {
          if (std::ranges::binary_search(replaced, name)) continue;
          if (manifest_end != 0 && name == kManifestEntry) {
            entries.emplace(std::string(name), PendingEntry{std::span(placed.data() + manifest_at, data.size())});
            continue;
          }
          read_in(&own, data);
          entries.emplace(std::string(name), PendingEntry{data});
        }
        kept.earlier = write_pending_entries(entries);
      } catch (const FileReadFailed&) {
        kept.read_error = own.file_error;
      } catch (...) {
        kept.failure = std::current_exception();
      }
      kept.built = true;
    };
    std::vector<std::jthread> builder;  // joined before `kept` goes
    if (!in_place) extras.replaced_known = [&] { start_helper(builder, build_kept); };
    auto loaded = load(bytes, limits, &source, &extras);
    builder.clear();
    if (!loaded) return std::unexpected(PackageFileError{std::move(loaded.error())});
    auto state = editor_state_from(
        manifest_end != 0 ? std::span<const std::uint8_t>(placed.data(), manifest_end) : bytes, extras);
    if (!state) return std::unexpected(PackageFileError{std::move(state.error())});
    if (manifest_end != 0) {
      std::vector<std::string_view> replaced = extras.replaced_paths;
      std::ranges::sort(replaced);
      replaced.erase(std::unique(replaced.begin(), replaced.end()), replaced.end());
      if (replaced.size() == stored_blobs) {
        // Every blob is replaced: the manifest and what follows it.
        for (const auto& [name, data] : after_manifest) place_entry(name, data);
        const auto count = static_cast<std::uint32_t>(1 + after_manifest.size());
        for (std::size_t i = 0; i < 4; ++i) placed[8 + i] = static_cast<std::uint8_t>(count >> (8 * i));
        kept.earlier = std::move(placed);
        kept.built = true;
      }
    }
    if (!kept.built) build_kept();  // no thread was to be had, or a blob no object names stays
    if (kept.failure) std::rethrow_exception(kept.failure);
    if (kept.read_error) return std::unexpected(PackageFileError{kept.read_error});
    if (!kept.earlier) {
      return std::unexpected(PackageFileError{PackageError{PackageError::Container{kept.earlier.error()}}});
    }
    return LoadedPackageFile{std::move(*loaded), std::move(*state), std::move(*kept.earlier)};
  } catch (const FileReadFailed&) {
    return std::unexpected(PackageFileError{source.file_error});
  } catch (const std::bad_alloc&) {
    return std::unexpected(PackageFileError{too_large("there is not enough memory")});
  } catch (const std::length_error&) {
    return std::unexpected(PackageFileError{too_large("there is not enough memory")});
  }
}

}  // namespace rulka::format
