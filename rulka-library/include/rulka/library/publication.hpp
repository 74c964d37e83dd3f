#pragma once
// Preparing a publication on the interface thread: the project package with
// the current editor state and a 320 × 240 thumbnail inside it, the
// thumbnail PNG, and the metadata. The render and the PNG encoder come from
// the caller (the studio renderer and the export's encoder).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "rulka/core/document/editor_state.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/library/host.hpp"

namespace rulka::library {

inline constexpr std::uint32_t kRenderWidth = 1600;
inline constexpr std::uint32_t kRenderHeight = 1200;
inline constexpr std::uint32_t kThumbnailWidth = 320;
inline constexpr std::uint32_t kThumbnailHeight = 240;
inline constexpr std::string_view kThumbnailEntry = "previews/thumbnail.png";

// RGBA8 rows, top to bottom, → PNG file bytes; nullopt on failure.
using PngEncoder = std::function<std::optional<std::vector<std::uint8_t>>(std::uint32_t width, std::uint32_t height,
                                                                          std::span<const std::uint8_t> rgba)>;

// Resamples RGBA8 with a triangle (bilinear) filter whose support widens
// with the reduction, so every source pixel contributes when shrinking.
std::vector<std::uint8_t> scale_rgba_triangle(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height);

struct PublicationSource {
  const ProjectModel* model = nullptr;
  const EditorState* editor_state = nullptr;
  // The package the document was opened from: entries this program does
  // not understand are carried over.
  std::optional<std::span<const std::uint8_t>> opened_from;
  // The scene rendered at 1600 × 1200, RGBA8.
  std::span<const std::uint8_t> render;
};

// Invalid when any step fails. The finished package passes the whole
// download gate (check_library_package) before it is returned, so nothing is
// uploaded that a download would refuse. For `as_new` the copy gets a fresh
// document id; the caller's model is never changed.
std::expected<PublicationUpload, LibraryError> prepare_publication(const PublicationSource& source,
                                                                   const request::Publish& publish,
                                                                   const PngEncoder& encode_png);

}  // namespace rulka::library
