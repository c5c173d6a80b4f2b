#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bookspider/store/files.h"
#include "child_process.h"
#include "site_pages.h"
#include "temp_work_dir.h"

// The real program as a child process, and the folders it runs in. A
// namespace of their own: the program's is named bookdownload too.
namespace cli_support {

// The program with `arguments`, in the test's working folder, without a display.
inline testsite::ProcessResult bookdownload(const std::vector<std::string>& arguments,
                                            std::chrono::seconds limit = std::chrono::seconds(30)) {
  std::vector<std::string> argv{BOOKDOWNLOAD_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return testsite::run_process(argv, limit);
}

// A search hit as the program prints it: the table's columns, tab-separated.
inline std::string hit_line(const testsite::SearchHit& hit) {
  return hit.book_name + '\t' + hit.latest_chapter + '\t' + hit.author + '\t' + hit.update +
         '\t' + hit.book_url;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every test runs as on a server reached over SSH: no display at all. A
// command that made a window (or a QApplication) would fail to start. The
// user's home, configuration and data folders are the test's own, so the
// reader's channel files and settings are those the test writes, and the
// default books folder is root()/home/Documents/小说.
class CommandLine : public InTempWorkDir {
 protected:
  void SetUp() override {
    InTempWorkDir::SetUp();
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ::setenv("HOME", (root() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root() / "data").c_str(), 1);
  }

  // Where books go without --dir and without a folder the reader chose.
  std::filesystem::path default_books() const {
    return root() / "home" / "Documents" / bookspider::utf8_path("小说");
  }

  // Where the program finds the reader's channel files.
  std::filesystem::path reader_channels() const {
    return root() / "config" / "bookdownload" / "channels";
  }
};

}  // namespace cli_support
