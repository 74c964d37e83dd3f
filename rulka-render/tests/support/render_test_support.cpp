/*
 * Checks rendered pictures against golden PNG files and builds small models and meshes for tests
 * to draw. Pictures arrive with the bottom row first, while the PNG files hold the top row first,
 * so a picture is turned over once and the comparison then works from the top down. An environment
 * variable decides whether a comparison overwrites the golden or measures against it, and only a
 * failed measurement leaves pictures in the failure folder.
 */
#include "support/render_test_support.hpp"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "rulka/base/id_source.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/mesh/edges.hpp"
#include "rulka/core/mesh/face_constructors.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "rulka/core/primitives/new_document.hpp"
#include "rulka/core/primitives/primitive_builders.hpp"

namespace rulka::render::testing {

void RenderGlTest::SetUp() {
  // Set before the base SetUp so the value is already in the environment when that fixture starts
  // GL; the last argument, 1, replaces a value inherited from the shell.
  setenv("LP_NUM_THREADS", "0", 1);
  platform::HeadlessGlTest::SetUp();
}

namespace {

std::vector<std::uint8_t> flipped(const std::vector<std::uint8_t>& rgba, int width, int height) {
  std::vector<std::uint8_t> out(rgba.size());
  const auto row = static_cast<std::size_t>(width) * 4;
  // Whole rows are copied, so pixels keep their left-to-right order: with height 4, output row 0
  // comes from input row 3. The input must hold width * height * 4 bytes.
  for (int y = 0; y < height; ++y) {
    std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - y)), row,
                out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
  }
  return out;
}

bool write_png(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& top_down) {
  // A folder that cannot be created throws here, whereas a failed PNG write is reported as false.
  std::filesystem::create_directories(path.parent_path());
  return stbi_write_png(path.c_str(), width, height, 4, top_down.data(), width * 4) != 0;
}

}  // namespace

::testing::AssertionResult matches_golden(std::string_view name, int width, int height,
                                          const std::vector<std::uint8_t>& rgba_bottom_up, int tolerance) {
  return matches_golden_in(RULKA_RENDER_GOLDEN_DIR, RULKA_RENDER_FAILURE_DIR, name, width, height, rgba_bottom_up,
                           tolerance);
}

::testing::AssertionResult matches_golden_in(const std::string& golden_dir, const std::string& failure_dir,
                                             std::string_view name, int width, int height,
                                             const std::vector<std::uint8_t>& rgba_bottom_up, int tolerance) {
  const std::filesystem::path golden = std::filesystem::path(golden_dir) / (std::string(name) + ".png");
  const std::vector<std::uint8_t> actual = flipped(rgba_bottom_up, width, height);
  const char* update = std::getenv("RULKA_UPDATE_GOLDEN");
  // Only the exact value 1 rewrites; with the variable unset or holding anything else the pictures
  // are compared. A rewrite neither reads the old golden nor uses the tolerance.
  if (update != nullptr && std::string_view(update) == "1") {
    if (!write_png(golden, width, height, actual)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }

  const std::filesystem::path failures = failure_dir;
  const std::filesystem::path actual_path = failures / (std::string(name) + ".actual.png");
  int golden_width = 0;
  int golden_height = 0;
  int channels = 0;
  // The final 4 asks for RGBA whatever the file stores, so the bytes line up with the picture's.
  stbi_uc* data = stbi_load(golden.c_str(), &golden_width, &golden_height, &channels, 4);
  if (data == nullptr) {
    write_png(actual_path, width, height, actual);
    return ::testing::AssertionFailure() << "no golden image " << golden << " (" << stbi_failure_reason()
                                         << "); the picture is in " << actual_path
                                         << "; RULKA_UPDATE_GOLDEN=1 writes it as the golden";
  }
  // Copied so that the decoder's buffer can be freed at once, ahead of the returns below.
  const std::vector<std::uint8_t> expected(data, data + static_cast<std::size_t>(golden_width) * golden_height * 4);
  stbi_image_free(data);
  // Must precede the loop, which uses one offset for both pictures.
  if (golden_width != width || golden_height != height) {
    write_png(actual_path, width, height, actual);
    return ::testing::AssertionFailure() << golden << " is " << golden_width << " x " << golden_height
                                         << ", the picture " << width << " x " << height;
  }
  std::vector<std::uint8_t> diff(actual.size(), 0);
  std::size_t bad_pixels = 0;
  int worst = 0;
  // A pixel counts once however many of its channels are off. With tolerance 3 a difference of 3
  // passes and 4 fails; the diff picture shows that 4 as 32, and differences of 32 or more as 255.
  for (std::size_t i = 0; i < actual.size(); i += 4) {
    bool bad = false;
    for (std::size_t c = 0; c < 4; ++c) {
      const int d = std::abs(static_cast<int>(actual[i + c]) - static_cast<int>(expected[i + c]));
      worst = std::max(worst, d);
      bad = bad || d > tolerance;
      if (c < 3) diff[i + c] = static_cast<std::uint8_t>(std::min(d * 8, 255));
    }
    // Alpha differences count as mismatches but are not drawn: the diff stays opaque so its
    // colours remain visible.
    diff[i + 3] = 255;
    bad_pixels += bad ? 1 : 0;
  }
  if (bad_pixels == 0) return ::testing::AssertionSuccess();
  write_png(actual_path, width, height, actual);
  const std::filesystem::path diff_path = failures / (std::string(name) + ".diff.png");
  write_png(diff_path, width, height, diff);
  return ::testing::AssertionFailure() << bad_pixels << " pixels differ from " << golden << " by more than "
                                       << tolerance << " (largest " << worst << "); see " << actual_path << " and "
                                       << diff_path;
}

std::array<std::uint8_t, 4> pixel_from_top(const std::vector<std::uint8_t>& rgba, int width, int height, int x, int y) {
  // Turns the row over instead of the picture: in a 4 x 3 picture, pixel (1, 0) starts at byte (2
  // * 4 + 1) * 4 = 36. The coordinates are not checked and must lie inside the picture.
  const auto i =
      (static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

ProjectModel empty_model() {
  ProjectModel model = new_document();
  // Drops just the objects; the rest of what new_document() set up stays.
  model.objects.clear();
  return model;
}

SceneObject object_with_mesh(std::string name, Mesh mesh) {
  SceneObject object = new_scene_object(std::move(name));
  object.mesh = std::move(mesh);
  // Built from object.mesh, because the parameter has already been moved from.
  object.uv_workspace = new_uv_workspace(object.mesh);
  return object;
}

Mesh box_mesh(float size) { return build_box_mesh(size); }

}  // namespace rulka::render::testing

namespace rulka::render::testing {

// Vertices get fresh ids on each call, so two meshes made from the same input share no vertex ids.
// All vertices exist before the first face, since faces refer to them by id.
Mesh mesh_of(const std::vector<Vector3>& positions, const std::vector<std::vector<std::size_t>>& faces) {
  std::vector<Vertex> vertices;
  for (const Vector3& p : positions) vertices.push_back({new_uuid(), p});
  std::vector<Face> mesh_faces;
  for (const auto& face : faces) {
    std::vector<Uuid> corners;
    // The index is not checked and must be below positions.size().
    for (const std::size_t i : face) corners.push_back(vertices[i].id);
    mesh_faces.push_back(new_face(std::move(corners)));
  }
  return rebuild_mesh_edges(std::move(vertices), std::move(mesh_faces));
}

}  // namespace rulka::render::testing
