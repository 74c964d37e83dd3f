#pragma once
// What lies under the pointer, and under a drag, box or lasso, found on the
// CPU against the renderer's snapshot (nothing is read back from the GPU).
//
// Pointer positions are physical pixels of the window surface, the
// viewport rectangle's offset included. Every failure is "nothing": kind
// 255 or no result.
//
// Triangles are clipped at the near plane before any front-most search, as
// the picture is: a triangle with a corner behind the eye would otherwise
// get depths far below 0 (camera_view_to_ndc holds w at 1e-4) and win the
// search, hiding what is actually in view.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/vector.hpp"
#include "rulka/core/command/viewport_pick.hpp"
#include "rulka/core/document/project_model.hpp"
#include "rulka/core/document/selection.hpp"
#include "rulka/render/viewport/viewport_renderer.hpp"

namespace rulka::render {

struct SurfacePick {
  Uuid object_id;
  Uuid face_id;
  Vector2 face_uv{};  // 0..1 across the face's planar bounds
  Vector3 point{};    // object space
  friend bool operator==(const SurfacePick&, const SurfacePick&) = default;
};

struct FacePointPick {
  Uuid object_id;
  Uuid face_id;
  Vector3 point{};  // object space
  friend bool operator==(const FacePointPick&, const FacePointPick&) = default;
};

// Each triangle's corners through camera_world_to_view and
// camera_view_to_ndc, unclipped: triangle i of the list gives vertices 3i,
// 3i + 1, 3i + 2 (colour and alpha carry nothing).
std::vector<OverlayVertex> project_draw_records_to_clip(const DrawList& triangles, const ViewportCamera& camera);

// A projected triangle for front-most searches: corners as x, y and depth
// (normalised device or pixel x and y, as the caller chose), the index of
// the list's triangle it came from and, per corner, its barycentric weights
// in that triangle (unit vectors unless the near plane cut it).
struct PickTriangle {
  std::array<ScreenPoint, 3> corners{};
  std::array<Vector3, 3> record_weights{Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}};
  std::uint32_t record = 0;
};

// The list's triangles projected to normalised device coordinates and
// clipped at the near plane (depth 0): a triangle wholly in front gives one
// with the corners of project_draw_records_to_clip, one cut by the plane one
// or two, one wholly behind none. List order is kept; each vertex a run's
// corners name is projected once.
std::vector<PickTriangle> project_pick_triangles(const DrawList& triangles, const ViewportCamera& camera);

// The same triangles with x and y in surface pixels.
std::vector<PickTriangle> pick_triangles_in_pixels(std::vector<PickTriangle> triangles, const ViewportRect& rect);

// The front-most triangle containing `point`: weights (corner b, c from the
// doubled area, a the rest) all at least `tolerance`, degenerate triangles
// (|area| <= 1.1920929e-7) skipped, the first hit kept until a strictly
// smaller depth (total order of floats) replaces it.
struct FrontHit {
  std::size_t triangle = 0;
  float depth = 0;
  std::array<float, 3> weights{};
};
std::optional<FrontHit> front_most_triangle(std::span<const PickTriangle> triangles, Vector2 point, float tolerance);
// The record (list triangle) of front_most_triangle(project_pick_triangles(
// list, camera), point, tolerance), each triangle projected and tested as it
// comes instead of the whole scene's projected triangles held first (80
// bytes a triangle: 160 MB for a million quads at every pick under the
// pointer).
std::optional<std::uint32_t> front_most_record(const DrawList& list, const ViewportCamera& camera, Vector2 point,
                                               float tolerance);

// Occlusion is ignored with component_xray, or in wireframe display while
// the studio renderer is off.
bool picks_see_through(const ViewportRenderer& renderer);

ViewportPick pick_element(const ViewportRenderer& renderer, const ViewportRect& rect, Vector2 pointer,
                          SelectionMode selection_mode);
std::optional<Uuid> pick_object(const ViewportRenderer& renderer, const ViewportRect& rect, Vector2 pointer);
std::optional<SurfacePick> pick_surface(const ViewportRenderer& renderer, const ProjectModel& model,
                                        const ViewportRect& rect, Vector2 pointer);
// Face mode only: the selected face under the pointer (never one behind an
// unselected face), the point snapped to a corner within `snap_radius`
// pixels or else to the grid and back onto the face's plane. The faces are
// the cage of `model`: the snapshot's own when it was built from the model
// at `revision` (the document's), else made for this call.
std::optional<FacePointPick> pick_point_on_selected_face(const ViewportRenderer& renderer, const ProjectModel& model,
                                                         std::optional<std::uint64_t> revision,
                                                         const SelectionState& selection, const ViewportRect& rect,
                                                         Vector2 pointer, float grid_step, float snap_radius);
