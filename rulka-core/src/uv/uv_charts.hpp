#pragma once
// Flattening of unwrap islands as wholes: each island is cut into charts of
// disc topology, every chart is laid out by a least-squares conformal solve,
// and a chart that folds over itself, turns a triangle over or stretches too
// much is split in two and flattened again. Everything runs on face indices
// in ascending id order, so no hash order enters the layout.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "face_edge_table.hpp"
#include "rulka/base/id_hash.hpp"
#include "rulka/core/document/mesh.hpp"

namespace rulka::uv_detail {

// Newell's normal with a cut-off relative to the polygon's size, so that a
// mesh a thousandth of a unit across lays out like any other; none for fewer
// than 3 corners or a polygon without area.
std::optional<Vector3> surface_normal(std::span<const Vector3> corners);

// normalize_island_uvs over the given faces' coordinates.
void normalize_coordinates(std::span<std::vector<Vector2>* const> faces);

// Whether two of the segments (pairs of indices into `points`) that share no
// end cross each other.
bool segments_cross_each_other(std::span<const Vector2> points, std::span<const std::array<std::uint32_t, 2>> segments);

// The turn about the origin, x' = c x + s y and y' = -s x + c y, that gives
// the points their smallest bounding box, and that box's longer side over
// its shorter. A turn wins over the ones before it (upright first) only
// when it makes the box smaller by more than `least_gain` of theirs.
struct BoxTurn {
  double cosine = 1, sine = 0, aspect = 1;
};
BoxTurn smallest_box_turn(std::span<const std::array<double, 2>> points, double least_gain);

class ChartLayouter {
 public:
  // `seams`: per key index of `table`, the edges never crossed.
  ChartLayouter(const Mesh& mesh, const FaceEdgeTable& table, const IdMap<Vector3>& positions,
                std::span<const char> seams);

  // Lays out the faces of one island, given as face indices in ascending id
  // order. Faces that cannot be laid out get no coordinates.
  void lay_out(std::span<const std::uint32_t> island_faces);

  // Lays out the chart of the largest surface among those of at least
  // `fewest_faces` faces again as two halves (or more pieces, where a half
  // must be cut further); returns the faces it laid out anew, none when
  // there is no such chart.
  std::vector<std::uint32_t> halve_largest_chart(std::size_t fewest_faces);

  // The number of charts laid out.
  std::size_t chart_count() const;

  // Per face index: the chart it was laid out in, or none.
  std::uint32_t chart_of(std::uint32_t face) const { return chart_of_[face]; }

  // Per face index: the face's new coordinates, or none.
  std::vector<std::optional<std::vector<Vector2>>>& coordinates() { return coordinates_; }

  // Per key index: 1 where the layout cut the surface (between two charts,
  // or along a cut that opened a chart into a disc).
  std::vector<char> cut_edges() const;

 private:
  struct Analysis;
  // `local_of` is scratch, per face: its index in the chart analysed last
  // with it.
  Analysis analyse(std::span<const std::uint32_t> faces, std::vector<std::uint32_t>& local_of);
  // Takes the last chart off `work` and lays it out or puts its pieces back.
  void step(std::vector<std::vector<std::uint32_t>>& work, std::vector<std::uint32_t>& local_of);
  // Halves the chart about two far-apart faces, or with more pieces cuts it
  // into bands of growing distance from one far face; the pieces go onto
  // `work`.
  void split(const Analysis& a, std::span<const std::uint32_t> faces, std::size_t pieces,
             std::vector<std::vector<std::uint32_t>>& work);
  // Cuts a chart too large for one solve into `pieces` patches about seeds
  // spread far apart over it, each face going to the nearest seed along the
  // surface; the patches go onto `work`.
  void split_into_patches(const Analysis& a, std::span<const std::uint32_t> faces, std::size_t pieces,
                          std::vector<std::vector<std::uint32_t>>& work);
  // The keys it cut, none when the chart has nothing to cut along.
  std::vector<std::uint32_t> cut_to_disc(const Analysis& a, std::span<const std::uint32_t> faces);
  // Flattens a disc; false when it folds, turns a face over or stretches
  // too much. A long thin result is not kept but sliced onto `work`.
  bool solve(const Analysis& a, std::span<const std::uint32_t> faces, std::vector<std::vector<std::uint32_t>>& work);

  const Mesh& mesh_;
  const FaceEdgeTable& table_;
  const IdMap<Vector3>& positions_;
  std::vector<char> cut_;                      // per key: seams and the cuts made
  std::vector<Vector3> corner_position_;       // per corner of the table
  std::vector<char> face_usable_;              // per face: all corners known, a normal
  std::vector<Vector3> face_normal_;           // per face, when usable
  std::vector<std::uint32_t> local_of_;        // scratch of `analyse` before an island falls apart
  std::vector<std::uint32_t> chart_of_;        // per face: the chart it ended in
  std::atomic<std::uint32_t> next_chart_ = 0;  // only told apart, so taken in any order
  std::vector<std::optional<std::vector<Vector2>>> coordinates_;
};

}  // namespace rulka::uv_detail
