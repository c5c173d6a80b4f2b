// Writing a downloaded book again in other characters from its chapter
// files: the book files change, the chapter files never do, the choice is
// kept in the book's record, and a folder another run holds is left alone.
#include "bookspider/store/book_rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "book_site.h"
#include "bookspider/error.h"
#include "bookspider/store/book_folder.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/epub_file.h"
#include "bookspider/store/epub_markup.h"
#include "bookspider/store/files.h"
#include "bookspider/store/folder_lock.h"
#include "epub_entries.h"
#include "temp_work_dir.h"

namespace {

constexpr const char* book_name = "头发的故事";

// Two chapters as a download keeps them: title, empty line, paragraphs.
const std::vector<std::string> chapters = {
    "第1章 头发\n\n她的头发很长。\n后来头发剪了。",
    "第2章 发财\n\n开门见山，恭喜发财。",
};

class BookRewrite : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(paths_.cache_path);
    std::string record;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
      const std::string number = "000" + std::to_string(i);
      write_text(paths_.cache_path / (number + ".txt"), chapters[i]);
      record += std::to_string(i) + "\thttp://127.0.0.1:1/book/" + std::to_string(i) + ".html\n";
    }
    write_text(paths_.cache_path / "addresses.tsv", record);
    bookspider::write_book_info(paths_.book_path, info_);
    // The book as the download wrote it.
    write_text(paths_.book_file, downloaded_text());
  }

  static std::string downloaded_text() { return host_text(chapters[0] + "\n" + chapters[1] + "\n"); }

  std::vector<std::filesystem::path> rewrite(std::string_view script) {
    return bookspider::rewrite_book(book_name, books_.path(), script,
                                    bookspider::utf8_path(OPENCC_TABLES));
  }

  const bookspider::BookInfo info_{book_name, "鲁迅", "笔趣阁", "http://127.0.0.1:1/book/", ""};
  TempFolder books_;
  const bookspider::BookPaths paths_ = bookspider::BookPaths::for_book(book_name, books_.path());
};

TEST_F(BookRewrite, ConvertsTheBookKeepsTheChoiceAndLeavesTheChapterFiles) {
  const auto cache = snapshot(paths_.cache_path);
  EXPECT_EQ(rewrite("s2t"), std::vector<std::filesystem::path>{paths_.book_file});

  const std::string text = bookspider::read_file(paths_.book_file);
  EXPECT_TRUE(text.starts_with("第1章 頭髮")) << text;  // titles too
  EXPECT_NE(text.find("她的頭髮很長。"), std::string::npos) << text;
  EXPECT_NE(text.find("恭喜發財"), std::string::npos) << text;
  EXPECT_EQ(text.find("头发"), std::string::npos) << text;
  EXPECT_EQ(snapshot(paths_.cache_path), cache);
  auto kept = info_;
  kept.script = "s2t";
  EXPECT_EQ(bookspider::read_book_info(paths_.book_path), kept);
  // No temporary file or lock outlives the rewrite.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(paths_.book_path)) {
    names.push_back(bookspider::path_text(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"book.toml", "cache", std::string(book_name) + ".txt"}));

  // Back to the text as the site served it: the download's book, byte for byte.
  rewrite("");
  EXPECT_EQ(bookspider::read_file(paths_.book_file), downloaded_text());
  EXPECT_EQ(bookspider::read_book_info(paths_.book_path), info_);
  EXPECT_EQ(snapshot(paths_.cache_path), cache);
}

// The EPUB is written again with the cover its download gave it.
TEST_F(BookRewrite, RewritesTheEpubBesideTheTextWithItsCover) {
  const std::string cover = std::string("\x89PNG\r\n\x1a\n", 8) + "a picture's bytes";
  const bookspider::EpubDetails details{.title = info_.name, .author = info_.author,
                                        .source = info_.address, .cover_media_type = "image/png"};
  ASSERT_TRUE(bookspider::write_epub(paths_.cache_path, paths_.epub_file, details, cover));
  const auto written = rewrite("s2hk");
  EXPECT_EQ(written, (std::vector<std::filesystem::path>{paths_.epub_file, paths_.book_file}));

  const auto entries = zip_entries(paths_.epub_file);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().name, "mimetype");
  const ZipEntry* first = entry_named(entries, "OEBPS/" + bookspider::epub_chapter_name(0));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->content.find("頭髮"), std::string::npos) << first->content;
  EXPECT_EQ(first->content.find("头发"), std::string::npos) << first->content;
  EXPECT_NE(bookspider::read_file(paths_.book_file).find("頭髮"), std::string::npos);
  const ZipEntry* picture = entry_named(entries, "OEBPS/cover.png");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->content, cover);
}

// A book downloaded before records were kept gets one, with its name.
TEST_F(BookRewrite, GivesABookWithoutRecordOne) {
  std::filesystem::remove(paths_.info_file);
  rewrite("s2t");
  const auto info = bookspider::read_book_info(paths_.book_path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, book_name);
  EXPECT_EQ(info->script, "s2t");
  EXPECT_EQ(info->address, "");
}

TEST_F(BookRewrite, RefusesAFolderAnotherRunHoldsAndChangesNothing) {
  const auto held = bookspider::FolderLock::try_take(paths_.lock_file);
  ASSERT_TRUE(held);
  // Not the lock file itself, which Windows does not let another handle read.
  const auto cache = snapshot(paths_.cache_path);
  EXPECT_THROW(rewrite("s2t"), bookspider::BookFolderBusy);
  EXPECT_EQ(snapshot(paths_.cache_path), cache);
  EXPECT_EQ(bookspider::read_file(paths_.book_file), downloaded_text());
  EXPECT_EQ(bookspider::read_book_info(paths_.book_path), info_);
}

// What the rewrite cannot do: it says why and changes nothing.
struct RefusalRow {
  const char* name;
  const char* script;
  std::function<void(const bookspider::BookPaths&)> prepare;
  const char* said;
};
void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

class RewriteRefusal : public BookRewrite, public testing::WithParamInterface<RefusalRow> {};

TEST_P(RewriteRefusal, SaysWhyAndChangesNothing) {
  GetParam().prepare(paths_);
  const auto before = snapshot(books_.path());
  try {
    rewrite(GetParam().script);
    ADD_FAILURE() << "the rewrite went through";
  } catch (const bookspider::Error& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().said), std::string::npos) << error.what();
  }
  EXPECT_EQ(snapshot(books_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Book, RewriteRefusal,
    testing::Values(
        RefusalRow{"UnknownChoice", "s2x", [](const auto&) {}, "s2x"},
        RefusalRow{"NoChapters", "s2t",
                   [](const bookspider::BookPaths& paths) { std::filesystem::remove_all(paths.cache_path); },
                   "download the book first"},
        RefusalRow{"NoBookFile", "s2t",
                   [](const bookspider::BookPaths& paths) { std::filesystem::remove(paths.book_file); },
                   "no book file"},
        RefusalRow{"InterruptedDownload", "s2t",
                   [](const bookspider::BookPaths& paths) {
                     std::filesystem::create_directory(paths.old_cache_path);
                   },
                   "was interrupted"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
