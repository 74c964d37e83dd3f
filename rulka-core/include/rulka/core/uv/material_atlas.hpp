#pragma once
// The paint atlas: a texel grid over the unit UV square whose texels index the
// atlas's material list. Read through the active map: (u, v) lies in column
// min(trunc(u * width), width - 1) and row min(trunc((1 - v) * height),
// height - 1), rows running downwards from v = 1.
//
// Every reader and writer here stays inside the texel list even when it is
// shorter than width * height (an atlas read from a damaged file): positions
// past its end read as unpainted and are never written.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"

namespace rulka {

inline constexpr std::uint32_t kMaxAtlasSide = 8192;
inline constexpr std::uint16_t kMaxAtlasMaterialIndex = 0xFFFE;

// Width and height each 0 -> 1, else at most 8192; every texel unpainted, no ids.
MaterialAtlas new_material_atlas(std::uint32_t width, std::uint32_t height);

// The material painted under (u, v); none outside [0, 1], for non-finite
// input and for unpainted texels.
std::optional<Uuid> sample_atlas_material_id(const MaterialAtlas& atlas, float u, float v);

// What a map offers the brush. `apart`: every face's corners finite and in
// the unit square, and no two faces' UV areas overlapping (faces meeting
// along a side or at a corner do not). `missing`: a corner outside the square
// or not finite, or every face still on the coordinates a new face gets (a
// map nobody laid out, every face on the same square). `overlapping`: laid
// out, but some faces share UV area (a box projection stacks opposite sides).
enum class PaintLayout : std::uint8_t { apart, missing, overlapping };
PaintLayout paint_layout_of(const UvMap& map, const Mesh& mesh);

// Whether the brush can paint through `map` as it is (paint_layout_of gives
// apart); the resolution is not needed for the test.
bool uv_map_has_paint_layout(const UvMap& map, const Mesh& mesh, std::uint32_t resolution);

// Gives the workspace an atlas when it has none: baked from the faces' paint
// grids when they hold paint, else an empty resolution^2 atlas. Either way
// the active map is kept when its faces lie apart, and otherwise given a
// layout: every face its own island, box-projected and packed. With an atlas
// it only synchronises. True when it laid out the map; then `found`, when
// given, tells what the map had before (missing or overlapping).
bool ensure_material_atlas(UvWorkspace& workspace, const Mesh& mesh, std::uint32_t resolution, std::uint32_t margin,
                           PaintLayout* found = nullptr);

// Replaces the atlas by one baked from the faces' paint grids (laying out
// the active map as ensure_material_atlas does); false (and nothing
// replaced) when no grid holds paint.
bool bake_material_atlas(UvWorkspace& workspace, const Mesh& mesh, std::uint32_t resolution, std::uint32_t margin);

// Texels a brush may write, both ends included: the rows and columns of a
// face's own island, or the reach of a brush with the texels it must keep
// off marked.
struct AtlasClip {
  std::uint32_t column0 = 0, column1 = 0, row0 = 0, row1 = 0;
  // Empty, or one per texel of the rectangle, row by row: non-zero where
  // nothing is written.
  std::vector<std::uint8_t> blocked;
};

// Paint writers; each returns whether a texel changed. Radii are in texels.
// With a clip, texels outside it are left alone.
bool paint_atlas_disc(MaterialAtlas& atlas, const Uuid& material_id, float u, float v, float radius,
                      const AtlasClip* clip = nullptr);
bool paint_atlas_segment(MaterialAtlas& atlas, const Uuid& material_id, Vector2 start, Vector2 end, float radius,
                         const AtlasClip* clip = nullptr);
bool paint_atlas_texels(MaterialAtlas& atlas, std::uint16_t index, float u, float v, float radius,
                        const AtlasClip* clip = nullptr);

// The texels of a face whose edges are all seams, so that it is an island of
// its own, with `padding` texels around it; none for a face that shares an
// island, or has no finite corner. Other islands lie at least the layout's
// margin away, so a padding of half that margin keeps off them.
std::optional<AtlasClip> own_island_clip(const MaterialAtlas& atlas, const UvMap& map, const Face& face,
                                         std::uint32_t padding);

// The texels a disc of `radius` texels swept from `start` to `end` can touch.
AtlasClip atlas_brush_reach(const MaterialAtlas& atlas, Vector2 start, Vector2 end, float radius);

// For a face that shares an island with others: `reach` with the texels
// within `padding` of a face of any other island blocked, except those a face
// of its own island covers. The own island is what the face joins across
// edges that are not seams, through faces near the reach (what it joins only
// far away lies elsewhere on the surface too). None when the face has no
// complete UVs.
std::optional<AtlasClip> shared_island_clip(const MaterialAtlas& atlas, const Mesh& mesh, const UvMap& map,
                                            std::size_t face_index, AtlasClip reach, std::uint32_t padding);

// Discs a segment paints: steps + 1, steps = max(ceil(length / max(r / 2, 0.5)), 1)
// with the length in texels.
std::uint32_t atlas_segment_steps(const MaterialAtlas& atlas, Vector2 start, Vector2 end, float radius);

// The old atlas's paint laid out for `new_map`: every texel centre inside a
// face's triangle in the new map reads the old atlas at the matching point
// in the old map.
MaterialAtlas remap_material_atlas(const MaterialAtlas& old_atlas, const Mesh& mesh, const UvMap& old_map,
                                   const UvMap& new_map);

// Unpaints the texels under the listed faces in `map`; true when one changed.
bool clear_atlas_under_faces(MaterialAtlas& atlas, const Mesh& mesh, const UvMap& map, const std::set<Uuid>& face_ids);

// Rewrites the material list through old -> new ids; paint of an id the map
// lacks is erased, and ids mapping to one new id share its index.
void reindex_atlas_materials(MaterialAtlas& atlas, const std::map<Uuid, Uuid>& id_map);

}  // namespace rulka
