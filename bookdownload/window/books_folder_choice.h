#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>

namespace bookdownload {

// The books folder as the window shows and changes it: a label with the
// folder and a "保存到…" button that asks for another one. The folder
// starts as books_folder() says (the reader's last choice, else 小说 in the
// documents folder); a folder chosen is kept for the next window and for
// the terminal.
class BooksFolderChoice {
 public:
  // `label` and `button` are the window's; `changed` runs after each new choice.
  BooksFolderChoice(QLabel& label, QPushButton& button, std::function<void()> changed);

  const std::filesystem::path& folder() const { return folder_; }

  // Takes `folder` as the books folder, as a choice in the dialog does.
  void choose(const std::filesystem::path& folder);

 private:
  void ask();
  void show_folder();

  QLabel& label_;
  QPushButton& button_;
  std::function<void()> changed_;
  std::filesystem::path folder_;
};

}  // namespace bookdownload
