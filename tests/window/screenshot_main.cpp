// Shows the window against the demo site, searches for a title the way a
// reader would (typing into the entry, pressing "搜索"), selects a hit and
// saves a picture of the window.
//   bookdownload_screenshot OUTPUT.png [TITLE]              the first hit selected
//   bookdownload_screenshot --download OUTPUT.png [TITLE]   the last hit, a third downloaded
//   bookdownload_screenshot --limited SITE_URL OUTPUT.png [TITLE]
// With --download the site answers slowly, the last hit is downloaded into a
// temporary folder, and the picture is taken once a third of its chapters are in.
// With --limited the window searches the site at SITE_URL (the demo site
// behind a rate limiter), downloads the last hit, and the picture is taken
// while the site asks the run to wait.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <iostream>

#include "bookdownload/window/book_download.h"
#include "demo_site.h"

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
  QTemporaryDir downloads;
  if (!downloads.isValid() || !QDir::setCurrent(downloads.path())) {
    std::cerr << "bookdownload_screenshot: no temporary folder for the download\n";
    return 1;
  }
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

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QStringList arguments = application.arguments().mid(1);
  const bool limited = !arguments.isEmpty() && arguments.front() == QStringLiteral("--limited");
  const bool download =
      limited || (!arguments.isEmpty() && arguments.front() == QStringLiteral("--download"));
  if (download) arguments.removeFirst();
  QString site_url;
  if (limited && !arguments.isEmpty()) site_url = arguments.takeFirst();
  if (arguments.isEmpty()) {
    std::cerr << "usage: bookdownload_screenshot [--download | --limited SITE_URL] OUTPUT.png "
                 "[TITLE]\n";
    return 2;
  }
  const QString output = QDir::current().absoluteFilePath(arguments[0]);
  const QString title = arguments.size() > 1 ? arguments[1] : QStringLiteral("青云");

  testsite::DemoSite site;
  if (!limited) site.start();
  bookdownload::BookDownload window(limited ? site_url.toStdString() : site.base_url(), {});
  window.setWindowTitle(QStringLiteral("小说爬虫"));
  window.show();

  int status = 1;
  // After the first paint, so the picture shows what the display showed.
  QTimer::singleShot(500, &window, [&] {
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
