#include "loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace testsite {
namespace {

// The server queues one task per accepted connection, so counting the tasks
// counts the connections.
class CountingThreadPool : public httplib::ThreadPool {
 public:
  CountingThreadPool(int threads, std::atomic<int>& queued)
      : httplib::ThreadPool(threads), queued_(queued) {}

  void enqueue(std::function<void()> task) override {
    ++queued_;
    httplib::ThreadPool::enqueue(std::move(task));
  }

 private:
  std::atomic<int>& queued_;
};

}  // namespace

LoopbackServer::LoopbackServer(int threads, std::string host) : host_(std::move(host)) {
  // The server takes ownership of the queue it is handed.
  server_.new_task_queue = [this, threads] {
    return new CountingThreadPool(threads, connections_accepted_);
  };
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start(int port) {
  if (port == 0) {
    port_ = server_.bind_to_any_port(host_);
  } else {
    port_ = server_.bind_to_port(host_, port) ? port : -1;
  }
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind " + host_);
  listener_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
  if (!listener_.joinable()) return;
  server_.stop();
  listener_.join();
}

std::string LoopbackServer::base_url() const {
  return "http://" + host_ + ":" + std::to_string(port_) + "/";
}

}  // namespace testsite
