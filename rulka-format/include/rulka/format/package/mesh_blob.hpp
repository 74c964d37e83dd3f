#pragma once
// Mesh blobs: "ARMESH1\n" followed by the mesh as a property list, one
// container entry per scene object. The writer produces the binary form; the
// reader takes binary, XML and old-style ASCII property lists.
//
// The property-list form uses the mesh records' keys. Records are
// dictionaries; absent optional fields ("materialID", "paintGrid", a zero
// "crease") are left out; numbers keep their kinds (reals for floats,
// integers for grid counts); a paint-grid cell is the material's id string or
// "$null" for an unpainted cell. Every failure is PackageError::InvalidMesh.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_error.hpp"
#include "rulka/format/plist/plist.hpp"
#include "rulka/format/schema/paint_grid.hpp"

namespace rulka::format {

inline constexpr std::string_view kMeshBlobMagic{"ARMESH1\n", 8};

std::expected<Bytes, PackageError> encode_mesh_blob(const Mesh& mesh);

// Creases are clamped into 0..1 and paint grids normalised; ids are neither
// checked for uniqueness nor looked up.
std::expected<Mesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry);
// As above, drawing paint-grid padding from a budget the caller shares across
// all blobs of one package.
std::expected<Mesh, PackageError> decode_mesh_blob(std::span<const std::uint8_t> entry, PaintCellBudget& budget);

// Damage the reading of a blob went past, of a kind the writer never makes.
// The reader otherwise skips unknown keys and takes a missing list as empty,
// so one flipped bit in a key would lose what it names without a word.
struct MeshBlobRepair {
  enum class Kind : std::uint8_t {
    // `key` is the name of the record field `field` with one byte changed,
    // in a record that lacks that field: it was read as that field.
    DamagedKey,
    // The mesh has no list `field` ("vertices", "edges" or "faces"): it is
    // empty; missing edges are made again from the faces (fresh ids, no
    // creases).
    MissingList,
    // Records of type `field` ("struct Face") held `key`, which no field of
    // theirs is named: it was passed over with its value.
    SkippedKey,
    // Values of the field `field` ("crease", "paintGrid") out of their range
    // or incomplete were clamped or completed.
    RepairedValue,
    // Faces that name a vertex the mesh does not have, or have fewer than
    // three corners: they are kept, but not drawn or exported.
    UnusableFaces,
    // Edges that name other than two vertices of the mesh.
    UnusableEdges,
    // Stored values of the list that nothing in it refers to: a writer
    // leaves none, so a count or a reference was damaged and what it cut
    // off is not in the mesh.
    UnreferencedValues,
  };
  Kind kind = Kind::MissingList;
  std::string key;
  std::string field;
  std::size_t count = 0;  // records it was found in (values, for UnreferencedValues)
  friend bool operator==(const MeshBlobRepair&, const MeshBlobRepair&) = default;
};
struct DecodedMesh {
  Mesh mesh;
  std::vector<MeshBlobRepair> repairs;
};
// decode_mesh_blob, with what it repaired.
std::expected<DecodedMesh, PackageError> decode_mesh_blob_repairing(std::span<const std::uint8_t> entry,
                                                                    PaintCellBudget& budget);

// Paint-grid cells travel between the record code and the stored strings as
// one-entry dictionaries: "Some" -> id string, or "None" -> "". Writing turns
// those into the id string or "$null"; reading turns "$null" into "None"
// and any other string into "Some". Only root.faces[].paintGrid.cells[] is
// visited; parts of another shape are left alone.
enum class OptionalFieldDirection : std::uint8_t { Writing, Reading };
void rewrite_optional_fields(PlistValue& root, OptionalFieldDirection direction);

// A mesh from a parsed tree; a paint-grid cell may be a stored string or in
// the dictionary form above. The error is the message InvalidMesh carries.
std::expected<Mesh, std::string> mesh_from_plist_value(const PlistValue& root, PaintCellBudget& budget);

}  // namespace rulka::format
