#pragma once
// The create-primitive command and the naming rule new objects share.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "rulka/base/vector.hpp"
#include "rulka/core/document/document.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/edit/commit.hpp"
#include "rulka/core/primitives/segment_limit.hpp"

namespace rulka {

enum class PrimitiveKind : std::uint8_t { box = 0, cylinder = 1, sphere = 2, capsule = 3, torus = 4 };

// The kind's mesh: the 2-unit box (segments ignored), the cylinder, the
// sphere, the capsule, or the torus with `tube_ratio` as its tube radius
// (read for the torus only). Refused for segment counts above
// kMaxSegmentCount (except for the box) and for kinds outside the five.
[[nodiscard]] std::expected<Mesh, MeshBuildError> build_primitive_mesh(PrimitiveKind kind, std::uint32_t segments,
                                                                       float tube_ratio);

// `base` when no object bears that name, otherwise "base 2", "base 3", ...,
// the first that none bears. Names compare as exact bytes.
std::string unique_object_name(std::span<const SceneObject> objects, const std::string& base);

// A refused build, or the commit's failure.
using CreatePrimitiveError = std::variant<MeshBuildError, EditError>;
std::string create_primitive_error_text(const CreatePrimitiveError& error);

// Adds one object after the last: the kind's mesh with its default UV
// workspace, named uniquely after the kind, placed at `position`, every other
// field as a new scene object has it. Committed as its own undo step (the
// stored coalescing key cleared first); the commit's follow-up leaves the new
// object alone selected and active. On failure the document is unchanged.
[[nodiscard]] std::expected<Committed, CreatePrimitiveError> create_primitive(Document& document, PrimitiveKind kind,
                                                                              std::uint32_t segments, float tube_ratio,
                                                                              Vector3 position);

}  // namespace rulka
