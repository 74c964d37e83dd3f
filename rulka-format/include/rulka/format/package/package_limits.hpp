#pragma once
// Bounds on what loading a package may expand to, far beyond any real
// project (this program's own largest benchmark project holds a million
// faces), so that a small damaged or hostile file cannot make the loader
// claim gigabytes: blobs shared by many objects, many UV maps that
// synchronising fills for every face, paint grids and atlases that their
// counts alone enlarge. Counted over the whole document as it will be held,
// after sharing; a package beyond any bound fails with PackageError::TooLarge
// before the memory is taken.
#include <algorithm>
#include <cstdint>

#include "rulka/base/atomic_write.hpp"
#include "rulka/core/document/document_limits.hpp"

namespace rulka::format {

// The counts are the document's own limits (rulka/core/document/
// document_limits.hpp), which every edit keeps to as well: whatever an edit
// commits opens again.
struct PackageLimits {
  std::uint64_t package_bytes = kMaxReadFileBytes;
  // The manifest's text, and the checksums entry's, each read whole before
  // it is parsed: checked against its declared size before a byte of it is
  // read. The manifest of the largest benchmark project (a million faces)
  // is 114 MB. The edits keep the objects' share of it within the
  // document's manifest measure, which leaves this room for the rest.
  std::uint64_t manifest_bytes = kDocumentLimits.manifest_bytes + manifest_reserve(kDocumentLimits);
  // The entries a save carries over unread (a thumbnail, entries this
  // program does not know), together: a load holds them whole for the next
  // save, so their declared sizes are judged before any of them is read.
  std::uint64_t carried_entry_bytes = std::uint64_t{128} << 20;
  std::uint64_t faces = kDocumentLimits.faces;
  std::uint64_t vertices = kDocumentLimits.vertices;
  std::uint64_t edges = kDocumentLimits.edges;
  // Vertex ids listed by faces and edges.
  std::uint64_t vertex_references = kDocumentLimits.vertex_references;
  // Face-coordinate entries of all UV maps, once synchronised (one per face
  // per map).
  std::uint64_t uv_entries = kDocumentLimits.uv_entries;
  // Corner coordinates: the faces' own and those of every map's entries.
  std::uint64_t uv_corners = kDocumentLimits.uv_corners;
  // Paint-grid cells, stored and padded.
  std::uint64_t paint_cells = kDocumentLimits.paint_cells;
  // Cells that grid counts add beyond the cells a file lists (a package this
  // program writes lists them all).
  std::uint64_t paint_padding = std::uint64_t{1} << 20;
  // Material atlas texels, and those of them no stored bytes stand behind.
  std::uint64_t atlas_texels = kDocumentLimits.atlas_texels;
  std::uint64_t unbacked_atlas_texels = std::uint64_t{1} << 26;
  // What a load builds that the file does not store grows with the file,
  // within the bounds above: copies of a blob that several objects name
  // (counted in faces), the UV map entries synchronising adds, padded paint
  // cells and unpainted atlas texels may each number `unstored_floor` plus
  // one per `bytes_per_unstored` bytes of package. A package this program
  // writes stores nearly all of them; a few kilobytes of counts once made
  // gigabytes.
  std::uint64_t unstored_floor = std::uint64_t{1} << 18;
  std::uint64_t bytes_per_unstored = 64;
  // The memory of everything above together, as the loaded document holds
  // it (records, their lists, UV maps, paint cells, atlas texels): at most
  // `document_bytes`, and at most `document_bytes_floor` plus
  // `document_bytes_per_package_byte` per byte of package. A package this
  // program writes opens in less memory than its own size (a mesh record
  // keeps its ids as 16 bytes, not as text); the factor leaves room for
  // lists a file shares, such as paint cells all naming one material.
  std::uint64_t document_bytes = std::uint64_t{6} << 30;
  std::uint64_t document_bytes_floor = std::uint64_t{256} << 20;
  std::uint64_t document_bytes_per_package_byte = 16;
  // The memory the machine can give the open: the document as above and
  // what drawing it will take besides (kDrawBytesPerTriangle per triangle of
  // its meshes). A load that would need more is refused before it takes it;
  // without a bound unless the caller has read what the machine has left.
  std::uint64_t machine_bytes = ~std::uint64_t{0};
};

// What drawing a triangle of a loaded mesh takes at its peak, beside the
// document: the renderer's scene snapshot and flat forms, the studio's
// vertices, clips and indices, the pick index and the first frame.
inline constexpr std::uint64_t kDrawBytesPerTriangle = 900;

static_assert(PackageLimits{}.manifest_bytes == std::uint64_t{2} << 30);

// The limits under which whatever keeps to `document` opens again: its
// counts, and its manifest measure with the room beside it.
constexpr PackageLimits package_limits_for(const DocumentLimits& document) {
  PackageLimits limits;
  limits.manifest_bytes = document.manifest_bytes + manifest_reserve(document);
  limits.faces = document.faces;
  limits.vertices = document.vertices;
  limits.edges = document.edges;
  limits.vertex_references = document.vertex_references;
  limits.uv_entries = document.uv_entries;
  limits.uv_corners = document.uv_corners;
  limits.paint_cells = document.paint_cells;
  limits.atlas_texels = document.atlas_texels;
  return limits;
}

// The memory a loaded package of `package_bytes` may take in all.
constexpr std::uint64_t document_memory_allowance(const PackageLimits& limits, std::uint64_t package_bytes) {
  const std::uint64_t ceiling = limits.document_bytes;
  const std::uint64_t floor = std::min(limits.document_bytes_floor, ceiling);
  const std::uint64_t per_byte = limits.document_bytes_per_package_byte;
  if (per_byte != 0 && package_bytes > (ceiling - floor) / per_byte) return ceiling;
  return floor + package_bytes * per_byte;
}

// How many of each unstored kind a package of `package_bytes` may build.
constexpr std::uint64_t unstored_allowance(const PackageLimits& limits, std::uint64_t package_bytes) {
  return limits.unstored_floor + package_bytes / (limits.bytes_per_unstored == 0 ? 1 : limits.bytes_per_unstored);
}

}  // namespace rulka::format
