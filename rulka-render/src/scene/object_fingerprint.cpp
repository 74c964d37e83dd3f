/*
 * Reduces what a flat mesh is built from to one 64-bit value. flat_input_fingerprint feeds a main
 * Hasher; the long lists are cut into pieces, hashed apart, and the pieces' values are fed in by
 * piece index, so the order in which threads finish does not matter. The lists start from
 * different offsets of the table seed, so equal content in two of them hashes apart.
 */
#include "object_fingerprint.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "rulka/base/helper_threads.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/core/evaluation/evaluate_mesh.hpp"
#include "rulka/core/mesh/uv_maps.hpp"
#include "uv_map_pieces.hpp"

namespace rulka::render::detail {
namespace {

// A streaming hash of 64-bit words: a multiply and a shift per word, its
// start keyed per process; the words' order counts.
class Hasher {
 public:
  explicit Hasher(std::uint64_t start) : h_(start) {}
  void word(std::uint64_t w) {
    // The multiply carries a change only towards higher bits; the shift brings it back down before
    // the next word.
    h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ull;
    h_ ^= h_ >> 29;
  }
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (; size >= 8; p += 8, size -= 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, 8);
      word(w);
    }
    // At most 7 bytes remain, so the top byte is free for their count. Without it a tail of one
    // byte 01 and a tail of 01 00 would hash alike.
    std::uint64_t tail = size;
    // An empty list's data may be null, which memcpy may not be given.
    if (size > 0) std::memcpy(&tail, p, size);
    word(tail ^ (std::uint64_t{size} << 56));
  }
  template <class T>
  void list(std::span<const T> items) {
    // The count goes first so that neighbouring lists cannot run together: 1 item then 2 differs
    // from 2 then 1.
    word(items.size());
    bytes(items.data(), items.size_bytes());
  }
  std::uint64_t value() const { return mix64(h_); }

 private:
  std::uint64_t h_;
};

constexpr std::size_t kPerPiece = 16384;

// Hashes items [0, count) in pieces (on helper threads when there are
// several) and the pieces' values in order.
template <class Each>
std::uint64_t in_pieces(std::uint64_t seed, std::size_t count, const Each& each) {
  // Rounded up: 40000 items make 3 pieces, the last of 7232. The cut depends on the count alone,
  // never on the number of helpers, or the value would change with them.
  const std::size_t pieces = (count + kPerPiece - 1) / kPerPiece;
  std::vector<std::uint64_t> values(pieces);
  run_indexed(pieces, helpers_for_pieces(pieces), [&](std::size_t piece) {
    Hasher h(seed ^ piece);
    const std::size_t end = std::min(count, (piece + 1) * kPerPiece);
    for (std::size_t i = piece * kPerPiece; i < end; ++i) each(h, i);
    values[piece] = h.value();
  });
  Hasher h(seed);
  h.word(count);
  for (const std::uint64_t v : values) h.word(v);
  return h.value();
}

void add_id(Hasher& h, const Uuid& id) { h.bytes(id.bytes.data(), id.bytes.size()); }

}  // namespace

std::uint64_t flat_input_fingerprint(const SceneObject& object, FlatMeshForm form) {
  const std::uint64_t seed = table_seed();
  const Mesh& mesh = object.mesh;
  Hasher h(seed);
  h.word(static_cast<std::uint64_t>(form));
  // The cage form gets 0, so a change of preview level leaves its fingerprint alone.
  h.word(form == FlatMeshForm::preview ? preview_subdivision_level(object) : 0);
  h.word(in_pieces(seed + 1, mesh.vertices.size(), [&](Hasher& piece, std::size_t i) {
    const Vertex& v = mesh.vertices[i];
    add_id(piece, v.id);
    piece.bytes(&v.position, sizeof v.position);
  }));
  h.word(in_pieces(seed + 2, mesh.faces.size(), [&](Hasher& piece, std::size_t i) {
    const Face& f = mesh.faces[i];
    add_id(piece, f.id);
    piece.list(std::span<const Uuid>(f.vertex_ids));
    piece.word(f.material_id.has_value());
    if (f.material_id) add_id(piece, *f.material_id);
    piece.list(std::span<const Vector2>(f.uvs));
  }));
  // At preview level 0 the edges are left out, so a crease edit then keeps the fingerprint.
  if (form == FlatMeshForm::preview && preview_subdivision_level(object) > 0) {
    h.word(in_pieces(seed + 3, mesh.edges.size(), [&](Hasher& piece, std::size_t i) {
      const Edge& e = mesh.edges[i];
      add_id(piece, e.id);
      piece.list(std::span<const Uuid>(e.vertex_ids));
      // Compared by bit pattern: a crease of 0.0 and one of -0.0 count as different.
      piece.word(std::bit_cast<std::uint32_t>(e.crease));
    }));
  }
  // The hidden faces as a set: the sum of their ids' hashes, whatever the
  // set's order.
  std::uint64_t hidden = 0;
  for (const Uuid& id : object.hidden_face_ids) hidden += mix64(table_hash(seed, id));
  h.word(object.hidden_face_ids.size());
  h.word(hidden);
  if (form == FlatMeshForm::cage) {
    const UvMap* map = active_uv_map(object.uv_workspace);
    h.word(map != nullptr);
    if (map != nullptr) {
      add_id(h, map->id);
      h.word(map->face_coordinates.size());
      const UvMapPieces pieces = uv_map_pieces(map->face_coordinates);
      std::array<std::uint64_t, kUvMapPieces> values{};
      walk_uv_map_pieces(pieces, [&](std::size_t piece, auto begin, auto end) {
        Hasher entries((seed + 4) ^ piece);
        for (auto it = begin; it != end; ++it) {
          add_id(entries, it->first);
          entries.list(std::span<const Vector2>(it->second));
        }
        values[piece] = entries.value();
      });
      for (const std::uint64_t value : values) h.word(value);
    }
  }
  return h.value();
}

}  // namespace rulka::render::detail
