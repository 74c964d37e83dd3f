#pragma once
// The objects of the Add Scene Item menu and the sidebar's create buttons;
// request::AddSceneObject adds one to the document.
#include <cstdint>
#include <string>
#include <string_view>

#include "rulka/core/document/scene_object.hpp"
#include "rulka/localization/localizer.hpp"

namespace rulka::ui {

// A scene node ("empty", "camera", or a light with kind 0..3; 255 for
// none): an empty mesh named by "scene-node-<kind>", a camera at (0, 2, 6),
// a light at (0, 3, 3), anything else at the origin.
SceneObject make_scene_node(const Localizer& localizer, std::string_view kind_name, std::uint8_t light_kind);

}  // namespace rulka::ui
