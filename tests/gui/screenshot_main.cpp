// Shows the window against the demo site, searches for a title the way a
// reader would (typing into the entry, pressing "搜索"), selects the first hit
// and saves a picture of the window.
//   bookdownload_screenshot OUTPUT.png [TITLE]
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "bookdownload/book_download.h"
#include "demo_site.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::cerr << "usage: bookdownload_screenshot OUTPUT.png [TITLE]\n";
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const QString title = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("青云");

  testsite::DemoSite site;
  site.start();
  bookdownload::BookDownload window(site.base_url(), {});
  window.setWindowTitle(QStringLiteral("小说爬虫"));
  window.show();

  int status = 1;
  // After the first paint, so the picture shows what the display showed.
  QTimer::singleShot(500, &window, [&] {
    window.search_entry->setFocus();
    window.search_entry->insert(title);
    window.findChild<QPushButton*>(QStringLiteral("search_button"))->click();
    if (window.tree->topLevelItemCount() == 0) {
      std::cerr << "bookdownload_screenshot: the search for \"" << title.toStdString()
                << "\" listed no hits\n";
      application.exit(1);
      return;
    }
    window.tree->topLevelItem(0)->setSelected(true);
    QTimer::singleShot(300, &window, [&] {
      if (window.grab().save(output)) {
        status = 0;
      } else {
        std::cerr << "bookdownload_screenshot: cannot write " << output.toStdString() << "\n";
      }
      application.exit(status);
    });
  });
  application.exec();
  return status;
}
