/*
 * Sizes and pads widgets for a grid. Each width overload fills the style option for its kind of
 * widget, and fix_width() then asks the style how wide the whole control must be around the wanted
 * text area.
 */
#include "bookdownload/window/grid_cells.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QStyle>
#include <QStyleOption>

namespace bookdownload {
namespace {

// For example, 10 characters at an average width of 8 pixels give a text area 80 pixels wide,
// before the style adds its parts.
QSize text_area(const QWidget& widget, int characters) {
  const QFontMetrics metrics = widget.fontMetrics();
  return {characters * metrics.averageCharWidth(), metrics.height()};
}

void fix_width(QWidget& widget, QStyle::ContentsType type, const QStyleOption& option,
               int characters) {
  widget.setFixedWidth(widget.style()
                           ->sizeFromContents(type, &option, text_area(widget, characters), &widget)
                           .width());
}

}  // namespace

QLayout* padded_cell(QWidget* widget, int horizontal, int vertical, Qt::Alignment alignment) {
  auto* cell = new QHBoxLayout;
  cell->setContentsMargins(horizontal, vertical, horizontal, vertical);
  cell->addWidget(widget, 0, alignment);
  return cell;
}

void set_width_in_characters(QLineEdit& entry, int characters) {
  QStyleOptionFrame option;
  option.initFrom(&entry);
  // initFrom() copies general widget state and not the frame's width, which the style reads from
  // the option for a line edit.
  option.lineWidth = entry.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &entry);
  fix_width(entry, QStyle::CT_LineEdit, option, characters);
}

void set_width_in_characters(QComboBox& list, int characters) {
  QStyleOptionComboBox option;
  option.initFrom(&list);
  option.editable = list.isEditable();
  option.frame = list.hasFrame();
  fix_width(list, QStyle::CT_ComboBox, option, characters);
}

void set_width_in_characters(QPushButton& button, int characters) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  fix_width(button, QStyle::CT_PushButton, option, characters);
}

}  // namespace bookdownload
