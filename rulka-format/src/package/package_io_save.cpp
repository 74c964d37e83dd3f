// Building a package and saving over an earlier one, in one pass each: the
// manifest text is written straight from the model (merged with the earlier
// manifest's kept members read where they lie), and every blob is encoded
// straight into the package's bytes, laid out once.
#include <algorithm>
#include <array>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "export/large_buffer.hpp"
#include "package/checksums.hpp"
#include "package/manifest_outline.hpp"
#include "package/manifest_text.hpp"
#include "package/mesh_table.hpp"
#include "package/package_parts.hpp"
#include "package/package_writer.hpp"
#include "package/stored_objects.hpp"
#include "plist/byte_output.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/core/document/hierarchy.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/format/package/mesh_blob.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {
namespace {

std::map<std::string, std::string> string_members(const std::optional<JsonValue>& table) {
  std::map<std::string, std::string> members;
  if (!table) return members;
  const auto* object = std::get_if<JsonObject>(&table->value);
  if (object == nullptr) return members;
  for (const auto& [key, value] : *object) {
    if (const auto* path = std::get_if<std::string>(&value.value)) members.emplace(key, *path);
  }
  return members;
}

bool decodes(std::span<const std::uint8_t> blob) {
  try {
    return decode_mesh_blob(blob).has_value();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// What a save does with the earlier package's mesh table: the blobs it
// removes, the geometry it carries into objects that loading left empty,
// and the members it keeps because their geometry belongs to no object.
struct EarlierTable {
  std::vector<std::string> removed_paths;
  IdMap<Mesh> recovered;
  std::map<std::string, std::string> kept;  // key -> path
};

EarlierTable sort_earlier_table(const ProjectModel& model, const ManifestOutline& outline,
                                const PackageEntryViews& entries) {
  EarlierTable result;
  const std::vector<TableMember> members = match_mesh_table(outline.object_ids, string_members(outline.mesh_table));
  const ObjectIndex model_objects = index_objects_by_id(model.objects);
  std::vector<bool> canonical(outline.object_ids.size(), false);
  for (const TableMember& member : members) {
    if (member.match == TableMatch::Canonical) canonical[member.object] = true;
  }
  auto blob = [&](const std::string& path) -> std::optional<std::span<const std::uint8_t>> {
    const auto found = entries.find(path);
    if (found == entries.end()) return std::nullopt;
    return found->second;
  };
  auto remove = [&](const TableMember& member) {
    if (is_mesh_blob_path(member.path)) result.removed_paths.push_back(member.path);
  };

  for (const TableMember& member : members) {
    switch (member.match) {
      case TableMatch::Canonical:
      case TableMatch::ByPath: remove(member); continue;
      case TableMatch::OtherSpelling: {
        // Loading looks only for the upper-case key, so the object came up
        // empty while its geometry sits in the package: unless edited since,
        // it gets the geometry back (the first spelling in key order).
        const Uuid id = outline.object_ids[member.object];
        const auto in_model = model_objects.find(id);
        if (in_model == model_objects.end()) {
          remove(member);  // deleted since
          continue;
        }
        const SceneObject& object = *in_model->second;
        if (!canonical[member.object] && is_empty(object.mesh) && !result.recovered.contains(id)) {
          if (const auto bytes = blob(member.path)) {
            try {
              if (auto mesh = decode_mesh_blob(*bytes)) {
                result.recovered.emplace(id, std::move(*mesh));
                remove(member);
                continue;
              }
            } catch (const std::bad_alloc&) {
            }
          }
        }
        break;
      }
      case TableMatch::Unmatched: break;
    }
    // Geometry no object shows: kept, table member and all, unless it is no
    // mesh at all.
    const auto bytes = blob(member.path);
    if (bytes && decodes(*bytes)) {
      result.kept.emplace(member.key, member.path);
    } else {
      remove(member);
    }
  }
  return result;
}

constexpr std::array<std::string_view, 1> kSceneObjectsMember{"objects"};

// The scene's objects list as a save over a package reads it (ids alone).
std::string object_ids_text(std::span<const StoredObject> objects) {
  return build_stored_text([&](JsonEmitter& out) {
    out.begin_array();
    for (const StoredObject& stored : objects) {
      out.begin_object();
      out.key("id");
      out.uuid_value(stored.object->id);
      out.end_object();
    }
    out.end_array();
  });
}

// A manifest's text handed over in pieces, passed on with the value of one
// range (`spans`, the first of them; it may be given its end only after its
// first bytes came) replaced by `replacement`.
class ObjectsLeftOut {
 public:
  ObjectsLeftOut(const std::vector<ValueRange>& spans, std::string replacement)
      : spans_(spans), replacement_(std::move(replacement)) {}
  void add(std::span<const std::uint8_t> piece, ByteOutput& out) {
    std::size_t at = 0;
    while (at < piece.size()) {
      const std::uint64_t position = offset_ + at;
      const std::size_t left = piece.size() - at;
      if (spans_.empty() || position < spans_.front().begin) {
        const std::size_t n =
            spans_.empty() ? left
                           : static_cast<std::size_t>(std::min<std::uint64_t>(left, spans_.front().begin - position));
        out.append(piece.subspan(at, n));
        at += n;
        continue;
      }
      if (!replaced_) {
        out.append(text_bytes(replacement_));
        replaced_ = true;
      }
      const std::uint64_t end = spans_.front().end;
      if (position >= end) {
        out.append(piece.subspan(at));
        break;
      }
      at += static_cast<std::size_t>(std::min<std::uint64_t>(left, end - position));
    }
    offset_ += piece.size();
  }

 private:
  const std::vector<ValueRange>& spans_;
  std::string replacement_;
  std::uint64_t offset_ = 0;
  bool replaced_ = false;
};

// Below this many faces in all, the UV states are checked after the earlier
// manifest is outlined, on the same thread (without an earlier package, on
// this thread alone).
constexpr std::size_t kFacesWorthABesideCheck = 20'000;

std::size_t faces_in(const ProjectModel& model) {
  std::size_t faces = 0;
  for (const SceneObject& object : model.objects) faces += object.mesh.faces.size();
  return faces;
}

// Lays out the package's entries and hands them to `emit`, which writes
// them (into memory or a file) and returns what it returns.
template <class Emit>
std::expected<void, PackageError> write_package(const ProjectModel& model,
                                                std::optional<std::span<const std::uint8_t>> earlier,
                                                const EditorState* editor_state, Emit&& emit,
                                                bool earlier_read = false) {
  PendingEntries entries;
  std::optional<ManifestOutline> outline;
  EarlierTable table;
  std::map<std::string, std::span<const std::uint8_t>> kept_blobs;  // key -> bytes
  // Whether each object's UV state is stored as it is. On a big mesh that
  // check takes as long as outlining the earlier manifest, so the two run
  // side by side.
  std::vector<char> uv_in_sync(model.objects.size(), 0);
  std::exception_ptr check_failure;
  const auto check_uv_states = [&] {
    try {
      for (std::size_t i = 0; i < model.objects.size(); ++i) {
        uv_in_sync[i] = uv_workspace_in_sync(model.objects[i].uv_workspace, model.objects[i].mesh) ? 1 : 0;
      }
    } catch (...) {
      check_failure = std::current_exception();
    }
  };
  std::optional<std::jthread> checker;
  if (earlier && faces_in(model) >= kFacesWorthABesideCheck) {
    try {
      checker.emplace(check_uv_states);
    } catch (const std::system_error&) {
      // checked below, on this thread
    }
  }
  if (earlier) {
    auto old_entries = parse_container_view(*earlier);
    if (!old_entries) return std::unexpected(PackageError{PackageError::Container{std::move(old_entries.error())}});
    const auto manifest = old_entries->find(kManifestEntry);
    if (manifest == old_entries->end()) return std::unexpected(PackageError{PackageError::MissingManifest{}});
    if (earlier_read) {
      outline = outline_checked_manifest(entry_text(manifest->second));
    } else {
      auto read = outline_manifest(entry_text(manifest->second));
      if (!read) return std::unexpected(invalid_manifest(json_error_text(read.error())));
      outline = std::move(*read);
    }
    table = sort_earlier_table(model, *outline, *old_entries);
    for (const auto& [key, path] : table.kept) kept_blobs.emplace(key, old_entries->at(path));
    for (const std::string& path : table.removed_paths) old_entries->erase(path);
    for (const auto& [path, bytes] : *old_entries) {
      if (kept_by_a_save(path)) entries.emplace(std::string(path), PendingEntry{bytes});
    }
  }

  if (checker) {
    checker.reset();  // joined
  } else if (!earlier && faces_in(model) >= kFacesWorthABesideCheck) {
    // Nothing to run beside it: the objects are checked on every core.
    run_indexed(model.objects.size(), helpers_for_pieces(model.objects.size()), [&](std::size_t i) {
      const SceneObject& object = model.objects[i];
      uv_in_sync[i] = uv_workspace_in_sync(object.uv_workspace, object.mesh) ? 1 : 0;
    });
  } else {
    check_uv_states();
  }
  if (check_failure) std::rethrow_exception(check_failure);
  const std::vector<StoredObject> objects = prepare_stored_objects(model, std::move(table.recovered), uv_in_sync);
  ManifestSources sources;
  sources.model = &model;
  sources.objects = objects;
  sources.earlier = outline ? &*outline : nullptr;
  sources.editor_state = editor_state;
  // Each fresh blob's checksum, filed under its object's placeholder mesh.
  std::vector<std::uint32_t> blob_crcs(objects.size(), 0);
  std::map<std::string, std::size_t> blob_owner;  // path -> object
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const StoredObject& stored = objects[i];
    std::string path = mesh_blob_path(stored.object->id);
    sources.mesh_paths.insert_or_assign(to_upper_uuid_string(stored.object->id), path);
    blob_owner.insert_or_assign(path, i);
    PendingEntry blob{{}, stored.mesh};
    blob.crc = &blob_crcs[i];
    entries.insert_or_assign(std::move(path), std::move(blob));  // a repeated id: the last object
  }
  // Kept geometry stays where it is unless its entry went with another
  // member or a fresh blob took its place; then it moves aside.
  for (const auto& [key, path] : table.kept) {
    if (sources.mesh_paths.contains(key)) continue;
    const std::span<const std::uint8_t> bytes = kept_blobs.at(key);
    const auto at = entries.find(path);
    std::string place = path;
    if (at == entries.end() || at->second.mesh != nullptr || at->second.bytes.data() != bytes.data()) {
      place.clear();
      for (std::size_t n = 1; place.empty() || entries.contains(place); ++n) {
        place = "geometry/UNMATCHED-" + std::to_string(n) + ".armesh";
      }
      entries.emplace(place, PendingEntry{bytes});
    }
    sources.mesh_paths.emplace(key, std::move(place));
  }

  // The manifest text goes straight into the package as it is written, and
  // is summed on the way (but for the editor-state members' values).
  bool manifest_written = true;
  MemberSpans editor_spans{kEditorStateMembers, {}};
  sources.editor_spans = &editor_spans;
  MemberSpans scene_spans{kSceneObjectsMember, {}};
  sources.scene_spans = &scene_spans;
  // What a later save over a file needs of its manifest, without the bulk
  // of it: the objects' records, which every save writes afresh, reduced
  // to their ids.
  ObjectsLeftOut kept_manifest(scene_spans.found, object_ids_text(objects));
  std::uint32_t manifest_crc = 0;
  PendingEntry manifest;
  manifest.size_hint = package_manifest_size_estimate(sources);
  manifest.write_ahead = true;
  manifest.keep = [&kept_manifest](std::span<const std::uint8_t> piece, ByteOutput& kept) {
    kept_manifest.add(piece, kept);
  };
  manifest.write = [&](ByteOutput& out) {
    ExcludingCrc crc(editor_spans.found);
    manifest_written = write_package_manifest(sources, [&out, &crc](std::string_view text) {
      crc.add(text);
      out.append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      return true;
    });
    manifest_crc = crc.crc();
  };
  entries.insert_or_assign(std::string(kManifestEntry), std::move(manifest));
  // The checksums follow the manifest and the blobs in path order, so they
  // are known when it is written. Without objects nothing could tell them
  // stale, so there are none.
  if (objects.empty()) {
    entries.erase(std::string(kChecksumsEntry));
    auto emitted = emit(entries);
    if (emitted && !manifest_written) return std::unexpected(invalid_manifest("manifest members out of key order"));
    return emitted;
  }
  PendingEntry checksums;
  checksums.size_hint = checksums_text_bound(objects.size());
  checksums.write = [&](ByteOutput& out) {
    PackageChecksums sums;
    sums.manifest = manifest_crc;
    for (const auto& [path, i] : blob_owner) sums.meshes.emplace(objects[i].placeholder.id, blob_crcs[i]);
    const std::string text = checksums_text(sums);
    out.append(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  entries.insert_or_assign(std::string(kChecksumsEntry), std::move(checksums));
  auto emitted = emit(entries);
  if (emitted && !manifest_written) return std::unexpected(invalid_manifest("manifest members out of key order"));
  return emitted;
}

std::unexpected<PackageError> container_failure(ContainerError error) {
  return std::unexpected(PackageError{PackageError::Container{std::move(error)}});
}

std::expected<Bytes, PackageError> package_in_memory(const ProjectModel& model,
                                                     std::optional<std::span<const std::uint8_t>> earlier,
                                                     const EditorState* editor_state) {
  Bytes result;
  auto done = write_package(model, earlier, editor_state,
                            [&](const PendingEntries& entries) -> std::expected<void, PackageError> {
                              auto bytes = write_pending_entries(entries);
                              if (!bytes) return container_failure(std::move(bytes.error()));
                              result = std::move(*bytes);
                              return {};
                            });
  if (!done) return std::unexpected(std::move(done.error()));
  return result;
}

// The package's bytes into the atomic write's temporary file.
class AtomicStreamOutput final : public ByteOutput {
 public:
  explicit AtomicStreamOutput(AtomicFileStream& stream) : stream_(stream) {}
  // A failure sticks in the stream, which the save checks at the end.
  void append(std::span<const std::uint8_t> bytes) override { (void)stream_.write(bytes); }
  void overwrite(std::uint64_t position, std::span<const std::uint8_t> bytes) override {
    (void)stream_.overwrite(position, bytes);
  }
  std::uint64_t position() const override { return stream_.size(); }

 private:
  AtomicFileStream& stream_;
};

}  // namespace

std::expected<Bytes, PackageError> build_package(const ProjectModel& model) {
  return package_in_memory(model, std::nullopt, nullptr);
}

std::expected<Bytes, PackageError> save_package(const ProjectModel& model,
                                                std::optional<std::span<const std::uint8_t>> earlier) {
  return package_in_memory(model, earlier, nullptr);
}

std::expected<Bytes, PackageError> save_package(const ProjectModel& model,
                                                std::optional<std::span<const std::uint8_t>> earlier,
                                                const EditorState& editor_state) {
  return package_in_memory(model, earlier, &editor_state);
}

namespace {

std::expected<Bytes, PackageFileError> save_file(const std::filesystem::path& target, const ProjectModel& model,
                                                 std::optional<std::span<const std::uint8_t>> earlier,
                                                 bool earlier_read, const EditorState& editor_state,
                                                 const PackageFileWriter& write_file) {
  std::optional<PackageError> package_failure;
  Bytes retained;
  auto produce = [&](AtomicFileStream& stream) -> std::expected<void, std::error_code> {
    auto done = write_package(
        model, earlier, &editor_state,
        [&](const PendingEntries& entries) -> std::expected<void, PackageError> {
          AtomicStreamOutput out(stream);
          // What the next save over this file needs, written
          // alongside: all but the fresh blobs and the objects'
          // records, which it replaces unread. Its size is
          // known only once written, and small beside the
          // package: it grows as it needs.
          VectorOutput others(retained);
          if (auto ok = write_pending_entries(entries, out, &others); !ok) {
            return container_failure(std::move(ok.error()));
          }
          return {};
        },
        earlier_read);
    if (!done) {
      package_failure = std::move(done.error());
      return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    }
    if (stream.error()) return std::unexpected(stream.error());
    return {};
  };
  auto written = write_file ? write_file(target, produce) : write_file_atomically(target, produce);
  if (package_failure) return std::unexpected(PackageFileError{std::move(*package_failure)});
  if (!written) return std::unexpected(PackageFileError{written.error()});
  return retained;
}

}  // namespace

std::expected<Bytes, PackageFileError> save_package_file(const std::filesystem::path& target, const ProjectModel& model,
                                                         std::optional<std::span<const std::uint8_t>> earlier,
                                                         const EditorState& editor_state,
                                                         const PackageFileWriter& write_file) {
  return save_file(target, model, earlier, false, editor_state, write_file);
}

std::expected<Bytes, PackageFileError> save_package_file(const std::filesystem::path& target, const ProjectModel& model,
                                                         ReadEarlier earlier, const EditorState& editor_state,
                                                         const PackageFileWriter& write_file) {
  return save_file(target, model, earlier.bytes, true, editor_state, write_file);
}

std::string package_file_error_text(const PackageFileError& error) {
  if (const auto* package = std::get_if<PackageError>(&error)) return package_error_text(*package);
  return std::get<std::error_code>(error).message();
}

}  // namespace rulka::format
