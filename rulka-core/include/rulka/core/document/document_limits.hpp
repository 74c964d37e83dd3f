#pragma once
// The most a project may hold. Opening a package refuses one that would hold
// more (rulka-format's PackageLimits take these values), and every edit
// refuses to go past them, so that whatever is committed saves and opens
// again. Far beyond any real project: this program's own largest benchmark
// project holds a million faces.
//
// Each measure counts the whole document as a save writes it and a load then
// holds it: every object's mesh and UV workspace synchronised, which gives a
// workspace at least one map, every map one entry per face with a coordinate
// per corner and every face its corners' own coordinates, and every paint
// grid all its cells.
//
// The counts alone do not bound the file: the manifest, which a load reads
// whole and refuses past its own size limit, holds every map's coordinates
// as text. So the last measure is the most text the objects' share of the
// manifest can take, every number at its longest, and its limit leaves room
// below the load's for what no object holds (materials, layers, animation,
// the reference picture).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

enum class DocumentMeasure : std::uint8_t {
  faces = 0,
  vertices = 1,
  edges = 2,
  vertex_references = 3,  // vertex ids listed by faces and edges
  uv_entries = 4,         // face entries of all UV maps, once synchronised
  uv_corners = 5,         // corner coordinates: the faces' own and those of every map's entries
  paint_cells = 6,        // paint-grid cells
  atlas_texels = 7,       // material atlas texels
  manifest_bytes = 8,     // the objects' manifest text at most
};
inline constexpr std::size_t kDocumentMeasureCount = 9;

struct DocumentLimits {
  std::uint64_t faces = std::uint64_t{1} << 22;
  std::uint64_t vertices = std::uint64_t{1} << 23;
  std::uint64_t edges = std::uint64_t{1} << 23;
  std::uint64_t vertex_references = std::uint64_t{1} << 25;
  std::uint64_t uv_entries = std::uint64_t{1} << 23;
  std::uint64_t uv_corners = std::uint64_t{1} << 26;
  std::uint64_t paint_cells = std::uint64_t{1} << 25;
  std::uint64_t atlas_texels = std::uint64_t{1} << 28;
  std::uint64_t manifest_bytes = (std::uint64_t{2} << 30) - (std::uint64_t{128} << 20);

  std::uint64_t of(DocumentMeasure measure) const;
};
inline constexpr DocumentLimits kDocumentLimits{};

// The word a message names a measure by ("faces", "UV coordinates").
std::string_view document_measure_name(DocumentMeasure measure);

// Counts of every measure. Sums and products saturate; a difference stops
// at zero.
struct DocumentSize {
  std::array<std::uint64_t, kDocumentMeasureCount> counts{};

  std::uint64_t& operator[](DocumentMeasure m) { return counts[static_cast<std::size_t>(m)]; }
  std::uint64_t operator[](DocumentMeasure m) const { return counts[static_cast<std::size_t>(m)]; }
  DocumentSize& operator+=(const DocumentSize& other);
  DocumentSize& operator-=(const DocumentSize& other);
  friend DocumentSize operator+(DocumentSize a, const DocumentSize& b) { return a += b; }
  friend DocumentSize operator-(DocumentSize a, const DocumentSize& b) { return a -= b; }
  DocumentSize times(std::uint64_t factor) const;
  // Whether some measure of this is above the same of `other`.
  bool exceeds_somewhere(const DocumentSize& other) const;
  friend bool operator==(const DocumentSize&, const DocumentSize&) = default;
};

// The manifest room left beside the objects' measure for what no object
// holds: a load accepts a manifest of `limits.manifest_bytes` plus this.
constexpr std::uint64_t manifest_reserve(const DocumentLimits& limits) { return limits.manifest_bytes / 15; }

// One object: its mesh with the workspace that goes with it.
DocumentSize object_size(const Mesh& mesh, const UvWorkspace& workspace);

// An object's share of the manifest text at most, from its counts: its
// record, every map's entries, coordinates and seams (each map's own seams,
// or at most `seam_edges` where an edit may make more), its atlas, and the
// ids a selection or the hidden faces may list.
struct ObjectCounts {
  std::uint64_t faces = 0;
  std::uint64_t vertices = 0;
  std::uint64_t edges = 0;
  std::uint64_t uv_entries = 0;
  std::uint64_t uv_coordinates = 0;
  std::optional<std::uint64_t> seam_edges = std::nullopt;
};
std::uint64_t manifest_text_bound(const ObjectCounts& counts, const UvWorkspace& workspace);
inline DocumentSize object_size(const SceneObject& object) { return object_size(object.mesh, object.uv_workspace); }
// Every object of the model.
DocumentSize model_size(const ProjectModel& model);

// A measure past its limit: how much the document would hold, and the most.
struct DocumentLimitExceeded {
  DocumentMeasure measure = DocumentMeasure::faces;
  std::uint64_t size = 0;
  std::uint64_t limit = 0;
  friend bool operator==(const DocumentLimitExceeded&, const DocumentLimitExceeded&) = default;
};

// The first measure, in the order above, that is past its limit.
std::optional<DocumentLimitExceeded> first_exceeded(const DocumentSize& size,
                                                    const DocumentLimits& limits = kDocumentLimits);

}  // namespace rulka
