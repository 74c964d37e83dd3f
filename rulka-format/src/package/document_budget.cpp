#include "package/document_budget.hpp"

#include <algorithm>
#include <string>

namespace rulka::format {

PackageError too_large(std::string what) { return PackageError{PackageError::TooLarge{std::move(what)}}; }

std::expected<void, PackageError> DocumentBudget::take(std::uint64_t& used, std::uint64_t amount, std::uint64_t limit,
                                                       std::string_view what) {
  if (amount > limit || used > limit - amount) {
    return std::unexpected(
        too_large("the document would hold more than " + std::to_string(limit) + " " + std::string(what)));
  }
  used += amount;
  return {};
}

namespace {

// A list's own block in the heap: its elements and the allocator's share.
constexpr std::uint64_t kBlock = 16;
// A node of a face-coordinate map: its links, the face id and the list.
constexpr std::uint64_t kMapNode = 32 + sizeof(Uuid) + sizeof(std::vector<Vector2>) + kBlock;

template <class T>
std::uint64_t list_memory(const std::vector<T>& list) {
  return list.empty() ? 0 : kBlock + list.size() * sizeof(T);
}

// The product, or the largest value when it does not fit.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > ~std::uint64_t{0} / a ? ~std::uint64_t{0} : a * b;
}

// What the budget counts of a mesh, in one walk of its edges and faces: a
// million faces make each walk costly.
struct MeshTally {
  std::uint64_t references = 0;
  std::uint64_t uvs = 0;
  std::uint64_t cells = 0;
  std::uint64_t memory = 0;
  std::uint64_t triangles = 0;
};

MeshTally tally_mesh(const Mesh& mesh) {
  MeshTally tally;
  tally.memory = sizeof(Mesh) + list_memory(mesh.vertices) + list_memory(mesh.edges) + list_memory(mesh.faces);
  for (const Edge& edge : mesh.edges) {
    tally.references += edge.vertex_ids.size();
    tally.memory += list_memory(edge.vertex_ids);
  }
  for (const Face& face : mesh.faces) {
    const std::size_t corners = face.vertex_ids.size();
    tally.references += corners;
    tally.uvs += face.uvs.size();
    tally.memory += list_memory(face.vertex_ids) + list_memory(face.uvs);
    tally.triangles += corners > 2 ? corners - 2 : 0;
    if (face.paint_grid) {
      tally.cells += face.paint_grid->cells.size();
      tally.memory += list_memory(face.paint_grid->cells);
    }
  }
  return tally;
}

std::uint64_t drawing_memory(const MeshTally& tally) { return times(tally.triangles, kDrawBytesPerTriangle); }

}  // namespace

std::uint64_t mesh_memory(const Mesh& mesh) { return tally_mesh(mesh).memory; }

namespace {

// The entries and coordinates the maps hold: a walk of every map's tree,
// which a million faces make costly, so taken once per workspace.
struct StoredUvs {
  std::uint64_t entries = 0;
  std::uint64_t corners = 0;
};

StoredUvs stored_uvs(const UvWorkspace& workspace) {
  StoredUvs stored;
  for (const UvMap& map : workspace.maps) {
    stored.entries += map.face_coordinates.size();
    for (const auto& [face_id, coordinates] : map.face_coordinates) stored.corners += coordinates.size();
  }
  return stored;
}

// Synchronising gives every map (one at least) an entry per face with a
// coordinate per corner; entries it does not touch stay as they are.
std::uint64_t uv_workspace_memory(const UvWorkspace& workspace, std::uint64_t faces, std::uint64_t corners,
                                  const StoredUvs& stored) {
  const std::uint64_t maps = std::max<std::uint64_t>(workspace.maps.size(), 1);
  const std::uint64_t entries = std::max(times(maps, faces), stored.entries);
  const std::uint64_t coordinates = std::max(times(maps, corners), stored.corners);
  std::uint64_t bytes = times(entries, kMapNode) + times(coordinates, sizeof(Vector2));
  if (workspace.material_atlas) {
    const std::uint64_t texels = std::uint64_t{workspace.material_atlas->width} * workspace.material_atlas->height;
    bytes += times(texels, sizeof(std::uint16_t)) + list_memory(workspace.material_atlas->material_ids);
  }
  return bytes;
}

}  // namespace

std::uint64_t uv_workspace_memory(const UvWorkspace& workspace, std::uint64_t faces, std::uint64_t corners) {
  return uv_workspace_memory(workspace, faces, corners, stored_uvs(workspace));
}

