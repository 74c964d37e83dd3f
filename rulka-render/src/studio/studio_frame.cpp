// The CPU side of a studio frame: the packed settings block, the key light's
// shadow fit, the mirrored projection of the floor reflection, the
// per-frame projection of every corner and the back-to-front glass list.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "rulka/render/studio/studio_records.hpp"

namespace rulka::render {
namespace {

float flag(bool on) { return on ? 1.0f : 0.0f; }

using Matrix = std::array<std::array<double, 4>, 4>;  // [row][column]

// The right-hand factor acts first on a point, so multiply(projection, view) moves a point into
// view space and then projects it.
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[r][k] * b[k][c];
      out[r][c] = sum;
    }
  }
  return out;
}

// Each component is widened before the product, so camera_clip_matrix forms its translations in
// double and rounds to float only once, when it stores the result.
double dot3(Vector3 a, Vector3 b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

Lane clip_lane(ClipPoint c) { return {c.x, c.y, c.z, c.w}; }

// p through a column-major matrix.
Lane transform(const Matrix4& m, float x, float y, float z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

}  // namespace

// Builds projection times view in double and returns it column by column: row r of column c lands
// at c * 4 + r, so the x translation (row 0, column 3) is element 12. Depth comes out from 0 to 1
// rather than from -1 to 1 in each projection below.
std::array<float, 16> camera_clip_matrix(const ViewportCamera& camera) {
  const CameraAxes axes = camera_axes(camera);
  const Vector3 origin = camera.scene_view ? camera.scene_view->position : camera.target;
  // An orbit camera turns about its target and stands this far back from it, so the target ends up
  // at view z = -eye. A scene view gives the eye position itself and needs no further offset.
  const double eye = camera.scene_view ? 0.0 : static_cast<double>(orbit_eye_offset(camera));
  const Matrix view{{{axes.right.x, axes.right.y, axes.right.z, -dot3(axes.right, origin)},
                     {axes.up.x, axes.up.y, axes.up.z, -dot3(axes.up, origin)},
                     {axes.back.x, axes.back.y, axes.back.z, -dot3(axes.back, origin) - eye},
                     {0, 0, 0, 1}}};
  const ClipPlanes planes = camera_clip_planes(camera);
  const double n = planes.near_plane;
  const double f = planes.far_plane;
  const double a = camera.aspect;
  Matrix projection{};
  if (camera_is_parallel(camera)) {
    // Half the visible height in world units: a view-space y of h maps to 1, and an x of a * h
    // maps to 1.
    const double h = camera_parallel_half_height(camera);
    projection[0][0] = 1.0 / (a * h);
    projection[1][1] = 1.0 / h;
    if (camera.scene_view) {
      // View space looks down -z. At z = -n the two terms cancel to 0, and at z = -f they give (f
      // - n) / (f - n) = 1.
      projection[2][2] = -1.0 / (f - n);
      projection[2][3] = -n / (f - n);
    } else {
      // Here the depth range is centred on the eye plane and the near plane plays no part: z = f
      // gives 0, z = 0 gives 0.5 and z = -f gives 1. Geometry behind the eye plane therefore stays
      // visible in a parallel orbit view.
      projection[2][2] = -1.0 / (2.0 * f);
      projection[2][3] = 0.5;
    }
    projection[3][3] = 1.0;
  } else {
    const double t = std::tan(static_cast<double>(camera_half_fov(camera)));
    projection[0][0] = 1.0 / (t * a);
    projection[1][1] = 1.0 / t;
    // With w = -z, a point at z = -n gets clip depth 0, and one at z = -f gets f over w = f, which
    // is 1. The two planes must differ, or the division by f - n breaks down.
    projection[2][2] = -f / (f - n);
    projection[2][3] = -n * f / (f - n);
    projection[3][2] = -1.0;
  }
  const Matrix clip = multiply(projection, view);
  std::array<float, 16> out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out[static_cast<std::size_t>(c * 4 + r)] = static_cast<float>(clip[r][c]);
  }
  return out;
}

