/*
 * Checks how a project and its rendered picture become an upload: the picture is scaled and
 * encoded as a thumbnail, the thumbnail is stored inside the package, and the metadata is taken
 * from the model. The tests cover the scaler alone, then prepare_publication() with a fake
 * encoder, then the failures. Packages are parsed again after preparation, so the checks are made
 * on the bytes that would be sent.
 */
#include "rulka/library/publication.hpp"

#include <gtest/gtest.h>

#include "rulka/core/primitives/new_document.hpp"
#include "rulka/format/container/container.hpp"
#include "rulka/format/package/package_io.hpp"

namespace rulka::library {
namespace RULKA_UNITY_ID {

// Stands in for the PNG encoder: a recognisable header and the pixels.
std::optional<std::vector<std::uint8_t>> fake_png(std::uint32_t w, std::uint32_t h,
                                                  std::span<const std::uint8_t> rgba) {
  // The cast widens the product before it is compared. A buffer of the wrong size makes the
  // encoder fail, so passing mismatched dimensions would show up as a failed preparation.
  if (rgba.size() != static_cast<std::size_t>(w) * h * 4) return std::nullopt;
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G'};
  // Only the first 16 bytes, four pixels, are kept, so the input must hold at least that many.
  out.insert(out.end(), rgba.begin(), rgba.begin() + 16);
  return out;
}

TEST(Publication, ScalingKeepsFlatColoursAndAveragesDetail) {
  // A flat colour stays exactly that colour.
  std::vector<std::uint8_t> flat(40 * 30 * 4);
  for (std::size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 10;
    flat[i + 1] = 200;
    flat[i + 2] = 30;
    flat[i + 3] = 255;
  }
  // 40 x 30 to 8 x 6 is a factor of five both ways, so the shape of the picture is kept.
  const auto small = scale_rgba_triangle(flat, 40, 30, 8, 6);
  ASSERT_EQ(small.size(), 8u * 6u * 4u);
  for (std::size_t i = 0; i < small.size(); i += 4) {
    EXPECT_EQ(small[i], 10);
    EXPECT_EQ(small[i + 1], 200);
  }
  // A one-pixel checkerboard shrunk five times averages to mid grey.
  std::vector<std::uint8_t> checks(40 * 30 * 4, 255);
  // Only the red channel alternates between 0 and 255; the other three stay at 255. Red is
  // therefore the channel to look at afterwards.
  for (std::uint32_t y = 0; y < 30; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) checks[(y * 40 + x) * 4] = ((x + y) % 2) ? 255 : 0;
  const auto grey = scale_rgba_triangle(checks, 40, 30, 8, 6);
  // Red of the pixel at column 4, row 3, which lies away from the edges. The tolerance of 8 allows
  // for the uneven share of light and dark pixels under the filter.
  EXPECT_NEAR(grey[(3 * 8 + 4) * 4], 128, 8);
  // 40 x 31 pixels need 4960 bytes and the buffer has 4800; the scaler answers with an empty
  // result.
  EXPECT_TRUE(scale_rgba_triangle(checks, 40, 31, 8, 6).empty());  // too few bytes
}

TEST(Publication, PreparesPackageThumbnailAndMetadata) {
  ProjectModel model = new_document();
  model.title = "Chair";
  model.metadata.author = "Ann";
  model.metadata.tags = {"b", "a"};
  const EditorState state{};
  const std::vector<std::uint8_t> render(kRenderWidth * kRenderHeight * 4, 77);
  PublicationSource source{&model, &state, std::nullopt, render};

  auto upload = prepare_publication(source, request::Publish{"CC-BY", false}, fake_png);
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->publication.title, "Chair");
  EXPECT_EQ(upload->publication.tags, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(upload->publication.license, "CC-BY");
  EXPECT_EQ(upload->publication.document_id, model.id);
  const auto entries = format::parse_container(upload->package);
  ASSERT_TRUE(entries);
  // The picture inside the package and the one uploaded beside it must be the same bytes.
  EXPECT_EQ(entries->at(std::string(kThumbnailEntry)), upload->thumbnail);
  EXPECT_EQ(format::load_package(upload->package)->id, model.id);

  // As a new project: a fresh id in the metadata and in the package, the model untouched.
  const Uuid before = model.id;
  // The second field of Publish asks for a new project.
  auto fresh = prepare_publication(source, request::Publish{"CC-BY", true}, fake_png);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->publication.document_id, before);
  EXPECT_EQ(format::load_package(fresh->package)->id, fresh->publication.document_id);
  EXPECT_EQ(model.id, before);
}

TEST(Publication, FailuresAreInvalid) {
  ProjectModel model = new_document();
  const EditorState state{};
  // Far smaller than width x height x 4, so preparation must stop on the size of the render.
  const std::vector<std::uint8_t> short_render(100);
  EXPECT_EQ(
      prepare_publication({&model, &state, std::nullopt, short_render}, request::Publish{"x", false}, fake_png).error(),
      LibraryError::Invalid);
  // A render of the right size, so that the two failures below come from the encoder and from the
  // face limit.
  const std::vector<std::uint8_t> render(kRenderWidth * kRenderHeight * 4);
  const PngEncoder failing = [](std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) {
    return std::optional<std::vector<std::uint8_t>>();
  };
  EXPECT_EQ(prepare_publication({&model, &state, std::nullopt, render}, request::Publish{"x", false}, failing).error(),
            LibraryError::Invalid);
  // A project the download gate would refuse is not prepared: over 500,000 evaluated faces.
  SceneObject& object = model.objects.front();
  const auto faces = object.mesh.faces;
  object.subdivision_level = 3;
  // Level 3 gives 64 faces for each one here. With a limit of 500,000 the loop goes on at 7812
  // faces (499,968) and stops at 7813 (500,032), the first count over it.
  while (object.mesh.faces.size() * 64 <= kMaxEvaluatedFaces) {
    auto face = faces[object.mesh.faces.size() % faces.size()];
    object.mesh.faces.push_back(face);
  }
  EXPECT_EQ(prepare_publication({&model, &state, std::nullopt, render}, request::Publish{"x", false}, fake_png).error(),
            LibraryError::Invalid);
}

}  // namespace RULKA_UNITY_ID
}  // namespace rulka::library
