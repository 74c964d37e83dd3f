// The studio renderer's lifecycle: its creation, the targets, the scene
// upload, the per-frame preparation and the order of its passes (each pass
// in a file of its own, see studio_passes.hpp).
#include "rulka/render/studio/studio_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl/gl_support.hpp"
#include "rulka/base/helper_threads.hpp"
#include "rulka/render/gl/frame_memory.hpp"
#include "studio_bindings.hpp"
#include "studio_passes.hpp"

namespace rulka::render {

using namespace studio_detail;

StudioRenderer create_studio_renderer(const ProjectModel&, std::uint32_t width, std::uint32_t height) {
  StudioRenderer studio;
  studio.gl = true;
  studio.settings = default_render_settings();
  studio.programs = create_studio_programs();

  const StudioSettingsUniform zero{};
  const auto zero_bytes = std::as_bytes(std::span(&zero, 1));
  studio.settings_buffer = buffer_with(zero_bytes, "Rulka Studio settings", true);
  studio.reflected_camera = buffer_with(zero_bytes, "Rulka reflected camera", true);
  const SceneLightRecord no_light{};
  studio.scene_lights = buffer_with(std::as_bytes(std::span(&no_light, 1)), "Rulka scene lights");
  const Matrix4 no_matrix{};
  studio.shadow_matrices = buffer_with(std::as_bytes(std::span(&no_matrix, 1)), "Rulka empty shadow matrices");
  create_light_shadow_atlas(studio, light_shadow_atlas_layout(1, max_array_layers()));
  studio.key_shadow_map = texture_2d(GL_DEPTH_COMPONENT32F, 2048, 2048, "Rulka Studio shadow", GL_NEAREST);
  GLuint fb = 0;
  glCreateFramebuffers(1, &fb);
  glNamedFramebufferDrawBuffer(fb, GL_NONE);
  detail::set_label(GL_FRAMEBUFFER, fb, "Rulka shadow target");
  studio.shadow_framebuffer = GlObject(GlObjectKind::framebuffer, fb);
  studio.empty_atlas = texture_2d(GL_R32UI, 1, 1, "Rulka Studio UV indices", GL_NEAREST);
  const std::uint32_t unpainted = 65535;
  glTextureSubImage2D(studio.empty_atlas.id(), 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &unpainted);

  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  // Locations 0-6: clip, world, normal, uv, colour, surface, extra. The
  // clip lanes come from their own buffer (binding 1), the rest from the
  // StudioVertex records (binding 0); the triangles are indices.
  constexpr std::array<std::pair<GLint, GLuint>, 7> attributes{
      {{4, 0}, {3, 0}, {3, 12}, {2, 24}, {4, 32}, {4, 48}, {4, 64}}};
  for (GLuint i = 0; i < attributes.size(); ++i) {
    glEnableVertexArrayAttrib(vao, i);
    glVertexArrayAttribFormat(vao, i, attributes[i].first, GL_FLOAT, GL_FALSE, i == 0 ? 0 : attributes[i].second);
    glVertexArrayAttribBinding(vao, i, i == 0 ? 1 : 0);
  }
  detail::set_label(GL_VERTEX_ARRAY, vao, "Rulka Studio vertices");
  studio.studio_vertex_array = GlObject(GlObjectKind::vertex_array, vao);
  glCreateVertexArrays(1, &vao);
  studio.effect_vertex_array = GlObject(GlObjectKind::vertex_array, vao);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

  studio.targets.width = ~0u;  // force the first creation
  create_studio_targets(studio, width, height);
  return studio;
}

bool create_studio_targets(StudioRenderer& studio, std::uint32_t width, std::uint32_t height) {
  studio.accumulated_samples = 0;
  if (width == studio.targets.width && height == studio.targets.height) return false;
  // The old size's textures go now; the new ones are made when a studio
  // frame first needs them (make_studio_targets).
  studio.targets = StudioTargets{};
  studio.targets.width = width;
  studio.targets.height = height;
  studio.target_width = width;
  studio.target_height = height;
  studio.picture_changed = true;
  studio.surfaces_changed = true;
  studio.post.reset();
  studio.kept_grade_valid = false;
  studio.graded_scene_valid = false;
  if (studio.gl && studio.settings.is_studio_renderer_enabled) make_studio_targets(studio);
  return true;
}

void make_studio_targets(StudioRenderer& studio) {
  if (studio.targets.made || !studio.gl) return;
  const std::uint32_t w = std::max(studio.targets.width, 1u);
  const std::uint32_t h = std::max(studio.targets.height, 1u);
  StudioTargets& t = studio.targets;
  t.made = true;
  studio.surfaces_changed = true;
  studio.picture_changed = true;
  t.hdr_scene = texture_2d(GL_RGBA16F, w, h, "Rulka HDR scene");
  t.normal_roughness = texture_2d(GL_RGBA16F, w, h, "Rulka normal roughness");
  t.material_properties = texture_2d(GL_RGBA16F, w, h, "Rulka material properties");
  t.scene_depth = texture_2d(GL_DEPTH_COMPONENT32F, w, h, "Rulka scene depth", GL_NEAREST);
  t.planar_reflection = texture_2d(GL_RGBA16F, w, h, "Rulka planar reflection");
  t.planar_depth = texture_2d(GL_DEPTH_COMPONENT32F, w, h, "Rulka planar depth", GL_NEAREST);
  t.opaque_scene = texture_2d(GL_RGBA16F, w, h, "Rulka opaque scene");
  t.graded_scene = texture_2d(GL_RGBA16F, w, h, "Rulka graded scene", GL_NEAREST);
  t.refinement_a = texture_2d(GL_RGBA16F, w, h, "Rulka refinement A", GL_NEAREST);
  t.refinement_b = texture_2d(GL_RGBA16F, w, h, "Rulka refinement B", GL_NEAREST);
  t.kept_grade = texture_2d(GL_RGBA32F, w, h, "Rulka grade before occlusion", GL_NEAREST);
  // The histories are read before they are first written (with weight 1,
  // which takes nothing of them but must not meet a NaN), and no frame
  // clears them.
  const std::array<float, 4> background{0.10f, 0.13f, 0.17f, 1.0f};
  for (const GlObject* history : {&t.refinement_a, &t.refinement_b}) {
    glClearTexImage(history->id(), 0, GL_RGBA, GL_FLOAT, background.data());
  }
  const std::array<GLuint, 3> gbuffer{t.hdr_scene.id(), t.normal_roughness.id(), t.material_properties.id()};
  t.gbuffer_framebuffer = framebuffer(gbuffer, t.scene_depth.id(), "Rulka HDR materials");
  // The mirrored pass's normals and material values go nowhere: the
  // materials pass clears and rewrites those targets before they are read.
  const GLuint planar = t.planar_reflection.id();
  t.planar_framebuffer = framebuffer(std::span(&planar, 1), t.planar_depth.id(), "Rulka planar reflection");
  studio.accumulated_samples = 0;
}

namespace {

// Whether any drawn material is glass or subsurface (without them the grade
// leaves refraction and the subsurface blur out), and per object whether
// some triangle is glass or not opaque (the others are not walked for the
// glass list, which every moving frame builds anew). Only what is drawn
// counts: the material table holds every material of the document, and the
// palette is read only by the paint overlay.
void note_materials(StudioRenderer& studio, std::vector<StudioObjectCpu>& objects) {
  // Glass: above the grade's 0.02 by a margin, as the G-buffer stores half
  // floats. Subsurface: above the material program's 0.001.
  studio.has_transmission = false;
  studio.has_subsurface = false;
  const auto note = [&studio](const Lane& surface) {
    studio.has_transmission = studio.has_transmission || surface[2] > 0.019f;
    studio.has_subsurface = studio.has_subsurface || surface[3] > 0.0009f;
  };
  for (StudioObjectCpu& cpu : objects) {
    std::vector<bool> used(cpu.materials.size(), false);
    for (const StudioRun& run : cpu.runs) {
      for (const std::uint32_t m : run.range_materials) used[m] = true;
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (!used[i]) continue;
      const MaterialValues& m = cpu.materials[i];
      note(m.surface);
      if (m.surface[2] > 0.02f || m.color[3] < 0.98f) cpu.see_through = true;
    }
    if (cpu.overlay) {
      for (const PaletteMaterial& m : cpu.palette) note(m.surface);
    }
  }
}

void upload_lights(StudioRenderer& studio, const std::vector<SceneLightRecord>& lights,
                   const std::vector<Matrix4>& matrices) {
  const AtlasLayout layout = light_shadow_atlas_layout(matrices.size(), max_array_layers());
  if (layout.columns != studio.atlas_layout.columns || layout.pages != studio.atlas_layout.pages) {
    create_light_shadow_atlas(studio, layout);
  }
  if (matrices.empty()) {
    const Matrix4 none{};
    studio.shadow_matrices = buffer_with(std::as_bytes(std::span(&none, 1)), "Rulka scene shadow matrices");
  } else {
    studio.shadow_matrices = buffer_with(std::as_bytes(std::span(matrices)), "Rulka scene shadow matrices");
  }
  studio.shadow_projections.clear();
  for (const Matrix4& m : matrices) {
    studio.shadow_projections.push_back(buffer_with(std::as_bytes(std::span(&m, 1)), "Rulka shadow projection"));
  }
  if (lights.empty()) {
    const SceneLightRecord none{};
    studio.scene_lights = buffer_with(std::as_bytes(std::span(&none, 1)), "Rulka scene lights");
  } else {
    studio.scene_lights = buffer_with(std::as_bytes(std::span(lights)), "Rulka scene lights");
  }
}

// A buffer of at least `bytes`: `spare` when it holds enough (draws name
// their counts, so a buffer may be larger than its geometry; one more than
// four times as large is let go), else a fresh one. A fresh buffer is filled
// with zeros by the driver and faulted in page by page (on llvmpipe), which
// for a mesh of a million faces was most of the upload.
bool buffer_fits(const GlObject& spare, std::size_t bytes) {
  if (!spare) return false;
  const auto size = static_cast<GLint64>(std::max<std::size_t>(bytes, 16));
  GLint64 held = 0;
  glGetNamedBufferParameteri64v(spare.id(), GL_BUFFER_SIZE, &held);
  return held >= size && held / 4 <= size;
}

GlObject buffer_for(GlObject spare, std::size_t bytes, std::string_view label) {
  const auto size = static_cast<GLint64>(std::max<std::size_t>(bytes, 16));
  if (buffer_fits(spare, bytes)) return spare;
  spare = GlObject{};  // its memory goes before the new buffer takes more
  GLuint id = 0;
  glCreateBuffers(1, &id);
  glNamedBufferStorage(id, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_STORAGE_BIT | GL_MAP_WRITE_BIT);
  detail::set_label(GL_BUFFER, id, label);
  return GlObject(GlObjectKind::buffer, id);
}

// Writes entries [0, count) of a buffer of T piece by piece, the pieces on
// helper threads: fill(piece, out) writes the piece's entries into `out`,
// the whole list. With GL the list is the buffer's own memory, mapped for
// writing (the frames before have finished with it); without, each piece is
// made in a list of its own, for what the CPU does.
template <class T, class Fill>
void write_in_pieces(const StudioRenderer& studio, const GlObject& buffer, std::size_t count, std::size_t pieces,
                     const Fill& fill) {
  if (count == 0 || pieces == 0) return;
  T* mapped = nullptr;
  if (studio.gl) {
    mapped = static_cast<T*>(
        glMapNamedBufferRange(buffer.id(), 0, static_cast<GLsizeiptr>(count * sizeof(T)), GL_MAP_WRITE_BIT));
  }
  struct Unmap {
    const GlObject& buffer;
    bool mapped;
    ~Unmap() {
      if (mapped) glUnmapNamedBuffer(buffer.id());
    }
  } unmap{buffer, mapped != nullptr};
  run_indexed(pieces, helpers_for_pieces(pieces), [&](std::size_t piece) {
    if (mapped != nullptr) {
      fill(piece, std::span<T>(mapped, count));
    } else {
      std::vector<T> list(count);
      fill(piece, std::span<T>(list));
    }
  });
}

template <class T>
void send_piece(const GlObject& buffer, std::uint32_t first, std::span<const T> piece) {
  glNamedBufferSubData(buffer.id(), static_cast<GLintptr>(first * sizeof(T)),
                       static_cast<GLsizeiptr>(piece.size() * sizeof(T)), piece.data());
}

// The slice's triangles as indices from its first vertex, a piece at a
// time.
void write_slice_indices(const StudioRenderer& studio, const StudioObjectCpu& cpu, const StudioSlice& slice) {
  // Where each piece's triangles begin among the slice's.
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 0;
  for (std::uint32_t p = slice.first_piece; p < slice.end_piece; ++p) {
    offsets.push_back(at);
    at += cpu.pieces[p].end_triangle - cpu.pieces[p].first_triangle;
  }
  write_in_pieces<std::uint32_t>(studio, slice.index_buffer, std::size_t{slice.triangle_count} * 3, offsets.size(),
                                 [&](std::size_t p, std::span<std::uint32_t> out) {
                                   const StudioVertexPiece& piece = cpu.pieces[slice.first_piece + p];
                                   const StudioRun& run = cpu.runs[piece.run];
                                   const PlacedMesh& placed = *run.placed;
                                   const FlatMesh& flat = *placed.flat;
                                   const std::uint32_t base = run.first_vertex - slice.first_vertex;
                                   std::size_t o = 3 * std::size_t{offsets[p]};
                                   for (std::size_t k = piece.first_triangle; k < piece.end_triangle; ++k) {
                                     const std::size_t t = placed.order.empty() ? k : placed.order[k];
                                     for (std::size_t c = 0; c < 3; ++c) out[o++] = base + flat.indices[3 * t + c];
                                   }
                                 });
}

// The slice's vertices for the selection, a piece at a time.
void write_slice_vertices(const StudioRenderer& studio, const StudioObjectCpu& cpu, const StudioSlice& slice,
                          const SelectionState& selection, const SceneExtent* extent) {
  write_in_pieces<StudioVertex>(studio, slice.vertex_buffer, slice.vertex_count, slice.end_piece - slice.first_piece,
                                [&](std::size_t p, std::span<StudioVertex> out) {
                                  const StudioVertexPiece& piece = cpu.pieces[slice.first_piece + p];
                                  build_studio_vertex_piece(cpu, piece, selection, extent,
                                                            out.subspan(piece.first_vertex - slice.first_vertex,
                                                                        piece.end_vertex - piece.first_vertex));
                                });
}

// The slice's buffers, from `spare`'s where they fit.
void make_slice_buffers(StudioSlice& slice, StudioSlice spare) {
  const std::size_t vertices = slice.vertex_count;
  slice.vertex_buffer =
      buffer_for(std::move(spare.vertex_buffer), vertices * sizeof(StudioVertex), "Rulka Studio geometry");
  slice.index_buffer =
      buffer_for(std::move(spare.index_buffer), std::size_t{slice.triangle_count} * 3 * 4, "Rulka Studio triangles");
  slice.clip_buffer = buffer_for(std::move(spare.clip_buffer), vertices * sizeof(Lane), "Rulka Studio clips");
  // Made by the first frame that draws the floor reflection.
  if (spare.reflected_clip_buffer) {
    slice.reflected_clip_buffer =
        buffer_for(std::move(spare.reflected_clip_buffer), vertices * sizeof(Lane), "Rulka reflected clips");
  }
}

// Whether `spare`'s vertex, index and clip buffers would all be taken over
// for `slice`.
bool slice_fits(const StudioSlice& spare, const StudioSlice& slice) {
  const std::size_t vertices = slice.vertex_count;
  return buffer_fits(spare.vertex_buffer, vertices * sizeof(StudioVertex)) &&
         buffer_fits(spare.index_buffer, std::size_t{slice.triangle_count} * 12) &&
         buffer_fits(spare.clip_buffer, vertices * sizeof(Lane));
}

std::size_t slice_bytes(const StudioSlice& slice) {
  return std::size_t{slice.vertex_count} * (sizeof(StudioVertex) + sizeof(Lane)) +
         std::size_t{slice.triangle_count} * 12;
}

// The first of `spares` whose buffers all fit `slice`, taken out of the
// list; an empty slice when none does.
StudioSlice take_fitting_spare(std::vector<StudioSlice>& spares, const StudioSlice& slice) {
  for (std::size_t i = 0; i < spares.size(); ++i) {
    if (!slice_fits(spares[i], slice)) continue;
    StudioSlice spare = std::move(spares[i]);
    spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(i));
    return spare;
  }
  return {};
}

// Each object's atlas, palette and buffers: those made ahead (`staged`, one
// list of slices for each of its first objects), else those of the previous
// scene's same object taken over where they fit, else those the upload
// before let go where they fit; the indices are written here, the vertices
// and clips by the frames. The slices this upload lets go are kept for the
// next one (an edit and its undo swap a large mesh's buffers back and forth:
// fresh buffers are zeroed and faulted in page by page); those the one
// before let go and nothing took go now. A scene made ahead keeps none: its
// buffers were made beside the frame, while the shown scene's were held.
// `previous_order`: the previous scene's object ids in its order.
void upload_object_buffers(StudioRenderer& studio, IdMap<StudioObjectGeometry>& previous,
                           std::span<const Uuid> previous_order, std::span<std::vector<StudioSlice>> staged) {
  std::vector<StudioSlice> spares = std::move(studio.spare_slices);
  studio.spare_slices.clear();
  const auto let_go = [&](std::vector<StudioSlice>& slices, std::size_t from) {
    for (std::size_t s = from; s < slices.size(); ++s) {
      if (slices[s].vertex_buffer) studio.spare_slices.push_back(std::move(slices[s]));
    }
  };
  for (std::size_t o = 0; o < studio.objects.size(); ++o) {
    StudioObjectGeometry& object = studio.objects[o];
    const StudioObjectCpu& cpu = object.cpu;
    if (cpu.overlay) {
      object.atlas = texture_2d(GL_R32UI, cpu.atlas_width, cpu.atlas_height, "Rulka Studio UV indices", GL_NEAREST);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTextureSubImage2D(object.atlas.id(), 0, 0, 0, static_cast<GLsizei>(cpu.atlas_width),
                          static_cast<GLsizei>(cpu.atlas_height), GL_RED_INTEGER, GL_UNSIGNED_INT,
                          cpu.atlas_indices.data());
    }
    object.palette = buffer_with(std::as_bytes(std::span(cpu.palette)), "Rulka complete atlas materials");
    if (o < staged.size() && !staged[o].empty()) {
      object.slices = std::move(staged[o]);
      continue;
    }
    StudioObjectGeometry old;
    if (const auto found = previous.find(cpu.object_id); found != previous.end()) old = std::move(found->second);
    // The triangles of kept geometry are those the buffers hold.
    const bool indices_held = cpu.kept && !old.slices.empty() && old.slices.front().index_buffer;
    object.slices = make_studio_slices(cpu, studio.slice_vertices);
    for (std::size_t s = 0; s < object.slices.size(); ++s) {
      make_slice_buffers(object.slices[s], s < old.slices.size() ? std::move(old.slices[s])
                                                                 : take_fitting_spare(spares, object.slices[s]));
    }
    let_go(old.slices, object.slices.size());
    old = {};
    if (indices_held) continue;
    object.vertices_current = false;
    object.clips_current = false;
    object.reflected_clips_current = false;
    for (const StudioSlice& slice : object.slices) write_slice_indices(studio, cpu, slice);
  }
  // The objects the scene no longer draws.
  for (const Uuid& id : previous_order) {
    if (const auto found = previous.find(id); found != previous.end()) let_go(found->second.slices, 0);
  }
  if (!staged.empty()) studio.spare_slices.clear();
}

// The vertices of every object whose buffer does not hold them, for the
// selection, a piece at a time.
void write_studio_vertices(StudioRenderer& studio, const SelectionState& selection) {
  const SceneExtent* extent = studio.extent ? &*studio.extent : nullptr;
  for (StudioObjectGeometry& object : studio.objects) {
    if (object.vertices_current) continue;
    for (const StudioSlice& slice : object.slices) write_slice_vertices(studio, object.cpu, slice, selection, extent);
    object.vertices_current = true;
  }
}

// One object's clip lanes through the matrix into its slices' buffers.
void write_studio_clips(const StudioRenderer& studio, const StudioObjectGeometry& object, const Matrix4& matrix,
                        GlObject StudioSlice::*buffer, ScreenBounds* bounds) {
  const StudioObjectCpu& cpu = object.cpu;
  for (const StudioSlice& slice : object.slices) {
    const std::size_t pieces = (slice.vertex_count + kStudioVertexChunk - 1) / kStudioVertexChunk;
    std::vector<ScreenBounds> piece_bounds(bounds != nullptr ? pieces : 0);
    write_in_pieces<Lane>(studio, slice.*buffer, slice.vertex_count, pieces, [&](std::size_t p, std::span<Lane> out) {
      const std::size_t first = p * kStudioVertexChunk;
      const std::span<Lane> piece =
          out.subspan(first, std::min<std::size_t>(kStudioVertexChunk, slice.vertex_count - first));
      build_studio_clip_range(cpu, matrix, static_cast<std::uint32_t>(slice.first_vertex + first), piece);
      if (bounds != nullptr) piece_bounds[p].add(piece);
    });
    for (const ScreenBounds& b : piece_bounds) bounds->merge(b);
  }
}

// The glass list, and the clip lanes of every object whose buffers do not
// hold them, for the camera (and the mirrored camera of the floor
// reflection), with the screen bounds of the surfaces.
void write_studio_clips(StudioRenderer& studio, const ViewportCamera& camera, bool reflection) {
  studio.transparent.clear();
  for (std::size_t o = 0; o < studio.objects.size(); ++o) {
    if (studio.objects[o].cpu.see_through)
      append_transparent_triangles(studio.objects[o].cpu, o, camera, studio.transparent);
  }
  sort_transparent_draws(studio.transparent);
  // Only the studio's passes are bounded by what the surfaces cover; frames
  // with the studio off draw the surfaces whole and skip the walk.
  studio.screen_bounds = ScreenBounds{};
  studio.screen_bounds.everything = !studio.settings.is_studio_renderer_enabled;
  const Matrix4 clip = camera_clip_matrix(camera);
  for (StudioObjectGeometry& object : studio.objects) {
    if (!object.clips_current) {
      object.bounds = ScreenBounds{};
      write_studio_clips(studio, object, clip, &StudioSlice::clip_buffer, &object.bounds);
      object.clips_current = true;
    }
    studio.screen_bounds.merge(object.bounds);
    if (!reflection || object.reflected_clips_current) continue;
    for (StudioSlice& slice : object.slices) {
      if (studio.gl && !slice.reflected_clip_buffer) {
        slice.reflected_clip_buffer =
            buffer_for({}, std::size_t{slice.vertex_count} * sizeof(Lane), "Rulka reflected clips");
      }
    }
    write_studio_clips(studio, object, studio.packed.reflection_matrix, &StudioSlice::reflected_clip_buffer, nullptr);
    object.reflected_clips_current = true;
  }
}

}  // namespace

