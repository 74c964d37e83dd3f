#pragma once
// A whole project as package bytes and back. Every function here is pure:
// it reads its arguments, returns a new value and touches no file.
//
// Package layout: "manifest.json" (everything but geometry) and one mesh
// blob per object at "geometry/<UPPER-CASE OBJECT ID>.armesh", which the
// manifest's "meshPathsByObjectID" names under the upper-case id text.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/container.hpp"
#include "rulka/format/package_error.hpp"

namespace rulka::format {

inline constexpr std::string_view kManifestEntry = "manifest.json";

// "geometry/<UPPER-CASE ID>.armesh".
std::string mesh_blob_path(const Uuid& object_id);
// Whether `path` is where this program keeps mesh blobs ("geometry/...armesh").
bool is_mesh_blob_path(std::string_view path);

// Reads a package into a project model. Each object named by the mesh path
// table (looked up with the upper-case id text only) gets the mesh of its
// blob; the others keep the mesh the manifest holds. Then the model is
// repaired: UV workspaces synchronised with the meshes and copied into the
// faces' corner uvs, the animation normalised, the reference picture's
// placement clamped, the render settings sanitised, a missing unit made
// meters.
std::expected<ProjectModel, PackageError> load_package(std::span<const std::uint8_t> bytes);

// A fresh package of `model`: every object's mesh (after its UV workspace is
// synchronised) as a blob, the manifest with empty meshes in their place and
// the default editor state. Fresh ids appear in the manifest's placeholder
// meshes and in a "UVMap" added to objects without maps.
std::expected<Bytes, PackageError> build_package(const ProjectModel& model);

// build_package, merged into `earlier` (the bytes of the project's previous
// package) when given: entries and manifest members this program does not
// write survive (a thumbnail, the editor state, unknown keys); the earlier
// mesh blobs are replaced. Only "geometry/...armesh" entries named by the
// earlier table are ever removed. An object whose earlier blob the table
// names under another spelling of its id (so loading could not find it)
// and whose mesh is still the empty one loading gave it, keeps the blob's
// geometry.
std::expected<Bytes, PackageError> save_package(const ProjectModel& model,
                                                std::optional<std::span<const std::uint8_t>> earlier = std::nullopt);

}  // namespace rulka::format
