#pragma once
// The library back end over HTTPS: sign-in, remote procedures and storage.
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "rulka/library_server/settings.hpp"

namespace rulka::library_server {

// Lines for the server's log: method, path without query, status. Never
// headers, queries or bodies (they hold tokens, codes and keys).
using LogSink = std::function<void(const std::string& line)>;

class LibraryServer {
 public:
  // Connects, migrates, configures and binds; does not serve yet.
  static std::expected<std::unique_ptr<LibraryServer>, std::string> create(const ServerSettings& settings, LogSink log);
  ~LibraryServer();

  int port() const;
  // "https://address:port" as bound.
  std::string url() const;
  // Serves until stop(); blocks. Logs "listening on <url>" once it serves.
  bool serve();
  // Whether serve() is accepting connections.
  bool running() const;
  void stop();

  struct Impl;

 private:
  explicit LibraryServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace rulka::library_server
