#pragma once
// Where the transform gizmo stands and how its axes point, asked every frame
// the gizmo is shown. Reading only.
#include <cstdint>
#include <optional>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/transform_reference.hpp"
#include "rulka/core/command/transform_snapshot.hpp"
#include "rulka/core/document/document.hpp"

namespace rulka {

// Values other than these act as world.
enum class TransformAxisSpace : std::uint8_t { world = 0, local = 1, selection = 2, view = 3 };

struct TransformFrame {
  Vector3 pivot{};  // world space
  Vector3 axis_x{1, 0, 0};
  Vector3 axis_y{0, 1, 0};
  Vector3 axis_z{0, 0, 1};
  friend constexpr bool operator==(const TransformFrame&, const TransformFrame&) = default;
};

// The view's X, Y and Z axes, in world space.
struct ViewAxes {
  Vector3 x{1, 0, 0};
  Vector3 y{0, 1, 0};
  Vector3 z{0, 0, 1};
};

// The pivot of capture_transform_snapshot for `center` and the axes of
// `space`: world the identity; local the reference object's world axes;
// view the view axes normalised (identity when one degenerates); selection
// a frame on the reference object's active or first selected vertex, edge
// or face (normal as Z, the longest usable direction along it as X), or its
// local axes in object and scene mode. Where a frame cannot be made the
// local axes stand in, and where those cannot, the identity. Under an
// animation cursor everything is taken in the posed state. Nothing when
// there is nothing to transform.
std::optional<TransformFrame> compute_transform_frame(const Document& document, TransformCenter center,
                                                      TransformAxisSpace space, const ViewAxes& view_axes);

}  // namespace rulka
