#pragma once
// A whole project as package bytes and back. Every function here but
// save_package_file is pure: it reads its arguments, returns a new value and
// touches no file.
//
// Package layout: "manifest.json" (everything but geometry) and one mesh
// blob per object at "geometry/<UPPER-CASE OBJECT ID>.armesh", which the
// manifest's "meshPathsByObjectID" names under the upper-case id text; and
// "mesh-checksums.json", the CRC-32 of the manifest and of each blob, which
// loading checks where they still describe the package (a package saved by
// a program that does not write them keeps a stale copy that names none of
// its objects) and which readers that do not know it pass over.
//
// Saving and loading work in about twice the package's size: the manifest
// is written and read as text without a value tree, blobs are encoded
// straight into the package and read where they lie.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "rulka/base/atomic_write.hpp"
#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_error.hpp"
#include "rulka/format/package/package_limits.hpp"

namespace rulka::format {

inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::string_view kChecksumsEntry = "mesh-checksums.json";

// "geometry/<UPPER-CASE ID>.armesh".
std::string mesh_blob_path(const Uuid& object_id);
// Whether `path` is where this program keeps mesh blobs ("geometry/...armesh").
bool is_mesh_blob_path(std::string_view path);

// Damage that loading repaired or could not repair, reported so the program
// can tell the user before anything is edited. Loading goes on after each.
struct PackageWarning {
  enum class Kind : std::uint8_t {
    // The mesh table names no object under this key, but its path is the
    // object's own blob path (a damaged key): the object got that mesh.
    MeshFoundByPath,
    // The table names the object's blob under another spelling of its id,
    // which loading does not follow: the object opens with the manifest's
    // (empty) mesh. Saving gives it the blob's mesh back unless it was edited.
    MeshUnderOtherKey,
    // Nothing in the table names the object and the manifest holds no
    // geometry for it: it opens empty.
    MeshNotFound,
    // A table member names no object: geometry in the package no object
    // shows. Saving keeps it.
    UnmatchedMesh,
    // Parent cycles, missing parents or child lists that disagree with the
    // parents were repaired (`count` objects changed).
    HierarchyRepaired,
    // Objects shared an id: `count` later ones got fresh ids, so that each
    // keeps its own mesh when the project is saved.
    RepeatedObjectIdsReplaced,
    // The object's mesh blob held `key`, the name of its record field `field`
    // with one byte changed, in `count` records: read as that field.
    MeshKeyRepaired,
    // The object's mesh blob has no list `field`: it opens without (edges are
    // made again from the faces).
    MeshListMissing,
    // The subdivision previews together held more faces than their budget
    // (kSubdivisionPreviewFaceBudget): in list order each object kept the
    // highest level that fits what the ones before it left; `count` objects
    // were lowered.
    SubdivisionLevelsLowered,
    // `count` records of type `field` in the object's mesh blob held `key`,
    // which names none of their fields: it was passed over with its value,
    // and a save does not keep it.
    MeshKeySkipped,
    // `count` values of the mesh field `field` ("crease", "paintGrid") were
    // out of range or incomplete and were clamped or completed.
    MeshValuesRepaired,
    // `count` faces of the object name vertices its mesh lacks or have
    // fewer than three corners: kept, but neither drawn nor exported.
    UnusableFaces,
    // `count` edges of the object name other than two of its vertices.
    UnusableEdges,
    // The object's mesh blob holds `count` stored values that nothing in it
    // refers to: a damaged count or reference cut them off the mesh.
    UnreferencedMeshValues,
    // `count` records of type `field` in the manifest held `key`, which
    // names none of their fields: it was passed over with its value.
    ManifestKeySkipped,
    // `count` values of `key` in the manifest's records of type `field` were
    // missing, out of range or incomplete and were replaced or clamped.
    ManifestValuesRepaired,
    // The object's UV maps did not match its faces: `count` face entries
    // were added, dropped or replaced.
    UvMapsRepaired,
    // The object's mesh blob (`key`) is not the one saved: its checksum
    // differs. It opened as it reads now.
    ChecksumMismatch,
    // The checksums stored beside the meshes could not be read, so the
    // meshes were not checked against them.
    ChecksumsUnreadable,
    // A level of the manifest (`field`: its record type, "struct Manifest"
    // for the top) held `key`, which this program does not read: what it
    // holds does not show, and a save keeps it as it stands.
    ManifestKeyKept,
    // The checksums are stored under `key`, their entry's name damaged (bytes
    // changed, added, left out or swapped, another case, a folder before it
    // or a suffix after it): the file is damaged. They were read from there.
    ChecksumsMisnamed,
    // The checksums hold a sum under the placeholder mesh id `key`, which
    // names no object's mesh: the file is damaged.
    ChecksumUnmatched,
    // The object's mesh blob (`key`) has no sum where others have: the file
    // is damaged.
    ChecksumMissing,
    // The package held an entry named `key` (as shown_entry_name gives it)
    // that this program never writes and other readers may take for
    // another: it was left out, and no save keeps it.
    EntryDropped,
  };
  Kind kind = Kind::MeshNotFound;
  std::string object_name;  // the object concerned (mesh kinds but UnmatchedMesh)
  // The table key (MeshFoundByPath, MeshUnderOtherKey, UnmatchedMesh), the
  // key found (MeshKeyRepaired, MeshKeySkipped, ManifestKeySkipped,
  // ManifestKeyKept), the field repaired (ManifestValuesRepaired), the blob's
  // path (ChecksumMismatch, ChecksumMissing), the checksums' entry
  // (ChecksumsMisnamed), the id of a sum (ChecksumUnmatched), the entry
  // left out (EntryDropped).
  std::string key;
  std::size_t count = 0;  // how many objects, records or values
  // The field read or repaired (MeshKeyRepaired, MeshListMissing,
  // MeshValuesRepaired), the record type (MeshKeySkipped, ManifestKeySkipped,
  // ManifestValuesRepaired, ManifestKeyKept).
  std::string field;
  friend bool operator==(const PackageWarning&, const PackageWarning&) = default;
};

// One line of English for the user.
std::string package_warning_text(const PackageWarning& warning);

struct LoadedPackage {
  ProjectModel model;
  std::vector<PackageWarning> warnings;
};

// Reads a package into a project model. Each object named by the mesh path
// table (looked up with the upper-case id text) gets the mesh of its blob;
// the others keep the mesh the manifest holds (see PackageWarning for the
// damage reported). Then the model is repaired: the object hierarchy made
// consistent, UV workspaces synchronised with the meshes and copied into the
// faces' corner uvs, the animation normalised, the reference picture's
// placement clamped, the render settings sanitised, a missing unit made
// meters. A package whose expanded document exceeds PackageLimits, or that
// memory cannot hold, fails with PackageError::TooLarge.
std::expected<LoadedPackage, PackageError> load_package_with_warnings(std::span<const std::uint8_t> bytes,
                                                                      const PackageLimits& limits = {});
// The model alone.
std::expected<ProjectModel, PackageError> load_package(std::span<const std::uint8_t> bytes);

// A file that could not be read or written as a package: the package's own
// error, or the system's (or the atomic write's refusal).
using PackageFileError = std::variant<PackageError, std::error_code>;

// A package opened from its file, with what opening a project needs beside
// the model.
struct LoadedPackageFile {
  LoadedPackage package;
  EditorState editor_state;  // as read_editor_state reads it from the file's bytes
  // What a later save over this file needs as its `earlier` bytes: the
  // package without the blobs such a save replaces unread, so saving over it
  // (ReadEarlier) gives the bytes saving over the whole file gives.
  Bytes earlier;
};

// Opens the package at `path`, as load_package_with_warnings and
// read_editor_state would read the file's bytes. A file that does not begin
// as a package is refused on its first bytes (PackageError::Container,
// InvalidMagic), whatever its size; a file read_file_bytes refuses gives the
// same system error. The file is read as the load needs it, each mesh blob
// into a buffer that serves the next one, so its bytes are never held whole
// beside the meshes made of them.
std::expected<LoadedPackageFile, PackageFileError> load_package_file(const std::filesystem::path& path,
                                                                     const PackageLimits& limits = {});

// A fresh package of `model`: every object's mesh (after its UV workspace is
// synchronised) as a blob, the manifest with empty meshes in their place and
// the default editor state. Fresh ids appear in the manifest's placeholder
// meshes and in a "UVMap" added to objects without maps.
std::expected<Bytes, PackageError> build_package(const ProjectModel& model);

// build_package, merged into `earlier` (the bytes of the project's previous
// package) when given: entries and manifest members this program does not
// write survive (a thumbnail, the editor state, unknown keys); the earlier
// mesh blobs are replaced. Only "geometry/...armesh" entries named by the
// earlier table are ever removed, and never geometry that no object of the
// earlier package owned (a table member naming no object whose blob decodes
// stays, with its member; moved aside when a fresh blob takes its path). An
// object whose earlier blob the table names under another spelling of its id
// (so loading could not find it) and whose mesh is still the empty one
// loading gave it, keeps the blob's geometry.
std::expected<Bytes, PackageError> save_package(const ProjectModel& model,
                                                std::optional<std::span<const std::uint8_t>> earlier = std::nullopt);

// save_package followed by write_editor_state, in one pass: the same bytes,
// without parsing and printing the whole manifest a second time.
std::expected<Bytes, PackageError> save_package(const ProjectModel& model,
                                                std::optional<std::span<const std::uint8_t>> earlier,
                                                const EditorState& editor_state);

// The package error's text, or the file error's message.
std::string package_file_error_text(const PackageFileError& error);

// How save_package_file writes the file: write_file_atomically's streamed
// form, unless a test stands in for it.
using PackageFileWriter = std::function<std::expected<void, std::error_code>(
    const std::filesystem::path&, const std::function<std::expected<void, std::error_code>(AtomicFileStream&)>&)>;

// save_package with the editor state, written straight into the file at
// `target` through the atomic write as it is encoded: the package is never
// held in memory whole. The file's bytes are those save_package returns. On
// any failure the file is left as it was.
//
// Returns what a later save over this file needs as its `earlier` bytes:
// the package without the fresh mesh blobs, its manifest without the
// objects' records but their ids (every save replaces both unread), so
// saving over it gives the same bytes as saving over the whole file, and
// it takes a small part of the file. Loading it gives no meshes.
std::expected<Bytes, PackageFileError> save_package_file(const std::filesystem::path& target, const ProjectModel& model,
                                                         std::optional<std::span<const std::uint8_t>> earlier,
                                                         const EditorState& editor_state,
                                                         const PackageFileWriter& write_file = {});

// Earlier bytes this program has read without error (a package it loaded)
// or written (what save_package_file returned): their manifest is known to
// be well-formed, so a save over them passes its members by their brackets
// instead of checking them again. The saved bytes are the same.
struct ReadEarlier {
  std::span<const std::uint8_t> bytes;
};
std::expected<Bytes, PackageFileError> save_package_file(const std::filesystem::path& target, const ProjectModel& model,
                                                         ReadEarlier earlier, const EditorState& editor_state,
                                                         const PackageFileWriter& write_file = {});

}  // namespace rulka::format
