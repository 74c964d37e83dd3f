#pragma once
// The UV canvas: a square picture of one UV map of one object, drawn at the
// top of the UV editor panel. Display only: it takes no input and never
// touches the document.
//
//   paint_uv_canvas(cache, document.revision, object.id, object.mesh,
//                   *active_uv_map(object.uv_workspace), document.selection.face_ids);
//
// The face and boundary-edge shapes are built as a flat picture first
// (`build_uv_canvas_picture`), so their geometry can be checked without a
// renderer and a 100k-face mesh costs two flat arrays, not one allocation per
// face. The picture is kept between frames in a `UvCanvasCache` while the
// document revision, the object, the map, the face selection and the canvas
// size stay the same: a still frame only writes the kept shapes' vertices.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "rulka/base/id_hash.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/uv_workspace.hpp"
#include "rulka/core/uv/uv_boundary_corners.hpp"

namespace rulka::ui {

// Colours as ImGui takes them (straight alpha).
inline constexpr ImU32 kUvCanvasBackground = IM_COL32(0, 0, 0, 95);
inline constexpr ImU32 kUvCanvasGrid = IM_COL32(151, 154, 161, 46);
inline constexpr ImU32 kUvCanvasBorder = IM_COL32(255, 255, 255, 87);
inline constexpr ImU32 kUvFaceOutline = IM_COL32(255, 255, 255, 184);
inline constexpr ImU32 kUvSelectedFill = IM_COL32(255, 214, 51, 56);
inline constexpr ImU32 kUvSelectedOutline = IM_COL32(255, 214, 51, 255);
inline constexpr ImU32 kUvBoundaryEdge = IM_COL32(255, 56, 117, 184);

inline constexpr float kUvCanvasMargin = 7.0f;

// Where the canvas and its UV square lie, in screen points.
struct UvCanvasLayout {
  ImVec2 canvas_min{};
  float side = 0.0f;     // the canvas is side x side
  ImVec2 square_min{};   // top-left of the UV square (u 0, v 1)
  ImVec2 square_size{};  // side - 2 * margin each way, never negative
};

// The canvas of a region `width` wide whose top-left is `top_left`.
UvCanvasLayout uv_canvas_layout(ImVec2 top_left, float width);

// A UV point on the screen; v grows upwards.
inline ImVec2 uv_to_screen(const UvCanvasLayout &layout, Vector2 uv) {
  return ImVec2(layout.square_min.x + uv.x * layout.square_size.x,
                layout.square_min.y + (1.0f - uv.y) * layout.square_size.y);
}

// One shape of the picture: `count` points from `first` in the point list.
struct UvCanvasShape {
  enum class Kind : std::uint8_t {
    face_outline,      // closed, 0.8 wide
    selected_fill,     // one fan triangle, filled, no outline
    selected_outline,  // closed, 1.5 wide
    boundary_edge,     // one segment, 1.0 wide
  };
  Kind kind = Kind::face_outline;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Faces then boundary edges, in drawing order.
struct UvCanvasPicture {
  std::vector<ImVec2> points;
  std::vector<UvCanvasShape> shapes;
};

// Faces in mesh order (fewer than three UV points: left out), a selected
// face as its fan triangles then its outline; then, over every face whose UV
// point count matches its corner count, each corner edge that bounds the
// map's islands (seams and UV splits), once per face holding it.
UvCanvasPicture build_uv_canvas_picture(const UvCanvasLayout &layout, const Mesh &mesh, const UvMap &map,
                                        const IdSet &selected_face_ids);

// The last picture painted and what it was built from, in two parts. The
// document's revision stands for the mesh and the map (it rises with every
// change, undo and open included); the face selection changes without a new
// revision, so it is named by its size and an order-free digest of its ids.
// A new selection keeps the geometry.
struct UvCanvasCache {
  struct GeometryKey {
    std::uint64_t revision = 0;
    Uuid object_id;
    Uuid map_id;
    std::size_t faces = 0;
    std::size_t map_entries = 0;
    std::size_t seams = 0;
    float square_side = 0.0f;
    friend bool operator==(const GeometryKey &, const GeometryKey &) = default;
  };
  struct SelectionKey {
    std::size_t selected = 0;
    std::array<std::uint64_t, 2> digest{};
    friend bool operator==(const SelectionKey &, const SelectionKey &) = default;
  };
  std::optional<GeometryKey> geometry_key;
  std::optional<SelectionKey> selection_key;
  // Every face's UV points relative to the UV square's top-left corner (so
  // scrolling keeps them): face f holds face_first[f] .. face_first[f + 1].
  std::vector<ImVec2> face_points;
  std::vector<std::uint32_t> face_first;
  std::vector<ImVec2> boundary_points;  // the boundary edges as point pairs, in drawing order
  // The boundary corners of the last rebuild, kept so the next rebuild
  // reuses their memory and, while the faces' vertex ids stay the same,
  // their vertex and edge numbering.
  UvFaceCornerBoundaries corners;
  // The selected ids as two words each, open-addressed (`used` 0: an empty
  // slot): each face looks its id up here.
  struct SelectedSlot {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::uint64_t used = 0;
  };
  std::vector<SelectedSlot> selected_ids;
  std::uint64_t selection_numbering = 0;  // `corners.work.numberings` when `selected` was marked
  std::vector<char> selected;             // per face, drawn as selected
  std::uint64_t generation = 0;           // rises with every rebuild of either part
  std::vector<ImVec2> scratch;            // per shape, kept warm between frames
};

// Reserves a square as wide as the current region (hover only) and paints
// background, eighth grid, border, faces and boundary edges, clipped to the
// square. `revision` is the document's revision the mesh and map were read
// at; `object_id` the object they belong to. Fills and reuses `cache`.
void paint_uv_canvas(UvCanvasCache &cache, std::uint64_t revision, const Uuid &object_id, const Mesh &mesh,
                     const UvMap &map, const IdSet &selected_face_ids);

}  // namespace rulka::ui
