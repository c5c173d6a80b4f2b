// A cache file is replaced whole or not at all: the merge must never find a
// partly written chapter under a chapter file name.
#include <gtest/gtest.h>

#include "bookspider/error.h"
#include "bookspider/store/files.h"
#include "temp_work_dir.h"

namespace {

class CacheFileWrite : public testing::Test {
 protected:
  std::filesystem::path file() const { return folder_.path() / "0003.txt"; }
  std::filesystem::path temporary() const { return folder_.path() / "0003.txt.part"; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
};

TEST_F(CacheFileWrite, ReplacesAnEarlierFileWholeAndLeavesNoTemporary) {
  write_text(file(), "an earlier, much longer chapter text than the new one");
  bookspider::write_file_replacing(file(), "新的一章");
  EXPECT_EQ(bookspider::read_file(file()), "新的一章");
  EXPECT_FALSE(std::filesystem::exists(temporary()));
}

TEST_F(CacheFileWrite, FailedRenameThrowsAndLeavesNoTemporary) {
  // A non-empty folder where the file should go cannot be renamed over.
  std::filesystem::create_directory(file());
  write_text(file() / "inside", "x");
  EXPECT_THROW(bookspider::write_file_replacing(file(), "新的一章"), bookspider::Error);
  EXPECT_FALSE(std::filesystem::exists(temporary()));
  EXPECT_EQ(bookspider::read_file(file() / "inside"), "x");
}

TEST_F(CacheFileWrite, MissingFolderThrowsNamingThePath) {
  const auto path = folder() / "gone" / "0003.txt";
  try {
    bookspider::write_file_replacing(path, "新的一章");
    FAIL() << "no error";
  } catch (const bookspider::Error& error) {
    EXPECT_NE(std::string(error.what()).find("gone"), std::string::npos) << error.what();
  }
}

}  // namespace
