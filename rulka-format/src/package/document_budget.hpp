#pragma once
// What a package expands to as it loads, counted against PackageLimits
// before the memory is taken: each object's mesh (a blob shared by several
// objects counts for each), then what synchronising its UV workspace will
// add.
#include <cstdint>
#include <expected>
#include <string_view>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/format/package/package_limits.hpp"
#include "rulka/format/package_error.hpp"

namespace rulka::format {

class DocumentBudget {
 public:
  explicit DocumentBudget(const PackageLimits& limits) : limits_(limits) {}

  std::expected<void, PackageError> take_mesh(const Mesh& mesh);
  std::expected<void, PackageError> take_uv(const UvWorkspace& workspace, const Mesh& mesh);

 private:
  std::expected<void, PackageError> take(std::uint64_t& used, std::uint64_t amount, std::uint64_t limit,
                                         std::string_view what);

  const PackageLimits& limits_;
  std::uint64_t faces_ = 0;
  std::uint64_t vertices_ = 0;
  std::uint64_t edges_ = 0;
  std::uint64_t vertex_references_ = 0;
  std::uint64_t uv_entries_ = 0;
  std::uint64_t uv_corners_ = 0;
  std::uint64_t paint_cells_ = 0;
  std::uint64_t atlas_texels_ = 0;
};

PackageError too_large(std::string what);

}  // namespace rulka::format