// World position of the eye, for the settings block. In orbit mode yaw and pitch give a unit
// direction that is scaled by the distance: with both at zero it is (0, 0, 1), so the eye stands
// on the +z side of the target.
Vector3 studio_eye_position(const ViewportCamera& camera) {
  if (camera.scene_view) return camera.scene_view->position;
  const float d = orbit_eye_offset(camera);
  const float cp = std::cos(camera.pitch);
  return camera.target + Vector3{-std::sin(camera.yaw) * cp, std::sin(camera.pitch), std::cos(camera.yaw) * cp} * d;
}

ClipPoint studio_clip(Vector3 world, const ViewportCamera& camera) {
  // The overlays' projection and planes: studio and overlay depth agree.
  return camera_view_to_clip(camera_world_to_view(world, camera), camera);
}

// Measures the box along the light's own three axes, pads the ranges, and maps them to clip space
// with x and y from -1 to 1 and depth from 0 to 1. k points towards the light and is perpendicular
// to right and up. A larger c is therefore nearer the light and maps to a smaller depth.
Matrix4 fit_key_shadow_projection(Vector3 lo, Vector3 hi, bool floor_found, float floor_height) {
  constexpr Vector3 k{-0.5219873f, 0.7629046f, 0.3814523f};
  constexpr Vector3 right{0.5900166f, 0.0f, 0.80739105f};
  constexpr Vector3 up{0.6159623f, 0.6465111f, -0.45012638f};
  // The ranges start inside out, so the first point added sets both ends of each.
  float a0 = std::numeric_limits<float>::infinity(), a1 = -a0, b0 = a0, b1 = -a0, c0 = a0, c1 = -a0;
  const auto add = [&](Vector3 p) {
    const float a = dot(right, p), b = dot(up, p), c = dot(k, p);
    a0 = std::min(a0, a), a1 = std::max(a1, a);
    b0 = std::min(b0, b), b1 = std::max(b1, b);
    c0 = std::min(c0, c), c1 = std::max(c1, c);
  };
  // Each bit of i picks the low or high side of one axis: i = 5 is hi.x, lo.y, hi.z.
  for (int i = 0; i < 8; ++i) {
    const Vector3 p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    add(p);
    if (floor_found && p.y > floor_height) {
      // A corner above the floor also adds the spot where its shadow lands, found by walking
      // against k until y reaches the floor; otherwise long shadows could leave the map. A corner
      // 0.7629046 above the floor has m = 1, so its shadow lies 0.522 further in x and 0.381 back
      // in z.
      const float m = (p.y - floor_height) / 0.7629046f;
      add({p.x + 0.5219873f * m, floor_height, p.z - 0.3814523f * m});
    }
  }
  if (!std::isfinite(a0)) a0 = b0 = c0 = -2.0f, a1 = b1 = c1 = 2.0f;
  const Vector3 diagonal = hi - lo;
  // The padding is 18% of the box diagonal, which counts as at least 2. A diagonal of 10 adds 1.8
  // on each side; a box shrunk to a point still gets 0.36, which keeps the divisors below away
  // from zero.
  const float margin = std::max(0.18f * std::max(std::sqrt(dot(diagonal, diagonal)), 2.0f), 0.35f);
  a0 -= margin, a1 += margin, b0 -= margin, b1 += margin, c0 -= margin, c1 += margin;
  // The depth scale has 1 on top where the others have 2, because depth spans one unit and x and y
  // span two.
  const float sa = 2.0f / (a1 - a0), sb = 2.0f / (b1 - b0), sc = 1.0f / (c1 - c0);
  // Rows: x = sa a - (a1 + a0)/(a1 - a0); y likewise; z = (c1 - c)/(c1 - c0).
  Matrix4 m{};
  const std::array<std::array<float, 4>, 4> rows{{{right.x * sa, right.y * sa, right.z * sa, -(a1 + a0) / (a1 - a0)},
                                                  {up.x * sb, up.y * sb, up.z * sb, -(b1 + b0) / (b1 - b0)},
                                                  {-k.x * sc, -k.y * sc, -k.z * sc, c1 * sc},
                                                  {0, 0, 0, 1}}};
  // The rows are written out as formulas but stored by column, the layout transform() reads.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[static_cast<std::size_t>(c * 4 + r)] = rows[r][c];
  }
  return m;
}

