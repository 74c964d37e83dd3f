/*
 * Runs a real HTTPS server on its own thread and answers from a list that the test fills. Every
 * GET, POST and DELETE ends in handle, which records the request and then looks up the answer by
 * method and path. One mutex guards the recorded requests, the answers and the upload observer,
 * because the test and the server's threads use them at the same time. Callbacks from the test are
 * copied under the lock and run outside it.
 */
#include "support/scripted_server.hpp"

#include <chrono>

#include "support/test_ca.hpp"

namespace rulka::library::testing {

// A missing header and an empty one both give an empty string; has_header tells them apart.
std::string SeenRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

ScriptedServer::ScriptedServer() {
  const auto& ca = shared_test_ca();
  server_ = std::make_unique<httplib::SSLServer>(ca.cert_file().c_str(), ca.key_file().c_str());
  const auto route = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_->Get(".*", route);
  // With a content reader the body comes in pieces instead of being stored in req, so it is
  // collected in a copy that handle can treat like any other request.
  server_->Post(
      ".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content_reader) {
        httplib::Request copy = req;
        content_reader([&](const char* data, size_t length) {
          copy.body.append(data, length);
          ChunkObserver observer;
          {
            // Fetched anew for each piece, so an observer set during an upload takes effect. The
            // lock is released before the call, which lets the observer use this server without a
            // deadlock.
            std::lock_guard lock(mutex_);
            observer = chunk_observer_;
          }
          return !observer || observer(copy.body.size());
        });
        // Also reached when the observer stopped the reading, so a broken-off upload is recorded
        // with the bytes that had arrived.
        handle(copy, res);
      });
  server_->Delete(".*", route);
  server_->set_read_timeout(5, 0);
  server_->set_write_timeout(5, 0);
  // The system picks a free port, so tests can run side by side. Binding before the thread starts
  // means port_ is set and no longer changes once requests can arrive.
  port_ = server_->bind_to_any_port("127.0.0.1");
  // The loop after this holds the constructor until the server runs, so a test can connect at once
  // and the destructor does not stop a server that has yet to start.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
  // Makes listen_after_bind return; without it the join would wait forever. Joining here also ends
  // the use of the mutex and lists before they are destroyed.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void ScriptedServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_.emplace_back(method, path, std::move(handler));
}

void ScriptedServer::reply_json(const std::string& method, const std::string& path, int status,
                                const std::string& json) {
  // Status and text are captured by value because the handler runs long after the caller's
  // arguments are gone.
  on(method, path, [status, json](const SeenRequest&, httplib::Response& res) {
    res.status = status;
    res.set_content(json, "application/json");
  });
}

Config ScriptedServer::config() const {
  Config config;
  config.url = url();
  config.publishable_key = kTestKey;
  config.providers = {"google"};
  config.ca_file = shared_test_ca().ca_file();
  return config;
}

void ScriptedServer::observe_upload_chunks(ChunkObserver observer) {
  std::lock_guard lock(mutex_);
  chunk_observer_ = std::move(observer);
}

std::vector<SeenRequest> ScriptedServer::requests() const {
  // The caller gets a copy made under the lock, so it can be read while further requests come in.
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<std::string> ScriptedServer::request_lines() const {
  std::vector<std::string> lines;
  for (const auto& r : requests()) lines.push_back(r.method + " " + r.path);
  return lines;
}

void ScriptedServer::handle(const httplib::Request& req, httplib::Response& res) {
  SeenRequest seen{req.method, req.path, req.target, req.headers, req.body};
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so requests that end in a 404 show up too.
    seen_.push_back(seen);
    // The latest registration wins, so a test can change an answer.
    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
      if (std::get<0>(*it) == req.method && std::get<1>(*it) == req.path) {
        handler = std::get<2>(*it);
        break;
      }
    }
  }
  // Runs without the lock, so a handler may call on or requests itself, and a slow one does not
  // hold up other connections.
  if (handler) {
    handler(seen, res);
  } else {
    res.status = 404;
  }
}

}  // namespace rulka::library::testing
