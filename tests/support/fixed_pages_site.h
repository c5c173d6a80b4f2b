#pragma once

#include <map>
#include <mutex>
#include <string>

#include "loopback_server.h"

namespace testsite {

// A loopback site that answers GET and POST of each path it was given with
// that page (its query left aside), and 404 otherwise; each page is sent in
// `charset` ("UTF-8" or "GBK"), converted from the UTF-8 it is written in.
// Small layouts a test writes out whole, one page a string.
class FixedPagesSite {
 public:
  explicit FixedPagesSite(std::map<std::string, std::string> pages, std::string charset = "UTF-8");
  ~FixedPagesSite();
  FixedPagesSite(const FixedPagesSite&) = delete;
  FixedPagesSite& operator=(const FixedPagesSite&) = delete;

  std::string root() const { return server_.base_url(); }
  // Requests for `path` so far, whatever their query.
  int requests(const std::string& path) const;
  // The body of the last POST, and the query of the last request with one.
  std::string last_form() const;
  std::string last_query() const;

 private:
  const std::map<std::string, std::string> pages_;
  const std::string charset_;
  mutable std::mutex mutex_;
  std::map<std::string, int> requests_;
  std::string last_form_, last_query_;
  LoopbackServer server_;  // last: stopped before what its handlers use goes
};

}  // namespace testsite