std::uint64_t mesh_drawing_memory(const Mesh& mesh) { return drawing_memory(tally_mesh(mesh)); }

std::expected<void, PackageError> DocumentBudget::fits(std::uint64_t bytes, std::uint64_t drawing) const {
  if (bytes > memory_allowed_ || memory_ > memory_allowed_ - bytes) {
    return std::unexpected(too_large("the document would take more than " +
                                     std::to_string(memory_allowed_ / 1'000'000) + " MB of memory"));
  }
  const std::uint64_t machine = bytes > ~std::uint64_t{0} - drawing ? ~std::uint64_t{0} : bytes + drawing;
  if (machine > limits_.machine_bytes || machine_ > limits_.machine_bytes - machine) {
    return std::unexpected(too_large("there is not enough memory"));
  }
  return {};
}

std::expected<void, PackageError> DocumentBudget::take_memory(std::uint64_t bytes, std::uint64_t drawing) {
  if (auto r = fits(bytes, drawing); !r) return r;
  memory_ += bytes;
  machine_ += bytes + drawing;
  return {};
}

std::expected<void, PackageError> DocumentBudget::take_mesh(const Mesh& mesh) {
  const MeshTally tally = tally_mesh(mesh);
  if (auto r = take(faces_, mesh.faces.size(), limits_.faces, "faces"); !r) return r;
  if (auto r = take(vertices_, mesh.vertices.size(), limits_.vertices, "vertices"); !r) return r;
  if (auto r = take(edges_, mesh.edges.size(), limits_.edges, "edges"); !r) return r;
  if (auto r = take(vertex_references_, tally.references, limits_.vertex_references, "vertex references"); !r) return r;
  if (auto r = take(uv_corners_, tally.uvs, limits_.uv_corners, "UV coordinates"); !r) return r;
  if (auto r = take(paint_cells_, tally.cells, limits_.paint_cells, "paint cells"); !r) return r;
  return take_memory(tally.memory, drawing_memory(tally));
}

std::expected<void, PackageError> DocumentBudget::take_copies(const Mesh& mesh, std::uint64_t copies) {
  const std::uint64_t faces = mesh.faces.size();
  const std::uint64_t copied = faces != 0 && copies > unstored_ / faces ? unstored_ + 1 : faces * copies;
  if (auto r = take(copied_faces_, copied, unstored_, "faces copied from meshes that several objects share"); !r) {
    return r;
  }
  if (copies == 0) return {};  // nothing more to ask for
  // The copies' memory, asked before the first is made; each is taken
  // again as its object gets it.
  const MeshTally tally = tally_mesh(mesh);
  return fits(times(tally.memory, copies), times(drawing_memory(tally), copies));
}

// Synchronising gives every map one entry per face, each with a coordinate
// per corner, and makes a map when there is none.
std::expected<void, PackageError> DocumentBudget::take_uv(const UvWorkspace& workspace, const Mesh& mesh) {
  const std::uint64_t maps = std::max<std::uint64_t>(workspace.maps.size(), 1);
  std::uint64_t corners = 0;
  for (const Face& face : mesh.faces) corners += face.vertex_ids.size();
  const StoredUvs stored = stored_uvs(workspace);
  const std::uint64_t faces = mesh.faces.size();
  if (maps > limits_.uv_entries || (faces != 0 && maps > limits_.uv_entries / faces)) {
    return take(uv_entries_, limits_.uv_entries + 1, limits_.uv_entries, "UV map entries");
  }
  if (auto r = take(uv_entries_, maps * faces, limits_.uv_entries, "UV map entries"); !r) return r;
  const std::uint64_t added = maps * faces - std::min(maps * faces, stored.entries);
  if (auto r = take(unstored_uv_entries_, added, unstored_, "UV map entries that the file does not store"); !r) {
    return r;
  }
  const std::uint64_t filled =
      corners == 0 ? 0 : (maps > limits_.uv_corners / corners ? limits_.uv_corners + 1 : maps * corners);
  if (auto r = take(uv_corners_, std::max(filled, stored.corners), limits_.uv_corners, "UV coordinates"); !r) return r;
  if (workspace.material_atlas) {
    const std::uint64_t texels = std::uint64_t{workspace.material_atlas->width} * workspace.material_atlas->height;
    if (auto r = take(atlas_texels_, texels, limits_.atlas_texels, "atlas texels"); !r) return r;
  }
  return take_memory(uv_workspace_memory(workspace, faces, corners, stored));
}

}  // namespace rulka::format
