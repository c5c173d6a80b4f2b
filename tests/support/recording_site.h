/*
 * GET and POST handlers append what they receive to a list and answer with the current page and
 * status. One mutex guards all three, so a test's thread can change the answer or read the list
 * while requests arrive.
 */
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"

// A loopback site that answers every request with one canned page and keeps
// what it received, for checking the bytes the scraper sends.
class RecordingSite {
 public:
  struct Received {
    std::string method, path, body;
    httplib::Headers headers;
  };

  RecordingSite() {
    const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      received_.push_back({request.method, request.path, request.body, request.headers});
      response.status = status_;
      response.set_content(page_, "text/html; charset=utf-8");
    };
    server_.server().Get(".*", answer);
    server_.server().Post(".*", answer);
    server_.start();
  }

  void answer_with(std::string page, int status = 200) {
    const std::lock_guard lock(mutex_);
    page_ = std::move(page);
    status_ = status;
  }

  // Returns a copy made under the lock, so later requests cannot change it.
  std::vector<Received> received() {
    const std::lock_guard lock(mutex_);
    return received_;
  }

  std::string base_url() const { return server_.base_url(); }
  testsite::LoopbackServer& server() { return server_; }

 private:
  std::mutex mutex_;
  std::string page_ = "<html><body></body></html>";
  int status_ = 200;
  std::vector<Received> received_;
  // Last, so it is destroyed before the members its handlers reach through `this`.
  testsite::LoopbackServer server_;
};