// Gives the matrix that first mirrors a point about the plane y = h, sending y to 2h - y, and then
// projects it. Projection before the divide by w is affine, so four projected points are enough:
// the mirrored origin is the last column, and each mirrored unit axis minus that origin is one of
// the others. With h = 1 the origin mirrors to y = 2 and the tip of the y axis to y = 1. Mirroring
// reverses the winding of triangles on screen.
Matrix4 mirrored_projection(const ViewportCamera& camera, float h) {
  const Lane origin = clip_lane(studio_clip({0, 2 * h, 0}, camera));
  const std::array<Lane, 3> axes{clip_lane(studio_clip({1, 2 * h, 0}, camera)),
                                 clip_lane(studio_clip({0, 2 * h - 1, 0}, camera)),
                                 clip_lane(studio_clip({0, 2 * h, 1}, camera))};
  Matrix4 m{};
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t r = 0; r < 4; ++r) m[c * 4 + r] = axes[c][r] - origin[r];
  }
  for (std::size_t r = 0; r < 4; ++r) m[12 + r] = origin[r];
  return m;
}

// in.settings must be set. in.extent may be null: then there is no floor and the shadow is fitted
// to a box from -1 to 1. reflection_active is a second result, and it is written on every call.
StudioSettingsUniform pack_studio_settings(const StudioFrameInputs& in, const ViewportCamera& camera,
                                           bool& reflection_active) {
  const RenderSettingsWire& s = *in.settings;
  // The later reads of in.extent behind this flag rely on its null test.
  const bool floor = in.extent != nullptr && in.extent->floor_found;
  const bool environment = s.is_environment_enabled;
  const bool hdr_reflections = environment && s.are_hdr_reflections_enabled;
  // A mirrored floor needs a floor, the studio renderer, a display mode other than wireframe, and
  // at least one of the two reflection sources.
  reflection_active = in.display_mode != ShadingMode::wireframe && floor && s.is_studio_renderer_enabled &&
                      (s.are_reflection_probes_enabled || hdr_reflections);
  StudioSettingsUniform u;
  u.scene_lighting = {s.uses_scene_lights ? 1u : 0u, in.light_count, 0, 0};
  const Vector3 eye = studio_eye_position(camera);
  u.camera = {eye.x, eye.y, eye.z, flag(in.display_mode == ShadingMode::normals)};
  u.options = {flag(s.is_ambient_occlusion_enabled), flag(s.is_bloom_enabled), flag(hdr_reflections),
               environment ? s.environment_intensity : 0.0f};
  // The intensity passes through a square root, so a setting of 0.25 is packed as 0.5. The planar
  // strength below uses the same curve.
  u.reflection = {flag(s.are_reflection_probes_enabled), std::sqrt(s.reflection_probe_intensity),
                  s.reflection_probe_roughness_floor, 1.18f};
  // Enum values are packed as plain numbers here and for the tone mapper, so renumbering either
  // enum changes what the shaders receive. Turning textures off overrides the preview style with
  // 1. Degrees become radians: 90 packs as about 1.571.
  u.renderer = {s.are_textures_enabled ? static_cast<float>(static_cast<std::uint8_t>(s.material_preview_style)) : 1.0f,
                1.14f, flag(s.is_studio_renderer_enabled), s.environment_rotation_degrees * 0.017453292f};
  u.viewport = {static_cast<float>(in.rect.x), static_cast<float>(in.rect.y), static_cast<float>(in.rect.width),
                static_cast<float>(in.rect.height)};
  u.post = {s.exposure, static_cast<float>(static_cast<std::uint8_t>(s.tone_mapper)), s.bloom_intensity,
            s.vignette_strength};
  u.effects = {s.ambient_occlusion_radius, s.ambient_occlusion_strength, s.bloom_threshold, s.bloom_radius};
  const Vector3 lo = in.extent ? in.extent->reference_min : Vector3{-1, -1, -1};
  const Vector3 hi = in.extent ? in.extent->reference_max : Vector3{1, 1, 1};
  const float h = floor ? in.extent->floor_height : 0.0f;
  u.shadow = fit_key_shadow_projection(lo, hi, floor, h);
  // Without a floor the planar lane keeps its default. With one, the stronger source sets the
  // strength: a probe intensity of 0.49 gives 0.7, which wins over an environment intensity of
  // 0.5.
  if (floor) {
    const float probes = s.are_reflection_probes_enabled ? std::sqrt(s.reflection_probe_intensity) : 0.0f;
    const float hdr = hdr_reflections ? s.environment_intensity : 0.0f;
    u.planar = {flag(s.is_studio_renderer_enabled), h, in.extent->floor_thickness, std::max(probes, hdr)};
  }
  // Filled even when no reflection is drawn; without a floor it mirrors about y = 0.
  u.reflection_matrix = mirrored_projection(camera, h);
  return u;
}