std::vector<StudioSlice> make_studio_slices(const StudioObjectCpu& object, std::size_t most) {
  std::vector<StudioSlice> slices;
  std::uint32_t triangles = 0;  // before the piece, in drawing order
  for (std::uint32_t p = 0; p < object.pieces.size(); ++p) {
    const StudioVertexPiece& piece = object.pieces[p];
    const std::uint32_t vertices = piece.end_vertex - piece.first_vertex;
    if (slices.empty() || slices.back().vertex_count + std::size_t{vertices} > most) {
      StudioSlice& slice = slices.emplace_back();
      slice.first_piece = p;
      slice.end_piece = p;
      slice.first_vertex = piece.first_vertex;
      slice.first_triangle = triangles;
    }
    StudioSlice& slice = slices.back();
    slice.end_piece = p + 1;
    slice.vertex_count += vertices;
    slice.triangle_count += piece.end_triangle - piece.first_triangle;
    triangles += piece.end_triangle - piece.first_triangle;
  }
  return slices;
}

void release_studio_scene(StudioRenderer& studio) {
  // What tells an object's geometry (the serials of its placed forms, its
  // cells) and what the next upload may take over stays.
  for (StudioObjectGeometry& object : studio.objects) {
    for (StudioRun& run : object.cpu.runs) {
      run.placed.reset();
      run.face_ids.reset();
    }
  }
  studio.transparent = {};
  ++studio.scene_revision;
}

