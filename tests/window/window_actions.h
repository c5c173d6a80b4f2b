#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QList>
#include <QPushButton>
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
