#pragma once
// How the members of a manifest's mesh path table relate to its objects.
//
// A package this program writes names every object's blob under the object's
// id in upper case. A damaged or foreign table may not: loading and saving
// both classify its members the same way, so that a save keeps exactly the
// geometry that loading could not place.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "rulka/base/uuid.hpp"

namespace rulka::format {

enum class TableMatch : std::uint8_t {
  Canonical,      // the key is the upper-case id of an object
  OtherSpelling,  // the key is another text form of an object's id
  ByPath,         // the key names no object, but the path is the canonical blob path of an object the table
                  // otherwise leaves out (a key damaged by one letter); the first such member per object
  Unmatched,      // none of these: geometry in the package that no object shows
};

struct TableMember {
  std::string key;
  std::string path;
  TableMatch match = TableMatch::Unmatched;
  std::size_t object = 0;  // index into the ids, unless Unmatched (the first object with that id)
};

// Every member of `table` (string values only), in key order.
std::vector<TableMember> match_mesh_table(std::span<const Uuid> object_ids,
                                          const std::map<std::string, std::string>& table);

}  // namespace rulka::format
