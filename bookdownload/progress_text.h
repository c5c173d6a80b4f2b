#pragma once

#include <QString>

#include <chrono>

#include "bookspider/run/download_progress.h"

namespace bookdownload {

// The status line for a run that is under way, for instance
// "第 1 轮：已下载 1234 / 5000 章，失败 3 章" or "第 2 轮将在 3 秒后开始";
// the window's foot and the terminal show the same words.
QString progress_text(const bookspider::DownloadProgress& progress);

// What a search says while the site makes it wait (HttpSession::site_wait_left):
// "搜索太频繁，网站要求等待 30 秒后再搜索…". The window's foot and the terminal
// show the same words.
QString search_wait_text(std::chrono::milliseconds left);

}  // namespace bookdownload