// Keeps a running mean: after n samples the new one weighs 1 / (n + 1), so the first replaces the
// history and the fourth counts for 0.25. Once the cap is reached the weight is 0 and the image
// stays as it is. The cap never exceeds 64, and turning accumulation off restarts the count at
// zero.
TemporalStep temporal_step(std::uint32_t stored, bool accumulate, std::uint32_t max_samples) {
  const std::uint32_t n = accumulate ? stored : 0;
  const std::uint32_t cap = std::min<std::uint32_t>(max_samples, 64);
  TemporalStep step;
  step.samples = static_cast<float>(n);
  step.weight = n < cap ? 1.0f / static_cast<float>(n + 1) : 0.0f;
  step.next_count = std::min(cap, n + 1);
  return step;
}

namespace {

// The stored face a triangle of a run comes from: its own, or the cage face
// a subdivided face lies on, so that a selection shows on what is drawn.
const Uuid* stored_face_of(const StudioRun& run, std::uint32_t flat_triangle) {
  const FlatMesh& flat = *run.placed->flat;
  // A null result means that no stored face is known, and SelectionTint then falls back to the
  // object's tint. The pointer leads into the run's own id list and is good only as long as that
  // list is unchanged.
  if (!run.face_ids || flat.triangle_source_faces[flat_triangle] >= run.face_ids->size()) {
    return nullptr;
  }
  return &(*run.face_ids)[flat.triangle_source_faces[flat_triangle]];
}

// k counts triangles in drawing order; the result indexes the flat mesh. An empty order means that
// the two are the same.
std::uint32_t flat_triangle_of(const PlacedMesh& placed, std::size_t k) {
  return placed.order.empty() ? static_cast<std::uint32_t>(k) : placed.order[k];
}

// The tint of one face or of the object, as the selection asks.
class SelectionTint {
 public:
  // Keeps a reference to the selection, which must outlive this object. The object tint is settled
  // once here, so of() only has to look at faces.
  SelectionTint(const StudioObjectCpu& object, const SelectionState& selection) : selection_(selection) {
    // Object tint: object and scene modes, when this object is selected.
    const SelectionMode mode = selection.mode;
    // The comparison leans on the order of the enum: every mode declared from scene onwards tints
    // whole objects.
    if ((mode == SelectionMode::object || mode >= SelectionMode::scene) &&
        selection.object_ids.contains(object.object_id)) {
      object_tint_ = selection_primary_object_id(selection) == object.object_id ? 0.18f : 0.12f;
    }
    face_mode_ = selection.mode == SelectionMode::face && !selection.face_ids.empty();
  }
  // A selected face outranks the object tint, and the active face is the strongest of all.
  float of(const Uuid* face) const {
    if (!face_mode_ || face == nullptr || !selection_.face_ids.contains(*face)) return object_tint_;
    return selection_.active_face_id == *face ? 0.42f : 0.34f;
  }

