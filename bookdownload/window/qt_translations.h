#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace bookdownload {

// Qt's own texts in the window (a message box's OK and Cancel, the 保存到…
// folder dialog, the title box's context menu) in Chinese where the reader's
// language is Chinese: simplified or traditional as the locale writes it.
// Installed into the application for the object's lifetime; nothing is
// installed for other languages or when the folder has no such file.
class QtTranslations {
 public:
  QtTranslations(const QLocale& locale, const QString& folder);
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  bool installed() const { return installed_; }

 private:
  QTranslator translator_;
  bool installed_ = false;
};

// Where the program finds Qt's translation files: the folder "translations"
// beside it where it has one (the Windows zip), else Qt's own.
QString qt_translations_folder();

}  // namespace bookdownload
