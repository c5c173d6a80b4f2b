// The progress line of a terminal download: redrawn in place on a terminal
// without leaving pieces of a longer line behind, and thinned out to plain
// lines into a file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bookdownload/terminal/terminal_progress.h"

namespace {

using bookspider::DownloadPhase;
using bookspider::DownloadProgress;
using Clock = bookdownload::TerminalProgress::Clock;

DownloadProgress pass(std::size_t written, std::size_t total) {
  return {DownloadPhase::pass, 1, 5, total, written, 0};
}

TEST(TerminalProgress, OnATerminalRedrawsOneLineAndCoversTheLongerOneBefore) {
  std::ostringstream out;
  {
    bookdownload::TerminalProgress progress(out, true);
    progress.show(pass(10, 1000));  // 第 1 轮：已下载 10 / 1000 章，失败 0 章
    progress.show(pass(10, 1000));  // the same text again: nothing drawn
    progress.show({DownloadPhase::merge, 1, 5, 1000, 1000, 0});  // 正在合并 1000 章…
  }  // the line is ended when the progress goes
  const std::string first = "第 1 轮：已下载 10 / 1000 章，失败 0 章";
  const std::string merge = "正在合并 1000 章…";
  // Columns: 第 1 轮：已下载 10 / 1000 章，失败 0 章 is 39 wide, 正在合并 1000 章… 18,
  // so 21 spaces cover the rest of the first line.
  EXPECT_EQ(out.str(), "\r" + first + "\r" + merge + std::string(21, ' ') + "\n");
}

TEST(TerminalProgress, IntoAFileWritesPlainLinesAtMostOneASecondWithinAPhase) {
  std::ostringstream out;
  bookdownload::TerminalProgress progress(out, false);
  const Clock::time_point start{};
  progress.show({DownloadPhase::chapter_list, 0, 5, 0, 0, 0}, start);
  progress.show(pass(1, 40), start + std::chrono::milliseconds(100));   // a new phase: written
  progress.show(pass(5, 40), start + std::chrono::milliseconds(600));   // too soon: left out
  progress.show(pass(20, 40), start + std::chrono::milliseconds(1200)); // a second on: written
  progress.show({DownloadPhase::merge, 1, 5, 40, 40, 0}, start + std::chrono::milliseconds(1300));
  progress.finish();
  EXPECT_EQ(out.str(),
            "正在读取章节列表…\n"
            "第 1 轮：已下载 1 / 40 章，失败 0 章\n"
            "第 1 轮：已下载 20 / 40 章，失败 0 章\n"
            "正在合并 40 章…\n");
}

}  // namespace
