/*
 * Builds the upload for a publication from an open project and its rendered picture.
 * prepare_publication clones the model, saves it with the editor state, shrinks the render to a
 * thumbnail and puts the encoded PNG into the package. The finished bytes must pass the download
 * check before they are handed over. Scaling is done in two passes, across and then down, with
 * weights worked out once per output column and row.
 */
#include "rulka/library/publication.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "rulka/base/random.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/editor_state_section.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::library {
namespace {

using Fail = std::unexpected<LibraryError>;

// For each output index, the weights of the source indices under a triangle
// of radius max(1, scale) centred on the output sample.
struct Taps {
  // weights[i][k] belongs to source index first[i] + k.
  std::vector<std::uint32_t> first;
  std::vector<std::vector<float>> weights;
};

// Both sizes must be above zero, which scale_rgba_triangle checks. From 4 to 2, output 0 has scale
// 2, radius 2 and centre 0.5; sources 0, 1 and 2 weigh 0.75, 0.75 and 0.25, then are divided by
// 1.75.
Taps triangle_taps(std::uint32_t from, std::uint32_t to) {
  Taps taps;
  const double scale = static_cast<double>(from) / to;
  // When enlarging, the radius stays at 1, which gives linear interpolation between neighbouring
  // samples.
  const double radius = std::max(1.0, scale);
  for (std::uint32_t i = 0; i < to; ++i) {
    // Maps the middle of the output pixel to source coordinates; the halves keep both images
    // aligned at their edges.
    const double centre = (i + 0.5) * scale - 0.5;
    // The +1 here and the -1 below leave out samples exactly one radius away, whose weight would
    // be zero.
    const auto lo = static_cast<std::int64_t>(std::floor(centre - radius)) + 1;
    const auto hi = static_cast<std::int64_t>(std::ceil(centre + radius)) - 1;
    const auto first = static_cast<std::uint32_t>(std::clamp<std::int64_t>(lo, 0, from - 1));
    const auto last = static_cast<std::uint32_t>(std::clamp<std::int64_t>(hi, 0, from - 1));
    std::vector<float> w;
    double total = 0;
    for (std::uint32_t s = first; s <= last; ++s) {
      const double weight = std::max(0.0, 1.0 - std::abs(s - centre) / radius);
      w.push_back(static_cast<float>(weight));
      total += weight;
    }
    if (total <= 0) {
      w.assign(w.size(), 0.0f);
      w[0] = 1.0f;
    } else {
      // Taps beyond the image edge were dropped, so dividing by the total brings the sum back to 1
      // and a flat colour keeps its value at the border.
      for (auto& x : w) x = static_cast<float>(x / total);
    }
    taps.first.push_back(first);
    taps.weights.push_back(std::move(w));
  }
  return taps;
}

}  // namespace

// Returns an empty vector for a zero size or too few bytes; surplus bytes are ignored. The four
// channels are filtered independently, without weighting colour by alpha.
std::vector<std::uint8_t> scale_rgba_triangle(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height) {
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0 ||
      rgba.size() < static_cast<std::size_t>(width) * height * 4)
    return {};
  const Taps across = triangle_taps(width, new_width);
  const Taps down = triangle_taps(height, new_height);
  // Rows first, into floats; then columns.
  std::vector<float> rows(static_cast<std::size_t>(new_width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < new_width; ++x) {
      std::array<float, 4> sum{};
      const auto& w = across.weights[x];
      for (std::size_t k = 0; k < w.size(); ++k) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + across.first[x] + k) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += w[k] * rgba[at + c];
      }
      std::copy(sum.begin(), sum.end(), rows.begin() + (static_cast<std::ptrdiff_t>(y) * new_width + x) * 4);
    }
  }
  // The row pass kept fractions, so values are rounded to bytes just once, at the end of the
  // column pass.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(new_width) * new_height * 4);
  for (std::uint32_t y = 0; y < new_height; ++y) {
    const auto& w = down.weights[y];
    for (std::uint32_t x = 0; x < new_width; ++x) {
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (std::size_t k = 0; k < w.size(); ++k) sum += w[k] * rows[((down.first[y] + k) * new_width + x) * 4 + c];
        out[(static_cast<std::size_t>(y) * new_width + x) * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return out;
}

std::expected<PublicationUpload, LibraryError> prepare_publication(const PublicationSource& source,
                                                                   const request::Publish& publish,
                                                                   const PngEncoder& encode_png) {
  if (!source.model || !source.editor_state || !encode_png) return Fail(LibraryError::Invalid);
  // Work goes on in a clone, so a new id for as_new does not touch the open project.
  ProjectModel copy = clone_document_model(*source.model);
  if (publish.as_new) {
    std::array<std::uint8_t, 16> bytes{};
    fill_random_bytes(bytes);
    copy.id = uuid_v4_from_bytes(bytes);
  }
  auto saved = format::save_package(copy, source.opened_from);
  if (!saved) return Fail(LibraryError::Invalid);
  auto with_state = format::write_editor_state(*saved, *source.editor_state);
  if (!with_state) return Fail(LibraryError::Invalid);
  // An early test of the limits, before time is spent on the thumbnail.
  if (!check_package_limits(*with_state)) return Fail(LibraryError::Invalid);

  // A short render would make the scaler return nothing, so it is refused before the encoder is
  // called.
  if (source.render.size() < static_cast<std::size_t>(kRenderWidth) * kRenderHeight * 4)
    return Fail(LibraryError::Invalid);
  const auto small = scale_rgba_triangle(source.render, kRenderWidth, kRenderHeight, kThumbnailWidth, kThumbnailHeight);
  auto png = encode_png(kThumbnailWidth, kThumbnailHeight, small);
  if (!png) return Fail(LibraryError::Invalid);

  // The container is reopened to set the thumbnail entry, replacing one that is already there. The
  // PNG is copied in because the upload also carries it separately.
  auto entries = format::parse_container(*with_state);
  if (!entries) return Fail(LibraryError::Invalid);
  (*entries)[std::string(kThumbnailEntry)] = *png;
  auto package = format::write_container(*entries);
  if (!package) return Fail(LibraryError::Invalid);
  // The bytes that will be uploaded pass what a download of them will pass.
  if (!check_library_package(*package)) return Fail(LibraryError::Invalid);

  PublicationUpload upload;
  // Uses the clone's id, so the draft and the saved package agree when as_new has changed it.
  upload.publication = PublicationDraft{copy.title,         copy.metadata.author, copy.metadata.summary,
                                        copy.metadata.tags, publish.license,      copy.id};
  upload.package = std::move(*package);
  upload.thumbnail = std::move(*png);
  return upload;
}

}  // namespace rulka::library
