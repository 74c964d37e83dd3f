#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "package/checksums.hpp"
#include "package/document_budget.hpp"
#include "package/mesh_blob_read.hpp"
#include "package/mesh_prefetch.hpp"
#include "package/mesh_table.hpp"
#include "package/package_file.hpp"
#include "package/package_io_load.hpp"
#include "package/package_parts.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/editor_state.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format::package_load {

void read_in(LoadSource* source, std::span<const std::uint8_t> range) {
  if (source == nullptr || source->file == nullptr) return;
  if (auto read = source->file->read_in(range); !read) {
    source->file_error = read.error();
    throw FileReadFailed{};
  }
}

namespace {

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

// The checksums saved beside the parts, when there are any. Under a damaged
// name they are damaged, and read all the same, so that what they sum is
// still checked. An entry larger than this program writes for the package's
// `blobs` is damaged too, and not read.
std::optional<PackageChecksums> read_saved_checksums(const PackageEntryViews& entries, std::size_t blobs,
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
  if (sums->second.size() <= checksums_read_bound(blobs)) {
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
// The manifest's refusal on its first bytes, when no JSON value can begin
// there: the reader stops at that byte, in those bytes as in the whole.
std::optional<PackageError> refusal_by_its_head(std::span<const std::uint8_t> range, LoadSource* source) {
  constexpr std::size_t kHead = 4096;
  const std::span<const std::uint8_t> head = range.first(std::min(range.size(), kHead));
  read_in(source, head);
  const std::string_view text = entry_text(head);
  const std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos ||
      std::string_view("{[\"-0123456789tfn").find(text[first]) != std::string_view::npos) {
    return std::nullopt;
  }
  auto read = read_manifest(text);
  if (read) return std::nullopt;
  return invalid_manifest(json_error_text(read.error()));
}

std::expected<Manifest, PackageError> read_manifest_entry(std::span<const std::uint8_t>& range, LoadSource* source,
                                                          LoadExtras* extras, PaintCellBudget& paint,
                                                          AtlasTexelBudget& atlas, ManifestReading& reading) {
  if (auto refused = refusal_by_its_head(range, source)) return std::unexpected(std::move(*refused));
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
std::vector<std::string_view> replaced_blobs(const std::vector<TableMember>& table, const PackageEntryViews& entries) {
  std::vector<std::string_view> replaced;
  for (const TableMember& member : table) {
    if ((member.match == TableMatch::Canonical || member.match == TableMatch::ByPath) &&
        is_mesh_blob_path(member.path)) {
      if (const auto stored = entries.find(member.path); stored != entries.end()) replaced.push_back(stored->first);
    }
  }
  return replaced;
}

// What a save carries over whole, before any of it is read: every entry but
// the manifest, the checksums and the blobs it replaces (blobs no object
// owns stay, whatever they hold).
std::expected<void, PackageError> check_carried_entries(const PackageEntryViews& entries,
                                                        std::vector<std::string_view> replaced,
                                                        const PackageLimits& limits) {
  std::uint64_t carried = 0;
  for (const auto& [name, data] : entries) {
    if (name != kManifestEntry && kept_by_a_save(name)) carried += data.size();
  }
  std::ranges::sort(replaced);
  const auto repeated = std::ranges::unique(replaced);
  replaced.erase(repeated.begin(), repeated.end());
  for (const std::string_view path : replaced) carried -= entries.find(path)->second.size();
  if (carried > limits.carried_entry_bytes) {
    return std::unexpected(too_large("the entries beside the manifest and the meshes are larger than " +
                                     std::to_string(limits.carried_entry_bytes) + " bytes"));
  }
  return {};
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
    } else if (auto refused = blob_head_refusal(from.file, blob->second, from.scratch)) {
      mesh = std::unexpected(std::move(*refused));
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

}  // namespace

std::expected<LoadedPackage, PackageError> load(std::span<const std::uint8_t> bytes, const PackageLimits& limits,
                                                LoadSource* source, LoadExtras* extras) {
  auto opened = open_entries(bytes, limits, source);
  if (!opened) return std::unexpected(std::move(opened.error()));
  PackageEntryViews& entries = *opened;
  std::vector<PackageWarning> dropped;
  for (auto entry = entries.begin(); entry != entries.end();) {
    if (!is_unsafe_entry_name(entry->first)) {
      ++entry;
      continue;
    }
    dropped.push_back(PackageWarning{PackageWarning::Kind::EntryDropped, {}, shown_entry_name(entry->first), 0, {}});
    entry = entries.erase(entry);
  }
  std::span<const std::uint8_t>& manifest_range = entries.find(kManifestEntry)->second;
  PackageFile* const file = source != nullptr ? source->file : nullptr;
  BlobScratch scratch;
  const std::uint64_t unstored = unstored_allowance(limits, bytes.size());
  PaintCellBudget paint{std::min(limits.paint_padding, unstored)};
  AtlasTexelBudget atlas{std::min(limits.unbacked_atlas_texels, unstored)};
  MeshBlobs blobs = mesh_blobs_of(entries);
  std::vector<PackageWarning> checksum_warnings;
  const std::optional<PackageChecksums> checksums =
      read_saved_checksums(entries, blobs.ranges.size(), source, checksum_warnings);
  const std::vector<std::uint32_t> saved_sums = saved_mesh_sums(checksums);
  // The mesh blobs are decoded ahead while the manifest is read, against the
  // whole paint budget: the manifest only spends from it.
  MeshPrefetch prefetch(std::move(blobs.ranges), paint, checksums.has_value(), file, saved_sums, limits.machine_bytes);
  ManifestReading reading;
  auto manifest = read_manifest_entry(manifest_range, source, extras, paint, atlas, reading);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  const std::string_view manifest_text = entry_text(manifest_range);

  std::vector<SceneObject>& objects = manifest->model.state.scene.objects;
  std::vector<Uuid> ids;
  ids.reserve(objects.size());
  for (const SceneObject& object : objects) ids.push_back(object.id);
  const std::vector<TableMember> table = match_mesh_table(ids, manifest->mesh_paths_by_object_id);
  std::vector<std::string_view> replaced = replaced_blobs(table, entries);
  if (auto carried = check_carried_entries(entries, replaced, limits); !carried) {
    return std::unexpected(std::move(carried.error()));
  }
  if (extras != nullptr) {
    extras->replaced_paths.insert(extras->replaced_paths.end(), replaced.begin(), replaced.end());
    if (extras->replaced_known) extras->replaced_known();
  }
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
  warnings.insert(warnings.begin(), dropped.begin(), dropped.end());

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

}  // namespace rulka::format::package_load

namespace rulka::format {

std::expected<LoadedPackage, PackageError> load_package_with_warnings(std::span<const std::uint8_t> bytes,
                                                                      const PackageLimits& limits) {
  // Limits keep hostile counts from asking for memory; what memory still
  // runs out on is a refusal too, never an exception out of the loader.
  try {
    return package_load::load(bytes, limits, nullptr, nullptr);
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
