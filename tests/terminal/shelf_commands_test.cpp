// The books folder and the shelf through the real executable: where books
// go (--dir, the remembered folder, 小说 in the documents folder), the book
// files --format writes, what `shelf` lists, `update --all` over a site
// whose books grew, and `convert`. The site counts what each book is asked for.
#include <gtest/gtest.h>

#include <QStringList>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "book_site.h"
#include "bookdownload/terminal/commands.h"
#include "bookdownload/terminal/exit_status.h"
#include "bookspider/store/files.h"
#include "bookspider/store/folder_lock.h"
#include "command_line_fixture.h"
#include "shelf_site.h"
#include "temp_work_dir.h"

namespace {

using cli_support::bookdownload;
using cli_support::CommandLine;
using cli_support::lines_of;
using cli_support::ShelfSite;
using testsite::ProcessResult;

constexpr std::size_t npos = std::string::npos;

// In shelf order (by name): 江湖夜雨灯 (2), 雾城来信 (0), 青云剑歌 (1).
std::vector<ShelfSite::Book> three_books() {
  return {{"雾城来信", "顾南", 5}, {"青云剑歌", "墨川", 6}, {"江湖夜雨灯", "白石", 4}};
}

bool contains_line(const std::string& out, const std::string& line) {
  for (const std::string& each : lines_of(out)) {
    if (each == line) return true;
  }
  return false;
}

class ShelfCommands : public CommandLine {
 protected:
  void SetUp() override {
    CommandLine::SetUp();
    ::setenv("TZ", "UTC", 1);  // the shelf's times are the reader's local ones
  }

  // The program against the site, with the books folder root()/books.
  ProcessResult run(std::vector<std::string> arguments,
                    std::chrono::seconds limit = std::chrono::seconds(30)) {
    arguments.insert(arguments.begin(), {"--site", site_.base_url(), "--dir", books().string()});
    return bookdownload(arguments, limit);
  }

  std::filesystem::path books() const { return root() / "books"; }
  std::filesystem::path book_file(std::size_t book, const char* extension = ".txt") const {
    const std::string& name = site_.name(book);
    return books() / bookspider::utf8_path(name) / bookspider::utf8_path(name + extension);
  }

  void download_all() {
    for (std::size_t book = 0; book < 3; ++book) {
      const ProcessResult result = run({"download", site_.name(book), site_.book_url(book)});
      ASSERT_EQ(result.exit_code, 0) << result.out << result.errors;
    }
  }

  ShelfSite site_{three_books()};
};

// Where a download puts the book when the command line does not say, when
// --dir says, and when the window was told a folder.
enum class Folder { documents, dir, remembered };
struct FolderRow {
  const char* name;
  Folder folder;
};
void PrintTo(const FolderRow& row, std::ostream* out) { *out << row.name; }

class BooksFolder : public ShelfCommands, public testing::WithParamInterface<FolderRow> {};

TEST_P(BooksFolder, DownloadPutsTheBookThere) {
  std::vector<std::string> arguments{"--site", site_.base_url()};
  std::filesystem::path folder = default_books();
  if (GetParam().folder == Folder::dir) {
    arguments.insert(arguments.end(), {"--dir", "../given"});
    folder = root() / "given";
  } else if (GetParam().folder == Folder::remembered) {
    folder = root() / "chosen";
    std::filesystem::create_directories(root() / "config" / "bookdownload");
    write_text(root() / "config" / "bookdownload" / "bookdownload.ini",
               "[books]\nfolder=" + folder.string() + "\n");
  }
  arguments.insert(arguments.end(), {"download", site_.name(0), site_.book_url(0)});
  const ProcessResult result = bookdownload(arguments);
  ASSERT_EQ(result.exit_code, 0) << result.out << result.errors;

  const auto book = folder / bookspider::utf8_path("雾城来信/雾城来信.txt");
  EXPECT_EQ(bookspider::read_file(book), site_.book_text(0));
  EXPECT_EQ(lines_of(result.out).back(), "书籍文件：" + book.string());
  EXPECT_TRUE(std::filesystem::is_empty(work()));
}

INSTANTIATE_TEST_SUITE_P(Shelf, BooksFolder,
                         testing::Values(FolderRow{"Documents", Folder::documents},
                                         FolderRow{"Dir", Folder::dir},
                                         FolderRow{"Remembered", Folder::remembered}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first bytes of an EPUB: a zip whose first entry is `mimetype`, stored
// uncompressed, so that a reader knows the file without unpacking it.
void expect_epub(const std::filesystem::path& file) {
  const std::string bytes = bookspider::read_file(file);
  ASSERT_GT(bytes.size(), 58u) << file;
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4)) << file;
  EXPECT_EQ(bytes.substr(8, 2), std::string("\0\0", 2)) << "compressed: " << file;  // method 0
  EXPECT_EQ(bytes.substr(26, 2), std::string("\x08\0", 2)) << file;           // name length 8
  EXPECT_EQ(bytes.substr(30, 8), "mimetype") << file;
  EXPECT_EQ(bytes.substr(30 + 8 + static_cast<unsigned char>(bytes[28]), 20),
            "application/epub+zip")
      << file;
}

struct FormatRow {
  const char* format;
  bool txt, epub;
};
void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.format; }

