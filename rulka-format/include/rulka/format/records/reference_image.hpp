#pragma once
// Stored form of the reference picture. All nine keys are required; the
// numbers are kept as read (loading clamps them afterwards). "imageData" is
// the picture's bytes in standard base64 with "=" padding; the decoder
// refuses missing or extra padding, white space and non-zero unused bits.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rulka/core/document/reference_image.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

void emit_reference_image(JsonEmitter& out, const ReferenceImageOverlay& image);
// Null when there is no picture.
void serialize_optional_reference_image_field(JsonEmitter& out, std::string_view key,
                                              const std::optional<ReferenceImageOverlay>& image);

std::expected<ReferenceImageOverlay, JsonError> deserialize_reference_image(JsonReader& reader);
// Null gives none.
std::expected<std::optional<ReferenceImageOverlay>, JsonError> deserialize_optional_reference_image(JsonReader& reader);

}  // namespace rulka::format