 private:
  const SelectionState& selection_;
  float object_tint_ = 0.0f;
  bool face_mode_ = false;
};

// vertex is numbered across the whole object, as the normals are, while world and uv are already
// looked up by the caller. material indexes object.materials.
StudioVertex studio_vertex(const StudioObjectCpu& object, std::uint32_t vertex, const Vector3& world, const Vector2& uv,
                           std::uint32_t material, float tint, float floor) {
  const MaterialValues& m = object.materials[material];
  StudioVertex v;
  v.world = {world.x, world.y, world.z};
  const Vector3 n = object.normals[vertex];
  v.normal = {n.x, n.y, n.z};
  v.uv = {uv.x, uv.y};
  v.color = m.color;
  v.surface = m.surface;
  v.extra = {m.extra[0], tint, floor, 0.0f};
  return v;
}

}  // namespace

// Cuts each run into consecutive pieces of whole faces. A piece closes as soon as it reaches the
// chunk size, so it may overshoot by part of its last face, and it never spans two runs. A run
// without triangles gives no piece.
std::vector<StudioVertexPiece> make_studio_vertex_pieces(const StudioObjectCpu& object) {
  std::vector<StudioVertexPiece> pieces;
  for (std::uint32_t r = 0; r < object.runs.size(); ++r) {
    const StudioRun& run = object.runs[r];
    const PlacedMesh& placed = *run.placed;
    const FlatMesh& flat = *placed.flat;
    const std::size_t count = flat.triangle_count();
    // Whole faces, as many as fill a chunk of vertices. A face's flat
    // vertices begin at the apex of its fans and run up to the next face's.
    StudioVertexPiece piece{r, 0, 0, run.first_vertex, run.first_vertex};
    std::size_t k = 0;
    while (k < count) {
      const std::uint32_t face = flat.triangle_faces[flat_triangle_of(placed, k)];
      std::size_t end = k + 1;
      while (end < count && flat.triangle_faces[flat_triangle_of(placed, end)] == face) ++end;
      // The next face's first index is its apex, and so also the end of this face's vertices. A
      // quad on vertices 0 to 3 has triangles 0 1 2 and 0 2 3, and the next face starts at 4. This
      // needs a drawing order that keeps faces together and in ascending vertex order.
      const auto last = static_cast<std::uint32_t>(end < count ? flat.indices[3 * flat_triangle_of(placed, end)]
                                                               : flat.positions.size());
      piece.end_triangle = static_cast<std::uint32_t>(end);
      piece.end_vertex = run.first_vertex + last;
      if (piece.end_vertex - piece.first_vertex >= kStudioVertexChunk || end == count) {
        pieces.push_back(piece);
        // The next piece begins exactly where this one ended, so the pieces of a run leave no gap.
        piece.first_triangle = piece.end_triangle;
        piece.first_vertex = piece.end_vertex;
      }
      k = end;
    }
  }
  return pieces;
}

