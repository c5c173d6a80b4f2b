// What a commit flushes to the disk, and when: the chapter files and the new
// book files before any of them takes the place of the reader's, the book's
// folder after the renames. A power cut cannot be made here; the flushes are
// seen as the run asks for them, with what stood on the disk at that moment.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/error.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/file_flushing.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "temp_work_dir.h"

namespace {

using bookspider::utf8_path;

// Flushes as the run does, and notes each flush with what the book's folder
// held then: whether the path was there, and whether the run's chapters were
// still in their work folder (before) or had taken their place (after).
class RecordingFlushing : public bookspider::FileFlushing {
 public:
  explicit RecordingFlushing(std::filesystem::path book) : book_(std::move(book)) {}

  void flush_file(const std::filesystem::path& file) const override {
    note("file", file);
    FileFlushing::flush_file(file);
  }
  void flush_files_in(const std::filesystem::path& folder) const override {
    note("files in", folder);
    FileFlushing::flush_files_in(folder);
  }
  void flush_folder(const std::filesystem::path& folder) const override {
    note("folder", folder);
    FileFlushing::flush_folder(folder);
  }

  std::vector<std::string> seen() const {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void note(const std::string& what, const std::filesystem::path& path) const {
    const auto relative =
        std::filesystem::absolute(path).lexically_normal().lexically_relative(book_);
    std::string line = what + " " + bookspider::path_text(relative);
    if (!std::filesystem::exists(path)) line += " (missing)";
    line += std::filesystem::exists(book_ / "cache.part") ? " (before)" : " (after)";
    const std::lock_guard lock(mutex_);
    seen_.push_back(line);
  }

  std::filesystem::path book_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> seen_;
};

// A run over an earlier download or not, in the book files it writes, and
// the flushes it should ask for.
struct FlushRow {
  const char* name;
  bool again;
  bookspider::BookFormats formats;
  std::vector<std::string> seen;
};

void PrintTo(const FlushRow& row, std::ostream* out) { *out << row.name; }

class CommitFlush : public InTempWorkDir, public testing::WithParamInterface<FlushRow> {};

TEST_P(CommitFlush, FlushesWhatItPutsInPlaceBeforeTheRenamesAndTheFolderAfter) {
  const FlushRow& row = GetParam();
  const auto chapters = realistic_chapters(3, 200);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  spider.formats = row.formats;
  if (row.again) {
    ASSERT_TRUE(run_start(spider, "书", site.book_url()).report.complete());
  }
  const auto book = std::filesystem::absolute(work() / utf8_path("书")).lexically_normal();
  const auto flushing = std::make_shared<RecordingFlushing>(book);
  spider.file_flushing = flushing;

  const CapturedRun run = run_start(spider, "书", site.book_url());

  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(flushing->seen(), row.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Commits, CommitFlush,
    testing::Values(
        FlushRow{"FirstDownload",
                 false,
                 bookspider::BookFormats::txt,
                 {"files in cache.part (before)", "file 书.txt.new (before)", "folder . (after)"}},
        FlushRow{"OverAnEarlierDownload",
                 true,
                 bookspider::BookFormats::txt,
                 {"files in cache.part (before)", "file 书.txt.new (before)", "folder . (after)"}},
        FlushRow{"BothFormats",
                 false,
                 bookspider::BookFormats::both,
                 {"files in cache.part (before)", "file 书.epub.new (before)",
                  "file 书.txt.new (before)", "folder . (after)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that refuses the flush (an I/O error) fails the commit before
// anything took the reader's book's place.
class RefusingFlushing : public bookspider::FileFlushing {
 public:
  void flush_file(const std::filesystem::path& file) const override {
    throw bookspider::Error("flush " + bookspider::path_text(file) + ": Input/output error");
  }
};

using FailingFlush = InTempWorkDir;

TEST_F(FailingFlush, KeepsTheEarlierDownload) {
  const auto chapters = realistic_chapters(3, 200);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  ASSERT_TRUE(run_start(spider, "书", site.book_url()).report.complete());
  const auto before = snapshot(work());
  spider.file_flushing = std::make_shared<RefusingFlushing>();

  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_FALSE(run.report.book_written);
  EXPECT_NE(run.errors.find("Input/output error"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("the earlier download is kept as it was"), std::string::npos)
      << run.errors;
  auto after = snapshot(work());
  // The chapters this run got wait for a later one.
  std::erase_if(after, [](const auto& file) { return file.first.starts_with("书/cache.part"); });
  EXPECT_EQ(after, before);
}

}  // namespace
