#include "base/jpeg_decode.hpp"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <climits>
#include <csetjmp>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace rulka::ui {
namespace {

// A legitimate progressive file has about ten scans; thousands of tiny
// ones only make the decoder loop.
constexpr int kMostScans = 100;

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the decode. Only plain C data lies between the
// jump and its target.
struct Session {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool ended_early;
};

Session& session_of(j_common_ptr info) {
  // The decompress struct is the first member: its address is the session's.
  return *reinterpret_cast<Session*>(info);
}

[[noreturn]] void on_error(j_common_ptr info) {
  Session& session = session_of(info);
  (*info->err->format_message)(info, session.message);
  std::longjmp(session.jump, 1);
}

void on_message(j_common_ptr info, int level) {
  // Warnings are recoverable, except data that ends before the picture does.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) session_of(info).ended_early = true;
}

void on_output(j_common_ptr) {}  // nothing is printed

void on_progress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMostScans) {
    Session& session = session_of(info);
    std::snprintf(session.message, sizeof(session.message), "more than %d scans", kMostScans);
    std::longjmp(session.jump, 1);
  }
}

// Room for the decoded rows, or false when memory runs out: the decode then
// ends through libjpeg's own error path, which frees what it holds, instead of
// an exception that would leave it all behind.
bool make_room(std::vector<std::uint8_t>& pixels, std::size_t bytes) noexcept {
  try {
    pixels.resize(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

// Adobe's CMYK as JPEG files store it: inverted, 255 for no ink.
void cmyk_to_rgba(std::vector<std::uint8_t>& pixels) {
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned k = pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c) pixels[i + c] = static_cast<std::uint8_t>((pixels[i + c] * k + 127) / 255);
    pixels[i + 3] = 255;
  }
}

std::expected<RgbaPicture, std::string> run(std::span<const std::uint8_t> bytes, bool pixels,
                                            std::uint64_t working_bytes) {
  if (bytes.empty() || bytes.size() > ULONG_MAX) return std::unexpected(std::string("not a JPEG file"));
  // Both on the heap and made before the jump target: the jump leaves them
  // alone and they are freed as usual on every return.
  const auto session = std::make_unique<Session>();
  const auto picture = std::make_unique<RgbaPicture>();
  Session& s = *session;
  s.info.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = on_error;
  s.errors.emit_message = on_message;
  s.errors.output_message = on_output;
  if (setjmp(s.jump) != 0) {
    jpeg_destroy_decompress(&s.info);
    return std::unexpected(std::string(s.message));
  }
  jpeg_create_decompress(&s.info);
  s.progress.progress_monitor = on_progress;
  s.info.progress = &s.progress;
  jpeg_mem_src(&s.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.info, TRUE);
  picture->width = s.info.image_width;
  picture->height = s.info.image_height;
  if (pixels) {
    // libjpeg's own memory cap is not built into Debian's library, so the
    // coefficients a multi-scan file keeps are counted here: 64 of 2 bytes
    // per block of every component.
    if (jpeg_has_multiple_scans(&s.info)) {
      std::uint64_t coefficients = 0;
      for (int c = 0; c < s.info.num_components; ++c) {
        const jpeg_component_info& component = s.info.comp_info[c];
        const std::uint64_t columns = component.width_in_blocks + static_cast<unsigned>(s.info.max_h_samp_factor);
        const std::uint64_t rows = component.height_in_blocks + static_cast<unsigned>(s.info.max_v_samp_factor);
        coefficients += columns * rows * 64 * sizeof(JCOEF);
      }
      if (coefficients > working_bytes) {
        std::snprintf(s.message, sizeof(s.message), "a progressive picture this large needs too much memory");
        std::longjmp(s.jump, 1);
      }
    }
    const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
    s.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&s.info);
    if (s.info.output_width != picture->width || s.info.output_height != picture->height ||
        s.info.output_components != 4) {
      std::snprintf(s.message, sizeof(s.message), "unexpected output layout");
      std::longjmp(s.jump, 1);
    }
    const std::size_t row = std::size_t{picture->width} * 4;
    if (!make_room(picture->pixels, row * picture->height)) {
      std::snprintf(s.message, sizeof(s.message), "not enough memory for the picture");
      std::longjmp(s.jump, 1);
    }
    while (s.info.output_scanline < s.info.output_height) {
      JSAMPROW line = picture->pixels.data() + row * s.info.output_scanline;
      jpeg_read_scanlines(&s.info, &line, 1);
    }
    jpeg_finish_decompress(&s.info);
    if (cmyk) cmyk_to_rgba(picture->pixels);
  }
  jpeg_destroy_decompress(&s.info);
  if (s.ended_early) return std::unexpected(std::string("the JPEG data ends before the picture does"));
  return std::move(*picture);
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::expected<RgbaPicture, std::string> read_jpeg_size(std::span<const std::uint8_t> bytes) {
  return run(bytes, false, 0);
}

std::expected<RgbaPicture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t working_bytes) {
  return run(bytes, true, working_bytes);
}

}  // namespace rulka::ui
