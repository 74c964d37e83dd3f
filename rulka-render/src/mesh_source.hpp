#pragma once
// The one place the snapshot reads meshes: each object's own mesh and its
// evaluated mesh resolved once to vertex indices, so the record builders
// walk flat arrays instead of looking ids up per corner.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "rulka/base/prefetch.hpp"
#include "rulka/base/table_hash.hpp"
#include "rulka/base/uuid.hpp"
#include "rulka/base/vector.hpp"
#include "rulka/core/document/mesh.hpp"
#include "rulka/core/document/scene_object.hpp"
#include "rulka/core/scene/parent_chain.hpp"
#include "rulka/core/scene/scene_placement.hpp"

namespace rulka::render::detail {

inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;
// How many lookups ahead the table's slots are fetched.
inline constexpr std::size_t kPrefetchDistance = 16;

// Uuid -> index, open addressing. A later insert of an id replaces the
// earlier index (the later vertex of a repeated id wins, as in
// index_vertex_positions). Lookup only: iteration order is never observed.
class IdIndexTable {
 public:
  IdIndexTable() = default;
  explicit IdIndexTable(std::size_t expected) { reset(expected); }

  void reset(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    size_ = 0;
    seed_ = table_seed();
  }

  void assign(const Uuid& id, std::uint32_t index) {
    const Words words = words_of(id);
    std::size_t i = table_hash(seed_, id) & mask_;
    while (slots_[i].index != kNoIndex) {
      if (slots_[i].words[0] == words[0] && slots_[i].words[1] == words[1]) {
        slots_[i].index = index;
        return;
      }
      i = (i + 1) & mask_;
    }
    slots_[i].words = words;
    slots_[i].index = index;
    ++size_;
  }
  // Distinct ids assigned: fewer than the assignments when an id repeated.
  std::size_t size() const { return size_; }

  // Brings the slot where a search for `id` starts into the cache: lookups
  // of ids known ahead overlap their memory latency.
  void prefetch(const Uuid& id) const {
    if (!slots_.empty()) prefetch_for_read(&slots_[table_hash(seed_, id) & mask_]);
  }

  std::uint32_t find(const Uuid& id) const {
    if (slots_.empty()) return kNoIndex;
    const Words words = words_of(id);
    std::size_t i = table_hash(seed_, id) & mask_;
    while (slots_[i].index != kNoIndex) {
      if (slots_[i].words[0] == words[0] && slots_[i].words[1] == words[1]) return slots_[i].index;
      i = (i + 1) & mask_;
    }
    return kNoIndex;
  }

 private:
  using Words = std::array<std::uint64_t, 2>;
  struct Slot {
    Words words{};
    std::uint32_t index = kNoIndex;
  };
  static Words words_of(const Uuid& id) {
    Words w;
    std::memcpy(w.data(), id.bytes.data(), 16);
    return w;
  }
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::uint64_t seed_ = 0;
};

// A mesh with its faces' corners resolved to vertex indices.
struct ResolvedMesh {
  const Mesh* mesh = nullptr;
  IdIndexTable vertex_index;
  std::vector<std::uint32_t> face_starts;      // faces + 1 offsets into corner_vertices
  std::vector<std::uint32_t> corner_vertices;  // vertex index per face corner, kNoIndex when unknown
};
ResolvedMesh resolve_mesh(const Mesh& mesh);

// The meshes one object's records come from, with world positions of their
// vertices placed through the object's parent chain.
struct ObjectMeshes {
  const SceneObject* object = nullptr;
  ObjectPlacement placement;
  ResolvedMesh own;
  std::vector<Vector3> own_world;  // per vertex of the own mesh
  // The evaluated mesh when it differs from the own mesh (hidden faces or a
  // subdivision level), with its world positions.
  std::unique_ptr<Mesh> evaluated_storage;  // heap: `evaluated` points into it
  std::optional<ResolvedMesh> evaluated;
  std::vector<Vector3> evaluated_world;
};

// Nothing when the object cannot be placed (an ancestor is missing).
// `with_evaluated` also evaluates the mesh when the object needs it.
std::optional<ObjectMeshes> load_object_meshes(const SceneObject& object, ScenePlacer& placer, bool with_own,
                                               bool with_evaluated);

}  // namespace rulka::render::detail
