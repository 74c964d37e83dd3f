#include "rulka/core/mesh/winding.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "mesh/edge_sync.hpp"
#include "mesh/index_tables.hpp"
#include "mesh/pair_numbering.hpp"
#include "rulka/base/id_source.hpp"
#include "rulka/base/prefetch.hpp"
#include "rulka/base/work_progress.hpp"
#include "rulka/core/geometry/polygon_normal.hpp"
#include "rulka/core/mesh/edges.hpp"

namespace rulka {

namespace {

using detail::kNoIndex;

// Notation: a corner is a global number over the candidate faces' corner
// lists (face f owns corners first_corner[f] .. first_corner[f + 1]); an
// edge is a dense number per unordered vertex pair that candidates walk. The
// routine runs on every preview frame of solidify and bevel, so everything
// is flat arrays filled in one pass each; no per-edge containers.
struct EdgeUses {
  std::uint32_t first = kNoIndex;       // corner of the first use
  std::uint32_t first_face = kNoIndex;  // its face
  std::uint32_t count : 31 = 0;
  std::uint32_t first_rises : 1 = 0;  // the first use runs to the higher vertex number
};

// What a corner's side leads to, for the walk that orients the pieces: the
// face across it (face << 2) with how that face must run to agree: kSame when
// it walks the side the same way (it turns unless this face did), kPinned
// when the side joins a vertex to itself (it turns whatever this face does).
// kOpenSide: not a side of exactly two uses. A side used twice by one face
// leads back to that face, which the walk has reached already.
constexpr std::uint32_t kOpenSide = 0xFFFFFFFFu;
constexpr std::uint32_t kSame = 1;
constexpr std::uint32_t kPinned = 2;

struct WindingScratch {
  std::vector<std::uint32_t> first_corner;
  std::vector<std::uint32_t> vertex_of_corner;
  std::vector<std::uint32_t> face_of_corner;
  std::vector<std::uint32_t> edge_of_corner;
  std::vector<EdgeUses> uses;
  std::vector<std::uint32_t> across;
  std::vector<std::uint8_t> reversed;
  std::vector<std::uint8_t> reached;
  std::vector<std::uint32_t> kept;
  std::vector<std::uint8_t> emitted;
  std::vector<Vector3> directions;
};

// The corners' positions, backwards when the face is reversed: at(k) is
// corner k as the face then runs.
struct OrientedCorners {
  std::span<const std::uint32_t> vertex_of_corner;
  bool reversed;
  std::span<const Vertex> vertices;
  std::size_t size() const { return vertex_of_corner.size(); }
  Vector3 operator()(std::size_t k) const {
    const std::size_t n = vertex_of_corner.size();
    return vertices[vertex_of_corner[reversed ? n - 1 - k : k]].position;
  }
};

// A candidate face's part of validate_mesh, given its corners' vertex
// numbers (vertex ids known unique): a UV list that is empty or full, and
// corners that are pairwise distinct.
bool face_is_sound(const Face& face, std::span<const std::uint32_t> corners) {
  const std::size_t n = corners.size();
  if (n < 3 || (!face.uvs.empty() && face.uvs.size() != n)) return false;
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (corners[i] == corners[j]) return false;
      }
    }
    return true;
  }
  std::vector<std::uint32_t> sorted(corners.begin(), corners.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// One repair's working state: the candidate faces' corners numbered, the
// edges their sides walk, and what validate_mesh would say, filled stage by
// stage below. Table look-ups run kAhead steps behind prefetches of their
// slots.
struct WindingRepair {
  static constexpr std::size_t kAhead = 8;

  Mesh& mesh;
  std::size_t face_count;
  // Vertex id -> list position; the later of two vertices with one id holds
  // its position. The caller's when it numbered the corners itself.
  detail::VertexIndex own_index;
  const detail::VertexIndex* vertex_index = &own_index;
  WindingScratch scratch;
  // What validate_mesh asks beyond the repair's own needs: unique vertex
  // ids, every face a candidate with distinct corners and a full or empty
  // UV list (and, checked at the end, a normal still after turning).
  bool sound = true;
  // Whether every face side that edge regeneration sees (faces of two or
  // more corners) belongs to a candidate face, and so has an edge number.
  bool every_side_numbered = true;
  detail::PairNumbering edge_numbers{0, 0};
  // Old edge i's ends as vertex list positions where the caller knows them
  // (a first end of kNoIndex: not known, looked up by id).
  std::span<const std::array<std::uint32_t, 2>> known_ends;
  // Where the caller asked for them, the sides' uses and lengths.
  WindingSides* sides = nullptr;

  explicit WindingRepair(Mesh& m) : mesh(m), face_count(m.faces.size()) {}
  WindingRepair(Mesh& m, const detail::VertexIndex& index) : mesh(m), face_count(m.faces.size()), own_index(0) {
    vertex_index = &index;
  }

  std::uint32_t edge_count() const { return edge_numbers.size(); }

  bool candidate(std::size_t f) const { return scratch.first_corner[f + 1] > scratch.first_corner[f]; }
  std::uint32_t next_corner(std::uint32_t c) const {
    const std::uint32_t f = scratch.face_of_corner[c];
    return c + 1 == scratch.first_corner[f + 1] ? scratch.first_corner[f] : c + 1;
  }
  OrientedCorners corners_of(std::uint32_t f) const {
    const auto& first = scratch.first_corner;
    return OrientedCorners{
        {scratch.vertex_of_corner.data() + first[f], first[f + 1] - first[f]}, scratch.reversed[f] != 0, mesh.vertices};
  }
  const Uuid& id_of_corner(std::uint32_t c) const { return mesh.vertices[scratch.vertex_of_corner[c]].id; }

  // Numbers the vertices and the candidate faces' corners, each candidate
  // with its normal's direction; false when no face is a candidate (a face
  // that is none owns no corners).
  bool number_corners(bool check_faces) {
    own_index.reset(mesh.vertices.size() + 1);
    for (std::uint32_t i = 0; i < mesh.vertices.size(); ++i) {
      if (i + kAhead < mesh.vertices.size()) own_index.prefetch(mesh.vertices[i + kAhead].id);
      if (own_index.assign(mesh.vertices[i].id, i) != kNoIndex) sound = false;
    }
    auto& first_corner = scratch.first_corner;
    first_corner.assign(face_count + 1, 0);
    auto& vertex_of_corner = scratch.vertex_of_corner;
    vertex_of_corner.clear();
    std::size_t corner_total = 0;
    for (const Face& face : mesh.faces) corner_total += face.vertex_ids.size();
    vertex_of_corner.reserve(corner_total);
    bool any_candidate = false;
    scratch.directions.resize(face_count);
    const auto prefetch_corners = [&](std::size_t f) {
      if (f >= face_count) return;
      for (const Uuid& id : mesh.faces[f].vertex_ids) own_index.prefetch(id);
    };
    prefetch_corners(0);
    prefetch_corners(1);
    for (std::size_t f = 0; f < face_count; ++f) {
      prefetch_corners(f + 2);
      const std::size_t begin = vertex_of_corner.size();
      bool resolved = true;
      for (const Uuid& id : mesh.faces[f].vertex_ids) {
        const std::uint32_t v = own_index.find(id);
        if (v == kNoIndex) {
          resolved = false;
          break;
        }
        vertex_of_corner.push_back(v);
      }
      if (resolved && take_face(f, begin, vertex_of_corner.size(), check_faces)) {
        any_candidate = true;
      } else {
        vertex_of_corner.resize(begin);
        if (mesh.faces[f].vertex_ids.size() >= 2) every_side_numbered = false;
        sound = false;
      }
      first_corner[f + 1] = static_cast<std::uint32_t>(vertex_of_corner.size());
    }
    return any_candidate;
  }

  // Face f, its corners' vertex numbers at [begin, end): its normal's
  // direction, and whether it is sound when asked; false when it has no
  // normal.
  bool take_face(std::size_t f, std::size_t begin, std::size_t end, bool check_faces) {
    const OrientedCorners corners{{scratch.vertex_of_corner.data() + begin, end - begin}, false, mesh.vertices};
    const auto direction = polygon_detail::normal_direction(corners.size(), corners);
    if (!direction) return false;
    scratch.directions[f] = *direction;
    if (sides) {
      // The corners were just read for the normal.
      for (std::size_t k = 0; k < corners.size(); ++k) {
        const Vector3 side = corners(k + 1 == corners.size() ? 0 : k + 1) - corners(k);
        sides->shortest_squared = std::min(sides->shortest_squared, dot(side, side));
      }
      if (f >= sides->measured_from)
        sides->smallest_area = std::min(sides->smallest_area, fan_area(corners.size(), corners));
    }
    if (check_faces && sound) sound = face_is_sound(mesh.faces[f], corners.vertex_of_corner);
    return true;
  }

  // The corners as the caller numbered them: face f's are the vertex list
  // positions corners[first[f] .. first[f + 1]), all resolved, with the
  // vertex ids unique. False, and the mesh not sound, as soon as a face has
  // no normal or (checked) is not sound: the caller drops such a result.
  bool take_corners(std::span<const std::uint32_t> first, std::span<const std::uint32_t> corners, bool check_faces) {
    scratch.first_corner.assign(first.begin(), first.end());
    scratch.vertex_of_corner.assign(corners.begin(), corners.end());
    scratch.directions.resize(face_count);
    for (std::size_t f = 0; f < face_count; ++f) {
      if (!take_face(f, first[f], first[f + 1], check_faces) || !sound) {
        sound = false;
        return false;
      }
    }
    return true;
  }

  // Numbers the edges the candidates' sides walk, with their uses; each
  // corner remembers the edge of its side (corner to the next corner). On a
  // closed manifold every edge has two uses.
  void number_edges() {
    const auto& first_corner = scratch.first_corner;
    const auto& vertex_of_corner = scratch.vertex_of_corner;
    const std::size_t corner_count = vertex_of_corner.size();
    auto& face_of_corner = scratch.face_of_corner;
    face_of_corner.resize(corner_count);
    for (std::size_t f = 0; f < face_count; ++f) {
      for (std::uint32_t c = first_corner[f]; c < first_corner[f + 1]; ++c)
        face_of_corner[c] = static_cast<std::uint32_t>(f);
    }
    auto& edge_of_corner = scratch.edge_of_corner;
    edge_of_corner.resize(corner_count);
    auto& uses = scratch.uses;
    uses.clear();
    uses.reserve(corner_count / 2 + 1);
    // Each side's partner is known when its second use comes, from what the
    // first use left in the edge's entry: the walk then reads one number per
    // corner instead of chasing uses, faces and vertices across the lists.
    auto& across = scratch.across;
    // A face number keeps two bits free below it: room for 2^30 faces, far
    // past what memory holds (each face's own record is larger than the
    // rest of the repair's tables together).
    if (face_count >= (std::size_t{1} << 30)) throw std::bad_alloc();
    across.resize(corner_count);
    edge_numbers = detail::PairNumbering(mesh.vertices.size(), corner_count / 2 + 1);
    bool crowded = false;
    for (std::uint32_t c = 0; c < corner_count; ++c) {
      bool inserted = false;
      const std::uint32_t from = vertex_of_corner[c];
      const std::uint32_t to = vertex_of_corner[next_corner(c)];
      const std::uint32_t e = edge_numbers.find_or_add(from, to, inserted);
      if (inserted) uses.emplace_back();
      EdgeUses& edge = uses[e];
      across[c] = kOpenSide;
      if (edge.count == 0) {
        edge.first = c;
        edge.first_face = face_of_corner[c];
        edge.first_rises = from < to ? 1 : 0;
      } else if (edge.count == 1) {
        const std::uint32_t how = from == to ? kPinned : edge.first_rises == (from < to ? 1u : 0u) ? kSame : 0;
        across[c] = edge.first_face << 2 | how;
        across[edge.first] = face_of_corner[c] << 2 | how;
      } else {
        crowded = true;
      }
      ++edge.count;
      edge_of_corner[c] = e;
    }
    // A side of three or more uses (a fin) leads nowhere from any of them.
    if (crowded) {
      for (std::uint32_t c = 0; c < corner_count; ++c) {
        if (uses[edge_of_corner[c]].count != 2) across[c] = kOpenSide;
      }
    }
    if (sides) {
      for (const EdgeUses& edge : uses) {
        sides->open += edge.count == 1 ? 1 : 0;
        sides->crowded += edge.count > 2 ? 1 : 0;
      }
    }
  }

  // Grows the piece of `seed` across two-use sides, giving each face it
  // reaches the flag that makes it agree with the face it was reached from,
  // and appends its faces to `order` as they are reached. The walk is
  // depth-first from the latest face found, its order fixed: a piece that
  // cannot agree everywhere (a Moebius band) turns its faces by it, and the
  // measures below sum in it. True when every side of the piece has two
  // uses: the other use of each is then in the piece too.
  bool grow_component(std::uint32_t seed, std::vector<std::uint32_t>& order, std::vector<std::uint32_t>& stack) {
    const auto& first_corner = scratch.first_corner;
    const auto& across = scratch.across;
    auto& reversed = scratch.reversed;
    auto& reached = scratch.reached;
    reached[seed] = 1;
    order.push_back(seed);
    stack.assign(1, seed);
    bool closed = true;
    while (!stack.empty()) {
      const std::uint32_t current = stack.back();
      stack.pop_back();
      const std::uint32_t flip = reversed[current];
      for (std::uint32_t c = first_corner[current]; c < first_corner[current + 1]; ++c) {
        const std::uint32_t link = across[c];
        if (link == kOpenSide) {
          closed = false;
          continue;
        }
        const std::uint32_t other = link >> 2;
        if (reached[other]) continue;
        reversed[other] = static_cast<std::uint8_t>((link & kPinned) ? 1 : (link & kSame) ^ flip);
        reached[other] = 1;
        order.push_back(other);
        stack.push_back(other);
        // Neighbours lie anywhere in the lists: start loading this one's
        // sides while the rest of this face is walked.
        prefetch_for_read(&across[first_corner[other]]);
      }
    }
    return closed;
  }

  // A piece's faces are summed in its walk's order, which leaps about the
  // lists: each face's corner range, its corners' vertex numbers and their
  // positions start loading 3, 2 and 1 strides of faces before face k is
  // summed.
  void prefetch_piece_ahead(std::span<const std::uint32_t> piece, std::size_t k) const {
    constexpr std::size_t kStride = 8;
    const auto& first_corner = scratch.first_corner;
    const auto& vertex_of_corner = scratch.vertex_of_corner;
    if (k + 3 * kStride < piece.size()) prefetch_for_read(&first_corner[piece[k + 3 * kStride]]);
    if (k + 2 * kStride < piece.size()) prefetch_for_read(&vertex_of_corner[first_corner[piece[k + 2 * kStride]]]);
    if (k + kStride < piece.size()) {
      const std::uint32_t ahead = piece[k + kStride];
      for (std::uint32_t c = first_corner[ahead]; c < first_corner[ahead + 1]; ++c) {
        prefetch_for_read(&mesh.vertices[vertex_of_corner[c]].position);
      }
    }
  }

  // The piece's signed volume: per face as it now runs, p0 . (pi x pi+1) / 6
  // over its fan from corner 0, added one by one in the piece's order.
  float piece_volume(std::span<const std::uint32_t> piece) const {
    float volume = 0.0f;
    for (std::size_t k = 0; k < piece.size(); ++k) {
      prefetch_piece_ahead(piece, k);
      const OrientedCorners p = corners_of(piece[k]);
      const Vector3 p0 = p(0);
      for (std::size_t i = 1; i + 1 < p.size(); ++i) volume += dot(p0, cross(p(i), p(i + 1))) / 6.0f;
    }
    return volume;
  }

  // The faces' normal offset from `reference`: per face, its unit normal
  // against the offset of its corner mean, in the piece's order.
  float piece_normal_offset(std::span<const std::uint32_t> piece, Vector3 reference) const {
    float measure = 0.0f;
    for (std::size_t k = 0; k < piece.size(); ++k) {
      prefetch_piece_ahead(piece, k);
      const std::uint32_t f = piece[k];
      const OrientedCorners p = corners_of(f);
      // A face still in its own order has the direction found for it.
      const auto normal =
          scratch.reversed[f] ? polygon_unit_normal_at(p.size(), p) : unit_direction(scratch.directions[f]);
      if (!normal) continue;
      Vector3 centre{};
      for (std::size_t i = 0; i < p.size(); ++i) centre += p(i);
      centre = centre / static_cast<float>(p.size());
      measure += fused_dot(*normal, centre - reference);
    }
    return measure;
  }

  // Flags every candidate to reverse: each piece agrees within, then turns
  // over as a whole when it faces inward, by its signed volume when closed
  // and not flat, else by its faces' normal offset from the mean vertex.
  void orient_components() {
    Vector3 reference{};
    for (const Vertex& vertex : mesh.vertices) reference += vertex.position;
    if (!mesh.vertices.empty()) reference = reference / static_cast<float>(mesh.vertices.size());
    scratch.reversed.assign(face_count, 0);
    scratch.reached.assign(face_count, 0);
    // Every piece first (no walk reads another piece's flags), its faces
    // at [begin, end) of `order`.
    struct Piece {
      std::uint32_t begin;
      std::uint32_t end;
      bool closed;
    };
    std::vector<Piece> pieces;
    std::vector<std::uint32_t> order;
    order.reserve(face_count);
    std::vector<std::uint32_t> stack;
    for (std::size_t seed = 0; seed < face_count; ++seed) {
      if (!candidate(seed) || scratch.reached[seed]) continue;
      const auto begin = static_cast<std::uint32_t>(order.size());
      const bool closed = grow_component(static_cast<std::uint32_t>(seed), order, stack);
      pieces.push_back({begin, static_cast<std::uint32_t>(order.size()), closed});
    }
    for (const Piece& piece : pieces) {
      const std::span<const std::uint32_t> faces(order.data() + piece.begin, piece.end - piece.begin);
      float measure = piece.closed ? piece_volume(faces) : 0.0f;
      if (!(piece.closed && std::fabs(measure) > 1e-6f)) measure = piece_normal_offset(faces, reference);
      if (measure < 0.0f) {
        for (const std::uint32_t f : faces) scratch.reversed[f] ^= 1;
      }
    }
  }

  // Reverses the flagged faces (corners and UVs together); their ids go to
  // `flipped` when given. Returns how many turned.
  std::size_t turn_faces(IdSet* flipped, bool check_faces) {
    std::size_t turned = 0;
    for (std::size_t f = 0; f < face_count; ++f) {
      if (!scratch.reversed[f]) continue;
      // Turned, the corners' sums run in another order.
      if (check_faces && sound) {
        const OrientedCorners turned_corners = corners_of(static_cast<std::uint32_t>(f));
        sound = polygon_has_normal_at(turned_corners.size(), turned_corners);
      }
      Face& face = mesh.faces[f];
      std::reverse(face.vertex_ids.begin(), face.vertex_ids.end());
      std::reverse(face.uvs.begin(), face.uvs.end());
      if (flipped) flipped->insert(face.id);
      ++turned;
    }
    return turned;
  }

  // Per edge, 1 + the list position of the old edge of `sources` it keeps (0
  // for none): the first old edge of a side, replaced only by a later one of
  // strictly larger crease (NaN neither replaces nor is replaced).
  void match_old_edges(std::span<const Edge> sources, bool sources_in_step) {
    auto& kept = scratch.kept;
    kept.assign(edge_count(), 0);
    bool in_step = sources_in_step && sources.size() == edge_count();
    for (std::uint32_t e = 0; e < edge_count() && in_step; ++e) {
      // Unchanged edges of the faces before turning: edge e is then list
      // entry e, as the first use wrote it.
      const std::vector<Uuid>& ends = sources[e].vertex_ids;
      const std::uint32_t c = scratch.uses[e].first;
      in_step = ends.size() == 2 && ends[0] == id_of_corner(c) && ends[1] == id_of_corner(next_corner(c));
      kept[e] = e + 1;
    }
    if (in_step) return;
    // Two passes: the ends' vertex numbers, prefetched a few entries ahead
    // (every lookup lands at random), then the edge of each pair.
    std::fill(kept.begin(), kept.end(), 0u);
    const std::size_t old_count = sources.size();
    const auto ends_of = [&](std::size_t i) -> const std::vector<Uuid>& { return sources[i].vertex_ids; };
    // The caller's ends where it found them, the others looked up.
    const auto known = [&](std::size_t i) { return i < known_ends.size() && known_ends[i][0] != kNoIndex; };
    std::vector<std::array<std::uint32_t, 2>> old_ends(old_count);
    for (std::size_t i = 0; i < old_count; ++i) {
      if (i + kAhead < old_count && !known(i + kAhead) && ends_of(i + kAhead).size() == 2) {
        vertex_index->prefetch(ends_of(i + kAhead)[0]);
        vertex_index->prefetch(ends_of(i + kAhead)[1]);
      }
      if (known(i)) {
        old_ends[i] = known_ends[i];
        continue;
      }
      const std::vector<Uuid>& ends = ends_of(i);
      old_ends[i] = ends.size() == 2 ? std::array{vertex_index->find(ends[0]), vertex_index->find(ends[1])}
                                     : std::array{kNoIndex, kNoIndex};
    }
    const auto resolved = [&](std::size_t i) { return old_ends[i][0] != kNoIndex && old_ends[i][1] != kNoIndex; };
    for (std::size_t i = 0; i < old_count; ++i) {
      if (!resolved(i)) continue;
      const std::uint32_t e = edge_numbers.find(old_ends[i][0], old_ends[i][1]);
      if (e == kNoIndex) continue;
      if (kept[e] == 0 || sources[i].crease > sources[kept[e] - 1].crease) kept[e] = static_cast<std::uint32_t>(i + 1);
    }
  }

  // The regenerated edge list, every face side being a numbered edge: the
  // same edges, ids and creases as sync_mesh_edges gives, without hashing
  // every side again. With `old_edges` the mesh's edge list is not yet
  // derived and new edges take ids in the order a regeneration before the
  // turning would have drawn them; otherwise the old edges are the mesh's own
  // and new ids are drawn in the new order.
  void regenerate_edges(const std::span<const Edge>* old_edges) {
    const std::span<const Edge> sources = old_edges ? *old_edges : std::span<const Edge>(mesh.edges);
    match_old_edges(sources, !old_edges);
    const auto& kept = scratch.kept;
    // A regeneration before the repair draws the ids of new edges in the
    // order the sides were first met then, which is the numbering's order:
    // fresh_ids[fresh_of[e]] is new edge e's id.
    std::vector<Uuid> fresh_ids;
    std::vector<std::uint32_t> fresh_of;
    if (old_edges) {
      fresh_of.resize(edge_count());
      for (std::uint32_t e = 0; e < edge_count(); ++e) {
        if (kept[e] != 0) continue;
        fresh_of[e] = static_cast<std::uint32_t>(fresh_ids.size());
        fresh_ids.push_back(new_uuid());
      }
    }

    // The sides in their new order: face order, then the corners as they now
    // run. A turned face walks its old corners backwards, so its side k joins
    // old corners n-1-k and n-2-k (old side n-2-k), and its last side is its
    // old last side.
    std::vector<Edge> edges;
    edges.reserve(edge_count());
    auto& emitted = scratch.emitted;
    emitted.assign(edge_count(), 0);
    const auto emit = [&](std::uint32_t e, std::uint32_t from, std::uint32_t to) {
      if (emitted[e]) return;
      emitted[e] = 1;
      if (old_edges) {
        if (kept[e] != 0) {
          const Edge& old = sources[kept[e] - 1];
          edges.push_back(Edge{old.id, {id_of_corner(from), id_of_corner(to)}, old.crease});
        } else {
          edges.push_back(Edge{fresh_ids[fresh_of[e]], {id_of_corner(from), id_of_corner(to)}, 0.0f});
        }
      } else if (kept[e] != 0) {
        Edge& old = mesh.edges[kept[e] - 1];
        old.vertex_ids[0] = id_of_corner(from);
        old.vertex_ids[1] = id_of_corner(to);
        edges.push_back(std::move(old));
      } else {
        edges.push_back(Edge{new_uuid(), {id_of_corner(from), id_of_corner(to)}, 0.0f});
      }
    };
    const auto& first_corner = scratch.first_corner;
    const auto& edge_of_corner = scratch.edge_of_corner;
    const auto& reversed = scratch.reversed;
    for (std::size_t f = 0; f < face_count; ++f) {
      const std::uint32_t first = first_corner[f];
      const std::uint32_t n = first_corner[f + 1] - first;
      if (n == 0) continue;
      if (!reversed[f]) {
        for (std::uint32_t k = 0; k + 1 < n; ++k) emit(edge_of_corner[first + k], first + k, first + k + 1);
      } else {
        for (std::uint32_t k = 0; k + 1 < n; ++k) {
          const std::uint32_t c = first + n - 2 - k;
          emit(edge_of_corner[c], c + 1, c);
        }
      }
      const std::uint32_t last = first + n - 1;
      if (!reversed[f])
        emit(edge_of_corner[last], last, first);
      else
        emit(edge_of_corner[last], first, last);
    }
    mesh.edges = std::move(edges);
  }
};

// When the repair's edges are regenerated: `after_turning` as a
// regeneration after orient_face_winding would give them (the mesh's own
// edges the old ones, new ids in the turned order), else from `old_edges`
// as one before it would.
struct EdgeRegeneration {
  const std::span<const Edge>* old_edges = nullptr;
  bool after_turning = false;
};

// The repair; the ids of reversed faces go to `flipped` when it is given.
// Without a regeneration asked for, the edges are regenerated only when a
// face turns. With `valid`, whether validate_mesh would pass the repaired
// mesh goes there, from what the repair finds anyway. Returns how many faces
// were reversed.
std::size_t orient_winding_into(Mesh& mesh, IdSet* flipped, EdgeRegeneration regeneration, bool* valid,
                                WindingSides* sides = nullptr) {
  // Fresh working arrays per call: the program keeps freed memory warm (see
  // keep_heap_warm), and arrays kept per thread measured no faster.
  WindingRepair repair(mesh);
  repair.sides = sides;
  const std::span<const Edge>* old_edges = regeneration.old_edges;
  if (!repair.number_corners(valid != nullptr)) {
    if (valid) *valid = repair.sound;  // no face, or none usable
    if (old_edges) sync_mesh_edges_from(mesh, *old_edges);
    if (regeneration.after_turning) sync_mesh_edges(mesh);
    return 0;
  }
  // On the millions of faces a long edit can make each stage takes a good
  // part of a second: a cancel is looked for between them (nothing on a
  // thread bound to no work). One that comes after faces have turned leaves
  // the mesh part-way, which a cancelled edit drops. The caller's stage
  // tells the progress.
  check_cancelled();
  repair.number_edges();
  check_cancelled();
  repair.orient_components();
  check_cancelled();
  // Some side without a number: the edges come from the ids, before any
  // face turns, as a separate regeneration would give them.
  if (old_edges && !repair.every_side_numbered) {
    sync_mesh_edges_from(mesh, *old_edges);
    old_edges = nullptr;
  }
  const std::size_t turned = repair.turn_faces(flipped, valid != nullptr);
  if (valid) *valid = repair.sound;
  if (turned == 0 && !old_edges && !regeneration.after_turning) return 0;
  if (!repair.every_side_numbered) {
    sync_mesh_edges(mesh);
    return turned;
  }
  check_cancelled();
  repair.regenerate_edges(old_edges);
  return turned;
}
}  // namespace

