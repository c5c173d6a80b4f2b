#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace testsite {

// An HTTP server on 127.0.0.1 (or another local address) at a free port,
// listening on a thread of its own. Routes are registered on server() before start().
class LoopbackServer {
 public:
  // `threads`: requests served at once; more than the default is needed to
  // see a client's full concurrency.
  // `host`: the address to listen on, one of this network namespace's.
  explicit LoopbackServer(int threads = 8, std::string host = "127.0.0.1");
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }

  // Binds a free port (or `port` when not 0) and returns once requests are served.
  void start(int port = 0);
  void stop();

  int port() const { return port_; }
  // TCP connections accepted so far. Fewer connections than requests means
  // a client sent more than one request on a connection.
  int connections_accepted() const { return connections_accepted_.load(); }
  // "http://<host>:<port>/"
  std::string base_url() const;

 private:
  const std::string host_;
  httplib::Server server_;
  std::thread listener_;
  int port_ = 0;
  std::atomic<int> connections_accepted_{0};
};

}  // namespace testsite
