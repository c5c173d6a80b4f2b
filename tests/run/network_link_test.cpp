// A whole book over a real network link: two network namespaces joined by a
// veth pair, the client allowed 1,001 local ports. On loopback the kernel
// reuses ports still in TIME_WAIT, which hides a client that leaves one
// behind for every chapter; across a link, such a client runs out of ports
// after about a thousand chapters.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "book_site.h"
#include "bookspider/run/biquge.h"
#include "bookspider/store/files.h"
#include "captured_run.h"
#include "network_namespaces.h"
#include "temp_work_dir.h"

namespace {

// A fresh working folder, as InTempWorkDir gives, with more time: a few
// thousand chapters in a sanitizer build on a busy machine take tens of seconds.
class NetworkLink : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }
  const std::filesystem::path& work() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::filesystem::path previous_;
  HangGuard hang_guard_{std::chrono::seconds(180)};
};

// The first lines of `text`: enough of a long error list to see why.
std::string head(const std::string& text, int lines = 10) {
  std::size_t end = 0;
  for (int i = 0; i < lines && end != std::string::npos; ++i) end = text.find('\n', end + 1);
  return text.substr(0, end);
}

TEST_F(NetworkLink, BookOfThreeThousandChaptersArrivesWholeThroughAThousandPorts) {
  std::optional<testsite::NetworkNamespacePair> link;
  try {
    link.emplace();
  } catch (const testsite::NamespacesUnavailable& unavailable) {
    GTEST_SKIP() << "network namespaces cannot be made here: " << unavailable.what();
  }
  link->set_client_port_range(40000, 41000);

  const auto chapters = realistic_chapters(3000, 200);
  std::optional<BookSite> site;
  {
    // The site's listening socket is made here, so it lives in the server's namespace.
    const testsite::InNetworkNamespace in_server(link->server_namespace());
    site.emplace(chapters, BookSite::Fault{}, 64, link->server_address());
  }
  bookspider::BiQuGe spider(site->base_url(), patient_limits());

  CapturedRun result;
  {
    const testsite::InNetworkNamespace in_client(link->client_namespace());
    result = run_start(spider, "书", site->book_url());
  }

  EXPECT_EQ(result.report.missing.size(), 0u) << head(result.errors, 30);
  EXPECT_TRUE(result.report.complete());
  EXPECT_EQ(result.report.chapter_count, chapters.size());
  // Compared whole rather than shown: a wrong book of 3,000 chapters would flood the log.
  const std::string book = bookspider::read_file(work() / "书" / "书.txt");
  const std::string expected = book_text(chapters);
  EXPECT_TRUE(book == expected) << "the book has " << book.size() << " bytes, the site's text "
                                << expected.size();
}

}  // namespace