// Fills out from its start with the vertices first_vertex up to end_vertex, so out needs room for
// that many. Pieces share no output and can be built in any order. The piece must have been cut
// from this same object.
void build_studio_vertex_piece(const StudioObjectCpu& object, const StudioVertexPiece& piece,
                               const SelectionState& selection, const SceneExtent* extent,
                               std::span<StudioVertex> out) {
  const float floor = extent != nullptr && extent->floor_found && extent->floor_object_id == object.object_id;
  const SelectionTint tint(object, selection);
  const StudioRun& run = object.runs[piece.run];
  const PlacedMesh& placed = *run.placed;
  const FlatMesh& flat = *placed.flat;
  std::size_t at = 0;
  // Paint coordinates win over the placed mesh's, and those over the flat mesh's. All are indexed
  // by flat vertex within the run.
  const std::vector<Vector2>& uvs = !run.paint_uvs.empty() ? run.paint_uvs : placed.uvs.empty() ? flat.uvs : placed.uvs;
  std::size_t k = piece.first_triangle;
  while (k < piece.end_triangle) {
    // One drawn face, as in make_studio_vertex_pieces.
    const std::uint32_t t = flat_triangle_of(placed, k);
    const std::uint32_t face = flat.triangle_faces[t];
    std::size_t end = k + 1;
    while (end < piece.end_triangle && flat.triangle_faces[flat_triangle_of(placed, end)] == face) ++end;
    const std::uint32_t first = flat.indices[3 * t];
    // The piece counts vertices across the object but the loop counts within the run: with
    // first_vertex 100, an end_vertex of 140 becomes 40.
    const std::uint32_t last = (end < piece.end_triangle ? flat.indices[3 * flat_triangle_of(placed, end)]
                                                         : piece.end_vertex - run.first_vertex);
    // Material and tint are looked up once, from the face's first triangle, because flat vertices
    // belong to one face only.
    const std::uint32_t material = run.range_materials[flat_material_range_of(flat, t)];
    const float face_tint = tint.of(stored_face_of(run, t));
    for (std::uint32_t v = first; v < last; ++v) {
      out[at++] = studio_vertex(object, run.first_vertex + v, placed.world[flat.corner_vertices[v]], uvs[v], material,
                                face_tint, floor);
    }
    k = end;
  }
}

// Unlike the vertex pieces, a range here is cut by vertex count alone and may start inside a face
// or cross runs. With runs of 100 and 50 vertices, first = 90 and room for 20, the first run
// supplies 90 to 99 and the second 100 to 109. The runs must be in ascending vertex order, since v
// never goes back.
void build_studio_clip_range(const StudioObjectCpu& object, const Matrix4& m, std::uint32_t first,
                             std::span<Lane> out) {
  std::uint32_t v = first;
  const std::uint32_t end = first + static_cast<std::uint32_t>(out.size());
  std::size_t at = 0;
  for (const StudioRun& run : object.runs) {
    const PlacedMesh& placed = *run.placed;
    const std::vector<std::uint32_t>& corners = placed.flat->corner_vertices;
    const auto run_end = static_cast<std::uint32_t>(run.first_vertex + corners.size());
    for (; v < end && v < run_end; ++v) {
      if (v < run.first_vertex) continue;
      const Vector3& p = placed.world[corners[v - run.first_vertex]];
      out[at++] = transform(m, p.x, p.y, p.z);
    }
  }
}

// One scratch buffer serves all pieces, so the sink must finish with the data before it returns.
// Nothing here depends on the camera.
void build_studio_vertices(const StudioObjectCpu& object, const SelectionState& selection, const SceneExtent* extent,
                           std::vector<StudioVertex>& scratch, const StudioPieceSink<StudioVertex>& sink) {
  for (const StudioVertexPiece& piece : object.pieces) {
    scratch.resize(piece.end_vertex - piece.first_vertex);
    build_studio_vertex_piece(object, piece, selection, extent, scratch);
    sink(piece.first_vertex, scratch);
  }
}

// Only these positions depend on the matrix, so a camera move needs this pass and not
// build_studio_vertices. The last chunk may be short.
void build_studio_clips(const StudioObjectCpu& object, const Matrix4& m, std::vector<Lane>& scratch,
                        const StudioPieceSink<Lane>& sink) {
  for (std::uint32_t first = 0; first < object.vertex_count; first += kStudioVertexChunk) {
    scratch.resize(std::min<std::size_t>(kStudioVertexChunk, object.vertex_count - first));
    build_studio_clip_range(object, m, first, scratch);
    sink(first, scratch);
  }
}

void build_studio_indices(const StudioObjectCpu& object, std::vector<std::uint32_t>& scratch,
                          const StudioPieceSink<std::uint32_t>& sink) {
  scratch.clear();
  scratch.reserve(std::min<std::size_t>(kStudioVertexChunk, std::size_t{object.triangle_count} * 3));
  std::uint32_t first = 0;
  for_each_studio_triangle(object, [&](const StudioTriangleView& triangle) {
    scratch.insert(scratch.end(), triangle.vertices.begin(), triangle.vertices.end());
    // Flushes when another triangle would no longer fit, so no triangle is split between two
    // calls. If the chunk were 10, it would flush at 9 indices. first counts indices, not
    // triangles or bytes.
    if (scratch.size() + 3 > kStudioVertexChunk) {
      sink(first, scratch);
      first += static_cast<std::uint32_t>(scratch.size());
      scratch.clear();
    }
  });
  if (!scratch.empty()) sink(first, scratch);
}

