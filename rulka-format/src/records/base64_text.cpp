/*
 * Checks base64 text, works out its decoded size, decodes it, and writes bytes as base64 into a
 * JSON emitter. decode_base64_text runs base64_fault first, so the decoder sees only text that
 * passed it. Both emit_base64_in_pieces overloads supply just the bytes of a range; emit_pieces
 * does the splitting, encoding and quoting.
 */
#include "records/base64_text.hpp"

#include <algorithm>
#include <cstdio>

#include "rulka/base/codec.hpp"
#include "rulka/format/json/emitter.hpp"

namespace rulka::format {
namespace {

int symbol_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string show_symbol(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7F) return std::string("`") + c + "`";
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

std::size_t padding_of(std::string_view text) {
  std::size_t pad = 0;
  while (pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return pad;
}

}  // namespace

std::optional<std::string> base64_fault(std::string_view text) {
  // Foreign symbols are looked for first, so they are reported with their offset before any
  // complaint about padding or length.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=' && symbol_value(text[i]) < 0) {
      return "invalid symbol " + show_symbol(text[i]) + ", offset " + std::to_string(i);
    }
  }
  const std::size_t pad = padding_of(text);
  const std::size_t data = text.size() - pad;
  // With the trailing run cut off, an "=" still left stands between data symbols, as in "Q=Q=".
  if (text.substr(0, data).find('=') != std::string_view::npos) return "invalid padding";
  if (text.size() % 4 != 0) return "invalid length";
  // "Q===" has a valid length but three "=". Refusing it here also means that at least two data
  // symbols precede the padding below, so data - 1 cannot wrap around.
  if (pad > 2) return "invalid padding";
  // The bits of the last symbol that carry no byte must be zero.
  if (pad > 0) {
    const std::size_t last = data - 1;
    // One "=" leaves 18 bits for two bytes, so 2 are unused; two leave 12 bits for one byte, so 4
    // are. "QQ==" passes, as Q is 16 and 16 & 0xF is 0; "QR==" fails, as 17 & 0xF is 1.
    const int unused_mask = pad == 1 ? 0x3 : 0xF;
    if ((symbol_value(text[last]) & unused_mask) != 0) {
      return "invalid last symbol " + show_symbol(text[last]) + ", offset " + std::to_string(last);
    }
  }
  return std::nullopt;
}

// Holds only for text that base64_fault accepts: "QQ==" gives 4 / 4 * 3 - 2 = 1.
std::size_t base64_decoded_size(std::string_view text) { return text.size() / 4 * 3 - padding_of(text); }

std::expected<std::vector<std::uint8_t>, std::string> decode_base64_text(std::string_view text) {
  if (auto fault = base64_fault(text)) return std::unexpected(std::move(*fault));
  auto bytes = base64_decode(text);
  if (!bytes) return std::unexpected(std::string("invalid base64 text"));
  return std::move(*bytes);
}

namespace {

// Bytes per piece: a multiple of three, so that each piece encodes to the
// same text as its part of the whole.
constexpr std::size_t kPieceBytes = 3 * 8192;

template <class Fill>
void emit_pieces(JsonEmitter& out, std::size_t size, const Fill& fill) {
  out.raw_value_in_pieces([&](const auto& append) {
    append("\"");
    std::vector<std::uint8_t> piece;
    for (std::size_t begin = 0; begin < size; begin += kPieceBytes) {
      piece.clear();
      // The last piece may be shorter, and only it can end in padding: 24577 bytes make pieces of
      // 24576 and 1. Size 0 leaves just the two quotes.
      fill(begin, std::min(size, begin + kPieceBytes), piece);
      append(base64_encode(piece));
    }
    append("\"");
  });
}

}  // namespace

void emit_base64_in_pieces(JsonEmitter& out, std::span<const std::uint8_t> bytes) {
  emit_pieces(out, bytes.size(), [&](std::size_t begin, std::size_t end, std::vector<std::uint8_t>& piece) {
    piece.assign(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  });
}

void emit_base64_in_pieces(JsonEmitter& out, std::span<const std::uint16_t> values) {
  emit_pieces(out, 2 * values.size(), [&](std::size_t begin, std::size_t end, std::vector<std::uint8_t>& piece) {
    // Counts bytes, not values: 0x1234 gives 0x34 at the even index, then 0x12 at the odd one.
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint16_t value = values[i / 2];
      piece.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? value & 0xFF : value >> 8));
    }
  });
}

}  // namespace rulka::format
