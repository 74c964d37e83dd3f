#pragma once
// JSON texts of records and sessions for client tests.
#include <string>

#include "rulka/base/uuid.hpp"

namespace rulka::library::testing {

inline constexpr const char* kUserA = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
inline constexpr const char* kUserB = "16fd2706-8baf-433b-82eb-8c7fada847da";

// A record in object form; paths follow the owner and id unless given.
std::string record_json(const std::string& id, const std::string& owner, const std::string& document_id,
                        std::uint64_t byte_size = 0, const std::string& sha256 = "",
                        const std::string& package_path = "", const std::string& thumbnail_path = "",
                        const std::string& status = "published");

std::string session_json(const std::string& access, const std::string& refresh, std::uint64_t expires_in,
                         const std::string& user = kUserA);

}  // namespace rulka::library::testing
