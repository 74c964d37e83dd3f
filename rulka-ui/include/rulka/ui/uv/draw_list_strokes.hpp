#pragma once
// Strokes and convex fills written straight into an ImGui draw list: the same
// vertices and indices, in the same order, as ImGui 1.86's `AddPolyline`,
// `AddLine` and `AddConvexPolyFilled` write with antialiased lines (baked line
// texture) and antialiased fills at a fringe of 1, the settings the program
// runs with. They skip ImGui's per-call scratch allocation and its generic
// branches, which the UV canvas pays a hundred thousand times a frame.
//
//   if (direct_strokes_supported(draw)) write_polyline(draw, points, n, col, true, 0.8f, scratch);
//   else draw.AddPolyline(points, n, col, ImDrawFlags_Closed, 0.8f);
//
// Each call reserves through `PrimReserve`, so large lists split at 64k
// vertices exactly where ImGui would split them.
#include <imgui.h>

#include <vector>

namespace rulka::ui {

// True when the list takes antialiased lines with the baked texture and
// antialiased fills at a fringe scale of 1; otherwise use ImGui's calls.
bool direct_strokes_supported(const ImDrawList &draw);

// As `draw.AddPolyline(points, count, col, closed ? ImDrawFlags_Closed : 0,
// thickness)`. `scratch` holds the per-point normals and is reused.
void write_polyline(ImDrawList &draw, const ImVec2 *points, int count, ImU32 col, bool closed, float thickness,
                    std::vector<ImVec2> &scratch);

// As `draw.AddLine(from, to, col, thickness)` (ImGui strokes lines through
// pixel centres: half a point down and right).
void write_line(ImDrawList &draw, ImVec2 from, ImVec2 to, ImU32 col, float thickness, std::vector<ImVec2> &scratch);

// As `draw.AddConvexPolyFilled(points, count, col)`.
void write_convex_fill(ImDrawList &draw, const ImVec2 *points, int count, ImU32 col, std::vector<ImVec2> &scratch);

}  // namespace rulka::ui