// False once the bounds are everything.
bool ScreenBounds::add_point(const Lane& clip) {
  const float w = clip[3];
  const float x = clip[0] / w, y = clip[1] / w;
  // A point at or behind the eye has no usable screen position, so the bounds give up and cover
  // everything. The negated comparison also catches a NaN w.
  if (!(w > 1e-6f) || !std::isfinite(x) || !std::isfinite(y)) {
    everything = true;
    return false;
  }
  x0 = std::min(x0, x), x1 = std::max(x1, x);
  y0 = std::min(y0, y), y1 = std::max(y1, y);
  return true;
}

// Once either side is everything, the edges are no longer kept up to date, so readers must test
// that flag first, as covered_pixels does.
void ScreenBounds::merge(const ScreenBounds& other) {
  if (everything || other.everything) {
    everything = true;
    return;
  }
  x0 = std::min(x0, other.x0), x1 = std::max(x1, other.x1);
  y0 = std::min(y0, other.y0), y1 = std::max(y1, other.y1);
}

void ScreenBounds::add(std::span<const Lane> clips) {
  if (everything) return;
  for (const Lane& clip : clips) {
    if (!add_point(clip)) return;
  }
}

// t counts opaque triangles too, so t * 3 is the triangle's place in the index sequence of
// build_studio_indices, which walks the object with the same function.
void append_transparent_triangles(const StudioObjectCpu& object, std::uint64_t index, const ViewportCamera& camera,
                                  std::vector<TransparentDraw>& out) {
  std::uint64_t t = 0;
  for_each_studio_triangle(object, [&](const StudioTriangleView& tri) {
    const MaterialValues& m = object.materials[tri.material];
    // Small deviations still count as opaque: surface[2] of 0.01 with color[3] of 0.99 is left out
    // of the list.
    if (m.surface[2] > 0.02f || m.color[3] < 0.98f) {
      const Vector3 centroid = (tri.positions[0] + tri.positions[1] + tri.positions[2]) * 0.33333334f;
      // The view looks down -z, so the sign is flipped to make depth grow with distance.
      const float depth = -camera_world_to_view(centroid, camera).z;
      out.push_back({index, static_cast<std::uint32_t>(std::min<std::uint64_t>(t * 3, 0xFFFFFFFFu)), depth});
    }
    ++t;
  });
}

void sort_transparent_draws(std::vector<TransparentDraw>& draws) {
  // Largest depth first under the total order of floats (NaN sorts as a
  // value, so the order is strict and weak).
  const auto key = [](float f) {
    // Flipping all bits of negatives and setting the top bit of the rest makes unsigned order
    // match float order: -1 becomes 0x407FFFFF and 1 becomes 0xBF800000.
    const auto i = std::bit_cast<std::uint32_t>(f);
    return (i & 0x80000000u) != 0 ? ~i : i | 0x80000000u;
  };
  // A stable sort keeps triangles of equal depth in object and triangle order, so they do not swap
  // places between frames.
  std::stable_sort(draws.begin(), draws.end(),
                   [&](const TransparentDraw& a, const TransparentDraw& b) { return key(a.depth) > key(b.depth); });
}

// Every object's glass goes into one list before sorting, so triangles of different objects can
// interleave by depth. Earlier contents of out are dropped.
void collect_transparent_triangles(std::span<const StudioObjectCpu> objects, const ViewportCamera& camera,
                                   std::vector<TransparentDraw>& out) {
  out.clear();
  for (std::size_t o = 0; o < objects.size(); ++o) append_transparent_triangles(objects[o], o, camera, out);
  sort_transparent_draws(out);
}

}  // namespace rulka::render
