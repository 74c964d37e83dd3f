/*
 * Turns a build error into short fixed text.
 */
#include "rulka/core/primitives/segment_limit.hpp"

namespace rulka {

std::string_view mesh_build_error_text(MeshBuildError error) {
  switch (error) {
    case MeshBuildError::too_many_segments: return "segment count above 256";
    case MeshBuildError::unknown_primitive: return "unknown primitive kind";
  }
  // Reached for a value outside the enumerators.
  return "unknown primitive kind";
}

}  // namespace rulka
