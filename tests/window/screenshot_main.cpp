// Shows the window against the demo site, searches for a title the way a
// reader would (typing into the entry, pressing "搜索"), selects a hit and
// saves a picture of the window.
//   bookdownload_screenshot OUTPUT.png [TITLE]              全部渠道 over the demo site and a
//                                                           second one, the first hit selected
//   bookdownload_screenshot --download OUTPUT.png [TITLE]   the last hit, a third downloaded
//   bookdownload_screenshot --limited SITE_URL OUTPUT.png [TITLE]
//   bookdownload_screenshot --shelf OUTPUT.png              the page "书架", checked
// With --download the site answers slowly, the last hit is downloaded into a
// temporary folder, and the picture is taken once a third of its chapters are in.
// With --limited the window searches the site at SITE_URL (the demo site
// behind a rate limiter), downloads the last hit, and the picture is taken
// while the site asks the run to wait.
// With --shelf three books of a loopback site are downloaded (one as before
// book records were kept), one of them gains chapters, and the picture shows
// the shelf after "检查更新".
//
// The reader's settings and books folder are temporary folders: a picture
// changes nothing of the real reader's.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "biquge_channel_file.h"
#include "bookdownload/platform/books_folder.h"
#include "bookdownload/platform/channel_folders.h"
#include "bookdownload/window/book_download.h"
#include "bookspider/store/book_info.h"
#include "bookspider/store/files.h"
#include "demo_site.h"
#include "same_pages_channel.h"
#include "shelf_site.h"

namespace {

bool save_picture(QWidget& window, const QString& output) {
  if (window.grab().save(output)) return true;
  std::cerr << "bookdownload_screenshot: cannot write " << output.toStdString() << "\n";
  return false;
}

// Starts the download of the selected hit and saves the picture mid-run; the
// boxes before and after the run are dismissed as a reader would.
int picture_mid_download(bookdownload::BookDownload& window, testsite::DemoSite* site,
                         const QString& output) {
  if (site) site->set_answer_delay(std::chrono::milliseconds(300));
  const bool wait_for_limit = site == nullptr;
  bool saved = false, taken = false;
  QTimer reader;
  QObject::connect(&reader, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      box->accept();
      return;
    }
    const QProgressBar& bar = *window.progress_bar;
    const bool limited = window.status_line->text().contains(QStringLiteral("秒后继续"));
    const bool third = bar.isVisible() && bar.maximum() > 0 && bar.value() * 3 >= bar.maximum();
    if (!taken && (wait_for_limit ? limited && bar.value() > 0 : third)) {
      taken = true;
      saved = save_picture(window, output);
    }
  });
  reader.start(20);
  window.package_btn->click();  // returns when the run has ended and its box is dismissed
  if (!taken) std::cerr << "bookdownload_screenshot: the download ended before a picture\n";
  return taken && saved ? 0 : 1;
}

// Downloads the site's books into the books folder, the second without its
// record, and adds chapters to the first.
bool fill_shelf(guitest::ShelfSite& site, std::size_t books) {
  for (std::size_t book = 0; book < books; ++book) {
    bookspider::BiQuGe scraper(site.base_url());
    scraper.books_folder = bookdownload::books_folder();
    std::ostringstream quiet;
    scraper.out = quiet;
    scraper.errors = quiet;
    const testsite::SearchHit hit = site.hit(book);
    if (!scraper.start(hit.book_name, hit.book_url, {}, hit.author).complete()) {
      std::cerr << "bookdownload_screenshot: the download of " << hit.book_name << " failed\n"
                << quiet.str();
      return false;
    }
    if (book == 1) {
      std::filesystem::remove(scraper.books_folder / bookspider::utf8_path(hit.book_name) /
                              bookspider::book_info_file_name);
    }
  }
  site.set_chapters(0, 31);
  return true;
}

