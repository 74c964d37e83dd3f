#pragma once
// The scene node inspector: lens of a camera, properties of a light, parent
// and aim target, and the camera and light keys of the selected clip. Each
// frame works on a copy of the components and commits it, as one undo step,
// only when a control reported a change this frame.
#include <string_view>

#include "rulka/core/document/scene_components.hpp"
#include "rulka/localization/localizer.hpp"
#include "rulka/ui/state/panel_context.hpp"
#include "rulka/ui/state/ui_areas.hpp"

namespace rulka::ui {

// Lighting edits land in the render-settings working copy; the clip, frame
// and new key interpolation come from the timeline.
void show_scene_node_inspector(RenderSettingsWire& render_settings, const TimelineState& timeline,
                               const PanelContext& panel);

// The help-wrapped slider of one property; true when the user moved it this
// frame. A stored value outside the range is shown as it is and only
// replaced when the user moves the slider.
bool show_scene_property_slider(const Localizer& localizer, std::string_view key, float& value, float minimum,
                                float maximum);

// The help-wrapped colour row of a light ("paint-color"), editing the
// linear colour through its sRGB bytes; true when the user edited it.
bool show_light_color(const Localizer& localizer, Vector3& linear_color);

// Field by field; floats compare numerically, so a NaN never equals.
bool scene_light_eq(const SceneLight& a, const SceneLight& b);
// Field by field with floats compared by their bits: what the inspector uses
// to decide a change, so a stored NaN is never a change by itself.
bool same_light_bits(const SceneLight& a, const SceneLight& b);

// Linear to sRGB and back, the standard transfer function; non-finite
// values become 0 first.
float linear_to_srgb(float linear);
float srgb_to_linear(float srgb);

}  // namespace rulka::ui
