#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bookspider/store/shelf.h"

namespace bookdownload {

// What the last check found for one book of the shelf.
struct ShelfCount {
  std::optional<std::size_t> new_chapters;  // nothing when the check failed
  QString error;                            // why it failed
  std::string address;                      // where the book's chapter list was read
};

// The last check's findings, by book folder: they outlive a new reading of
// the shelf, for the books it still holds.
using ShelfCounts = std::map<std::filesystem::path, ShelfCount>;

// The page "书架": the books of the books folder, one a row, with what the
// last check found, and the buttons that act on them. The page shows; the
// window's commands act (shelf_commands.cpp).
class ShelfPage : public QWidget {
 public:
  explicit ShelfPage(QWidget* parent);

  // Shows `books` in their order. A book without record is on the built-in
  // channel, named `built_in_channel`.
  void show_books(const std::vector<bookspider::ShelfBook>& books, const ShelfCounts& counts,
                  const QString& built_in_channel);
  // Shows the count of the book in row `row`.
  void show_count(int row, const ShelfCount& count);
  void show_folder(const std::filesystem::path& folder);

  // The one selected row, or nothing.
  std::optional<std::size_t> selected_row() const;

  QLabel* folder_label = nullptr;
  QTreeWidget* table = nullptr;
  QPushButton* check_button = nullptr;       // 检查更新
  QPushButton* update_all_button = nullptr;  // 全部更新
  QPushButton* stop_button = nullptr;        // 停止: enabled while a check or update runs
  QPushButton* open_button = nullptr;        // 打开
  QComboBox* script = nullptr;               // the selected book's characters (简繁)

  // The table's columns.
  enum Column { name, author, channel, chapters, updated, new_chapters, column_count };
};

}  // namespace bookdownload