void drop_studio_scene(StudioRenderer& studio) {
  std::vector<StudioObjectGeometry>().swap(studio.objects);
  std::vector<StudioSlice>().swap(studio.spare_slices);
  studio.extent.reset();
  studio.transparent = {};
  studio.vertex_scratch = {};
  studio.clip_scratch = {};
  studio.screen_bounds = ScreenBounds{};
  studio.accumulated_samples = 0;
  studio.picture_changed = true;
  studio.surfaces_changed = true;
  studio.shadows_dirty = true;
  ++studio.scene_revision;
}

StudioScenePrep prepare_studio_scene(const ProjectModel& model, const DrawList& records, std::uint32_t texture_limit,
                                     IdMap<StudioObjectCpu>* previous) {
  StudioScenePrep prep;
  // Lights and their shadow layers.
  prep.lights = collect_scene_light_records(model);
  // Every corner (three per triangle), for the directional shadow fit; only gathered when some light can receive
  // shadow layers.
  std::vector<Vector3> corners;
  const RenderSettingsWire& wire = model.render_settings;
  if (!prep.lights.empty() && wire.uses_scene_lights && wire.is_studio_renderer_enabled) {
    corners.reserve(records.triangle_count() * 3);
    for (const DrawnMesh& mesh : records.meshes) {
      for (std::size_t k = 0; k < mesh.triangle_count(); ++k) {
        const std::array<Vector3, 3> triangle = triangle_world_corners(mesh, k);
        corners.insert(corners.end(), triangle.begin(), triangle.end());
      }
    }
  }
  prep.matrices = build_scene_light_shadows(model, corners, prep.lights);
  corners = {};
  prep.extent = compute_scene_extent(model, records);
  prep.settings = sanitize_render_settings(model.render_settings);
  allocation_checkpoint(FrameStage::studio_upload);
  prep.objects = build_studio_objects(model, prep.settings, records, texture_limit, previous);
  return prep;
}

