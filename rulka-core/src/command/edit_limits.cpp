/*
 * Decides before an edit is made whether it would push the document past its size limits. The
 * command-specific functions estimate what an edit removes and what it makes, mostly by scaling an
 * object's size to a new face count, and refusal_beyond_limits compares the resulting total with
 * the limits. No result means the edit may go ahead.
 */
#include "rulka/core/command/edit_limits.hpp"

#include <limits>

#include "rulka/core/edit/document_size.hpp"

namespace rulka {
namespace {

// The product of two 64-bit counts fits in 128 bits, so scaling cannot overflow before its
// division.
__extension__ typedef unsigned __int128 Wide;

}  // namespace

std::optional<CommandFailure> refusal_beyond_limits(const Document& document, const DocumentSize& removed,
                                                    const DocumentSize& made) {
  // Most edits are far below the limits: the model is measured only for one
  // that could reach them.
  if (!first_exceeded(made, document.limits)) {
    bool near = false;
    // An edit that makes no more than it removes in any measure cannot raise the total, so
    // measuring the document can be skipped.
    for (std::size_t i = 0; i < kDocumentMeasureCount && !near; ++i) near = made.counts[i] > removed.counts[i];
    if (!near) return std::nullopt;
  }
  // `removed` is expected to be part of the document; it comes off before the new size is added.
  const DocumentSize after = document_size(document) - removed + made;
  if (const auto over = first_exceeded(after, document.limits)) return CommandFailure(*over);
  return std::nullopt;
}

DocumentSize scaled_to_faces(const DocumentSize& size, std::uint64_t faces) {
  const std::uint64_t from = size[DocumentMeasure::faces];
  // Without faces there is no ratio to scale by, and the division below would be by zero.
  if (from == 0) return {};
  DocumentSize scaled;
  for (std::size_t i = 0; i < kDocumentMeasureCount; ++i) {
    // Multiplies first, then divides, rounding down: a count of 100 on 6 faces scaled to 2 gives
    // 200 / 6 = 33. Results beyond 64 bits are clamped to the maximum.
    const Wide value = static_cast<Wide>(size.counts[i]) * faces / from;
    scaled.counts[i] = value > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                                         : static_cast<std::uint64_t>(value);
  }
  scaled[DocumentMeasure::faces] = faces;
  return scaled;
}

std::optional<CommandFailure> doubled_objects_refusal(const Document& document, const IdSet& objects) {
  DocumentSize removed;
  DocumentSize made;
  for (const SceneObject& object : document.model.objects) {
    if (!objects.contains(object.id)) continue;
    const DocumentSize size = object_size(object);
    removed += size;
    made += scaled_to_faces(size, 2 * std::uint64_t{object.mesh.faces.size()});
  }
  return refusal_beyond_limits(document, removed, made);
}

std::optional<CommandFailure> subtraction_refusal(const Document& document, const SceneObject& target,
                                                  const SceneObject& cutter) {
  const DocumentSize size = object_size(target);
  const std::uint64_t faces = std::uint64_t{target.mesh.faces.size()} + cutter.mesh.faces.size();
  // Both objects count as removed, and the result is estimated as the target scaled to the faces
  // of both. A target of 6 faces with a cutter of 12 is counted as three times the target.
  return refusal_beyond_limits(document, size + object_size(cutter), scaled_to_faces(size, faces));
}

std::optional<CommandFailure> svg_import_refusal(const Document& document, std::span<const SvgSolid> shapes) {
  // Each shape is measured as if it had a single UV map.
  UvWorkspace one_map;
  one_map.maps.emplace_back();
  DocumentSize made;
  for (const SvgSolid& shape : shapes) made += object_size(shape.mesh, one_map);
  return refusal_beyond_limits(document, {}, made);
}

}  // namespace rulka
