// The book name becomes one safe folder directly inside the working
// directory: whatever the name holds, a run creates, writes and removes
// nothing anywhere else.
#include "bookspider/store/book_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/error.h"
#include "bookspider/pages/utf8.h"
#include "captured_run.h"
#include "temp_work_dir.h"

namespace {

// Why `name` could not serve as one folder name on Linux and Windows alike, or "".
std::string unsafe_because(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return "empty or dot name";
  // Most file systems take 255 bytes a name, and the book file adds ".txt".
  if (name.size() + 4 > 255) return "too long for the book file's name";
  // Twice in <name>\<name>.txt.part, it must leave a Windows path (260 units) room for the folder above.
  if (bookspider::utf8_path(name).u16string().size() > 80) return "too long for a Windows path";
  try {
    bookspider::check_utf8(name, "folder name");
  } catch (const bookspider::Error&) {
    return "not UTF-8: a character was cut";
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "control character";
    if (std::strchr("/\\:*?\"<>|", c)) return std::string("forbidden character ") + c;
  }
  if (name.back() == '.' || name.back() == ' ') return "trailing dot or space";
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  constexpr std::array<const char*, 6> devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(devices.begin(), devices.end(), stem) != devices.end()) return "device name";
  // COM0 to COM9 and LPT0 to LPT9, and with the superscript digits Windows
  // also takes for 1, 2 and 3.
  if (stem.starts_with("COM") || stem.starts_with("LPT")) {
    const std::string digit = stem.substr(3);
    for (const char* port :
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "\u00B9", "\u00B2", "\u00B3"}) {
      if (digit == port) return "device name";
    }
  }
  return "";
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct NameRow {
  const char* label;
  std::string book_name;
  bool readable;  // safe already: must stay exactly as it is
};

void PrintTo(const NameRow& row, std::ostream* out) { *out << row.label; }

const NameRow name_rows[] = {
    {"Slash", "a/b", false},
    {"DotDot", "..", false},
    {"Dot", ".", false},
    {"Dots", "...", false},
    {"Empty", "", false},
    {"Blank", "  ", false},
    {"Star", "*", false},
    {"Wildcards", "a?b*[c]", false},
    {"DriveAndBackslash", "C:\\x", false},
    {"UncPath", "\\\\server\\share", false},
    {"Con", "CON", false},
    {"DeviceWithExtension", "con.txt", false},
    {"DeviceWithSpaceAndExtension", "nul .x", false},
    {"Lpt1", "Lpt1", false},
    {"ConsoleInput", "CONIN$", false},
    {"ConsoleOutputWithExtension", "conout$.txt", false},
    {"Com0", "COM0", false},
    {"Lpt0WithExtension", "lpt0.书", false},
    {"ComSuperscriptOne", "COM\u00B9", false},
    {"ComSuperscriptTwoWithExtension", "com\u00B2.txt", false},
    {"LptSuperscriptThree", "Lpt\u00B3", false},
    {"LptSuperscriptThreeWithSpace", "LPT\u00B3 .x", false},
    {"NotADeviceComTen", "COM10", true},
    {"NotADeviceConsole", "CONIN", true},
    {"TrailingDotAndSpace", "name. ", false},
    {"ParentEscape", "../escape", false},
    {"DeepEscape", "a/../../escape", false},
    {"Absolute", "/abs", false},
    {"ControlCharacters", "a\tb\x01\n\x7f", false},
    {"EmbeddedNul", std::string("a\0b", 3), false},
    {"LongChinese", repeated("长", 100), false},
    {"LongAscii", std::string(300, 'a'), false},
    {"LongOutsideTheBasicPlane", repeated("\U00020000", 60), false},  // two UTF-16 units each
    {"LongOffsetByOneByte", "a" + repeated("长", 100), false},
    {"LongEndingInDots", repeated("长", 60) + std::string(100, '.'), false},
    // The device mark comes on top of a name cut to its bounds (found by fuzzing).
    {"LongDeviceName", "CON." + std::string(300, 'a'), false},
    {"Chinese", "斗破苍穹", true},
    {"ChineseWithFullWidthPunctuation", "我的：书？第2卷", true},
    {"InnerDotsAndSpaces", "a.b c", true},
};

