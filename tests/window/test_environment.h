#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <iostream>
#include <sstream>
#include <string>

#include "bookspider/run/limits.h"

namespace guitest {

// Limits that let faults show within a second or two instead of half a minute.
inline bookspider::Limits short_limits() {
  bookspider::Limits limits;
  limits.connect_timeout = std::chrono::seconds(2);
  limits.stall_timeout = std::chrono::seconds(2);
  limits.retry_passes = 1;
  limits.first_retry_delay = std::chrono::milliseconds(0);
  return limits;
}

// Makes a fresh temporary folder the working directory, where downloads land,
// and restores the previous one afterwards.
class TemporaryWorkingDirectory {
 public:
  TemporaryWorkingDirectory() : previous_(QDir::currentPath()) { QDir::setCurrent(folder_.path()); }
  ~TemporaryWorkingDirectory() { QDir::setCurrent(previous_); }
  TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
  TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

  bool isValid() const { return folder_.isValid(); }
  QDir dir() const { return QDir(folder_.path()); }

 private:
  QTemporaryDir folder_;
  QString previous_;
};

// Collects what is written to standard error while it lives.
class CapturedStandardError {
 public:
  CapturedStandardError() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CapturedStandardError() { std::cerr.rdbuf(previous_); }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace guitest
