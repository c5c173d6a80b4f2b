// remove_tree and rename_replacing: the earlier book and a chapter file are
// removed or replaced whole, links are never followed, and on Windows a file
// another program holds open delays them a little, then fails with its name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bookspider/error.h"
#include "bookspider/store/files.h"
#include "temp_work_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using bookspider::utf8_path;
using testing::HasSubstr;

class FileRemoval : public testing::Test {
 protected:
  std::filesystem::path book() const { return folder_.path() / utf8_path("牧神记"); }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // The layout of a finished download.
  void make_book() const {
    std::filesystem::create_directories(book() / "cache");
    write_text(book() / "cache" / "0000.txt", "第一章");
    write_text(book() / "cache" / "0001.txt", "第二章");
    write_text(book() / utf8_path("牧神记.txt"), "全书");
  }

 private:
  TempFolder folder_;
};

std::string error_text(const auto& action) {
  try {
    action();
  } catch (const bookspider::Error& error) {
    return error.what();
  }
  return "no error";
}

TEST_F(FileRemoval, RemovesTheWholeTreeAndAcceptsAMissingPath) {
  make_book();
  write_text(folder() / "beside.txt", "stays");
  bookspider::remove_tree(book());
  EXPECT_FALSE(std::filesystem::exists(book()));
  EXPECT_EQ(bookspider::read_file(folder() / "beside.txt"), "stays");
  EXPECT_NO_THROW(bookspider::remove_tree(book()));
  EXPECT_NO_THROW(bookspider::remove_tree(folder() / "no" / "such" / "folder"));
}

TEST_F(FileRemoval, RemovesALinkInsideTheTreeWithoutTouchingItsTarget) {
  make_book();
  const auto outside = folder() / "outside";
  std::filesystem::create_directory(outside);
  write_text(outside / "keep.txt", "the reader's own file");
  std::error_code error;
  std::filesystem::create_directory_symlink(outside, book() / "cache" / "link", error);
  if (error) {
    // Windows gives symbolic links to administrators and developer mode only,
    // and Wine makes none; junctions are told apart by the same attribute.
    GTEST_SKIP() << "cannot make a folder link here: " << error.message();
  }
  bookspider::remove_tree(book());
  EXPECT_FALSE(std::filesystem::exists(book()));
  EXPECT_EQ(bookspider::read_file(outside / "keep.txt"), "the reader's own file");
}

TEST_F(FileRemoval, RenameReplacesAFileAndNamesBothPathsOnFailure) {
  const auto from = folder() / "0003.txt.part", to = folder() / "0003.txt";
  write_text(from, "新的一章");
  write_text(to, "an earlier, longer chapter text");
  bookspider::rename_replacing(from, to);
  EXPECT_EQ(bookspider::read_file(to), "新的一章");
  EXPECT_FALSE(std::filesystem::exists(from));

  const std::string message = error_text([&] { bookspider::rename_replacing(from, to); });
  EXPECT_THAT(message, HasSubstr(bookspider::path_text(from)));
  EXPECT_THAT(message, HasSubstr(bookspider::path_text(to)));
  EXPECT_EQ(bookspider::read_file(to), "新的一章");
}

#ifdef _WIN32
// A file opened the way an editor or a scanner opens it: others may read it,
// but may neither write, rename nor remove it until it is closed.
class HeldOpen {
 public:
  explicit HeldOpen(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
  }
  ~HeldOpen() { release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

  void release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Lets go of `held` a moment after the call, well inside the retry time.
std::jthread release_soon(HeldOpen& held) {
  return std::jthread([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.release();
  });
}

TEST_F(FileRemoval, WaitsForAHeldFileToBeLetGoThenRemoves) {
  make_book();
  HeldOpen held(book() / "cache" / "0001.txt");
  const auto releaser = release_soon(held);
  bookspider::remove_tree(book());
  EXPECT_FALSE(std::filesystem::exists(book()));
}

TEST_F(FileRemoval, AFileHeldTooLongFailsNamingItAndKeepsIt) {
  make_book();
  const auto chapter = book() / "cache" / "0001.txt";
  HeldOpen held(chapter);
  const std::string message = error_text([&] { bookspider::remove_tree(book()); });
  EXPECT_THAT(message, HasSubstr(bookspider::path_text(chapter)));
  EXPECT_THAT(message, HasSubstr("another program may hold it open"));
  EXPECT_EQ(bookspider::read_file(chapter), "第二章");
}

TEST_F(FileRemoval, RenameOverAHeldFileWaitsThenReplacesOrFailsNamingIt) {
  const auto from = folder() / "0003.txt.part", to = folder() / "0003.txt";
  write_text(from, "新的一章");
  write_text(to, "旧的一章");
  {
    HeldOpen held(to);
    const std::string message = error_text([&] { bookspider::rename_replacing(from, to); });
    EXPECT_THAT(message, HasSubstr(bookspider::path_text(to)));
    EXPECT_EQ(bookspider::read_file(to), "旧的一章");
    EXPECT_EQ(bookspider::read_file(from), "新的一章");
  }
  HeldOpen held(to);
  const auto releaser = release_soon(held);
  bookspider::rename_replacing(from, to);
  EXPECT_EQ(bookspider::read_file(to), "新的一章");
}
#endif

}  // namespace
