// A book's folder holds one book, known by its record (the channel and the
// path of the book's address): another book of the same name, or of a name
// that makes the same folder name, goes to a folder of its own and leaves
// the reader's book as it was; the same book, from any host of its site,
// comes back to its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "finished_download.h"
#include "temp_work_dir.h"

namespace {

using bookspider::utf8_path;

class SameName : public InTempWorkDir {
 protected:
  SameName()
      : first_chapters_(realistic_chapters(30, 200)),
        other_chapters_(realistic_chapters(3, 500)),
        first_(first_chapters_),
        other_(other_chapters_) {}

  // The other book's list: another path than the first book's "/book/".
  std::string other_url() const { return other_.book_url() + "?id=2"; }

  CapturedRun start(const std::string& name, const std::string& url, const std::string& author,
                    const std::string& base, bool allow_fewer = false) {
    bookspider::BiQuGe spider(base, quick_limits());
    spider.allow_fewer = allow_fewer;
    return run_captured([&] { return spider.start(name, url, {}, author); });
  }
  CapturedRun start_first(const std::string& name, const std::string& author = "甲") {
    return start(name, first_.book_url(), author, first_.base_url());
  }
  CapturedRun start_other(const std::string& name, const std::string& author = "乙") {
    return start(name, other_url(), author, other_.base_url());
  }

  std::filesystem::path folder(const std::string& name) const { return work() / utf8_path(name); }
  std::string book_in(const std::string& folder_name) const {
    return bookspider::read_file(folder(folder_name) / utf8_path(folder_name + ".txt"));
  }

  const std::vector<SiteChapter> first_chapters_, other_chapters_;
  BookSite first_, other_;
};

TEST_F(SameName, AnotherBookGoesToAFolderOfItsOwnAndTheReadersBookStays) {
  ASSERT_TRUE(start_first("同名").report.complete());
  const auto before = snapshot(folder("同名"));

  const CapturedRun other = start_other("同名");

  EXPECT_TRUE(other.report.complete()) << other.errors;
  EXPECT_EQ(snapshot(folder("同名")), before);
  EXPECT_EQ(book_in("同名（乙）"), book_text(other_chapters_));
  EXPECT_TRUE(std::filesystem::equivalent(other.report.book_file,
                                          folder("同名（乙）") / utf8_path("同名（乙）.txt")));
  EXPECT_EQ(other.report.other_book_folder.filename(), utf8_path("同名"));

  // Each book comes back to its own folder: an update of either finds it.
  bookspider::BiQuGe spider(other_.base_url(), quick_limits());
  const CapturedRun update = run_captured([&] { return spider.update("同名", other_url()); });
  EXPECT_TRUE(update.report.complete()) << update.errors;
  EXPECT_EQ(update.report.from_earlier, other_chapters_.size());
  EXPECT_EQ(update.report.other_book_folder.filename(), utf8_path("同名"));
  const CapturedRun again = start_first("同名");
  EXPECT_TRUE(again.report.complete()) << again.errors;
  EXPECT_TRUE(again.report.other_book_folder.empty());
  EXPECT_EQ(book_in("同名"), book_text(first_chapters_));
  EXPECT_EQ(book_in("同名（乙）"), book_text(other_chapters_));
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::directory_iterator(work())) {
    folders.push_back(bookspider::path_text(entry.path().filename()));
  }
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{"同名", "同名（乙）"}));
}

// The same book from another host of its site (a mirror, a moved domain) is
// the book the folder holds.
TEST_F(SameName, TheSameBookFromAnotherHostIsTheFoldersBook) {
  ASSERT_TRUE(start_first("同名").report.complete());
  std::string mirror = first_.book_url();
  mirror.replace(mirror.find("127.0.0.1"), 9, "localhost");

  bookspider::BiQuGe spider(first_.base_url(), quick_limits());
  const CapturedRun update = run_captured([&] { return spider.update("同名", mirror); });

  EXPECT_TRUE(update.report.complete()) << update.errors;
  EXPECT_EQ(update.report.from_earlier, first_chapters_.size());
  EXPECT_TRUE(update.report.other_book_folder.empty());
  EXPECT_FALSE(std::filesystem::exists(folder("同名（甲）")));
}