std::uint32_t studio_texture_limit(const StudioRenderer& studio) { return studio.gl ? max_texture_size() : 16384; }

namespace {

// The previous scene's objects' own parts, by object (their ids stay).
IdMap<StudioObjectCpu> take_previous_cpu(StudioRenderer& studio) {
  IdMap<StudioObjectCpu> previous_cpu;
  for (StudioObjectGeometry& old : studio.objects) previous_cpu.try_emplace(old.cpu.object_id, std::move(old.cpu));
  return previous_cpu;
}

// `previous_cpu`: what take_previous_cpu gave, the normals and pieces of
// geometry kept taken by the preparation.
void put_studio_scene(StudioRenderer& studio, StudioScenePrep prep, IdMap<StudioObjectCpu> previous_cpu) {
  studio.shadow_layers = prep.matrices.size();
  studio.light_count = static_cast<std::uint32_t>(std::min<std::size_t>(prep.lights.size(), 0xFFFFFFFFu));
  studio.extent = prep.extent;
  studio.settings = prep.settings;
  // The previous scene's objects: one whose geometry is the same takes over
  // its normals, pieces, buffers and what they hold; the others' buffers are
  // taken where they fit.
  IdMap<StudioObjectGeometry> previous;
  std::vector<Uuid> previous_order;
  previous_order.reserve(studio.objects.size());
  for (StudioObjectGeometry& old : studio.objects) {
    const Uuid id = old.cpu.object_id;
    if (previous.try_emplace(id, std::move(old)).second) previous_order.push_back(id);
  }
  studio.objects.clear();
  std::vector<StudioObjectCpu>& objects = prep.objects;
  note_materials(studio, objects);
  studio.objects.reserve(objects.size());
  const std::size_t staged = studio.gl ? std::min(prep.staged_objects, objects.size()) : 0;
  const auto is_staged = [&prep, staged](std::size_t o) { return o < staged && !prep.staged[o].empty(); };
  for (StudioObjectCpu& cpu : objects) {
    StudioObjectGeometry& object = studio.objects.emplace_back();
    if (is_staged(studio.objects.size() - 1)) {
      object.vertices_current = true;  // for the staged selection
    } else if (const auto found = previous.find(cpu.object_id); found != previous.end() && cpu.kept) {
      StudioObjectGeometry& old = found->second;
      const StudioObjectCpu& old_cpu = previous_cpu.at(cpu.object_id);
      object.vertices_current = old.vertices_current && old_cpu.materials == cpu.materials;
      object.clips_current = old.clips_current;
      object.reflected_clips_current = old.reflected_clips_current;
      object.bounds = old.bounds;
    }
    object.cpu = std::move(cpu);
  }
  previous_cpu = {};
  if (staged > 0) {
    // The staged vertices are for the selection they were made with: the
    // others are written again when it is not theirs.
    const std::optional<Uuid> floor =
        prep.extent && prep.extent->floor_found ? std::optional<Uuid>(prep.extent->floor_object_id) : std::nullopt;
    if (!(studio.built_selection == prep.selection) || studio.built_floor != floor) {
      for (std::size_t o = 0; o < studio.objects.size(); ++o) {
        if (!is_staged(o)) studio.objects[o].vertices_current = false;
      }
      studio.built_selection = prep.selection;
      studio.built_floor = floor;
    }
  }
  studio.accumulated_samples = 0;
  studio.shadows_dirty = true;
  studio.picture_changed = true;
  studio.surfaces_changed = true;
  ++studio.scene_revision;
  if (!studio.gl) return;
  upload_lights(studio, prep.lights, prep.matrices);
  upload_object_buffers(studio, previous, previous_order, std::span(prep.staged).first(staged));
}

}  // namespace

