#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <iostream>
#include <list>
#include <sstream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "bookdownload/platform/books_folder.h"
#include "bookdownload/platform/channel_folders.h"
#include "bookspider/net/limits.h"
#include "bookspider/store/files.h"

namespace guitest {

// Limits that let faults show within a second or two instead of half a minute.
inline bookspider::Limits short_limits() {
  bookspider::Limits limits;
  limits.connect_timeout = std::chrono::seconds(2);
  limits.stall_timeout = std::chrono::seconds(2);
  limits.retry_passes = 1;
  limits.first_retry_delay = std::chrono::milliseconds(0);
  return limits;
}

inline std::filesystem::path path_of(const QString& folder) {
  return bookspider::utf8_path(QDir::cleanPath(folder).toStdString());
}

// Points the reader's folders (settings, channel files, documents) at a
// temporary folder while it lives, so that no test reads or changes the
// real reader's, nor sees another test's choices; puts them back afterwards.
// On Windows, where the folders are not taken from the environment, Qt's
// test folders stand in, emptied of this program's folder afterwards.
class TemporaryReaderFolders {
 public:
  TemporaryReaderFolders() {
#ifdef Q_OS_WIN
    QStandardPaths::setTestModeEnabled(true);
#else
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      saved_.emplace_back(variable, qEnvironmentVariableIsSet(variable), qgetenv(variable));
      qputenv(variable, QFile::encodeName(home_.path()));
    }
#endif
    remove_reader_folder();
  }
  ~TemporaryReaderFolders() {
    remove_reader_folder();
    for (const auto& [variable, was_set, value] : saved_) {
      if (was_set) {
        qputenv(variable, value);
      } else {
        qunsetenv(variable);
      }
    }
  }
  TemporaryReaderFolders(const TemporaryReaderFolders&) = delete;
  TemporaryReaderFolders& operator=(const TemporaryReaderFolders&) = delete;

  bool isValid() const { return home_.isValid(); }

 private:
  static void remove_reader_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(bookdownload::reader_folder(), ignored);
  }

  QTemporaryDir home_;
  std::list<std::tuple<const char*, bool, QByteArray>> saved_;
};

// Makes a fresh temporary folder the working directory and the reader's
// books folder, where downloads land, with the reader's folders of their
// own; restores the previous working directory afterwards.
class TemporaryWorkingDirectory {
 public:
  TemporaryWorkingDirectory() : previous_(QDir::currentPath()) {
    QDir::setCurrent(folder_.path());
    bookdownload::remember_books_folder(path_of(folder_.path()));
  }
  ~TemporaryWorkingDirectory() { QDir::setCurrent(previous_); }
  TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
  TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

  bool isValid() const { return reader_.isValid() && folder_.isValid(); }
  QDir dir() const { return QDir(folder_.path()); }

 private:
  TemporaryReaderFolders reader_;  // first: the books folder is remembered in it
  QTemporaryDir folder_;
  QString previous_;
};

// Collects what is written to standard error while it lives.
class CapturedStandardError {
 public:
  CapturedStandardError() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~CapturedStandardError() { std::cerr.rdbuf(previous_); }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace guitest
