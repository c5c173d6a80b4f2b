#include "bookdownload/window/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

namespace bookdownload {
namespace {

// Qt ships qtbase_zh_CN and qtbase_zh_TW; Hong Kong and Macau readers write
// traditional characters too, and a locale that names no script goes by its
// territory.
QString translation_file(const QLocale& locale) {
  if (locale.language() != QLocale::Chinese) return {};
  const bool traditional =
      locale.script() == QLocale::TraditionalChineseScript ||
      (locale.script() == QLocale::AnyScript &&
       (locale.territory() == QLocale::Taiwan || locale.territory() == QLocale::HongKong ||
        locale.territory() == QLocale::Macao));
  return traditional ? QStringLiteral("qtbase_zh_TW") : QStringLiteral("qtbase_zh_CN");
}

}  // namespace

QtTranslations::QtTranslations(const QLocale& locale, const QString& folder) {
  const QString file = translation_file(locale);
  if (file.isEmpty() || !translator_.load(file, folder)) return;
  installed_ = QCoreApplication::installTranslator(&translator_);
}

QtTranslations::~QtTranslations() {
  if (installed_) QCoreApplication::removeTranslator(&translator_);
}

QString qt_translations_folder() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
  if (QDir(beside).exists()) return beside;
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

}  // namespace bookdownload