class SafeFolderName : public testing::TestWithParam<NameRow> {};

TEST_P(SafeFolderName, IsOneSafeNameAndKeepsReadableNames) {
  const std::string safe = bookspider::safe_folder_name(GetParam().book_name);
  EXPECT_EQ(unsafe_because(safe), "") << '"' << safe << '"';
  if (GetParam().readable) {
    EXPECT_EQ(safe, GetParam().book_name);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, SafeFolderName, testing::ValuesIn(name_rows),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- the same names through whole runs ----

class UnsafeBookName : public InTempWorkDir, public testing::WithParamInterface<NameRow> {};

TEST_P(UnsafeBookName, RunStaysInOneFolderDirectlyInsideTheWorkingDirectory) {
  const auto chapters = realistic_chapters(2, 200);
  BookSite site(chapters);
  std::filesystem::create_directory(root() / "outside");
  write_text(root() / "outside" / "sentinel.txt", "outside the working directory");
  write_text(root() / "escape", "beside the working directory");
  write_text(work() / "keep.txt", "the reader's own file");
  const auto before = snapshot(root());

  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  // The second run finds the first one's folder and removes it first.
  run_start(spider, GetParam().book_name, site.book_url());
  const CapturedRun run = run_start(spider, GetParam().book_name, site.book_url());
  const bookspider::DownloadReport& report = run.report;
  EXPECT_TRUE(report.complete()) << run.errors;

  std::vector<std::filesystem::path> created;
  for (const auto& entry : std::filesystem::directory_iterator(work())) {
    if (entry.path().filename() != "keep.txt") created.push_back(entry.path());
  }
  ASSERT_EQ(created.size(), 1u);
  const std::filesystem::path folder = created.front();
  ASSERT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
  const std::string name = bookspider::path_text(folder.filename());
  EXPECT_EQ(unsafe_because(name), "") << '"' << name << '"';
  if (GetParam().readable) {
    EXPECT_EQ(name, GetParam().book_name);
  }

  auto after = snapshot(root());
  std::erase_if(after, [&](const auto& file) { return file.first.starts_with("work/" + name); });
  EXPECT_EQ(after, before);

  std::filesystem::path book_file = folder / folder.filename();
  book_file += ".txt";
  EXPECT_EQ(bookspider::read_file(book_file), book_text(chapters));
  EXPECT_TRUE(std::filesystem::equivalent(report.book_file, book_file));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "cache" / "0001.txt"));
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeBookName, testing::ValuesIn(name_rows),
                         [](const auto& info) { return std::string(info.param.label); });

using BookFolderLink = InTempWorkDir;

// A link bearing the book's name is replaced by a real folder; the folder it
// pointed to keeps its content.
TEST_F(BookFolderLink, LinkIsReplacedWithoutTouchingItsTarget) {
  const auto chapters = realistic_chapters(1, 200);
  BookSite site(chapters);
  std::filesystem::create_directory(root() / "outside");
  write_text(root() / "outside" / bookspider::utf8_path("书.txt"), "the reader's other book");
  std::error_code no_link;
  std::filesystem::create_directory_symlink(root() / "outside", work() / bookspider::utf8_path("书"),
                                            no_link);
  if (no_link) {
    // Windows gives symbolic links to administrators and developer mode only,
    // and Wine makes none; junctions are not made by the standard library.
    GTEST_SKIP() << "cannot make a folder link here: " << no_link.message();
  }
  const auto outside = snapshot(root() / "outside");

  bookspider::BiQuGe spider(site.base_url(), quick_limits());
  const CapturedRun run = run_start(spider, "书", site.book_url());

  EXPECT_TRUE(run.report.complete()) << run.errors;
  EXPECT_EQ(snapshot(root() / "outside"), outside);
  EXPECT_FALSE(std::filesystem::is_symlink(work() / bookspider::utf8_path("书")));
  EXPECT_EQ(bookspider::read_file(work() / bookspider::utf8_path("书") / bookspider::utf8_path("书.txt")), book_text(chapters));
}

}  // namespace
