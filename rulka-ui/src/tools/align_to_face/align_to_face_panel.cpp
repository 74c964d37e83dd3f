/*
 * Wraps a face pick in a queued request, so the turn itself does not happen here, and supplies a
 * status text that depends on the language alone.
 */
#include "rulka/localization/localizer.hpp"
#include "tools/align_to_face/align_to_face.hpp"

namespace rulka::ui {

void push_align_to_picked_face(RequestQueue& requests, const ViewportPick& pick) {
  requests.push(request::AlignToPickedFace{pick});
}

std::string align_to_face_status(const ToolOptions&, const Document&, const Localizer& localizer) {
  return tr(localizer, "viewport-status-align-to-face");
}

}  // namespace rulka::ui
