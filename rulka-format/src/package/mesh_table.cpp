/*
 * Pairs the entries of a path table with the objects they belong to, in two passes. The first
 * reads each key as an id; the second compares the paths of entries still unmatched with those of
 * objects no key named. The result holds one member per table entry, in the map's key order.
 */
#include "package/mesh_table.hpp"

#include "plist/binary_emit.hpp"
#include "rulka/format/package/package_io.hpp"
#include "rulka/format/records/record.hpp"

namespace rulka::format {

std::vector<TableMember> match_mesh_table(std::span<const Uuid> object_ids,
                                          const std::map<std::string, std::string>& table) {
  UuidRefTable first_object;
  first_object.reserve(object_ids.size());
  for (std::size_t i = 0; i < object_ids.size(); ++i) {
    bool added = false;
    first_object.find_or_add(object_ids[i], i, added);
  }

  std::vector<TableMember> members;
  members.reserve(table.size());
  std::vector<bool> named(object_ids.size(), false);  // by a canonical or another spelling
  for (const auto& [key, path] : table) {
    TableMember member{key, path, TableMatch::Unmatched, 0};
    if (const std::optional<Uuid> id = parse_uuid(key)) {
      if (const auto object = first_object.find(*id)) {
        member.object = static_cast<std::size_t>(*object);
        member.match = key == to_upper_uuid_string(*id) ? TableMatch::Canonical : TableMatch::OtherSpelling;
        // Either spelling marks the object, which keeps it out of the pass by path below.
        named[member.object] = true;
      }
    }
    members.push_back(std::move(member));
  }

  // Damaged keys whose path still tells the object.
  std::map<std::string, std::size_t, std::less<>> unnamed_by_path;
  for (std::size_t i = 0; i < object_ids.size(); ++i) {
    // Should two unnamed objects share a path, try_emplace keeps the lower index.
    if (!named[i]) unnamed_by_path.try_emplace(mesh_blob_path(object_ids[i]), i);
  }
  for (TableMember& member : members) {
    if (member.match != TableMatch::Unmatched) continue;
    const auto found = unnamed_by_path.find(member.path);
    if (found == unnamed_by_path.end()) continue;
    member.match = TableMatch::ByPath;
    member.object = found->second;
    // Each object is given out once by path: a later member with the same path stays Unmatched.
    unnamed_by_path.erase(found);
  }
  return members;
}

}  // namespace rulka::format
