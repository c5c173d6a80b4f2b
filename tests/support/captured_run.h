#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bookspider/run/biquge.h"

// Captures standard output and standard error from construction until
// finish(), or until destruction when a call in between throws: a capture
// left on would make the next test's capture abort the whole executable.
class OutputCapture {
 public:
  struct Output {
    std::string out, errors;
  };

  OutputCapture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  ~OutputCapture() {
    if (!finished_) finish();
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  Output finish() {
    finished_ = true;
    Output output;
    output.out = testing::internal::GetCapturedStdout();
    output.errors = testing::internal::GetCapturedStderr();
    return output;
  }

 private:
  bool finished_ = false;
};

// One start() with what it printed.
struct CapturedRun {
  bookspider::DownloadReport report;
  std::string out, errors;
};

inline CapturedRun run_start(bookspider::BiQuGe& spider, const std::string& book_name,
                             const std::string& book_url) {
  OutputCapture capture;
  CapturedRun run;
  run.report = spider.start(book_name, book_url);
  const OutputCapture::Output output = capture.finish();
  run.out = output.out;
  run.errors = output.errors;
  return run;
}
