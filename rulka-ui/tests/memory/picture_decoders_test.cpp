// An exception raised in libtiff's error handler reaches the caller once
// libtiff has returned, and running out of memory for a JPEG picture's rows
// ends the decode through libjpeg's own error path as the reader's error;
// either way the decoders hold nothing afterwards (the sanitized build checks
// for leaks) and work as before.
// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "rulka/testing/failing_allocator.hpp"
#include "rulka/ui/base/reference_image.hpp"

namespace rulka::ui {
namespace RULKA_UNITY_ID {

using rulka::testing::AllocationFailures;
using rulka::testing::AllocationRule;
using Bytes = std::vector<std::uint8_t>;

// A little-endian TIFF header whose first directory lies past the end:
// opening it reports an error through the handler.
Bytes tiff_without_a_directory() { return {'I', 'I', 42, 0, 0x00, 0x10, 0x00, 0x00}; }

// A grey JPEG file, written with libjpeg.
Bytes encode_jpeg(std::uint32_t width, std::uint32_t height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.in_color_space = JCS_RGB;
  info.input_components = 3;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  Bytes row(std::size_t{width} * 3, 128);
  for (std::uint32_t y = 0; y < height; ++y) {
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

TEST(PictureDecoders, ATiffErrorHandlersExceptionReachesTheCaller) {
  const Bytes tiff = tiff_without_a_directory();
  bool caught = false;
  {
    // The handler's copy of the message is the first block of this size.
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = 16});
    try {
      (void)decode_reference_image(tiff);
    } catch (const std::bad_alloc&) {
      caught = true;
    }
    EXPECT_TRUE(failures.failed());
  }
  EXPECT_TRUE(caught);
  const auto decoded = decode_reference_image(tiff);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().message.rfind("not a readable TIFF image: ", 0), 0u) << decoded.error().message;
}

TEST(PictureDecoders, AJpegPictureWithoutRoomIsTheReadersError) {
  // 256 x 256 RGBA rows take 256 kB, the one block of that size.
  const Bytes jpeg = encode_jpeg(256, 256);
  std::optional<std::expected<RgbaPicture, ReferenceImageError>> decoded;
  {
    const AllocationFailures failures(AllocationRule{.fail_from_bytes = 200 * 1024});
    try {
      decoded = decode_reference_image(jpeg);
    } catch (const std::bad_alloc&) {
    }
    EXPECT_TRUE(failures.failed());
  }
  ASSERT_TRUE(decoded.has_value()) << "the decode threw";
  ASSERT_FALSE(decoded->has_value());
  EXPECT_EQ(decoded->error().message, "damaged image: not enough memory for the picture");
  EXPECT_TRUE(decode_reference_image(jpeg).has_value());
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::ui