// The pointer's ray on the world plane z = 0, snapped to the grid, both
// coordinates at least 0: a lathe profile point (radius, height).
std::optional<Vector2> pick_lathe_profile_point(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                Vector2 pointer, float grid_step);

// Region selection.
struct SelectionRegion {
  std::vector<Vector2> points;  // physical pixels, in the order recorded
  float radius = 0;             // tolerance in physical pixels
  RegionKind shape = RegionKind::drag;
};
bool region_contains_point(const SelectionRegion& region, Vector2 point);
// The depth of the front-most triangle (normalised device corners) at a
// pixel position, by a linear scan.
std::optional<float> front_depth_at_point(std::span<const PickTriangle> triangles, const ViewportRect& rect,
                                          Vector2 point);
// When an element counts as hidden behind the surface in front of it at its
// place on the screen: when it lies farther from the eye than that surface
// by more than a hundredth of the view's half-height there (a few pixels'
// worth of depth at any zoom). Compared as distances: perspective depths
// bunch up towards 1, so a fixed step of depth hid nothing a few units out.
class OcclusionRule {
 public:
  explicit OcclusionRule(const ViewportCamera& camera);
  // The least depth hidden behind a surface at `surface_depth`: monotone in
  // it, +inf where nothing can be hidden, NaN for a NaN surface (a NaN on
  // either side hides nothing).
  float hidden_beyond(float surface_depth) const;
  bool hides(std::optional<float> surface_depth, float depth) const {
    return surface_depth && depth > hidden_beyond(*surface_depth);
  }

 private:
  bool parallel_ = false;
  float parallel_slack_ = 0;       // in depth, parallel views
  double slack_per_distance_ = 0;  // perspective
  double near_ = 0.01, far_ = 100;
};

// Every element the region covers, each once, in the order found; those the
// rule hides left out unless x-ray.
std::vector<ViewportPick> pick_elements_in_region(const ViewportRenderer& renderer, const ViewportRect& rect,
                                                  const SelectionRegion& region, SelectionMode selection_mode);

// Triangles binned by their bounds on a screen grid so that a point visits
// only those that can contain it, in list order: the same answer as
// front_depth_at_point's scan. Built once per region selection.
class PickTriangleBins {
 public:
  // The triangles must outlive the bins. Not for use from several threads
  // at once (the member lists are built at the first search that needs
  // them).
  explicit PickTriangleBins(std::span<const PickTriangle> triangles);
  std::optional<float> front_depth(Vector2 ndc_point) const;
  // Whether the surface at the point hides `depth` by the rule:
  // front_depth's answer, with no triangle visited when no corner binned
  // there could hide it.
  bool hides(Vector2 ndc_point, float depth, const OcclusionRule& rule) const;

 private:
  // Per triangle, what a search reads of it, together: the padded bounds
  // (x min, x max, y min, y max) and, once members are built, the corners.
  struct Packed {
    std::array<float, 4> bounds;
    std::array<ScreenPoint, 3> corners;
  };
  std::span<const PickTriangle> triangles_;
  mutable std::vector<Packed> packed_;
  // Whether some corner depth is not finite: interpolation can then give a
  // NaN, which orders before every depth when its sign is set, so a search
  // must find the front-most depth rather than stop at the first that hides.
  bool odd_depths_ = false;
  int columns_ = 1;
  int rows_ = 1;
  float x0_ = -1, y0_ = -1, x_scale_ = 1, y_scale_ = 1;
  // Per cell of 2 x 2 bins, at most the depth of any of its members'
  // corners (+inf when empty): no front depth found there lies below it.
  // Coarser than the bins, as it is made for every search and asked first.
  std::vector<float> depth_floor_;
  int floor_columns_ = 1;
  mutable bool members_built_ = false;
  mutable std::vector<std::uint32_t> starts_;   // per bin, into members_; one extra at the end
  mutable std::vector<std::uint32_t> members_;  // triangle indices, ascending per bin
  void build_members() const;
  std::optional<float> front_depth_in(std::size_t bin, Vector2 ndc_point) const;
  bool hidden_in(std::size_t bin, Vector2 ndc_point, float depth, const OcclusionRule& rule) const;
  int column_of(float x) const;
  int row_of(float y) const;
};

}  // namespace rulka::render
