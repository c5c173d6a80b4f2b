#include "bookdownload/window/books_folder_choice.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <utility>

#include "bookdownload/platform/books_folder.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

QString folder_text(const std::filesystem::path& folder) {
  return QDir::toNativeSeparators(QString::fromStdString(bookspider::path_text(folder)));
}

}  // namespace

BooksFolderChoice::BooksFolderChoice(QLabel& label, QPushButton& button,
                                     std::function<void()> changed)
    : label_(label), button_(button), changed_(std::move(changed)), folder_(books_folder()) {
  QObject::connect(&button_, &QPushButton::clicked, &button_, [this] { ask(); });
  show_folder();
}

void BooksFolderChoice::choose(const std::filesystem::path& folder) {
  folder_ = folder;
  remember_books_folder(folder_);
  show_folder();
  if (changed_) changed_();
}

void BooksFolderChoice::ask() {
  // The dialog opens where the books are; a folder not made yet opens at its parent.
  const QString chosen = QFileDialog::getExistingDirectory(
      button_.window(), QStringLiteral("保存到"),
      QString::fromStdString(bookspider::path_text(folder_)));
  if (chosen.isEmpty()) return;  // cancelled
  choose(bookspider::utf8_path(QDir::cleanPath(chosen).toStdString()));
}

void BooksFolderChoice::show_folder() {
  const QString text = folder_text(folder_);
  // A long path keeps its start and its end, where the book folder's name is.
  label_.setText(label_.fontMetrics().elidedText(text, Qt::ElideMiddle, label_.width()));
  label_.setToolTip(text);
}

}  // namespace bookdownload
