// Joining the cache folder into the book file: chapter order by number
// whatever the folder lists, only chapter files taken, line breaks read in
// every form and written in the host's.
#include "bookspider/store/book_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/error.h"
#include "bookspider/store/files.h"
#include "temp_work_dir.h"

namespace {

// Each test fills a cache folder of its own, merges it and reads the book back. The book goes
// beside the cache, not inside it, so a listing of their shared parent shows whatever a merge left
// behind.
class BookMerge : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(cache()); }
  std::filesystem::path cache() const { return folder_.path() / "cache"; }
  std::filesystem::path book() const { return folder_.path() / bookspider::utf8_path("书.txt"); }

  // Only for merges that run to their end: a stopped merge returns an empty optional, and value()
  // would throw on it.
  std::vector<int> merge() { return bookspider::merge_chapters(cache(), book()).value(); }

  // Nothing but the cache folder: no book, no temporary beside it.
  void expect_no_book() const {
    for (const auto& entry : std::filesystem::directory_iterator(cache().parent_path())) {
      EXPECT_EQ(entry.path(), cache()) << "left behind: " << entry.path();
    }
  }

 private:
  TempFolder folder_;
};

TEST_F(BookMerge, TakesChaptersInNumberOrderNotNameOrder) {
  // Written out of order so no listing order can stand in for sorting.
  for (const char* name :
       {"10000.txt", "0002.txt", "9999.txt", "0000.txt", "10001.txt", "0010.txt", "0001.txt"}) {
    // Each chapter's text is its own file name, so the book's text shows the order directly.
    // Sorted by name, 10000.txt would come before 9999.txt.
    write_text(cache() / name, name);
  }
  EXPECT_EQ(merge(), (std::vector<int>{0, 1, 2, 10, 9999, 10000, 10001}));
  EXPECT_EQ(bookspider::read_file(book()),
            host_text("0000.txt\n0001.txt\n0002.txt\n0010.txt\n9999.txt\n10000.txt\n10001.txt\n"));
}

TEST_F(BookMerge, IgnoresEverythingButChapterFiles) {
  write_text(cache() / "0000.txt", "甲");
  write_text(cache() / "0001.txt.part", "half a chapter");
  write_text(cache() / "x.part", "scrap");
  write_text(cache() / "notes.txt", "not a chapter");
  write_text(cache() / "0002.txt", "丙");
  // A folder bearing a chapter's name must be passed over too, so 3 is missing from the numbers
  // below. The gap at 1 is no error either.
  std::filesystem::create_directory(cache() / "0003.txt");
  EXPECT_EQ(merge(), (std::vector<int>{0, 2}));
  EXPECT_EQ(bookspider::read_file(book()), host_text("甲\n丙\n"));
}

TEST_F(BookMerge, EmptyCacheGivesEmptyBook) {
  EXPECT_TRUE(merge().empty());
  // Checked with ASSERT because file_size throws when the file is missing.
  ASSERT_TRUE(std::filesystem::is_regular_file(book()));
  EXPECT_EQ(std::filesystem::file_size(book()), 0u);
}

TEST_F(BookMerge, RefusesChapterFileThatIsNotUtf8AndLeavesNoBook) {
  write_text(cache() / "0000.txt", "甲");
  // The byte 0xFF never occurs in UTF-8. The space after it also ends the hex escape, which would
  // otherwise take in the "b" of "byte".
  write_text(cache() / "0001.txt", "bad \xff byte");
  EXPECT_THROW(merge(), bookspider::Error);
  expect_no_book();
}

TEST_F(BookMerge, StoppedMergeLeavesNoBookAndNoPartialFile) {
  for (const char* name : {"0000.txt", "0001.txt", "0002.txt"}) write_text(cache() / name, name);
  int asked = 0;
  // The first question gets true (1 < 2) and the second false (2 < 2), so the merge is stopped
  // with chapters still to go. A count of exactly 2 shows it does not ask again after a refusal.
  const auto merged = bookspider::merge_chapters(cache(), book(), [&] { return ++asked < 2; });
  EXPECT_FALSE(merged.has_value());
  EXPECT_EQ(asked, 2);
  expect_no_book();
}

TEST_F(BookMerge, EarlierBookIsReplacedOnlyWhenTheNewOneIsWhole) {
  write_text(book(), "earlier book");
  write_text(cache() / "0000.txt", "bad \xff byte");
  EXPECT_THROW(merge(), bookspider::Error);
  EXPECT_EQ(bookspider::read_file(book()), "earlier book");
  write_text(cache() / "0000.txt", "甲");
  merge();
  EXPECT_EQ(bookspider::read_file(book()), host_text("甲\n"));
}

struct LineEndingRow {
  const char* name;
  std::string chapter;  // as it stands in the cache file
  // Covers the first chapter only; the test adds the second one's text.
  std::string merged;   // with LF for the host's line ending
};

void PrintTo(const LineEndingRow& row, std::ostream* out) { *out << row.name; }

class MergeLineEndings : public testing::TestWithParam<LineEndingRow> {};

TEST_P(MergeLineEndings, ReadsEachFormAsOneLineBreak) {
  TempFolder folder;
  const auto cache = folder.path() / "cache";
  std::filesystem::create_directory(cache);
  write_text(cache / "0000.txt", GetParam().chapter);
  // A chapter that follows shows that a line break ending the first file is kept apart from the
  // one the merge adds after each chapter.
  write_text(cache / "0001.txt", "尾");
  bookspider::merge_chapters(cache, folder.path() / "book.txt");
  EXPECT_EQ(bookspider::read_file(folder.path() / "book.txt"),
            host_text(GetParam().merged + "尾\n"));
}

// In Mixed, "d\r\r\ne" holds a lone CR and then a CRLF, so two breaks: "d\n\ne". In TrailingCr,
// one LF comes from the CR and the other from the merge.
INSTANTIATE_TEST_SUITE_P(
    Forms, MergeLineEndings,
    testing::Values(LineEndingRow{"Lf", "标题\n\n甲\n乙", "标题\n\n甲\n乙\n"},
                    LineEndingRow{"CrLf", "标题\r\n\r\n甲\r\n乙", "标题\n\n甲\n乙\n"},
                    LineEndingRow{"LoneCr", "标题\r\r甲\r乙", "标题\n\n甲\n乙\n"},
                    LineEndingRow{"Mixed", "a\r\nb\rc\nd\r\r\ne", "a\nb\nc\nd\n\ne\n"},
                    LineEndingRow{"TrailingCr", "标题\r", "标题\n\n"},
                    LineEndingRow{"TitleOnly", "标题\n", "标题\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
