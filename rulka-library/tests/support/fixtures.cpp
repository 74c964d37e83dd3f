/*
 * Builds the JSON that scripted answers send to the client, by joining the arguments into fixed
 * text.
 */
#include "support/fixtures.hpp"

namespace rulka::library::testing {

// Arguments go in without escaping, so they must not hold quotes or backslashes. An empty path
// argument means the default, for example owner "u" and id "r" give "u/r/project.astevarulka"; a
// record with a truly empty path can't be made here.
std::string record_json(const std::string& id, const std::string& owner, const std::string& document_id,
                        std::uint64_t byte_size, const std::string& sha256, const std::string& package_path,
                        const std::string& thumbnail_path, const std::string& status) {
  const std::string folder = owner + "/" + id;
  return R"({"status":")" + status + R"(","id":")" + id + R"(","owner_id":")" + owner + R"(","document_id":")" +
         document_id +
         R"(","title":"T","author":"A","summary":"S","tags":[],"created_at":"c","modified_at":"m","license":"L",)"
         R"("package_path":")" +
         (package_path.empty() ? folder + "/project.astevarulka" : package_path) + R"(","thumbnail_path":")" +
         (thumbnail_path.empty() ? folder + "/thumbnail.png" : thumbnail_path) + R"(","byte_size":)" +
         std::to_string(byte_size) + R"(,"sha256":")" + sha256 + R"("})";
}

// expires_in is written as a bare number, since the session reader refuses it in quotes.
std::string session_json(const std::string& access, const std::string& refresh, std::uint64_t expires_in,
                         const std::string& user) {
  return R"({"access_token":")" + access + R"(","refresh_token":")" + refresh + R"(","expires_in":)" +
         std::to_string(expires_in) + R"(,"token_type":"bearer","user":{"id":")" + user + R"("}})";
}

}  // namespace rulka::library::testing
