// Whole runs of start() with the working folder on a small tmpfs, so chapter
// writes or the merge meet a full disk. Each run happens in a child process
// with a mount namespace of its own (full_disk_child); this process serves
// the book and checks what the child reports and what the run left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "book_site.h"
#include "bookspider/store/chapter_record.h"
#include "bookspider/pages/line_endings.h"
#include "child_process.h"
#include "temp_work_dir.h"

namespace {

using testing::HasSubstr;

// What the child's report file said.
struct ChildReport {
  std::string threw;  // the message when start() threw
  bool chapter_list_read = false, book_written = false, write_failed = false;
  std::size_t chapter_count = 0;
  std::set<int> missing;
};

ChildReport read_child_report(const std::filesystem::path& file) {
  ChildReport report;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "threw") {
      report.threw = line.substr(key.size());
    } else if (key == "chapter_list_read") {
      words >> report.chapter_list_read;
    } else if (key == "book_written") {
      words >> report.book_written;
    } else if (key == "write_failed") {
      words >> report.write_failed;
    } else if (key == "chapter_count") {
      words >> report.chapter_count;
    } else if (key == "missing") {
      for (int number = 0; words >> number;) report.missing.insert(number);
    }
  }
  return report;
}

// A chapter's cache file as the run writes it: its book text less the final line break.
std::string cache_file_text(const SiteChapter& chapter) {
  std::string text = book_text({chapter});
  text.resize(text.size() - bookspider::host_line_ending.size());
  return text;
}

std::string cache_file_name(std::size_t number) {
  char name[64];
  std::snprintf(name, sizeof name, "书/cache/%04zu.txt", number);
  return name;
}

// The regular files under `folder`, each as "whole chapter" when it is
// chapter `expected` wrote whole, or else by its size (a picture a failure
// message can show). Folders are left out: whether an emptied folder stays
// is not what these tests are about.
std::map<std::string, std::string> files_left(const std::filesystem::path& folder,
                                              const std::map<std::string, std::string>& expected) {
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : snapshot(folder)) {
    if (content == "<folder>" || name.ends_with(bookspider::chapter_record_name)) continue;
    const auto chapter = expected.find(name);
    files[name] = chapter != expected.end() && chapter->second == content
                      ? "whole chapter"
                      : std::to_string(content.size()) + " bytes";
  }
  return files;
}

enum class Missing { none, some, all };

struct FullDiskRow {
  const char* name;
  const char* tmpfs_size;
  int chapters;
  Missing missing;
};

void PrintTo(const FullDiskRow& row, std::ostream* out) { *out << row.name; }

// About 3,000 characters a chapter: 9 KB of UTF-8, three 4 KiB pages of tmpfs each.
const FullDiskRow full_disk_rows[] = {
    // 30 chapters take 360 KiB; the 270 KB book does not fit in the rest.
    {"EveryChapterFitsButNotTheBook", "512k", 30, Missing::none},
    // Only about 40 of 80 chapters fit.
    {"SomeChaptersDoNotFit", "512k", 80, Missing::some},
    // One page: not even one chapter fits.
    {"NotOneChapterFits", "4k", 6, Missing::all},
};

class FullDisk : public InTempWorkDir, public testing::WithParamInterface<FullDiskRow> {};

TEST_P(FullDisk, ReportListsEveryMissingChapterAndNoPartialFileIsLeft) {
  if (std::string(FULL_DISK_CHILD).empty()) {
    GTEST_SKIP() << "a tmpfs in a mount namespace of its own can be made on Linux only";
  }
  const FullDiskRow& row = GetParam();
  const auto chapters = realistic_chapters(row.chapters);
  BookSite site(chapters);
  const auto left = root() / "left";  // the child copies what the run left here
  const auto report_file = root() / "report.txt";

  const testsite::ProcessResult child = testsite::run_process(
      {FULL_DISK_CHILD, row.tmpfs_size, work().string(), left.string(), report_file.string(),
       site.base_url(), site.book_url(), "书"},
      std::chrono::seconds(45));
  if (child.exit_code == 77) {
    GTEST_SKIP() << "a tmpfs in a private mount namespace cannot be made here: " << child.errors;
  }
  ASSERT_EQ(child.exit_code, 0) << child.errors;
  const ChildReport report = read_child_report(report_file);
  ASSERT_EQ(report.threw, "") << "start() threw instead of reporting; standard error:\n"
                              << child.errors;

  EXPECT_TRUE(report.chapter_list_read);
  EXPECT_EQ(report.chapter_count, chapters.size());
  EXPECT_FALSE(report.book_written);
  EXPECT_TRUE(report.write_failed);
  switch (row.missing) {
    case Missing::none:
      EXPECT_THAT(report.missing, testing::IsEmpty());
      break;
    case Missing::some:
      EXPECT_THAT(report.missing, testing::Not(testing::IsEmpty()));
      EXPECT_LT(report.missing.size(), chapters.size());
      break;
    case Missing::all:
      EXPECT_EQ(report.missing.size(), chapters.size());
      break;
  }

  // Left behind: a whole cache file for each chapter the report does not
  // call missing, and nothing else: no temporary file, no partial or empty book.
  std::map<std::string, std::string> chapter_files, expected;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    chapter_files[cache_file_name(i)] = cache_file_text(chapters[i]);
    if (!report.missing.contains(static_cast<int>(i))) expected[cache_file_name(i)] = "whole chapter";
  }
  EXPECT_EQ(files_left(left, chapter_files), expected);
  // The address record names only chapters left whole, each by its own address
  // (a line the full disk cut short counts for nothing).
  for (const auto& [number, address] : bookspider::read_chapter_record(left / bookspider::utf8_path("书") / "cache")) {
    EXPECT_EQ(address, site.chapter_url(number));
    EXPECT_TRUE(expected.contains(cache_file_name(static_cast<std::size_t>(number)))) << number;
  }

  // A chapter that could not be written was fetched again in every retry pass.
  for (const int number : report.missing) {
    EXPECT_EQ(site.attempts(number), 1 + quick_limits().retry_passes) << "chapter " << number;
    EXPECT_THAT(child.errors, HasSubstr(site.chapter_url(number)));
  }
  EXPECT_THAT(child.errors, HasSubstr("No space left on device"));
}

INSTANTIATE_TEST_SUITE_P(Rows, FullDisk, testing::ValuesIn(full_disk_rows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
