#pragma once
// A project that uses every stored feature, already in the shape loading
// repairs toward (UV maps in step with the meshes, animation normalised,
// values in range), so that a save and a load must give it back unchanged.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rulka/core/document/project_model.hpp"
#include "rulka/format/container/container.hpp"

namespace rulka::format::testing {

ProjectModel full_project();

// A project of `objects` quad grids holding `faces_per_object` faces each.
ProjectModel grid_project(std::size_t objects, std::size_t faces_per_object);

// Package helpers.
PackageEntries entries_of(std::span<const std::uint8_t> bytes);
Bytes package_of(const PackageEntries& entries);
std::string manifest_text(std::span<const std::uint8_t> bytes);
Bytes with_manifest(std::span<const std::uint8_t> bytes, std::string_view manifest);
// The package without its checksums entry, as a program that does not write
// them stores it.
Bytes without_checksums(std::span<const std::uint8_t> bytes);

}  // namespace rulka::format::testing
