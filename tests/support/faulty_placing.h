#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bookspider/run/biquge.h"
#include "bookspider/store/earlier_chapters.h"
#include "bookspider/store/files.h"

// Puts earlier chapter files in place as a run does, each after `delay` (a
// slow disk, a virus scanner), and those named in `unreadable` not at all,
// as a file held open by another program or on a bad sector.
class FaultyPlacing : public bookspider::ChapterFilePlacing {
 public:
  FaultyPlacing(std::chrono::milliseconds delay, std::vector<std::string> unreadable)
      : delay_(delay), unreadable_(std::move(unreadable)) {}
  void move(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    check(from);
    ChapterFilePlacing::move(from, to);
  }
  void copy(const std::filesystem::path& from, const std::filesystem::path& to) const override {
    check(from);
    ChapterFilePlacing::copy(from, to);
  }

 private:
  void check(const std::filesystem::path& from) const {
    std::this_thread::sleep_for(delay_);
    for (const auto& name : unreadable_) {
      if (from.filename() == name) {
        throw bookspider::Error("read " + bookspider::path_text(from) + ": Input/output error");
      }
    }
  }
  std::chrono::milliseconds delay_;
  std::vector<std::string> unreadable_;
};
