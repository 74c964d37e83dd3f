#pragma once
// Stored form of the render settings: all 34 keys are written; every key is
// optional on reading and takes the value of default_render_settings() when
// absent. "qualityPreset" is written as "realtime" and its stored value,
// whatever it is, is skipped. Values are returned as read: callers pass the
// record through sanitize_render_settings.
//
// The file writer stores a non-finite number as that field's default (the
// value sanitising would give it), so a saved project always reads back.
#include <expected>
#include <span>
#include <string_view>

#include "rulka/core/document/render_settings.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

void emit_render_settings(JsonEmitter& out, const RenderSettingsWire& settings);

std::expected<RenderSettingsWire, JsonError> deserialize_render_settings(JsonReader& reader);

}  // namespace rulka::format
