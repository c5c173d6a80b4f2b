#pragma once

#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/pages/chapter_file.h"
#include "bookspider/pages/line_endings.h"
#include "captured_run.h"
#include "site_pages.h"

// The cache file of a chapter: its book text without the final line break.
inline std::string cache_file_text(const SiteChapter& chapter) {
  std::string text = book_text({chapter});
  text.resize(text.size() - bookspider::host_line_ending.size());
  return text;
}

// The book.toml a download of the book `name` from `address` through
// `channel` writes beside the book.
inline std::string book_info_text(const std::string& name, const std::string& channel,
                                  const std::string& address) {
  return "# What the program needs to update this book; written by each download.\n"
         "address = '" + address + "'\nauthor = ''\nchannel = '" + channel + "'\nname = '" +
         name + "'\nscript = ''\n";
}

// Everything a complete download of `chapters` (listed by `site` in that
// order, chapter N at the site's chapter N) leaves in the working folder,
// as snapshot() shows it.
inline std::map<std::string, std::string> finished_download(const BookSite& site,
                                                            const std::vector<SiteChapter>& chapters,
                                                            const std::string& name = "书") {
  std::map<std::string, std::string> files = {
      {name, "<folder>"},
      {name + "/cache", "<folder>"},
      {name + "/" + name + ".txt", book_text(chapters)},
  };
  std::vector<int> numbers(chapters.size());
  std::iota(numbers.begin(), numbers.end(), 0);
  for (const int number : numbers) {
    files[name + "/cache/" + bookspider::chapter_file_name(number)] =
        cache_file_text(chapters[static_cast<std::size_t>(number)]);
  }
  files[name + "/cache/addresses.tsv"] = site.address_record(numbers);
  files[name + "/book.toml"] = book_info_text(name, "笔趣阁", site.book_url());
  return files;
}

// The chapter list page of `site` naming its chapters `numbers`, in that order.
inline std::string list_of(const std::vector<SiteChapter>& chapters, const std::vector<int>& numbers) {
  std::vector<testsite::ChapterEntry> entries;
  for (const int number : numbers) {
    entries.push_back({"chapter/" + std::to_string(number) + ".html",
                       chapters[static_cast<std::size_t>(number)].title});
  }
  return testsite::chapter_list_page("测试之书", entries);
}

// One run (start or update, with or without an observer) with what it printed.
inline CapturedRun run_captured(const std::function<bookspider::DownloadReport()>& run) {
  OutputCapture capture;
  CapturedRun result;
  result.report = run();
  const OutputCapture::Output output = capture.finish();
  result.out = output.out;
  result.errors = output.errors;
  return result;
}
