// The built-in site's own pages read with no channel: the book the learner
// reads from them is the book the built-in channel reads, file for file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "book_site.h"
#include "bookspider/learn/site_learning.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "demo_site.h"
#include "temp_work_dir.h"

namespace {

using bookspider::read_file;
using bookspider::utf8_path;

// A book served in the built-in site's layout, and the server that serves it.
struct ServedBook {
  std::shared_ptr<void> server;
  std::string root, book_url, name;
  std::string text;  // the merged book a complete download writes
};

struct Layout {
  const char* name;
  std::function<ServedBook()> serve;
};

std::string layout_name(const testing::TestParamInfo<Layout>& info) { return info.param.name; }
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// The demo site's book of 40 chapters; its hrefs are written to be put after the root.
ServedBook demo_book() {
  auto site = std::make_shared<testsite::DemoSite>();
  site->start();
  constexpr std::size_t index = 5;
  return {site, site->base_url(), site->book_url(index), site->books().at(index).name,
          host_text(site->book_text(index))};
}

ServedBook book_site_book() {
  const std::vector<SiteChapter> chapters = realistic_chapters(36, 1500);
  auto site = std::make_shared<BookSite>(chapters);
  return {site, site->base_url(), site->book_url(), "测试之书", book_text(chapters)};
}

// One download's outcome: what was run, what it named the book, and every
// file of the book's folder by its path there.
struct Downloaded {
  CapturedRun run;
  bookspider::BookNaming naming;
  std::vector<bookspider::ChapterLink> chapters;
  std::map<std::string, std::string> files;
  std::optional<bookspider::BookInfo> info;
};

// As `download BOOK_URL` reads a book: with the built-in channel when the
// address is under its root, else with what the book's pages show.
Downloaded download(const std::filesystem::path& folder, const ServedBook& book, bool learned) {
  std::filesystem::create_directories(folder);
  const auto made = learned ? std::make_unique<bookspider::BiQuGe>(
                                  bookspider::channel_to_learn(book.book_url), quick_limits())
                            : std::make_unique<bookspider::BiQuGe>(book.root, quick_limits());
  bookspider::BiQuGe& site = *made;
  site.books_folder = folder;
  Downloaded done;
  if (learned) {
    const bookspider::LearnedBook learning = bookspider::learn_book(site, book.book_url);
    EXPECT_TRUE(learning.learned()) << bookspider::undecided_message(learning, book.book_url);
    if (!learning.learned()) return done;
    bookspider::read_as_learned(site, learning);
    done.naming = {learning.book_name, learning.author};
  } else {
    done.naming = bookspider::name_book_at(site, book.book_url);
  }
  done.chapters = site.get_chapter_list(book.book_url);
  OutputCapture capture;
  done.run.report = site.start(done.naming.name, book.book_url, {}, done.naming.author);
  const OutputCapture::Output output = capture.finish();
  done.run.errors = output.errors;
  const auto book_folder = folder / utf8_path(done.naming.name);
  if (std::filesystem::exists(book_folder)) done.files = snapshot(book_folder);
  done.info = bookspider::read_book_info(book_folder);
  done.files.erase("book.toml");  // its channel differs; compared apart below
  return done;
}

class BuiltInLayout : public InTempWorkDir, public testing::WithParamInterface<Layout> {};

// The chapter titles and their order, the book's name and author, the
// merged book, the chapter files and the address record are the built-in
// channel's; the record differs in the channel's name alone.
TEST_P(BuiltInLayout, ReadWithNoChannelGivesTheBuiltInChannelsBook) {
  const ServedBook book = GetParam().serve();
  const Downloaded built_in = download(work() / "built-in", book, false);
  const Downloaded learned = download(work() / "learned", book, true);

  ASSERT_TRUE(built_in.run.report.complete()) << built_in.run.errors;
  ASSERT_TRUE(learned.run.report.complete()) << learned.run.errors;
  EXPECT_EQ(built_in.naming.name, book.name);
  EXPECT_EQ(learned.naming.name, built_in.naming.name);
  EXPECT_EQ(learned.naming.author, built_in.naming.author);
  EXPECT_EQ(learned.chapters, built_in.chapters);
  ASSERT_EQ(built_in.files.count(book.name + ".txt"), 1u);
  EXPECT_EQ(built_in.files.at(book.name + ".txt"), book.text);
  // Key by key, so that a difference names the file.
  for (const auto& [path, text] : built_in.files) {
    const auto found = learned.files.find(path);
    ASSERT_NE(found, learned.files.end()) << path << " is not in the learned book's folder";
    EXPECT_TRUE(found->second == text) << path << " differs:\n" << found->second.substr(0, 300)
                                       << "\n  against\n" << text.substr(0, 300);
  }
  EXPECT_EQ(learned.files.size(), built_in.files.size());
  ASSERT_TRUE(built_in.info && learned.info);
  EXPECT_EQ(learned.info->channel, bookspider::learned_channel_name);
  bookspider::BookInfo as_built_in = *learned.info;
  as_built_in.channel = built_in.info->channel;
  EXPECT_EQ(as_built_in, *built_in.info);
}

INSTANTIATE_TEST_SUITE_P(Sites, BuiltInLayout,
                         testing::Values(Layout{"DemoSite", demo_book},
                                         Layout{"BookSite", book_site_book}),
                         layout_name);

}  // namespace
