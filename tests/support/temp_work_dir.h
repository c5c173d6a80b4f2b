#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "bookspider/store/files.h"

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
 public:
  TempFolder() {
    // A random name that no other folder has: create_directory says whether
    // it made the folder or found one there.
    const auto base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto candidate = base / ("bookspider-dl-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) {
        path_ = std::filesystem::canonical(candidate);
        return;
      }
    }
    throw std::runtime_error("cannot make a fresh folder under " + base.string());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Ends the test executable with a message when a test runs past `limit`, so
// a run that never returns fails within a minute instead of at ctest's
// time-out. The message goes to the standard error the test began with,
// which a capture may have redirected since.
class HangGuard {
 public:
  explicit HangGuard(std::chrono::seconds limit)
      : stderr_copy_(::dup(2)),
        test_(testing::UnitTest::GetInstance()->current_test_info()->name()),
        watcher_([this, limit] { watch(limit); }) {}
  ~HangGuard() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    finished_signal_.notify_all();
    watcher_.join();
    ::close(stderr_copy_);
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  // A plain flag under the mutex: the end of the test cannot be missed
  // between the check and the wait, on any platform's thread library.
  void watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (finished_signal_.wait_for(lock, limit, [this] { return finished_; })) return;
    const std::string message =
        test_ + ": still running after " + std::to_string(limit.count()) + " s; aborting\n";
    [[maybe_unused]] const auto ignored = ::write(stderr_copy_, message.data(), message.size());
    std::abort();
  }

  const int stderr_copy_;
  const std::string test_;
  std::mutex mutex_;
  std::condition_variable finished_signal_;
  bool finished_ = false;
  std::thread watcher_;  // last: starts once the rest is ready
};

// Runs each test inside a fresh working folder: start() writes relative to
// the working directory, and ctest runs every test in the same build folder.
class InTempWorkDir : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::create_directory(root_.path() / "work");
    std::filesystem::current_path(work());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // The working directory of the test; root() holds it and nothing else at first.
  std::filesystem::path work() const { return root_.path() / "work"; }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  TempFolder root_;
  std::filesystem::path previous_;
  HangGuard hang_guard_{std::chrono::seconds(60)};
};

// Every file under `folder` with its content, and every folder (content
// "<folder>"), by path relative to `folder` with '/' between names on every
// platform: a picture to compare before and after.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::u8string relative = entry.path().lexically_relative(folder).generic_u8string();
    const std::string name(relative.begin(), relative.end());
    files[name] = entry.is_directory() ? "<folder>" : bookspider::read_file(entry.path());
  }
  return files;
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}
