#pragma once
// An HTTPS server on 127.0.0.1 for client tests: each test registers the
// answers it needs and reads back what the client sent.
#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "rulka/library/client.hpp"

namespace rulka::library::testing {

struct SeenRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // with it
  httplib::Headers headers;
  std::string body;
  bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string header(const std::string& name) const;
};

class ScriptedServer {
 public:
  using Handler = std::function<void(const SeenRequest&, httplib::Response&)>;

  ScriptedServer();
  ~ScriptedServer();

  // An answer for METHOD and exact path (query not compared). Unscripted
  // requests get 404.
  void on(const std::string& method, const std::string& path, Handler handler);
  // A JSON answer with a status.
  void reply_json(const std::string& method, const std::string& path, int status, const std::string& json);

  // Called after each piece of a POST body with the bytes so far; false
  // stops reading (the connection is dropped).
  using ChunkObserver = std::function<bool(std::size_t received)>;
  void observe_upload_chunks(ChunkObserver observer);

  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // A configuration pointing at this server and trusting the test CA.
  Config config() const;

  std::vector<SeenRequest> requests() const;
  std::vector<std::string> request_lines() const;  // "METHOD path"

  httplib::SSLServer& raw() { return *server_; }

 private:
  void handle(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  std::vector<std::tuple<std::string, std::string, Handler>> handlers_;
  ChunkObserver chunk_observer_;
};

inline constexpr const char* kTestKey = "sb_publishable_test-key-0000000000000000000000";

}  // namespace rulka::library::testing
