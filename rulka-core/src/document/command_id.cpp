/*
 * Translates commands between their id value, a raw byte and a text identifier. The three
 * functions share one table in which the position is the id, so its order must follow the enum.
 * Inserting or moving an entry changes what the ids after it are called. A table shorter than the
 * command count still compiles and leaves empty names at its end, while a longer one does not
 * compile.
 */
#include "rulka/core/document/command_id.hpp"

#include <array>

namespace rulka {
namespace {

// Index = id value.
constexpr std::array<std::string_view, kCommandIdCount> kIdentifiers = {
    "move",
    "offset",
    "resize",
    "rotate",
    "alignToFace",
    "flatten",
    "relax",
    "circlify",
    "pushPull",
    "extrude",
    "inset",
    "arc",
    "cut",
    "lathe",
    "cutThrough",
    "subdivide",
    "subdivisionPreview",
    "freezeSubdivision",
    "ruler",
    "splitEdge",
    "selectEdgeLoop",
    "selectEdgeRing",
    "selectBoundary",
    "selectConnected",
    "selectCoplanar",
    "selectHardEdges",
    "selectOpenEdges",
    "growSelection",
    "shrinkSelection",
    "hideSelectedFaces",
    "unhideFaces",
    "merge",
    "connect",
    "smartPoly",
    "fill",
    "bridge",
    "loopCut",
    "edgeSlide",
    "triangulate",
    "flipNormals",
    "recalculateNormals",
    "weldVertices",
    "removeDegenerateFaces",
    "fillHoles",
    "cleanupMesh",
    "separate",
    "join",
    "mirrorX",
    "mirrorY",
    "mirrorZ",
    "symmetrizeX",
    "symmetrizeNegativeX",
    "symmetrizeY",
    "symmetrizeNegativeY",
    "symmetrizeZ",
    "symmetrizeNegativeZ",
    "solidify",
    "applyMaterial",
    "clearMaterial",
    "clearPaint",
    "clearAppearance",
    "rotateUV90",
    "flipU",
    "flipV",
    "resetUV",
    "fitUVToFace",
    "copyUV",
    "pasteUV",
    "bevel",
    "csgSubtract",
    "createBox",
    "createCylinder",
    "createSphere",
    "createCapsule",
    "createTorus",
    "duplicate",
    "array",
    "delete",
    "rotateX90",
    "rotateY90",
    "rotateZ90",
};

}  // namespace

// An id outside the table gives an empty view. Other results point at string literals and stay
// valid for the whole run.
std::string_view get_command_identifier(CommandId id) {
  const auto index = static_cast<std::size_t>(id);
  return index < kIdentifiers.size() ? kIdentifiers[index] : std::string_view{};
}

// The range is checked before the cast, so a byte equal to the command count or above gives
// nullopt.
std::optional<CommandId> command_id_from_byte(std::uint8_t value) {
  if (value >= kCommandIdCount) return std::nullopt;
  return static_cast<CommandId>(value);
}

// Matching is exact and case-sensitive: "offset" gives id 1, "Offset" gives nullopt.
std::optional<CommandId> command_id_from_identifier(std::string_view identifier) {
  for (std::size_t index = 0; index < kIdentifiers.size(); ++index) {
    if (kIdentifiers[index] == identifier) return static_cast<CommandId>(index);
  }
  return std::nullopt;
}

}  // namespace rulka
