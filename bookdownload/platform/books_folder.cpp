/*
 * Finds the folders the program works with, the books folder through the settings file that
 * reader_settings() opens: remember_books_folder() writes the key books_folder() reads.
 */
#include "bookdownload/platform/books_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <system_error>

#include "bookdownload/platform/reader_settings.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

constexpr char books_folder_key[] = "books/folder";

std::filesystem::path path_of(const QString& folder) {
  return bookspider::utf8_path(QDir::cleanPath(folder).toStdString());
}

}  // namespace

std::filesystem::path books_folder() {
  const QString chosen = reader_settings().value(books_folder_key).toString();
  // A key never set and one stored as empty text both read as empty and lead to the default below.
  if (!chosen.isEmpty()) return path_of(chosen);
  return path_of(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) /
         bookspider::utf8_path("小说");
}

void remember_books_folder(const std::filesystem::path& folder) {
  QSettings settings = reader_settings();
  settings.setValue(books_folder_key, QString::fromStdString(bookspider::path_text(folder)));
  // Writes the file before returning instead of leaving that to the object's destruction.
  settings.sync();
}

std::filesystem::path script_tables_folder() {
  if (!QCoreApplication::instance()) return {};
  const std::filesystem::path beside =
      path_of(QCoreApplication::applicationDirPath() + QStringLiteral("/opencc"));
  std::error_code error;
  // With the error_code overload, a folder that cannot be examined counts as absent instead of
  // throwing.
  return std::filesystem::is_directory(beside, error) ? beside : std::filesystem::path();
}

}  // namespace bookdownload