IdSet orient_face_winding(Mesh& mesh) {
  IdSet flipped;
  orient_winding_into(mesh, &flipped, {}, nullptr);
  return flipped;
}

std::size_t orient_face_winding_in_place(Mesh& mesh) { return orient_winding_into(mesh, nullptr, {}, nullptr); }

std::size_t sync_edges_and_orient_winding(Mesh& mesh, std::span<const Edge> old_edges, bool* valid) {
  return orient_winding_into(mesh, nullptr, {&old_edges, false}, valid);
}

std::size_t sync_edges_and_orient_numbered_winding(Mesh& mesh, std::span<const Edge> old_edges,
                                                   std::span<const std::uint32_t> first,
                                                   std::span<const std::uint32_t> corners,
                                                   const detail::VertexIndex& index, bool& valid,
                                                   std::span<const std::array<std::uint32_t, 2>> old_ends) {
  WindingRepair repair(mesh, index);
  repair.known_ends = old_ends;
  // A face without a normal or not sound: the repair of the ids, which
  // draws the same fresh ids on the way to its verdict.
  if (mesh.faces.empty() || !repair.take_corners(first, corners, true)) {
    return sync_edges_and_orient_winding(mesh, old_edges, &valid);
  }
  // A cancel is looked for between the stages, as above.
  check_cancelled();
  repair.number_edges();
  check_cancelled();
  repair.orient_components();
  check_cancelled();
  const std::size_t turned = repair.turn_faces(nullptr, true);
  valid = repair.sound;
  check_cancelled();
  repair.regenerate_edges(&old_edges);
  return turned;
}

std::size_t orient_numbered_winding_in_place(Mesh& mesh, std::span<const std::uint32_t> first,
                                             std::span<const std::uint32_t> corners,
                                             std::span<const std::array<std::uint32_t, 2>> edge_ends) {
  // Every edge end is given, so nothing is looked up by id.
  const detail::VertexIndex no_index(0);
  WindingRepair repair(mesh, no_index);
  repair.known_ends = edge_ends;
  // A face without a normal: the repair of the ids, which leaves it out.
  if (mesh.faces.empty() || !repair.take_corners(first, corners, false)) return orient_face_winding_in_place(mesh);
  // A cancel is looked for between the stages, as above.
  check_cancelled();
  repair.number_edges();
  check_cancelled();
  repair.orient_components();
  check_cancelled();
  const std::size_t turned = repair.turn_faces(nullptr, false);
  if (turned == 0) return 0;
  check_cancelled();
  repair.regenerate_edges(nullptr);
  return turned;
}

std::size_t orient_winding_and_sync_edges(Mesh& mesh, bool* valid, WindingSides* sides) {
  return orient_winding_into(mesh, nullptr, {nullptr, true}, valid, sides);
}

}  // namespace rulka
