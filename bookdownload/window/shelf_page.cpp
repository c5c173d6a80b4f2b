/*
 * Lays out the shelf page and fills its table, one row per book. The constructor builds the
 * widgets once; show_books then refills the table, and show_count changes a single cell of it
 * later. Rows carry no key: row i stands for books[i] of the last show_books call, and show_count
 * and selected_row speak in those indexes. No signal is connected here; the widgets are reached
 * through the class's public pointers.
 */
#include "bookdownload/window/shelf_page.h"

#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>
#include <array>
#include <chrono>

#include "bookdownload/window/grid_cells.h"
#include "bookspider/store/chinese_script.h"
#include "bookspider/store/files.h"

namespace bookdownload {
namespace {

// Shown where a value is not known: an empty cell would look like a fault.
const QString unknown = QStringLiteral("—");

struct ColumnLook {
  const char* heading;
  int width;
};

// The order must follow ShelfPage::Column, since the constructor indexes this array by column
// number. A new enumerator without an entry here would get a null heading and width 0.
constexpr std::array<ColumnLook, ShelfPage::column_count> columns = {{
    {"书名", 150},
    {"作者", 90},
    {"渠道", 90},
    {"章节", 60},
    {"最后更新", 130},
    {"新章节", 70},
}};

QString text_of(const std::string& text) {
  return text.empty() ? unknown : QString::fromStdString(text);
}

// The epoch of the file clock is up to the standard library, so the time goes through the system
// clock, which counts from the same epoch as Qt. The text is in local time.
QString time_text(const std::optional<std::filesystem::file_time_type>& time) {
  if (!time) return unknown;
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::file_clock::to_sys(*time).time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(since_epoch.count())
      .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

ShelfPage::ShelfPage(QWidget* parent) : QWidget(parent) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(15, 10, 15, 10);
  stack->setSpacing(8);

  folder_label = new QLabel(this);
  folder_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stack->addWidget(folder_label);

  table = new QTreeWidget(this);
  table->setObjectName(QStringLiteral("shelf_table"));
  table->setRootIsDecorated(false);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setColumnCount(column_count);
  QStringList headings;
  for (const ColumnLook& column : columns) headings.append(QString::fromUtf8(column.heading));
  table->setHeaderLabels(headings);
  table->header()->setDefaultAlignment(Qt::AlignCenter);
  // Otherwise Qt would stretch the last column, and its width of 70 would not hold.
  table->header()->setStretchLastSection(false);
  for (int column = 0; column < column_count; ++column) {
    table->setColumnWidth(column, columns[static_cast<std::size_t>(column)].width);
  }
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The columns add up to 150 + 90 + 90 + 60 + 130 + 70 = 590; the frame on both sides and the
  // scroll bar come on top. The column widths must be set before this line, and the bar is always
  // shown so that its share fits any number of rows.
  table->setFixedWidth(table->header()->length() + 2 * table->frameWidth() +
                       table->verticalScrollBar()->sizeHint().width());
  stack->addWidget(table, 1, Qt::AlignHCenter);

  check_button = new QPushButton(QStringLiteral("检查更新"), this);
  update_all_button = new QPushButton(QStringLiteral("全部更新"), this);
  stop_button = new QPushButton(QStringLiteral("停止"), this);
  open_button = new QPushButton(QStringLiteral("打开"), this);
  check_button->setObjectName(QStringLiteral("check_button"));
  update_all_button->setObjectName(QStringLiteral("update_all_button"));
  stop_button->setObjectName(QStringLiteral("stop_button"));
  open_button->setObjectName(QStringLiteral("open_button"));
  stop_button->setEnabled(false);
  script = new QComboBox(this);
  script->setObjectName(QStringLiteral("script_choice"));
  // The label is what the box shows, the name is stored as the item's data.
  for (const bookspider::ScriptChoice& choice : bookspider::script_choices()) {
    script->addItem(QString::fromUtf8(choice.label.data(), static_cast<qsizetype>(choice.label.size())),
                    QString::fromUtf8(choice.name.data(), static_cast<qsizetype>(choice.name.size())));
  }
  script->setToolTip(QStringLiteral("所选书籍的文字：转换书籍文件，章节缓存保持原样"));
  script->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  for (QPushButton* button : {check_button, update_all_button, stop_button, open_button}) {
    set_width_in_characters(*button, 8);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  buttons->addWidget(new QLabel(QStringLiteral("简繁 : "), this));
  buttons->addWidget(script);
  stack->addLayout(buttons);
}

void ShelfPage::show_folder(const std::filesystem::path& folder) {
  const QString text = QDir::toNativeSeparators(QString::fromStdString(bookspider::path_text(folder)));
  folder_label->setText(QStringLiteral("书籍文件夹：%1").arg(text));
  folder_label->setToolTip(text);
}

void ShelfPage::show_books(const std::vector<bookspider::ShelfBook>& books,
                           const ShelfCounts& counts, const QString& built_in_channel) {
  // Deletes the old items, so the selection is lost with them.
  table->clear();
  QList<QTreeWidgetItem*> items;
  for (const bookspider::ShelfBook& book : books) {
    auto* item = new QTreeWidgetItem(QStringList{
        QString::fromStdString(book.info.name), text_of(book.info.author),
        book.info.channel.empty() ? built_in_channel : QString::fromStdString(book.info.channel),
        QString::number(book.chapters), time_text(book.updated), unknown});
    for (int column = 0; column < column_count; ++column) {
      item->setTextAlignment(column, column == name ? Qt::AlignLeft | Qt::AlignVCenter
                                                    : Qt::AlignCenter);
    }
    item->setToolTip(name, QDir::toNativeSeparators(
                               QString::fromStdString(bookspider::path_text(book.folder))));
    if (!book.has_info) {
      item->setToolTip(channel, QStringLiteral("较早的下载，没有书籍记录：检查时按书名搜索"));
    }
    items.append(item);
  }
  table->addTopLevelItems(items);
  // Comes after the items are in the table, because show_count looks its row up there. Findings
  // are matched by folder, so a changed order of books does no harm; a book without one keeps the
  // dash.
  for (std::size_t row = 0; row < books.size(); ++row) {
    const auto found = counts.find(books[row].folder);
    if (found != counts.end()) show_count(static_cast<int>(row), found->second);
  }
}

void ShelfPage::show_count(int row, const ShelfCount& count) {
  QTreeWidgetItem* item = table->topLevelItem(row);
  // Qt answers a row outside the table with null; such a count is dropped.
  if (!item) return;
  // A count of 0 is a success and shows as "0"; an empty optional means failure. Success also
  // clears the tool tip, which may still hold an earlier error.
  if (count.new_chapters) {
    item->setText(new_chapters, QString::number(*count.new_chapters));
    item->setToolTip(new_chapters, QString());
  } else {
    item->setText(new_chapters, QStringLiteral("检查失败"));
    item->setToolTip(new_chapters, count.error);
  }
}

std::optional<std::size_t> ShelfPage::selected_row() const {
  const QList<QTreeWidgetItem*> selected = table->selectedItems();
  if (selected.size() != 1) return std::nullopt;
  const int row = table->indexOfTopLevelItem(selected.front());
  if (row < 0) return std::nullopt;
  return static_cast<std::size_t>(row);
}

}  // namespace bookdownload