int picture_of_shelf(QApplication& application, const QString& output) {
  guitest::ShelfSite site({{"长夜行", "沈观", 24}, {"山海客栈", "顾南", 12}, {"雾城来信", "林一舟", 18}});
  if (!fill_shelf(site, 3)) return 1;
  bookdownload::BookDownload window(site.base_url(), {});
  window.setWindowTitle(QStringLiteral("小说爬虫"));
  window.show();
  int status = 1;
  QTimer::singleShot(500, &window, [&] {
    window.pages->setCurrentWidget(window.shelf);
    window.shelf->check_button->click();
    window.shelf->table->topLevelItem(0)->setSelected(true);
    QTimer::singleShot(300, &window, [&] {
      status = save_picture(window, output) ? 0 : 1;
      application.exit(status);
    });
  });
  application.exec();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Settings of its own (on Linux, where the pictures are drawn), and a books
  // folder that goes with it: the real reader's stay as they are.
  QTemporaryDir reader_home, downloads;
  if (!reader_home.isValid() || !downloads.isValid()) {
    std::cerr << "bookdownload_screenshot: no temporary folders\n";
    return 1;
  }
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(reader_home.path()));
  bookdownload::remember_books_folder(bookspider::utf8_path(downloads.path().toStdString()));
  QStringList arguments = application.arguments().mid(1);
  if (arguments.size() == 2 && arguments.front() == QStringLiteral("--shelf")) {
    return picture_of_shelf(application, QDir::current().absoluteFilePath(arguments[1]));
  }
  const bool limited = !arguments.isEmpty() && arguments.front() == QStringLiteral("--limited");
  const bool download =
      limited || (!arguments.isEmpty() && arguments.front() == QStringLiteral("--download"));
  if (download) arguments.removeFirst();
  QString site_url;
  if (limited && !arguments.isEmpty()) site_url = arguments.takeFirst();
  if (arguments.isEmpty()) {
    std::cerr << "usage: bookdownload_screenshot [--download | --limited SITE_URL] OUTPUT.png "
                 "[TITLE]\n       bookdownload_screenshot --shelf OUTPUT.png\n";
    return 2;
  }
  const QString output = QDir::current().absoluteFilePath(arguments[0]);
  const QString title = arguments.size() > 1 ? arguments[1] : QStringLiteral("青云");

  testsite::DemoSite site;
  if (!limited) site.start();
  // The search picture asks every channel: the demo site's built-in channel
  // and a channel file for a second demo site, each book's two hits together.
  testsite::DemoSite other_site;
  if (!download) {
    other_site.start();
    const std::filesystem::path channels = bookdownload::reader_folder() / "channels";
    std::filesystem::create_directories(channels);
    bookspider::write_file_replacing(channels / "other.toml",
        testsite::same_pages_channel(biquge_channel_file, "书海阁", other_site.base_url()));
  }
  bookdownload::BookDownload window(limited ? site_url.toStdString() : site.base_url(), {});
  window.setWindowTitle(QStringLiteral("小说爬虫"));
  window.show();

  int status = 1;
  // After the first paint, so the picture shows what the display showed.
  QTimer::singleShot(500, &window, [&] {
    if (!download) {
      const int every_channel = window.channel->count() - 1;
      window.channel->setCurrentIndex(every_channel);
      emit window.channel->activated(every_channel);  // as a reader's pick
    }
    window.search_entry->setFocus();
    window.search_entry->insert(title);
    window.findChild<QPushButton*>(QStringLiteral("search_button"))->click();
    const int hits = window.tree->topLevelItemCount();
    if (hits == 0) {
      std::cerr << "bookdownload_screenshot: the search for \"" << title.toStdString()
                << "\" listed no hits\n";
      application.exit(1);
      return;
    }
    window.tree->topLevelItem(download ? hits - 1 : 0)->setSelected(true);
    QTimer::singleShot(300, &window, [&] {
      status = download ? picture_mid_download(window, limited ? nullptr : &site, output)
                        : (save_picture(window, output) ? 0 : 1);
      application.exit(status);
    });
  });
  application.exec();
  return status;
}
