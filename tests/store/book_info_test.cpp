#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "bookspider/error.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "bookspider/store/shelf.h"
#include "temp_work_dir.h"

namespace {

using bookspider::utf8_path;

class BookInfoFile : public InTempWorkDir {
 protected:
  void write_record(std::string_view book, std::string_view text) {
    std::filesystem::create_directories(work() / utf8_path(std::string(book)));
    std::ofstream(work() / utf8_path(std::string(book)) / "book.toml", std::ios::binary) << text;
  }
  static std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  }
};

// A book folder's record comes from wherever the folder came from: one nested
// deep enough to overflow the parser's stack is an error naming the file,
// and the shelf passes over that book and shows the others.
TEST_F(BookInfoFile, ARecordNestedTooDeepIsAnErrorAndLeftOffTheShelf) {
  std::filesystem::create_directory(work() / utf8_path("好书"));
  bookspider::write_book_info(work() / utf8_path("好书"),
                              {"好书", "某人", "笔趣阁", "http://127.0.0.1/1/", ""});
  write_record("深书", repeated("a.", 150000) + "a = 1\n");
  write_record("深表", "[" + repeated("a.", 150000) + "a]\n");
  write_record("深值", "name = " + repeated("[", 150000));
  for (const char* book : {"深书", "深表", "深值"}) {
    try {
      bookspider::read_book_info(work() / utf8_path(book));
      ADD_FAILURE() << book << "'s record was read";
    } catch (const bookspider::Error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("book.toml:1:"), std::string::npos) << message;
      EXPECT_NE(message.find("nested"), std::string::npos) << message;
    }
  }
  const auto shelf = bookspider::read_shelf(work());
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_EQ(shelf.front().info.author, "某人");
}

// The record as a download writes it reads back whole, also with the
// characters TOML escapes.
TEST_F(BookInfoFile, ARecordReadsBackAsWritten) {
  const bookspider::BookInfo info{"书 \"名\"\\.[x]", "作者.a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q",
                                  "某站", "http://127.0.0.1/book/1.2.3/", "traditional"};
  bookspider::write_book_info(work(), info);
  EXPECT_EQ(bookspider::read_book_info(work()), info);
}

}  // namespace
