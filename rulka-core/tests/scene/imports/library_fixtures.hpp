#pragma once
// Downloaded projects for the library merge tests.
#include <cstdint>

#include "rulka/core/document/project_model.hpp"

namespace rulka::test {

// A project in `unit` with the default layer, a layer "Props", a material
// "Wood" and two objects: "Chair" (on "Props", parent of "Leg", painted with
// "Wood") and "Leg" (on the default layer). Readable ids come from id_of.
ProjectModel downloaded_project(ProjectUnit unit);

// A track of `target` with no keys, and a property key of `clip` with no
// values.
ObjectTransformTrack empty_track(const Uuid& id, const Uuid& target);
ScenePropertyKey bare_property_key(const Uuid& clip, std::int32_t frame);

// Ids used by downloaded_project.
inline constexpr std::uint64_t kChairId = 201, kLegId = 202, kWoodId = 210, kPropsLayerId = 220, kClipId = 230;

}  // namespace rulka::test
