/*
 * Builds the editing preview of a lathe profile: a 3 by 3 panel with ticks, markers and lines
 * along the profile, and the rings it sweeps around the y axis. Geometry is stored as world-space
 * triangles and lines and rebuilt when the request differs from the stored one. Each call for
 * vertices projects that geometry with the given camera, so an update has to come first for a new
 * request to show.
 */
#include "rulka/render/overlay/lathe_preview.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "rulka/core/primitives/lathe_profile.hpp"
#include "rulka/render/frame/screen_projection.hpp"
#include "rulka/render/scene/scene_geometry.hpp"

namespace rulka::render {
namespace {

constexpr Vector3 kPreviewColour{1.0f, 1.0f, 0.37f};
constexpr float kPi = 3.1415927f;

// One line per side of the closed loop, alpha 0.28.
void push_closed_loop_lines(LathePreview& preview, const std::vector<Vector3>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    preview.lines.push_back({points[i], points[(i + 1) % points.size()], 0.28f});
  }
}

// Float-exact comparison: a NaN coordinate never equals itself, so it
// always rebuilds, as the stored request's equality says.
bool same_request(const LathePreviewRequest& a, const LathePreviewRequest& b) { return a == b; }

// A cube 0.12 wide centred on the profile point, in the plane z = 0. Corners 0 to 3 lie at z = -h
// and 4 to 7 at z = +h in the same order, which the index table below relies on.
void push_marker(LathePreview& preview, Vector2 p) {
  constexpr float h = 0.06f;
  const std::array<Vector3, 8> c{Vector3{p.x - h, p.y - h, -h}, Vector3{p.x + h, p.y - h, -h},
                                 Vector3{p.x + h, p.y + h, -h}, Vector3{p.x - h, p.y + h, -h},
                                 Vector3{p.x - h, p.y - h, h},  Vector3{p.x + h, p.y - h, h},
                                 Vector3{p.x + h, p.y + h, h},  Vector3{p.x - h, p.y + h, h}};
  constexpr std::array<std::array<int, 3>, 12> faces{{{0, 1, 2},
                                                      {0, 2, 3},
                                                      {5, 4, 7},
                                                      {5, 7, 6},
                                                      {4, 0, 3},
                                                      {4, 3, 7},
                                                      {1, 5, 6},
                                                      {1, 6, 2},
                                                      {3, 2, 6},
                                                      {3, 6, 7},
                                                      {4, 5, 1},
                                                      {4, 1, 0}}};
  for (const auto& f : faces) {
    preview.triangles.push_back({c[static_cast<std::size_t>(f[0])], c[static_cast<std::size_t>(f[1])],
                                 c[static_cast<std::size_t>(f[2])], 1.0f});
  }
}

void rebuild(LathePreview& preview, const LathePreviewRequest& request) {
  preview.triangles.clear();
  preview.lines.clear();
  preview.triangles.push_back({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, 0.12f});
  preview.triangles.push_back({{0, 0, 0}, {3, 3, 0}, {0, 3, 0}, 0.12f});
  push_closed_loop_lines(preview, {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}});
  // The y axis, around which the profile turns, is drawn again over the panel's edge at full
  // alpha.
  preview.lines.push_back({{0, 0, 0}, {0, 3, 0}, 1.0f});
  preview.lines.push_back({{0, 0, 0}, {3, 0, 0}, 0.5f});
  for (int i = 0; i <= 3; ++i) {
    const auto a = static_cast<float>(i);
    preview.lines.push_back({{a, 0, 0}, {a, 0.08f, 0}, 0.28f});
    preview.lines.push_back({{0, a, 0}, {0.08f, a, 0}, 0.28f});
  }
  // Joins a profile end to the axis. An end at or below x = 1e-4 is skipped: on the axis the line
  // would have no length.
  const auto cap = [&](Vector2 p) {
    if (p.x > 1e-4f) preview.lines.push_back({{0, p.y, 0}, {p.x, p.y, 0}, 0.28f});
  };
  // Caps use the points as given, before smoothing: the first is the bottom end and the last the
  // top.
  if (request.bottom_cap && !request.points.empty()) cap(request.points.front());
  if (request.top_cap && !request.points.empty()) cap(request.points.back());

