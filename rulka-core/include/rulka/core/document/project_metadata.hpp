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

// Empty author, summary and tags; both times the current clock reading.
ProjectMetadata new_project_metadata();

}  // namespace rulka
