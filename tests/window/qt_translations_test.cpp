// Qt's own buttons and menus speak the reader's Chinese, read from where the
// program finds Qt's translation files (beside it on Windows, Qt's own on Linux).
#include "bookdownload/window/qt_translations.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

struct ShownTexts {
  QString ok, cancel;
  QString menu;  // the context menu's entries, one a line
};

// The texts a message box and a line edit's context menu show right now.
ShownTexts shown_texts() {
  QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  QLineEdit edit;
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList entries;
  for (const QAction* action : menu->actions()) entries.append(action->text());
  return {box.button(QMessageBox::Ok)->text(), box.button(QMessageBox::Cancel)->text(),
          entries.join(QLatin1Char('\n'))};
}

}  // namespace

class QtTranslationsTest : public QObject {
  Q_OBJECT
 private slots:
  void chinese_locales_translate_qts_own_texts_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("simplified") << "zh_CN" << true << QStringLiteral("确定") << QStringLiteral("取消");
    QTest::newRow("Singapore") << "zh_SG" << true << QStringLiteral("确定") << QStringLiteral("取消");
    QTest::newRow("traditional") << "zh_TW" << true << QStringLiteral("確定") << QStringLiteral("取消");
    QTest::newRow("Hong Kong") << "zh_HK" << true << QStringLiteral("確定") << QStringLiteral("取消");
    QTest::newRow("English") << "en_US" << false << QStringLiteral("OK") << QStringLiteral("Cancel");
    QTest::newRow("German") << "de_DE" << false << QStringLiteral("OK") << QStringLiteral("Cancel");
  }
  void chinese_locales_translate_qts_own_texts() {
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    const ShownTexts before = shown_texts();
    {
      const bookdownload::QtTranslations texts{QLocale(locale), bookdownload::qt_translations_folder()};
      QCOMPARE(texts.installed(), translated);
      ShownTexts shown = shown_texts();
      QCOMPARE(shown.ok.remove(QLatin1Char('&')), ok);
      QCOMPARE(shown.cancel.remove(QLatin1Char('&')), cancel);
      if (translated) QVERIFY2(shown.menu != before.menu, qPrintable(shown.menu));
    }
    // Gone with the object: the next window of another language is not left in Chinese.
    QCOMPARE(shown_texts().ok, before.ok);
  }

  void a_folder_without_the_files_installs_nothing() {
    const QTemporaryDir empty;
    const bookdownload::QtTranslations texts{QLocale(QStringLiteral("zh_CN")), empty.path()};
    QVERIFY(!texts.installed());
    QCOMPARE(shown_texts().cancel.remove(QLatin1Char('&')), QStringLiteral("Cancel"));
  }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
