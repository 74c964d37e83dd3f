#pragma once
// A mesh blob's binary property list read in one pass over its bytes, when
// it is laid out exactly as this program's writer lays it out (see
// mesh_blob_write.cpp): objects numbered and stored in the order of a walk
// over the mesh, each key word and each vertex id stored once where it is
// first used and referred to afterwards, every offset in the table naming
// the object that follows the one before it.
//
// Every byte the result depends on is checked, so an accepted list reads as
// the checking reader (mesh_blob_read.cpp) reads it: the same mesh, no
// repairs, the same paint budget. Anything else (another layout, a value the
// checking reader would repair or refuse, a reference this reader cannot
// follow in order) gives nothing, and the caller reads the list with the
// checking reader.
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/core/document/mesh.hpp"
#include "rulka/format/schema/paint_grid.hpp"

namespace rulka::format {

// `list` is the property list (from "bplist00" on). `budget` changes only
// when a mesh is returned.
std::optional<Mesh> read_written_mesh_layout(std::span<const std::uint8_t> list, PaintCellBudget& budget);

}  // namespace rulka::format
