#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QList>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <QtTest>

#include "bookdownload/window/book_download.h"

// What a reader does to the window, and what the table shows.
namespace guitest {

// Types `text` as an input method commits it: QTest's key clicks carry Latin-1 only.
inline void type_text(QWidget& widget, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(&widget, &event);
}

inline QPushButton& search_button(bookdownload::BookDownload& window) {
  return *window.findChild<QPushButton*>(QStringLiteral("search_button"));
}

// Clicks a table row with the mouse; Ctrl adds it to the selection.
inline void click_row(bookdownload::BookDownload& window, int row,
                      Qt::KeyboardModifiers modifiers = {}) {
  QTreeWidget& tree = *window.tree;
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers,
                    tree.visualItemRect(tree.topLevelItem(row)).center());
}

// Chooses entry `row` of the channel picker with the mouse, in its open list.
inline void choose_channel(bookdownload::BookDownload& window, int row) {
  window.channel->showPopup();
  QAbstractItemView& list = *window.channel->view();
  QVERIFY(QTest::qWaitForWindowExposed(list.window()));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualRect(list.model()->index(row, 0)).center());
}

// The channel picker's entries, in order.
inline QStringList channel_names(const bookdownload::BookDownload& window) {
  QStringList names;
  for (int i = 0; i < window.channel->count(); ++i) names.append(window.channel->itemText(i));
  return names;
}

inline QList<bookdownload::BookRow> table_rows(const bookdownload::BookDownload& window) {
  QList<bookdownload::BookRow> rows;
  for (int i = 0; i < window.tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem& item = *window.tree->topLevelItem(i);
    bookdownload::BookRow row;
    for (int column = 0; column < window.tree->columnCount(); ++column) {
      row.append(item.text(column));
    }
    rows.append(row);
  }
  return rows;
}

}  // namespace guitest
