#pragma once

#include <QSettings>

namespace bookdownload {

// The reader's settings (the chosen channel, the books folder, the book
// formats), kept in reader_folder()/bookdownload.ini: beside the reader's
// channel folder, so that what a test or a second installation points the
// channels at, it points the settings at too. The window and the terminal
// read the same file.
QSettings reader_settings();

}  // namespace bookdownload
