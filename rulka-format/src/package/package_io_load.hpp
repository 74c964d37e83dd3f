#pragma once
// What the package's load shares among its files: the reading of a
// package's parts, the repairs of what it read, and a file's opening.
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "package/document_budget.hpp"
#include "package/package_file.hpp"
#include "rulka/format/json/json.hpp"
#include "rulka/format/manifest/manifest.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::format::package_load {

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

// Reads `range` in from the source's file, when it is a file's; throws
// FileReadFailed when that fails.
void read_in(LoadSource* source, std::span<const std::uint8_t> range);

// The package read from its bytes, with its warnings; `source` and `extras`
// may be null.
std::expected<LoadedPackage, PackageError> load(std::span<const std::uint8_t> bytes, const PackageLimits& limits,
                                                LoadSource* source, LoadExtras* extras);

// The repairs of the model once every object has its mesh, each told when
// made.
std::expected<void, PackageError> repair_loaded_model(ProjectModel& model, DocumentBudget& budget,
                                                      std::vector<PackageWarning>& warnings);

}  // namespace rulka::format::package_load
