#pragma once
// What a package expands to as it loads, counted against PackageLimits
// before the memory is taken: each object's mesh (a blob shared by several
// objects counts for each, and its copies against what the package's size
// allows), then what synchronising its UV workspace will add; the memory of
// all of it together; and that memory with what drawing the meshes will take,
// against what the machine can give.
#include <cstdint>
#include <expected>
#include <string_view>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/format/package/package_error.hpp"
#include "rulka/format/package/package_limits.hpp"

namespace rulka::format {

// The memory a mesh's records and lists take as a loaded document holds
// them, and that of the entries and atlas synchronising a UV workspace with
// `faces` faces of `corners` corners in all will leave: what DocumentBudget
// counts against PackageLimits::document_bytes.
std::uint64_t mesh_memory(const Mesh& mesh);
// The memory drawing the mesh takes besides (kDrawBytesPerTriangle per fan
// triangle of its faces).
std::uint64_t mesh_drawing_memory(const Mesh& mesh);
std::uint64_t uv_workspace_memory(const UvWorkspace& workspace, std::uint64_t faces, std::uint64_t corners);

class DocumentBudget {
 public:
  DocumentBudget(const PackageLimits& limits, std::uint64_t package_bytes)
      : limits_(limits),
        unstored_(unstored_allowance(limits, package_bytes)),
        memory_allowed_(document_memory_allowance(limits, package_bytes)) {}

  std::expected<void, PackageError> take_mesh(const Mesh& mesh);
  // `copies` more objects will hold `mesh` as well: taken once, before any
  // copy is made (take_mesh still counts each).
  std::expected<void, PackageError> take_copies(const Mesh& mesh, std::uint64_t copies);
  std::expected<void, PackageError> take_uv(const UvWorkspace& workspace, const Mesh& mesh);

 private:
  std::expected<void, PackageError> take(std::uint64_t& used, std::uint64_t amount, std::uint64_t limit,
                                         std::string_view what);

  // The document's memory, and with `drawing` the machine's.
  std::expected<void, PackageError> take_memory(std::uint64_t bytes, std::uint64_t drawing = 0);
  // Whether `bytes` more of the document and `drawing` more of the machine
  // fit, without taking them.
  std::expected<void, PackageError> fits(std::uint64_t bytes, std::uint64_t drawing) const;

  const PackageLimits& limits_;
  const std::uint64_t unstored_;
  const std::uint64_t memory_allowed_;
  std::uint64_t memory_ = 0;
  std::uint64_t machine_ = 0;  // the document's memory and its drawing's
  std::uint64_t copied_faces_ = 0;
  std::uint64_t unstored_uv_entries_ = 0;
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
