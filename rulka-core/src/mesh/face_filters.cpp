#include "rulka/core/mesh/face_filters.hpp"

#include <algorithm>

#include "mesh/face_flags.hpp"
#include "mesh/index_tables.hpp"

namespace rulka {

void remove_faces_in_set(std::vector<Face>& faces, const IdSet& ids) {
  if (faces.empty() || ids.empty()) return;
  std::erase_if(faces, [&](const Face& face) { return ids.contains(face.id); });
}

namespace detail {

std::vector<std::uint8_t> faces_in_set_flags(std::span<const Face> faces, const IdSet& ids) {
  std::vector<std::uint8_t> flags(faces.size(), 0);
  if (ids.empty() || faces.empty()) return flags;
  // The set's own look-up walks to a node per probe; a flat copy of its ids,
  // probed once per face, is a few times cheaper on large meshes. There
  // nearly every probe misses the cache, so slots are fetched a few ids
  // ahead.
  // Reserved first: the range constructor would walk the set twice.
  std::vector<Uuid> listed;
  listed.reserve(ids.size());
  for (const Uuid& id : ids) listed.push_back(id);
  IdIndexTable members(listed.size() + 1);
  constexpr std::size_t kAhead = 8;
  const bool ahead = listed.size() + faces.size() > std::size_t{1} << 13;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (ahead && i + kAhead < listed.size()) members.prefetch(listed[i + kAhead]);
    members.assign(listed[i], 0);
  }
  for (std::size_t i = 0; i < faces.size(); ++i) {
    if (ahead && i + kAhead < faces.size()) members.prefetch(faces[i + kAhead].id);
    flags[i] = members.find(faces[i].id) != kNoIndex ? 1 : 0;
  }
  return flags;
}

}  // namespace detail

}  // namespace rulka
