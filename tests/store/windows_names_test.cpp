// Chinese in file names, where the Windows build meets it on every reader's
// machine: the phrase tables sit in the program's folder (小说爬虫 in the
// zip), and books are written to folders named for them. The same checks
// run on Linux and under Wine, with the tables as the Windows zip ships them
// (OPENCC_TABLES: the cross-built OpenCC's share/opencc, or Debian's).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bookspider/error.h"
#include "bookspider/store/chinese_script.h"
#include "bookspider/store/epub_file.h"
#include "bookspider/store/book_paths.h"
#include "bookspider/store/files.h"
#include "epub_entries.h"
#include "temp_work_dir.h"

namespace {

using bookspider::utf8_path;

class ChineseNames : public testing::Test {
 protected:
  // The tables copied into <temporary folder>/小说爬虫/opencc, as the zip
  // unpacks them beside the program.
  void SetUp() override {
    std::filesystem::create_directories(tables());
    // Under Wine a path of the build machine names no drive: it is taken on
    // the working folder's, the build folder's.
    const std::filesystem::path source = std::filesystem::absolute(utf8_path(OPENCC_TABLES));
    for (const auto& file : std::filesystem::directory_iterator(source)) {
      std::filesystem::copy_file(file.path(), tables() / file.path().filename());
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(tables() / "s2t.json"))
        << "no s2t.json in " << bookspider::path_text(source);
    // OpenCC looks for a configuration's tables in the working folder before
    // the configuration's own, and the Windows tests' working folder holds a
    // copy: the tests work where there is none.
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(root());
  }
  void TearDown() override {
    if (!previous_folder_.empty()) std::filesystem::current_path(previous_folder_);
  }

  std::filesystem::path tables() const { return folder_.path() / utf8_path("小说爬虫/opencc"); }
  const std::filesystem::path& root() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::filesystem::path previous_folder_;
};

TEST_F(ChineseNames, EachChoiceConvertsWithTheTablesInAFolderNamedInChinese) {
  struct Case {
    const char* choice;
    const char* from;
    const char* to;
  };
  // One word of each choice's own tables: phrases, Taiwan's words and
  // variants, Hong Kong's variants, and back to simplified.
  for (const Case& c : {Case{"s2t", "头发", "頭髮"}, Case{"s2twp", "鼠标和软件在这里", "滑鼠和軟體在這裡"},
                        Case{"s2hk", "头发在这里", "頭髮在這裏"}, Case{"t2s", "頭髮與軟體", "头发与软体"}}) {
    SCOPED_TRACE(c.choice);
    const auto convert = bookspider::chinese_script_conversion(c.choice, tables());
    ASSERT_TRUE(convert);
    EXPECT_EQ(convert(c.from), c.to);
  }
}

// The folder's tables are the ones read, not some installed elsewhere: a
// damaged one is an error.
TEST_F(ChineseNames, ADamagedTableInTheFolderIsAnError) {
  std::filesystem::resize_file(tables() / "STPhrases.ocd2", 100);
  EXPECT_THROW(bookspider::chinese_script_conversion("s2t", tables()), bookspider::Error);
}

TEST_F(ChineseNames, AnEpubIsWrittenUnderChineseNamesWithConvertedText) {
  const std::filesystem::path cache = root() / utf8_path("头发的故事/缓存");
  std::filesystem::create_directories(cache);
  write_text(cache / "0000.txt", "第一章 头发\n\n头发很长。\n");
  write_text(cache / "0001.txt", "第二章 软件\n\n鼠标。\n");
  const std::filesystem::path book_folder = root() / utf8_path("小说/头发的故事");
  std::filesystem::create_directories(book_folder);
  const std::filesystem::path epub = book_folder / utf8_path("头发的故事.epub");

  bookspider::EpubDetails details;
  details.title = "头发的故事";
  details.source = "http://127.0.0.1/book/1/";
  const auto written = bookspider::write_epub(cache, epub, details, {}, {},
                                              bookspider::chinese_script_conversion("s2t", tables()));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, (std::vector<int>{0, 1}));

  // Exactly the book, under its own name: no temporary file left beside it,
  // no name mangled through a code page.
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(book_folder)) files.push_back(item.path());
  EXPECT_EQ(files, std::vector<std::filesystem::path>{epub});

  // Read back through libzip's own opening of a UTF-8 name.
  const std::vector<ZipEntry> entries = zip_entries(epub);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().name, "mimetype");
  EXPECT_TRUE(entries.front().stored);
  const ZipEntry* first = entry_named(entries, "OEBPS/text/0000.xhtml");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->content.find("第一章 頭髮"), std::string::npos) << first->content;
  EXPECT_NE(first->content.find("頭髮很長。"), std::string::npos) << first->content;
  EXPECT_EQ(first->content.find("头发"), std::string::npos) << first->content;
  const ZipEntry* package = entry_named(entries, "OEBPS/content.opf");
  ASSERT_NE(package, nullptr);
  EXPECT_NE(package->content.find("頭髮的故事"), std::string::npos);
}

// Device names, console and port names among them, become folders that are
// folders: on Windows a file under "COM¹\\" or "CONIN$\\" would go to a device
// or fail, and a second name of the same safe name would be the same folder.
TEST(DeviceNames, EachBecomesAFolderOfItsOwn) {
  TempFolder root;
  std::set<std::string> made;
  for (const char* name : {"CONIN$", "conout$.txt", "COM0", "lpt0", "COM\u00B9", "com\u00B2.x",
                           "LPT\u00B3", "CON", "nul .x"}) {
    SCOPED_TRACE(name);
    const std::string safe = bookspider::safe_folder_name(name);
    EXPECT_NE(safe, name);
    EXPECT_TRUE(made.insert(safe).second) << safe;
    const std::filesystem::path folder = root.path() / utf8_path(safe);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    write_text(folder / "book.txt", name);
    EXPECT_EQ(bookspider::read_file(folder / "book.txt"), name);
  }
  std::size_t folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root.path())) {
    folders += entry.is_directory() ? 1 : 0;
  }
  EXPECT_EQ(folders, made.size());
}

}  // namespace