void install_studio_scene(StudioRenderer& studio, StudioScenePrep prep) {
  // Made beside the frame without the previous objects: only their buffers
  // are taken over.
  put_studio_scene(studio, std::move(prep), take_previous_cpu(studio));
}

bool stage_studio_scene(const StudioRenderer& studio, StudioScenePrep& prep, const SelectionState& selection,
                        std::size_t bytes) {
  if (!studio.gl) return true;
  if (!prep.staged.empty() && !(prep.selection == selection)) {
    prep.staged.clear();
    prep.staged_objects = 0;
    prep.staged_slices = 0;
  }
  if (prep.staged.empty()) {
    prep.staged.resize(prep.objects.size());
    prep.selection = selection;
  }
  const SceneExtent* extent = prep.extent ? &*prep.extent : nullptr;
  // The shown scene's objects by id, so that a scene of many objects is not
  // searched once for each of them.
  IdMap<const StudioObjectGeometry*> shown;
  if (prep.staged_objects < prep.objects.size()) {
    shown.reserve(studio.objects.size());
    for (const StudioObjectGeometry& object : studio.objects) shown.emplace(object.cpu.object_id, &object);
  }
  std::size_t made = 0;
  for (; prep.staged_objects < prep.objects.size(); ++prep.staged_objects, prep.staged_slices = 0) {
    const StudioObjectCpu& cpu = prep.objects[prep.staged_objects];
    std::vector<StudioSlice>& slices = prep.staged[prep.staged_objects];
    if (prep.staged_slices == 0) {
      slices = make_studio_slices(cpu, studio.slice_vertices);
      // An object whose buffers now hold enough takes them over at the
      // swap, which then writes its vertices: it is left out here.
      const auto found = shown.find(cpu.object_id);
      const StudioObjectGeometry* old = found != shown.end() ? found->second : nullptr;
      if (old != nullptr && old->slices.size() >= slices.size() &&
          std::equal(slices.begin(), slices.end(), old->slices.begin(),
                     [](const StudioSlice& a, const StudioSlice& b) { return slice_fits(b, a); })) {
        slices.clear();
        continue;
      }
    }
    for (; prep.staged_slices < slices.size(); ++prep.staged_slices) {
      if (made >= bytes) return false;
      StudioSlice& slice = slices[prep.staged_slices];
      make_slice_buffers(slice, {});
      write_slice_indices(studio, cpu, slice);
      write_slice_vertices(studio, cpu, slice, selection, extent);
      made += slice_bytes(slice);
    }
  }
  return true;
}

