// A download into a books folder that does not exist yet makes it, as a
// reader's first book does with 小说 in the documents folder.
#include <gtest/gtest.h>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "temp_work_dir.h"

namespace {

using BooksFolder = InTempWorkDir;

TEST_F(BooksFolder, TheFirstDownloadMakesTheBooksFolder) {
  const auto chapters = realistic_chapters(3, 200);
  BookSite site(chapters);
  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  spider.books_folder = work() / "Documents" / bookspider::utf8_path("小说");

  const CapturedRun run = run_start(spider, "书", site.book_url());

  ASSERT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(bookspider::read_file(spider.books_folder / bookspider::utf8_path("书") /
                                  bookspider::utf8_path("书.txt")),
            book_text(chapters));
  EXPECT_FALSE(std::filesystem::exists(work() / bookspider::utf8_path("书")));
}

}  // namespace
