#include "rulka/core/document/document_limits.hpp"

#include <algorithm>
#include <limits>

namespace rulka {
namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return b > kMost - a ? kMost : a + b; }
std::uint64_t times(std::uint64_t a, std::uint64_t b) { return a != 0 && b > kMost / a ? kMost : a * b; }

// The longest text the manifest's writer gives each thing, a separator
// included: an id in a list (the selection's, the hidden faces', a child's)
// in quotes; a map's face entry ("ID",[...]) without its coordinates; a
// coordinate {"x":N,"y":N} with numbers of at most 24 characters; a seam
// {"firstVertexID":"ID","secondVertexID":"ID"}; a map's members beside its
// name, which may escape every byte as six; an object's record beside its
// lists; four base64 characters for every three texel bytes.
constexpr std::uint64_t kIdText = 39;
constexpr std::uint64_t kFaceEntryText = 42;
constexpr std::uint64_t kCoordinateText = 12 + 2 * 24;
constexpr std::uint64_t kSeamText = 113;
constexpr std::uint64_t kMapText = 128;
constexpr std::uint64_t kNameByteText = 6;
constexpr std::uint64_t kObjectText = 4096;
constexpr std::uint64_t kAtlasText = 256;

}  // namespace

// Its counts' entries and coordinates are those of the maps once
// synchronised.

std::uint64_t manifest_text_bound(const ObjectCounts& counts, const UvWorkspace& workspace) {
  std::uint64_t bytes = kObjectText;
  bytes = plus(bytes, times(kIdText, plus(times(2, counts.faces), plus(counts.vertices, counts.edges))));
  bytes = plus(bytes, times(kFaceEntryText, counts.uv_entries));
  bytes = plus(bytes, times(kCoordinateText, counts.uv_coordinates));
  for (const UvMap& map : workspace.maps) {
    bytes = plus(bytes, kMapText + kNameByteText * map.name.size());
    bytes = plus(bytes, times(kSeamText, counts.seam_edges ? *counts.seam_edges : map.seam_edges.size()));
  }
  if (workspace.maps.empty()) bytes = plus(bytes, kMapText + kNameByteText * 8);  // the map synchronising adds
  if (const auto& atlas = workspace.material_atlas) {
    const std::uint64_t texel_bytes = 2 * std::uint64_t{atlas->width} * atlas->height;
    bytes = plus(bytes, kAtlasText + times(kIdText, atlas->material_ids.size()) + (texel_bytes + 2) / 3 * 4);
  }
  return bytes;
}

std::uint64_t DocumentLimits::of(DocumentMeasure measure) const {
  switch (measure) {
    case DocumentMeasure::faces: return faces;
    case DocumentMeasure::vertices: return vertices;
    case DocumentMeasure::edges: return edges;
    case DocumentMeasure::vertex_references: return vertex_references;
    case DocumentMeasure::uv_entries: return uv_entries;
    case DocumentMeasure::uv_corners: return uv_corners;
    case DocumentMeasure::paint_cells: return paint_cells;
    case DocumentMeasure::atlas_texels: return atlas_texels;
    case DocumentMeasure::manifest_bytes: return manifest_bytes;
  }
  return 0;
}

std::string_view document_measure_name(DocumentMeasure measure) {
  switch (measure) {
    case DocumentMeasure::faces: return "faces";
    case DocumentMeasure::vertices: return "vertices";
    case DocumentMeasure::edges: return "edges";
    case DocumentMeasure::vertex_references: return "vertex references";
    case DocumentMeasure::uv_entries: return "UV map entries";
    case DocumentMeasure::uv_corners: return "UV coordinates";
    case DocumentMeasure::paint_cells: return "paint cells";
    case DocumentMeasure::atlas_texels: return "atlas texels";
    case DocumentMeasure::manifest_bytes: return "bytes of manifest text";
  }
  return "elements";
}

DocumentSize& DocumentSize::operator+=(const DocumentSize& other) {
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = plus(counts[i], other.counts[i]);
  return *this;
}

DocumentSize& DocumentSize::operator-=(const DocumentSize& other) {
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] -= std::min(counts[i], other.counts[i]);
  return *this;
}

DocumentSize DocumentSize::times(std::uint64_t factor) const {
  DocumentSize out;
  for (std::size_t i = 0; i < counts.size(); ++i) out.counts[i] = rulka::times(counts[i], factor);
  return out;
}

bool DocumentSize::exceeds_somewhere(const DocumentSize& other) const {
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > other.counts[i]) return true;
  }
  return false;
}

// As the package load counts what a save wrote: the save synchronises the
// workspace first, so the maps' entries and coordinates follow from the
// faces and their corners.
DocumentSize object_size(const Mesh& mesh, const UvWorkspace& workspace) {
  DocumentSize size;
  using M = DocumentMeasure;
  size[M::faces] = mesh.faces.size();
  size[M::vertices] = mesh.vertices.size();
  size[M::edges] = mesh.edges.size();
  std::uint64_t references = 0;
  std::uint64_t corners = 0;
  std::uint64_t cells = 0;
  for (const Edge& edge : mesh.edges) references += edge.vertex_ids.size();
  for (const Face& face : mesh.faces) {
    corners += face.vertex_ids.size();
    // A load holds a grid's every cell, listed or not.
    if (face.paint_grid) cells = plus(cells, times(face.paint_grid->columns, face.paint_grid->rows));
  }
  size[M::vertex_references] = references + corners;
  const std::uint64_t maps = std::max<std::uint64_t>(workspace.maps.size(), 1);
  size[M::uv_entries] = times(maps, mesh.faces.size());
  size[M::uv_corners] = plus(corners, times(maps, corners));
  size[M::paint_cells] = cells;
  if (workspace.material_atlas) {
    size[M::atlas_texels] = std::uint64_t{workspace.material_atlas->width} * workspace.material_atlas->height;
  }
  size[M::manifest_bytes] = manifest_text_bound({.faces = mesh.faces.size(),
                                                 .vertices = mesh.vertices.size(),
                                                 .edges = mesh.edges.size(),
                                                 .uv_entries = size[M::uv_entries],
                                                 .uv_coordinates = times(maps, corners)},
                                                workspace);
  return size;
}

DocumentSize model_size(const ProjectModel& model) {
  DocumentSize size;
  for (const SceneObject& object : model.objects) size += object_size(object);
  return size;
}

std::optional<DocumentLimitExceeded> first_exceeded(const DocumentSize& size, const DocumentLimits& limits) {
  for (std::size_t i = 0; i < kDocumentMeasureCount; ++i) {
    const auto measure = static_cast<DocumentMeasure>(i);
    if (size[measure] > limits.of(measure)) return DocumentLimitExceeded{measure, size[measure], limits.of(measure)};
  }
  return std::nullopt;
}

}  // namespace rulka
