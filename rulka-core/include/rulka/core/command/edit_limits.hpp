#pragma once
// Refusing an edit whose result would pass the document's limits
// (rulka/core/document/document_limits.hpp) before it is computed: a command
// estimates the size of what it would make from the sizes of what it reads,
// without making any of it. The commit checks the exact result once more, so
// an estimate that falls short still never commits past a limit.
#include <cstdint>
#include <optional>
#include <span>

#include "rulka/core/command/edit_outcome.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/document_limits.hpp"
#include "rulka/core/scene/svg_shapes_import.hpp"

namespace rulka {

// The failure when the document, with `removed` taken out and `made` put in,
// would pass a limit; none when it fits.
std::optional<CommandFailure> refusal_beyond_limits(const Document& document, const DocumentSize& removed,
                                                    const DocumentSize& made);

// `size` with every measure grown or shrunk in proportion to its faces
// becoming `faces`: an object's size after an edit that keeps its make-up
// (corners per face, UV maps, paint) and changes how many faces it has.
DocumentSize scaled_to_faces(const DocumentSize& size, std::uint64_t faces);

// `objects` each with twice its faces, its make-up kept: what Mirror (a
// mirrored copy beside the mesh) and Symmetrize (a kept half, each face cut
// at most once by the plane, and its mirror image) make at most.
std::optional<CommandFailure> doubled_objects_refusal(const Document& document, const IdSet& objects);

// Subtract's result: the target with as many faces as the target and the
// cutter hold together, the cutter gone.
std::optional<CommandFailure> subtraction_refusal(const Document& document, const SceneObject& target,
                                                  const SceneObject& cutter);

// The imported shapes' objects, each with the one UV map a new object has.
std::optional<CommandFailure> svg_import_refusal(const Document& document, std::span<const SvgSolid> shapes);

}  // namespace rulka