void upload_studio_scene(StudioRenderer& studio, const ProjectModel& model, const DrawList& records) {
  IdMap<StudioObjectCpu> previous_cpu = take_previous_cpu(studio);
  StudioScenePrep prep = prepare_studio_scene(model, records, studio_texture_limit(studio), &previous_cpu);
  put_studio_scene(studio, std::move(prep), std::move(previous_cpu));
}

void prepare_studio_frame(StudioRenderer& studio, const ViewportCamera& camera, const SelectionState& selection,
                          const ViewportRect& rect, ShadingMode display_mode) {
  const RenderSettingsWire& s = studio.settings;
  if (studio.gl) {
    if (!studio.environment_cube || studio.environment_name != s.environment_map) {
      upload_environment(studio);
      studio.environment_name = s.environment_map;
      studio.picture_changed = true;
      studio.surfaces_changed = true;
    }
    if (!studio.brdf_lut) upload_brdf_lut(studio);
    // Frames with the studio off draw straight into the viewport's target:
    // its targets (about 140 MB at 1600 x 1000 on a software driver, which
    // backs them with process memory) are made when it is first on.
    if (s.is_studio_renderer_enabled) {
      make_studio_targets(studio);
      if (!studio.post) create_post_resources(studio);
    }
  }
  const StudioFrameInputs inputs{&s, studio.light_count, studio.extent ? &*studio.extent : nullptr, rect, display_mode};
  bool reflection = false;
  StudioSettingsUniform packed = pack_studio_settings(inputs, camera, reflection);
  if (!studio.last_packed || std::memcmp(&*studio.last_packed, &packed, sizeof packed) != 0) {
    studio.accumulated_samples = 0;
    studio.last_packed = packed;
    studio.surfaces_changed = true;
  }
  const bool accumulate = s.is_studio_renderer_enabled && s.is_temporal_refinement_enabled;
  if (!accumulate) studio.accumulated_samples = 0;
  const TemporalStep step = temporal_step(studio.accumulated_samples, accumulate, s.temporal_max_samples);
  packed.temporal = {step.samples, step.weight, 0, 0};
  studio.accumulated_samples = step.next_count;
  ++studio.frame_counter;
  // The temporal lane counts: a frame that still accumulates draws anew.
  if (std::memcmp(&studio.packed, &packed, sizeof packed) != 0) studio.picture_changed = true;
  studio.packed = packed;
  studio.reflection_active = reflection;
  if (studio.gl) {
    glNamedBufferSubData(studio.settings_buffer.id(), 0, sizeof packed, &packed);
    if (reflection) {
      StudioSettingsUniform mirrored = packed;
      mirrored.camera[1] = 2 * packed.planar[1] - packed.camera[1];
      mirrored.planar[0] = 0.0f;
      glNamedBufferSubData(studio.reflected_camera.id(), 0, sizeof mirrored, &mirrored);
    }
  }
  // The vertices change only with the scene, the selection and the floor;
  // the glass list and the clip lanes with the scene, the camera and the
  // reflection. An object's buffers that hold what this frame draws are
  // kept.
  const bool scene_same = studio.built_revision == studio.scene_revision;
  const std::optional<Uuid> floor =
      studio.extent && studio.extent->floor_found ? std::optional<Uuid>(studio.extent->floor_object_id) : std::nullopt;
  const bool selection_same = studio.built_selection == selection && studio.built_floor == floor;
  const bool camera_same = studio.built_camera && *studio.built_camera == camera &&
                           studio.built_reflection == reflection &&
                           (!reflection || studio.built_reflection_matrix == packed.reflection_matrix);
  if (scene_same && selection_same && camera_same) return;
  studio.picture_changed = true;
  studio.surfaces_changed = true;
  studio.built_revision = studio.scene_revision;
  for (StudioObjectGeometry& object : studio.objects) {
    if (!selection_same) object.vertices_current = false;
    if (!camera_same) object.clips_current = false;
    if (!camera_same) object.reflected_clips_current = false;
  }
  studio.built_selection = selection;
  studio.built_floor = floor;
  write_studio_vertices(studio, selection);
  studio.built_camera = camera;
  studio.built_reflection = reflection;
  studio.built_reflection_matrix = packed.reflection_matrix;
  write_studio_clips(studio, camera, reflection);
}

