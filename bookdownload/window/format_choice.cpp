/*
 * Fills a combo box with the file formats and stores the reader's pick in the settings under the
 * format's name. That name is also the item's data, so restoring, saving and formats() share one
 * spelling, apart from the visible label.
 */
#include "bookdownload/window/format_choice.h"

#include <QSettings>
#include <QString>
#include <array>
#include <string>
#include <utility>

#include "bookdownload/platform/reader_settings.h"

namespace bookdownload {
namespace {

constexpr char formats_key[] = "books/formats";

using bookspider::BookFormats;

constexpr std::array<std::pair<BookFormats, const char*>, 3> offered = {{
    {BookFormats::txt, "TXT"},
    {BookFormats::epub, "EPUB"},
    {BookFormats::both, "两者"},
}};

QString name_of(BookFormats formats) {
  const std::string_view name = bookspider::book_formats_name(formats);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

BookFormats remembered_formats() {
  const std::string name =
      reader_settings().value(QString::fromLatin1(formats_key)).toString().toStdString();
  return bookspider::book_formats_named(name).value_or(BookFormats::txt);
}

FormatChoice::FormatChoice(QWidget* parent) : QComboBox(parent) {
  for (const auto& [formats, label] : offered) {
    addItem(QString::fromUtf8(label), name_of(formats));
  }
  // Index 2 is the entry for both formats, so this depends on the order of the offered array.
  setItemData(2, QStringLiteral("TXT 和 EPUB 各一份"), Qt::ToolTipRole);
  setCurrentIndex(findData(name_of(remembered_formats())));
  // activated fires for the reader's own picks and not for setCurrentIndex(), so restoring the
  // choice above writes nothing back.
  connect(this, &QComboBox::activated, this, [this] {
    QSettings settings = reader_settings();
    settings.setValue(QString::fromLatin1(formats_key), currentData().toString());
    settings.sync();
  });
}

BookFormats FormatChoice::formats() const {
  return bookspider::book_formats_named(currentData().toString().toStdString())
      .value_or(BookFormats::txt);
}

}  // namespace bookdownload
