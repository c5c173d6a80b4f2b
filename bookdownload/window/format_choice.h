#pragma once

#include <QComboBox>
#include <QWidget>

#include "bookspider/store/book_formats.h"

namespace bookdownload {

// The picker of the files a download writes: TXT, EPUB or 两者. It starts on
// the choice made last time (kept in the reader's settings, so the next
// window and a later session start there too), else on TXT, and keeps
// each choice the reader makes.
class FormatChoice : public QComboBox {
 public:
  explicit FormatChoice(QWidget* parent);

  bookspider::BookFormats formats() const;
};

// The formats chosen last time, TXT when none was or the setting is not one.
bookspider::BookFormats remembered_formats();

}  // namespace bookdownload