void render_studio_frame(StudioRenderer& studio, const SurfaceTarget& target, const ViewportRect& rect,
                         bool surfaces_hidden) {
  studio.pass_labels.clear();
  if (!studio.gl || !studio.environment_cube) return;
  if (studio.settings.is_studio_renderer_enabled && (!studio.post || !studio.targets.made)) return;
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindVertexArray(studio.studio_vertex_array.id());
  studio.picture_changed = false;
  if (!studio.settings.is_studio_renderer_enabled) {
    render_plain_frame(studio, target, rect, surfaces_hidden);
    return;
  }
  // Frames whose surfaces stand (an accumulation, or overlays drawn anew)
  // keep the reflection, the materials, the glass and the bloom of the last
  // frame; only what changes with the sample count is drawn again.
  const bool redraw_surfaces = studio.surfaces_changed;
  if (redraw_surfaces) {
    studio.kept_grade_valid = false;
    studio.graded_scene_valid = false;
  }
  render_shadows(studio);
  if (redraw_surfaces) {
    render_planar_reflection(studio, rect, surfaces_hidden);
    render_surface_materials(studio, rect, surfaces_hidden);
    if (!surfaces_hidden && !studio.transparent.empty()) render_glass(studio, rect);
  }
  glDisable(GL_SCISSOR_TEST);
  render_effects(studio, rect, redraw_surfaces);
  render_grade(studio, target, rect, redraw_surfaces);
  studio.surfaces_changed = false;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glDisable(GL_SCISSOR_TEST);
  glDepthFunc(GL_LESS);
  glBindVertexArray(0);
  glUseProgram(0);
}

bool studio_needs_more_samples(const StudioRenderer& studio) {
  const RenderSettingsWire& s = studio.settings;
  return s.is_studio_renderer_enabled && s.is_temporal_refinement_enabled &&
         studio.accumulated_samples < std::min<std::uint32_t>(s.temporal_max_samples, 64);
}

}  // namespace rulka::render
