#pragma once
// A mesh blob measured before it is written, so that a package can be laid
// out at its final size and each blob written straight into it.
#include <cstdint>
#include <optional>

#include "plist/binary_emit.hpp"
#include "plist/byte_output.hpp"
#include "rulka/format/package/mesh_blob.hpp"

namespace rulka::format {

class MeshBlobEncoder {
 public:
  // Keeps a reference to `mesh`, which must not change until append_to.
  explicit MeshBlobEncoder(const Mesh& mesh);
  // The same, measuring with `scratch`, which holds nothing afterwards that
  // matters and may serve the next encoder once this one is done: a package
  // encodes its meshes one after another in the same memory.
  MeshBlobEncoder(const Mesh& mesh, BinaryPlistCounter& scratch);
  MeshBlobEncoder(const MeshBlobEncoder&) = delete;
  MeshBlobEncoder& operator=(const MeshBlobEncoder&) = delete;
  // The blob's bytes, magic included: what encode_mesh_blob returns.
  std::uint64_t size() const;
  // Appends exactly size() bytes.
  void append_to(Bytes& out) const;
  void write_to(ByteOutput& out) const;

 private:
  void measure();

  const Mesh& mesh_;
  UuidRepeatFilter repeats_;
  std::optional<BinaryPlistCounter> own_counter_;
  BinaryPlistCounter& counter_;
  PlistRef top_ = 0;
};

// What a mesh's counts tell of its list before it is written, from one
// walk over the edges and faces.
struct MeshShape {
  // Objects never shared: the dictionaries, arrays and numbers.
  std::uint64_t plain = 4;  // the root and its three lists
  // Strings given for ids, listed ids and cells, repeats included.
  std::uint64_t id_texts = 1;
  // Bytes of the plain objects but their references, and their references.
  std::uint64_t plain_bytes = 1;
  std::uint64_t slots = 8;
  std::uint64_t bound = 1024;  // mesh_blob_size_bound
};
MeshShape mesh_blob_shape(const Mesh& mesh);

// At least encode_mesh_blob(mesh).size(), from the mesh's counts alone.
std::uint64_t mesh_blob_size_bound(const Mesh& mesh);

// Working memory of append_mesh_blob, kept from one blob to the next.
// From this many ids of its records on, a mesh's sharing table (20 bytes a
// slot, a third to spare) would pass 28 MB: a filter that tells the ids
// that come once (UuidRepeatFilter) then keeps them out of it, for a walk
// over the mesh.
inline constexpr std::size_t kRecordIdsWorthARepeatFilter = std::size_t{1} << 20;

struct MeshBlobScratch {
  BinaryPlistCounter plist;
  UuidRepeatFilter repeats;
  Bytes staging;
  // Meshes with at least this many record ids are written with the filter
  // (tests lower it to write small meshes so).
  std::size_t repeat_filter_from = kRecordIdsWorthARepeatFilter;
};

// Appends the blob encode_mesh_blob returns to `out` and returns its size,
// in one walk over the mesh. The width of the list's references follows
// from its object count, known only at the end: when the mesh's counts
// settle it (they do but where the count may lie either side of 256 or
// 65,536), the blob goes straight to `out`; otherwise it is written at the
// width of the likely count (into `out` when `out` can rewind, else apart)
// and kept when the count has that width, or else measured first with
// MeshBlobEncoder. Before writing it tells
// `out` to expect about as many bytes as follow.
std::uint64_t append_mesh_blob(const Mesh& mesh, ByteOutput& out, MeshBlobScratch& scratch);
// The same with the mesh's shape, when it is at hand: a package measures
// every mesh first, and a walk over a big mesh's records costs time.
std::uint64_t append_mesh_blob(const Mesh& mesh, const MeshShape& shape, ByteOutput& out, MeshBlobScratch& scratch);

}  // namespace rulka::format
