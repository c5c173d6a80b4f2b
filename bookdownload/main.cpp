// The program: with arguments a command on the terminal (command_line.h),
// without them the main window, titled "小说爬虫", until it is closed.
#include <QApplication>
#include <exception>
#include <iostream>

#include "bookdownload/window/book_download.h"
#include "bookdownload/window/qt_translations.h"
#include "bookdownload/terminal/command_line.h"
#include "bookdownload/platform/console_output.h"
#include "bookdownload/window/window_icon.h"
#include "bookspider/error.h"

int main(int argc, char** argv) {
  const bookdownload::ConsoleOutput console;
  if (argc > 1) return bookdownload::run_command_line(argc, argv);
  QApplication application(argc, argv);
  QApplication::setWindowIcon(bookdownload::window_icon());
  const bookdownload::QtTranslations qt_texts(QLocale::system(),
                                              bookdownload::qt_translations_folder());
  try {
    bookdownload::BookDownload window;
    window.setWindowTitle(QStringLiteral("小说爬虫"));
    window.show();
    return application.exec();
  } catch (const std::exception& error) {
    bookspider::report_error(std::cerr, error);
    return 1;
  }
}
