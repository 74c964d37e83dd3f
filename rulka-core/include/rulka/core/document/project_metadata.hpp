#pragma once
#include <string>
#include <vector>

#include "rulka/core/document/json_value.hpp"

namespace rulka {

struct ProjectMetadata {
  std::string author;
  std::string summary;
  std::vector<std::string> tags;
  // Kept exactly as read; the program itself writes seconds since
  // 2001-01-01 UTC as a number.
  JsonValue created_at;
  JsonValue modified_at;
  friend bool operator==(const ProjectMetadata&, const ProjectMetadata&) = default;
};

// The current time as stored in metadata: seconds since 2001-01-01 UTC as a
// number (a clock before 1970 counts as 1970), or null when not finite.
JsonValue reference_time_now();

// Empty author, summary and tags; both times the same reference_time_now().
ProjectMetadata new_project_metadata();

}  // namespace rulka