// Names that differ but make the same folder name, one book each.
struct CollidingRow {
  const char* label;
  std::string first_name, other_name;
  std::string first_folder, other_folder;
  std::string other_author = "乙";
};

void PrintTo(const CollidingRow& row, std::ostream* out) { *out << row.label; }

class CollidingNames : public SameName, public testing::WithParamInterface<CollidingRow> {};

TEST_P(CollidingNames, EachBookHasAFolderOfItsOwn) {
  const CollidingRow& row = GetParam();
  ASSERT_TRUE(start_first(row.first_name).report.complete());
  const auto before = snapshot(folder(row.first_folder));

  const CapturedRun other = start_other(row.other_name, row.other_author);

  EXPECT_TRUE(other.report.complete()) << other.errors;
  EXPECT_EQ(snapshot(folder(row.first_folder)), before);
  EXPECT_EQ(book_in(row.other_folder), book_text(other_chapters_));
}

INSTANTIATE_TEST_SUITE_P(
    SameName, CollidingNames,
    testing::Values(CollidingRow{"DotAndDotDot", ".", "..", "_", "_（乙）"},
                    CollidingRow{"TrailingSpace", "书", "书 ", "书", "书（乙）"},
                    CollidingRow{"SlashAndUnderscore", "书/", "书_", "书_", "书_（乙）"},
                    CollidingRow{"DeviceName", "CON", "_CON", "_CON", "_CON（乙）"},
                    // Without an author the folder takes a number.
                    CollidingRow{"NoAuthor", "同名", "同名", "同名", "同名2", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// A third book of the name, by the same author as the second: the next number.
TEST_F(SameName, AThirdBookTakesTheNextNumber) {
  ASSERT_TRUE(start_first("同名").report.complete());
  ASSERT_TRUE(start_other("同名").report.complete());
  BookSite third_site(realistic_chapters(2, 300));
  bookspider::BiQuGe spider(third_site.base_url(), quick_limits());

  const CapturedRun third =
      run_captured([&] { return spider.start("同名", third_site.book_url() + "?id=3", {}, "乙"); });

  EXPECT_TRUE(third.report.complete()) << third.errors;
  EXPECT_EQ(book_in("同名（乙）2"), book_text(realistic_chapters(2, 300)));
  EXPECT_EQ(book_in("同名（乙）"), book_text(other_chapters_));
  EXPECT_EQ(book_in("同名"), book_text(first_chapters_));
}

// A folder downloaded before records were kept says nothing of its book:
// the download of its name goes there, as it always did (here allowed to
// replace the longer book there).
TEST_F(SameName, AFolderWithoutRecordIsTakenAsTheBooksOwn) {
  ASSERT_TRUE(start_first("同名").report.complete());
  std::filesystem::remove(folder("同名") / bookspider::book_info_file_name);

  const CapturedRun other = start("同名", other_url(), "乙", other_.base_url(), true);

  EXPECT_TRUE(other.report.complete()) << other.errors;
  EXPECT_EQ(book_in("同名"), book_text(other_chapters_));
  EXPECT_FALSE(std::filesystem::exists(folder("同名（乙）")));
}

// Whether the window's 更新 applies to a hit: only to the book a folder holds.
TEST_F(SameName, OnlyTheBookAFolderHoldsCanBeUpdated) {
  bookspider::BiQuGe spider(first_.base_url(), quick_limits());
  EXPECT_FALSE(spider.can_update("同名", first_.book_url(), "甲"));
  ASSERT_TRUE(start_first("同名").report.complete());

  EXPECT_TRUE(spider.can_update("同名", first_.book_url(), "甲"));
  EXPECT_FALSE(spider.can_update("同名", other_url(), "乙"));
  ASSERT_TRUE(start_other("同名").report.complete());
  EXPECT_TRUE(spider.can_update("同名", other_url(), "乙"));
  EXPECT_TRUE(spider.can_update("同名", first_.book_url(), "甲"));
}

}  // namespace