class Formats : public ShelfCommands, public testing::WithParamInterface<FormatRow> {};

// --format writes those files; an update without it writes the files the
// book's folder holds, and no others.
TEST_P(Formats, DownloadWritesThemAndAnUpdateKeepsThem) {
  const FormatRow& row = GetParam();
  const ProcessResult download =
      run({"--format", row.format, "download", site_.name(0), site_.book_url(0)});
  ASSERT_EQ(download.exit_code, 0) << download.out << download.errors;
  site_.grow(0, 2);
  const ProcessResult update = run({"update", site_.name(0), site_.book_url(0)});
  ASSERT_EQ(update.exit_code, 0) << update.out << update.errors;

  for (const ProcessResult* result : {&download, &update}) {
    EXPECT_EQ(contains_line(result->out, "书籍文件：" + book_file(0, ".txt").string()), row.txt)
        << result->out;
    EXPECT_EQ(contains_line(result->out, "书籍文件：" + book_file(0, ".epub").string()), row.epub)
        << result->out;
  }
  EXPECT_EQ(std::filesystem::exists(book_file(0, ".txt")), row.txt);
  if (row.txt) {
    EXPECT_EQ(bookspider::read_file(book_file(0)), site_.book_text(0));
  }
  ASSERT_TRUE(std::filesystem::exists(book_file(0, ".epub")));
  expect_epub(book_file(0, ".epub"));
}

INSTANTIATE_TEST_SUITE_P(Shelf, Formats,
                         testing::Values(FormatRow{"epub", false, true},
                                         FormatRow{"both", true, true}),
                         [](const auto& info) { return std::string(info.param.format); });

// A book of this version, with its record, and one downloaded before
// records were kept: its folder, chapters and book file only.
TEST_F(ShelfCommands, ShelfListsRecordedBooksAndThoseDownloadedBefore) {
  // By title: the search gives the author, which the record keeps.
  const ProcessResult download = run({"download", site_.name(0)});
  ASSERT_EQ(download.exit_code, 0) << download.out << download.errors;
  const auto older = books() / bookspider::utf8_path("旧书");
  std::filesystem::create_directories(older / "cache");
  write_text(older / "cache" / "0000.txt", "第1章\n\n甲");
  write_text(older / "cache" / "0001.txt", "第2章\n\n乙");
  write_text(older / "cache" / "addresses.tsv",
             "0\thttp://127.0.0.1:1/book/9/0.html\n1\thttp://127.0.0.1:1/book/9/1.html\n");
  write_text(older / bookspider::utf8_path("旧书.txt"), "第1章\n\n甲\n第2章\n\n乙\n");
  // Known times, in UTC (the test's TZ).
  using namespace std::chrono;
  const auto at = [](sys_days day, minutes time) {
    return file_clock::from_sys(time_point_cast<seconds>(day + time));
  };
  std::filesystem::last_write_time(older / bookspider::utf8_path("旧书.txt"),
                                   at(2026y / 12 / 17, 14h + 5min));
  std::filesystem::last_write_time(book_file(0), at(2026y / 1 / 2, 3h + 4min));

  const ProcessResult result = run({"shelf"});
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(lines_of(result.out),
            (std::vector<std::string>{
                "旧书\t\t笔趣阁\t2\t2026-12-17 14:05\t" + (older / bookspider::utf8_path("旧书.txt")).string(),
                "雾城来信\t顾南\t笔趣阁\t5\t2026-01-02 03:04\t" + book_file(0).string()}));
}