  const std::vector<Vector2> profile = smooth_lathe_profile(request.points, request.profile_subdivisions);
  for (const Vector2& p : profile) push_marker(preview, p);
  for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
    preview.lines.push_back({{profile[k].x, profile[k].y, 0}, {profile[k + 1].x, profile[k + 1].y, 0}, 1.0f});
  }
  if (profile.size() >= 2) {
    // A ring needs three corners: 0 to 3 segments all give 3, and 4 gives 4. This also keeps the
    // division below away from zero.
    const std::uint32_t n = request.segments < 4 ? 3u : request.segments;
    std::vector<Vector3> ring(n);
    for (const Vector2& p : profile) {
      // The negated comparison skips a NaN x as well as a point on the axis.
      if (!(p.x > 1e-4f)) continue;
      for (std::uint32_t l = 0; l < n; ++l) {
        const float theta = 2.0f * kPi * static_cast<float>(l) / static_cast<float>(n);
        // With n = 4 and l = 1 theta is a quarter turn, which swings the point from the x axis
        // onto the z axis at the same height.
        ring[l] = {p.x * std::cos(theta), p.y, p.x * std::sin(theta)};
      }
      push_closed_loop_lines(preview, ring);
    }
  }
}

}  // namespace

// No request clears the geometry once; an equal one leaves it alone. The request is stored after
// the rebuild, which still reads it.
void update_lathe_preview_geometry(LathePreview& preview, std::optional<LathePreviewRequest> request) {
  if (!request) {
    if (preview.request) {
      preview.triangles.clear();
      preview.lines.clear();
      preview.request.reset();
    }
    return;
  }
  if (preview.request && same_request(*preview.request, *request)) return;
  rebuild(preview, *request);
  preview.request = std::move(request);
}

std::vector<OverlayVertex> build_lathe_overlay_vertices(const LathePreview& preview, const ViewportCamera& camera,
                                                        const ViewportRect& rect) {
  std::vector<OverlayVertex> out;
  out.reserve(3 * preview.triangles.size() + 6 * preview.lines.size());
  const CameraProjector projector(camera);
  const auto project = [&](Vector3 p) { return projector.world_to_ndc(p); };
  for (const PreviewTriangle& t : preview.triangles) {
    for (const Vector3& p : {t.a, t.b, t.c}) {
      const NdcPoint ndc = project(p);
      out.push_back({{ndc.x, ndc.y, ndc.depth}, kPreviewColour, t.alpha});
    }
  }
  for (const PreviewLine& line : preview.lines) {
    const NdcPoint a = project(line.a);
    const NdcPoint b = project(line.b);
    const Vector2 pa = ndc_to_screen(a.x, a.y, rect);
    const Vector2 pb = ndc_to_screen(b.x, b.y, rect);
    const std::size_t before = out.size();
    push_screen_segment_quad(out, {pa.x, pa.y, a.depth}, {pb.x, pb.y, b.depth}, 1.0f, kPreviewColour, rect);
    // The band's corners come as A+, B+, B-, A+, B-, A-: ends a, b, b, a, b, a.
    constexpr std::array<bool, 6> at_b{false, true, true, false, true, false};
    // at_b is indexed from `before`, so it counts on the quad adding no more than six vertices in
    // the order above.
    for (std::size_t k = before; k < out.size(); ++k) {
      out[k].alpha = line.alpha;
      // Lines move 0.0005 towards zero depth and the triangles do not, so lines lying in the
      // panel's plane do not tie with it. A depth of 0.0002 becomes 0.
      out[k].position.z = std::max((at_b[k - before] ? b.depth : a.depth) - 0.0005f, 0.0f);
    }
  }
  return out;
}

}  // namespace rulka::render
