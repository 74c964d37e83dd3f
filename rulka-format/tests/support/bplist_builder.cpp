/*
 * Puts together small binary property lists byte by byte. The helper functions each make one
 * object, and assemble_bplist joins the objects behind the header, then adds the offset table and
 * the trailer. Containers refer to other objects by their index in the parts, and the optional
 * overrides replace computed offsets, counts or positions with wrong ones.
 */
#include "support/bplist_builder.hpp"

#include <algorithm>
#include <cstring>

namespace rulka::format::testing {
namespace {

// Writes the highest byte first and drops what does not fit: 0x1234 in one byte gives 0x34. The
// width must not exceed 8.
void put_be(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> assemble_bplist(const BplistParts& parts) {
  std::vector<std::uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<std::uint64_t> offsets;
  for (const auto& object : parts.objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), object.begin(), object.end());
  }
  // Only the table entries change; the objects stay where they are.
  for (std::size_t i = 0; i < parts.offset_overrides.size() && i < offsets.size(); ++i) {
    offsets[i] = parts.offset_overrides[i];
  }
  const std::uint64_t table = out.size();
  for (const auto offset : offsets) put_be(out, offset, parts.offset_size);
  // Six zero bytes, two sizes and three 8-byte numbers make the 32-byte trailer.
  out.insert(out.end(), 6, 0);
  out.push_back(parts.offset_size);
  out.push_back(parts.ref_size);
  put_be(out, parts.object_count.value_or(parts.objects.size()), 8);
  put_be(out, parts.top, 8);
  put_be(out, parts.table_offset.value_or(table), 8);
  return out;
}

std::vector<std::uint8_t> bplist_ascii(const char* text) {
  const std::size_t n = std::strlen(text);
  std::vector<std::uint8_t> out(1 + n);
  // The length shares a byte with the type, so the text can have at most 14 characters; "abc"
  // gives 0x53.
  out[0] = static_cast<std::uint8_t>(0x50 | n);
  std::copy(text, text + n, out.begin() + 1);
  return out;
}

std::vector<std::uint8_t> bplist_array(std::vector<std::uint8_t> refs) {
  std::vector<std::uint8_t> out(1 + refs.size());
  out[0] = static_cast<std::uint8_t>(0xA0 | refs.size());
  std::copy(refs.begin(), refs.end(), out.begin() + 1);
  return out;
}

std::vector<std::uint8_t> bplist_dict(std::vector<std::uint8_t> keys, std::vector<std::uint8_t> values) {
  std::vector<std::uint8_t> out(1 + keys.size() + values.size());
  out[0] = static_cast<std::uint8_t>(0xD0 | keys.size());
  // The inner copy returns the place after the last key, where the values begin. Both lists must
  // be equally long, as only the keys are counted.
  std::copy(values.begin(), values.end(), std::copy(keys.begin(), keys.end(), out.begin() + 1));
  return out;
}

}  // namespace rulka::format::testing