TEST_F(ShelfCommands, AnEmptyOrMissingBooksFolderIsAnEmptyShelf) {
  for (const char* folder : {"", "nothing"}) {
    std::filesystem::create_directories(root() / "empty");
    const ProcessResult result =
        bookdownload({"--dir", (root() / "empty" / folder).string(), "shelf"});
    EXPECT_EQ(result.exit_code, 0) << result.errors;
    EXPECT_EQ(result.out, "");
  }
}

// One book of three grew: update --all asks each book's list once, and
// chapters of the grown one only, those it does not have.
TEST_F(ShelfCommands, UpdateAllFetchesOnlyTheNewChapters) {
  download_all();
  site_.grow(1, 2);
  site_.forget();
  const ProcessResult result = run({"update", "--all"});
  ASSERT_EQ(result.exit_code, 0) << result.out << result.errors;

  for (std::size_t book = 0; book < 3; ++book) {
    EXPECT_EQ(site_.list_requests(book), 1) << book;
    EXPECT_EQ(bookspider::read_file(book_file(book)), site_.book_text(book)) << book;
  }
  EXPECT_EQ(site_.chapter_requests(1), (std::multiset<std::size_t>{6, 7}));
  EXPECT_TRUE(site_.chapter_requests(0).empty());
  EXPECT_TRUE(site_.chapter_requests(2).empty());
  EXPECT_EQ(site_.searches(), 0);
  for (const char* line : {"[1/3] 江湖夜雨灯", "江湖夜雨灯：下载完成（4 章取自原有的下载）",
                           "雾城来信：下载完成（5 章取自原有的下载）",
                           "青云剑歌：下载完成（6 章取自原有的下载）"}) {
    EXPECT_TRUE(contains_line(result.out, line)) << line << "\n" << result.out;
  }
  EXPECT_EQ(lines_of(result.out).back(), "共 3 本：3 本完整");
}

// How update --all ends when books end differently: every book is tried,
// and the status is the most urgent of theirs (130 > 1 > 4 > 5 > 6 > 3 > 0).
struct StatusRow {
  const char* name;
  bool list_fails;        // 江湖夜雨灯's list answers 404
  bool held;              // another run holds 青云剑歌's folder
  bool without_record;    // 雾城来信 lost its record: found by a search for its name
  bool renamed;           // ...and its folder was renamed to a name the site does not have
  int status;
};
void PrintTo(const StatusRow& row, std::ostream* out) { *out << row.name; }

class UpdateAllStatus : public ShelfCommands, public testing::WithParamInterface<StatusRow> {};

