/*
 * Reads and writes one image overlay, with its picture bytes carried as base64 text inside the
 * JSON. The writer emits the keys in the order of kImageFields, and the reader uses the position
 * in that table as its switch case, so table, writer and switch have to change together. Unusable
 * placement numbers are replaced on writing, while reading takes what read_f32 accepts.
 */
#include "rulka/format/records/reference_image.hpp"

#include <array>

#include "records/base64_text.hpp"
#include "records/read_helpers.hpp"
#include "records/storable.hpp"
#include "rulka/base/codec.hpp"

namespace rulka::format {
namespace {

// The position is the case number in deserialize_reference_image, so "opacity" is 5. The array
// form of the record follows the same order.
constexpr std::array kImageFields{
    FieldSpec{"id"},        FieldSpec{"displayName"}, FieldSpec{"imageData"},
    FieldSpec{"isVisible"}, FieldSpec{"isLocked"},    FieldSpec{"opacity"},
    FieldSpec{"centerX"},   FieldSpec{"centerY"},     FieldSpec{"widthFraction"},
};
// The 9 is plain text and does not follow the table, so it has to be edited by hand when a field
// is added.
constexpr RecordShape kReferenceImage{"struct ReferenceImageOverlay", "struct ReferenceImageOverlay with 9 elements",
                                      kImageFields};

std::string encode_image_data(std::span<const std::uint8_t> bytes) { return base64_encode(bytes); }

// A JSON string decoded into shared bytes; a bad text fails with the
// decoder's reason ("invalid symbol ...", "invalid length", ...).
std::expected<SharedBytes, JsonError> decode_image_data(JsonReader& reader) {
  reader.peek();
  const std::size_t start = reader.offset();
  auto text = reader.read_string_view("a string");
  if (!text) return std::unexpected(text.error());
  auto bytes = decode_base64_text(*text);
  // The error points at the start of the string, whatever place inside it the decoder objected to.
  if (!bytes) return std::unexpected(reader.error_at(start, std::move(bytes.error())));
  return SharedBytes(std::move(*bytes));
}

// The stored form builds the whole base64 text first and writes it as one string; other output
// goes out in pieces without it. Base64 makes 4 characters from 3 bytes, so a 3000-byte picture
// needs a 4000-character string.
void serialize_image_data_field(JsonEmitter& out, std::string_view key, const SharedBytes& bytes) {
  if (!out.stored_form()) {
    out.key(key);
    emit_base64_in_pieces(out, bytes.bytes());
    return;
  }
  serialize_text_field(out, key, encode_image_data(bytes.bytes()));
}

}  // namespace

void emit_reference_image(JsonEmitter& out, const ReferenceImageOverlay& image) {
  // Non-finite placement numbers are stored as a fresh picture's placement.
  const ReferenceImageOverlay fresh;
  out.begin_object();
  serialize_id_field(out, "id", image.id);
  serialize_text_field(out, "displayName", image.display_name);
  serialize_image_data_field(out, "imageData", image.image_data);
  serialize_bool_field(out, "isVisible", image.is_visible);
  serialize_bool_field(out, "isLocked", image.is_locked);
  serialize_storable_f32_field(out, "opacity", image.opacity, fresh.opacity);
  serialize_storable_f32_field(out, "centerX", image.center_x, fresh.center_x);
  serialize_storable_f32_field(out, "centerY", image.center_y, fresh.center_y);
  serialize_storable_f32_field(out, "widthFraction", image.width_fraction, fresh.width_fraction);
  out.end_object();
}

void serialize_optional_reference_image_field(JsonEmitter& out, std::string_view key,
                                              const std::optional<ReferenceImageOverlay>& image) {
  // The key is written before the test, so an absent image appears as null instead of a missing
  // key.
  out.key(key);
  if (image)
    emit_reference_image(out, *image);
  else
    out.null_value();
}

// Fills a local record that is returned only on success, so a failure halfway never hands out a
// partly read image.
std::expected<ReferenceImageOverlay, JsonError> deserialize_reference_image(JsonReader& reader) {
  ReferenceImageOverlay image;
  auto result = read_record(reader, kReferenceImage, [&](std::size_t field, JsonReader& r) {
    switch (field) {
      case 0: return store(image.id, read_uuid(r));
      case 1: return store(image.display_name, read_text(r));
      case 2: return store(image.image_data, decode_image_data(r));
      case 3: return store(image.is_visible, read_bool(r));
      case 4: return store(image.is_locked, read_bool(r));
      case 5: return store(image.opacity, read_f32(r));
      case 6: return store(image.center_x, read_f32(r));
      case 7: return store(image.center_y, read_f32(r));
      // Only field 8 gets here, since read_record passes indexes below the table size of 9.
      default: return store(image.width_fraction, read_f32(r));
    }
  });
  if (!result) return std::unexpected(result.error());
  return image;
}

std::expected<std::optional<ReferenceImageOverlay>, JsonError> deserialize_optional_reference_image(
    JsonReader& reader) {
  return read_optional(reader, deserialize_reference_image);
}

}  // namespace rulka::format
