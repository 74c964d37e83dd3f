#pragma once
// The pieces of the GLB export's glTF document: the binary buffer with its
// views and accessors, the rotation quaternion, the animation clips sampled
// frame by frame, the mesh primitives and the materials.
//
// JSON conventions: every object's keys are written in byte order (JsonValue
// objects are sorted maps), the text is compact, counts and indices are
// integers, and a 32-bit float is widened to 64 bits and written in its
// shortest round-trip form with a decimal point (1.0).
#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/animation.hpp"
#include "rulka/core/document/json_value.hpp"
#include "rulka/core/document/material.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/format/export/export_file.hpp"

namespace rulka::format {

// --- buffer -----------------------------------------------------------------

inline constexpr std::uint32_t kGltfArrayBuffer = 34962;
inline constexpr std::uint32_t kGltfElementArrayBuffer = 34963;
inline constexpr std::uint32_t kGltfFloat = 5126;
inline constexpr std::uint32_t kGltfUnsignedInt = 5125;

// The future BIN chunk and the two JSON lists that describe it; a view's or
// accessor's index is its position in its list. Every view refers to buffer
// 0 and starts on a 4-byte boundary (zero bytes go in before a view).
//
// The BIN bytes are `bin` from `origin` on: a writer may keep room in front
// of them for the file's header and JSON, so that the finished file needs no
// second copy of the buffer. Offsets and alignment count from `origin`.
struct GltfBufferBuilder {
  std::vector<std::uint8_t> bin;
  JsonArray buffer_views;
  JsonArray accessors;
  std::size_t origin = 0;
  std::size_t bin_length() const { return bin.size() - origin; }
};

// Appends the bytes as a view ("target" only when given); its index.
std::uint64_t push_buffer_view(GltfBufferBuilder& builder, std::span<const std::uint8_t> bytes,
                               std::optional<std::uint32_t> target);
// Floats holding whole elements of `components` (1 to 4) floats each, little
// endian, in a view of their own ("target" 34962 when `target`); "min" and
// "max" over the whole elements when `bounds`, a NaN never replacing a bound.
std::uint64_t push_float_accessor(GltfBufferBuilder& builder, std::span<const float> values, std::uint32_t components,
                                  bool target, bool bounds);
// Unsigned 32-bit vertex indices: view target 34963, SCALAR of 5125 with
// "min" and "max" ([0] and [0] when empty).
std::uint64_t push_index_accessor(GltfBufferBuilder& builder, std::span<const std::uint32_t> indices);

// The same accessors with room for their values instead of the values: the
// caller writes them little endian at `offset` in `bin` (zeros until then)
// and gives the bounds afterwards, so that large arrays are written once,
// straight where the file holds them.
struct GltfReservedAccessor {
  std::uint64_t accessor = 0;
  std::size_t offset = 0;
};
GltfReservedAccessor reserve_float_accessor(GltfBufferBuilder& builder, std::size_t count, std::uint32_t components,
                                            bool target);
GltfReservedAccessor reserve_index_accessor(GltfBufferBuilder& builder, std::size_t count);
// "min" and "max" of a float accessor, one per component.
void set_float_bounds(GltfBufferBuilder& builder, std::uint64_t accessor, std::span<const float> low,
                      std::span<const float> high);
// "min" and "max" of an index accessor.
void set_index_bounds(GltfBufferBuilder& builder, std::uint64_t accessor, std::uint32_t low, std::uint32_t high);
// A 32-bit value little endian at `at`.
void put_gltf_word(std::uint8_t* at, std::uint32_t bits);
inline void put_gltf_float(std::uint8_t* at, float value) { put_gltf_word(at, std::bit_cast<std::uint32_t>(value)); }

// The Euler rotation (about X, then Y, then Z) as [x, y, z, w], normalised.
std::array<float, 4> gltf_rotation_quaternion(EulerRotation rotation);

// --- animation clips ----------------------------------------------------------

// One glTF animation to be: a document clip reduced to the tracks of exported
// objects, or a merge of clips that play together.
struct PreparedClip {
  std::string name;
  std::vector<ObjectTransformTrack> tracks;
  std::vector<Uuid> source_clip_ids;
  std::int32_t frame_rate = 1;       // at least 1
  std::int32_t duration_frames = 0;  // at least 0
  PlaybackMode playback_mode = PlaybackMode::once;
};

// Merged clips first ("All Items", "All Items 2", ...: clips of equal rate,
// duration and mode whose tracks animate different objects), then every
// reduced clip in document order.
std::vector<PreparedClip> prepare_gltf_clips(std::span<const TransformAnimationClip> clips, const IdSet& exported,
                                             std::string_view label);

// i / rate for every frame i from first to last, as 32-bit floats.
std::vector<float> frame_times(std::int32_t first, std::int32_t last, std::int32_t rate);

// The track sampled at every frame from first to last, frames past the mirror
// frame m reflected back (2 m - i), over the object's own transform.
std::vector<Transform> sample_track_frames(const ObjectTransformTrack& track, const SceneObject& object,
                                           std::int64_t first, std::int64_t last, std::int64_t mirror);

// Each id as its 36-character lower-case text.
JsonArray ids_to_json_strings(std::span<const Uuid> ids);

// The samples one export may write: (frames + 1) x tracks of a clip.
inline constexpr std::uint64_t kMaxAnimationSamples = 2'000'000;

// The glTF animations of the document's clips, their data appended to the
// builder. `too_large` for a pingPong clip of 2^30 frames or more, or a clip
// of more than 2,000,000 samples; `invalid_geometry` when a sampled time or
// value is not finite.
std::expected<JsonArray, ExportError> append_glb_animations(GltfBufferBuilder& builder,
                                                            std::span<const TransformAnimationClip> clips,
                                                            std::span<const SceneObject* const> exported_objects,
                                                            const IdMap<std::uint64_t>& object_nodes,
                                                            const IdSet& exported_ids, float unit_scale,
                                                            std::string_view all_items_label);

// --- meshes and materials ---------------------------------------------------

struct GltfMaterialGroup {
  std::uint64_t material = 0;
  std::vector<std::uint32_t> indices;
};

// One primitive per group, sharing the three attribute accessors; each
// group's index accessor is made here, in group order.
// One primitive: the three attribute accessors, its index accessor and its
// material.
JsonValue gltf_primitive(std::uint64_t position_accessor, std::uint64_t normal_accessor,
                         std::uint64_t texcoord_accessor, std::uint64_t index_accessor, std::uint64_t material);
JsonArray gltf_primitive_values(std::span<const GltfMaterialGroup> groups, std::uint64_t position_accessor,
                                std::uint64_t normal_accessor, std::uint64_t texcoord_accessor,
                                GltfBufferBuilder& builder);

// The glTF material: colour, metal/roughness and emission come from the baked
// textures (0, 1 and 2), the material's own values travel in "extras". With
// the emissive texture and a strength s above 0, "emissiveFactor" is s in
// every channel up to 1, beyond it 1 with KHR_materials_emissive_strength s
// (which the writer then lists in "extensionsUsed"). The
// base colour texels already carry the alpha, so no "baseColorFactor" is
// written (glTF would multiply the alpha in twice); "alphaMode" "BLEND" marks
// a translucent or transmissive material.
JsonValue glb_material_json(const Material& material, bool has_emissive_texture);

// How the texels a primitive shows are drawn: all opaque, only fully
// transparent or opaque ("MASK" with "alphaCutoff" 0.5), or any alpha
// ("BLEND"). Ordered: texels of two kinds together take the later.
enum class GltfAlphaMode : std::uint8_t { opaque = 0, mask = 1, blend = 2 };

// The same material for the primitives whose texels are of one kind: its
// "alphaMode" is that kind's ("BLEND" also for a transmissive material,
// none for opaque texels whatever the material's own alpha).
JsonValue glb_material_json(const Material& material, bool has_emissive_texture, GltfAlphaMode alpha);

}  // namespace rulka::format