TEST_P(UpdateAllStatus, EveryBookIsTriedAndTheMostUrgentStatusEndsTheProgram) {
  const StatusRow& row = GetParam();
  download_all();
  for (std::size_t book = 0; book < 3; ++book) site_.grow(book, 1);
  site_.forget();
  if (row.list_fails) site_.fail_list(2);
  if (row.without_record) std::filesystem::remove(book_file(0).parent_path() / "book.toml");
  if (row.renamed) {
    std::filesystem::rename(book_file(0).parent_path(), books() / bookspider::utf8_path("无名之书"));
  }
  const std::optional<bookspider::FolderLock> held =
      row.held ? bookspider::FolderLock::try_take(book_file(1).parent_path() / "download.lock")
               : std::nullopt;
  ASSERT_EQ(held.has_value(), row.held);

  const ProcessResult result = run({"update", "--all"});
  EXPECT_EQ(result.exit_code, row.status) << result.out << result.errors;

  const std::string lines[] = {
      row.list_fails ? "江湖夜雨灯：下载失败：无法获取章节列表" : "江湖夜雨灯：下载完成（4 章取自原有的下载）",
      row.renamed ? "无名之书：更新出错" : "雾城来信：下载完成（5 章取自原有的下载）",
      row.held ? "青云剑歌：这本书正在下载" : "青云剑歌：下载完成（6 章取自原有的下载）"};
  for (const std::string& line : lines) {
    EXPECT_TRUE(contains_line(result.out, line)) << line << "\n" << result.out;
  }
  // The others were updated all the same, each asked for its new chapter alone.
  const bool updated[] = {!row.renamed, !row.held, !row.list_fails};
  for (std::size_t book = 0; book < 3; ++book) {
    if (!updated[book]) continue;
    EXPECT_EQ(bookspider::read_file(book_file(book)), site_.book_text(book)) << book;
    const std::size_t added = three_books()[book].chapters;  // the number of the one new chapter
    EXPECT_EQ(site_.chapter_requests(book), std::multiset<std::size_t>{added}) << book;
  }
  EXPECT_EQ(site_.searches(), row.without_record ? 1 : 0);
  if (row.renamed) {
    EXPECT_NE(result.errors.find("无名之书"), npos) << result.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shelf, UpdateAllStatus,
    testing::Values(StatusRow{"AllWholeOneFoundBySearch", false, false, true, false, 0},
                    StatusRow{"ListFails", true, false, false, false, 4},
                    StatusRow{"FolderHeld", false, true, false, false, 5},
                    StatusRow{"ListFailsAndFolderHeld", true, true, false, false, 4},
                    StatusRow{"BookNotFound", false, false, true, true, 1},
                    StatusRow{"BookNotFoundAndListFails", true, true, true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A chapter that does not come leaves its book with status 3, unless a
// more urgent status comes from another book. In the test's process, where
// the retries wait milliseconds rather than seconds.
TEST_F(ShelfCommands, UpdateAllWithAChapterMissingEndsWithStatusThree) {
  download_all();
  site_.grow(1, 2);
  site_.fail_chapter(1, 7);
  bookspider::BiQuGe site(site_.base_url(), quick_limits());
  site.books_folder = books();
  const auto update_all = [&] {
    std::ostringstream out, errors;
    bookdownload::CommandContext context{site, out, errors, false, site_.base_url()};
    const int status = bookdownload::update_all_command(context, {});
    return std::make_tuple(status, out.str(), errors.str());
  };
  const auto [status, out, errors] = update_all();
  EXPECT_EQ(status, bookdownload::exit_chapters_missing) << out << errors;
  EXPECT_TRUE(contains_line(out, "青云剑歌：下载完成，但有 1 章下载失败（6 章取自原有的下载）")) << out;
  EXPECT_NE(errors.find("missing chapter 7: " + site_.book_url(1) + "7.html"), npos) << errors;
  EXPECT_EQ(lines_of(out).back(), "共 3 本：2 本完整，1 本缺章");

  const auto held = bookspider::FolderLock::try_take(book_file(0).parent_path() / "download.lock");
  ASSERT_TRUE(held);
  const auto [busy_status, busy_out, busy_errors] = update_all();
  EXPECT_EQ(busy_status, bookdownload::exit_book_busy) << busy_out << busy_errors;
}

// Ctrl+C (SIGINT from timeout(1) after 1.5 s) stops the book being updated,
// as it stops a download, and no book after it is started.
TEST_F(ShelfCommands, CtrlCStopsUpdateAllAndStartsNoOtherBook) {
  download_all();
  const std::string stopped_book = bookspider::read_file(book_file(2));
  for (std::size_t book = 0; book < 3; ++book) site_.grow(book, 40);
  // 40 new chapters, 8 answered at a time after 400 ms each: the first book
  // cannot end within 2 s.
  site_.delay(std::chrono::milliseconds(400));
  site_.forget();
  const std::string timeout = testsite::find_program("timeout");
  ASSERT_FALSE(timeout.empty()) << "timeout(1) is not on PATH";
  const ProcessResult result = testsite::run_process(
      {timeout, "--foreground", "--preserve-status", "--signal=INT", "1.5", BOOKDOWNLOAD_PROGRAM,
       "--site", site_.base_url(), "--dir", books().string(), "update", "--all"});
  EXPECT_EQ(result.exit_code, 4) << result.out << result.errors;
  EXPECT_TRUE(contains_line(result.out, "[1/3] 江湖夜雨灯")) << result.out;
  EXPECT_EQ(result.out.find("[2/3]"), npos) << result.out;
  EXPECT_EQ(lines_of(result.out).back(), "共 3 本：0 本完整，1 本未更新，已停止，2 本未开始")
      << result.out;
  EXPECT_EQ(site_.list_requests(0), 0);
  EXPECT_EQ(site_.list_requests(1), 0);
  // The stopped book is the one it was.
  EXPECT_EQ(bookspider::read_file(book_file(2)), stopped_book);
}

// convert writes the book again in other characters from its chapter files,
// asking no site; its updates keep the choice, and none gives the site's text back.
TEST_F(ShelfCommands, ConvertRewritesTheBookAndUpdatesKeepTheChoice) {
  const ProcessResult download =
      run({"--format", "both", "download", site_.name(0), site_.book_url(0)});
  ASSERT_EQ(download.exit_code, 0) << download.out << download.errors;
  const auto cache = snapshot(book_file(0).parent_path() / "cache");
  site_.forget();

  const ProcessResult convert = run({"convert", site_.name(0), "s2t"});
  ASSERT_EQ(convert.exit_code, 0) << convert.out << convert.errors;
  EXPECT_EQ(lines_of(convert.out),
            (std::vector<std::string>{"转换完成：繁體", "书籍文件：" + book_file(0, ".epub").string(),
                                      "书籍文件：" + book_file(0).string()}));
  const std::string converted = bookspider::read_file(book_file(0));
  EXPECT_TRUE(converted.starts_with("第1章 這一天")) << converted.substr(0, 200);
  EXPECT_EQ(converted.find("这"), npos);
  EXPECT_EQ(snapshot(book_file(0).parent_path() / "cache"), cache);
  EXPECT_EQ(site_.list_requests(0) + site_.searches(), 0);
  expect_epub(book_file(0, ".epub"));

  site_.grow(0, 1);
  const ProcessResult update = run({"update", site_.name(0), site_.book_url(0)});
  ASSERT_EQ(update.exit_code, 0) << update.out << update.errors;
  const std::string updated = bookspider::read_file(book_file(0));
  EXPECT_NE(updated.find("第6章 這一天"), npos);
  EXPECT_EQ(updated.find("这"), npos);

  const ProcessResult back = run({"convert", site_.name(0), "none"});
  ASSERT_EQ(back.exit_code, 0) << back.out << back.errors;
  EXPECT_EQ(bookspider::read_file(book_file(0)), site_.book_text(0));
}

// A book another run holds, a choice that is none, a book that is not there.
TEST_F(ShelfCommands, ConvertRefusesWhatItCannotDo) {
  const ProcessResult download = run({"download", site_.name(0), site_.book_url(0)});
  ASSERT_EQ(download.exit_code, 0) << download.out << download.errors;
  const auto folder = book_file(0).parent_path();
  const auto before = bookspider::read_file(book_file(0));
  {
    const auto held = bookspider::FolderLock::try_take(folder / "download.lock");
    ASSERT_TRUE(held);
    const ProcessResult busy = run({"convert", site_.name(0), "s2t"});
    EXPECT_EQ(busy.exit_code, 5) << busy.out << busy.errors;
    EXPECT_EQ(lines_of(busy.out).back(), "这本书正在下载");
  }
  const ProcessResult wrong = run({"convert", site_.name(0), "s2x"});
  EXPECT_EQ(wrong.exit_code, 2) << wrong.out << wrong.errors;
  EXPECT_NE(wrong.errors.find("s2t, s2twp, s2hk, t2s or none"), npos) << wrong.errors;
  const ProcessResult missing = run({"convert", "无此书", "s2t"});
  EXPECT_EQ(missing.exit_code, 1) << missing.out << missing.errors;
  EXPECT_NE(missing.errors.find("download the book first"), npos) << missing.errors;
  EXPECT_EQ(bookspider::read_file(book_file(0)), before);
}

// Two books of one name: the second download leaves the first one's folder
// as it was and says where its book went.
TEST_F(ShelfCommands, AnotherBookOfTheSameNameGetsAFolderOfItsOwn) {
  ShelfSite site({{"同名", "甲", 30}, {"同名", "乙", 3}});
  const auto download = [&](std::size_t book) {
    return bookdownload({"--site", site.base_url(), "--dir", books().string(), "download", "同名",
                         site.book_url(book)});
  };
  const ProcessResult first = download(0);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.errors;
  const auto folder = books() / bookspider::utf8_path("同名");
  const auto before = snapshot(folder);

  const ProcessResult other = download(1);

  EXPECT_EQ(other.exit_code, 0) << other.out << other.errors;
  EXPECT_EQ(snapshot(folder), before);
  const auto elsewhere = books() / bookspider::utf8_path("同名2");
  EXPECT_TRUE(contains_line(
      other.out, "书籍文件：" + (elsewhere / bookspider::utf8_path("同名2.txt")).string()))
      << other.out;
  EXPECT_NE(other.out.find("“同名”里是另一本同名的书，这本书在“同名2”里"), npos) << other.out;
  EXPECT_EQ(bookspider::read_file(elsewhere / bookspider::utf8_path("同名2.txt")),
            site.book_text(1));
  EXPECT_EQ(bookspider::read_file(folder / bookspider::utf8_path("同名.txt")), site.book_text(0));
}

// A list shorter than the book writes nothing and ends with status 7, for
// download, update and update --all alike, until --allow-fewer says it may.
TEST_F(ShelfCommands, AShorterListEndsWithStatusSevenUnlessAllowed) {
  download_all();
  site_.shrink(0, 2);
  const auto folder = book_file(0).parent_path();
  const auto before = snapshot(folder);

  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"download", site_.name(0), site_.book_url(0)},
        std::vector<std::string>{"update", site_.name(0), site_.book_url(0)},
        std::vector<std::string>{"update", "--all"}}) {
    const ProcessResult result = run(command);
    EXPECT_EQ(result.exit_code, 7) << command.front() << result.out << result.errors;
    EXPECT_NE(result.errors.find("lists 3 chapters, fewer than the 5"), npos) << result.errors;
    EXPECT_EQ(snapshot(folder), before);
  }

  const ProcessResult allowed = run({"--allow-fewer", "update", site_.name(0), site_.book_url(0)});
  EXPECT_EQ(allowed.exit_code, 0) << allowed.out << allowed.errors;
  EXPECT_EQ(bookspider::read_file(book_file(0)), site_.book_text(0));
  EXPECT_EQ(run({"--allow-fewer", "shelf"}).exit_code, 2);
}

// A book folder the reader renamed, with another book of the name in the
// folder of that name: update --all updates each in its own folder, in the
// files each holds, and the shelf shows the renamed one's book file.
TEST_F(ShelfCommands, UpdateAllUpdatesARenamedFolderInTheFilesItHolds) {
  ShelfSite site({{"斗罗大陆", "唐家三少", 4}, {"斗罗大陆", "别人", 3}});
  const auto program = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--site", site.base_url(), "--dir", books().string()});
    return bookdownload(arguments);
  };
  ASSERT_EQ(program({"--format", "epub", "download", "斗罗大陆", site.book_url(0)}).exit_code, 0);
  const auto renamed = books() / bookspider::utf8_path("斗罗大陆(唐家三少)");
  std::filesystem::rename(books() / bookspider::utf8_path("斗罗大陆"), renamed);
  ASSERT_EQ(program({"download", "斗罗大陆", site.book_url(1)}).exit_code, 0);
  const auto other = books() / bookspider::utf8_path("斗罗大陆");
  const auto other_before = snapshot(other);
  const auto epub = renamed / bookspider::utf8_path("斗罗大陆.epub");
  const ProcessResult shelf = program({"shelf"});
  EXPECT_NE(shelf.out.find("\t" + epub.string()), npos) << shelf.out;
  const auto epub_before = std::filesystem::file_size(epub);
  site.grow(0, 2);
  site.grow(1, 1);
  site.forget();

  const ProcessResult result = program({"update", "--all"});

  EXPECT_EQ(result.exit_code, 0) << result.out << result.errors;
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(renamed)) {
    files.insert(bookspider::path_text(entry.path().filename()));
  }
  EXPECT_EQ(files, (std::set<std::string>{"book.toml", "cache", "斗罗大陆.epub"}));
  EXPECT_GT(std::filesystem::file_size(epub), epub_before);  // with its two new chapters
  EXPECT_EQ(site.chapter_requests(0), (std::multiset<std::size_t>{4, 5}));
  // The other book got its own new chapter, in its own folder.
  EXPECT_EQ(bookspider::read_file(other / bookspider::utf8_path("斗罗大陆.txt")),
            site.book_text(1));
  EXPECT_NE(snapshot(other), other_before);
  EXPECT_EQ(site.chapter_requests(1), (std::multiset<std::size_t>{3}));
}

}  // namespace
