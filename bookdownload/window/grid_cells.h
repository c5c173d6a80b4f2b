#pragma once

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace bookdownload {

// A grid cell that keeps `horizontal` pixels left and right of `widget` and
// `vertical` pixels above and below it, the widget aligned in what remains.
// Qt's grid has spacing per layout only; this gives each cell its own padding.
QLayout* padded_cell(QWidget* widget, int horizontal, int vertical, Qt::Alignment alignment);

// Fixes a widget's width so that its text area holds `characters` average
// characters of its font; the style adds its frame, margins and arrow around that.
void set_width_in_characters(QLineEdit& entry, int characters);
void set_width_in_characters(QComboBox& list, int characters);
void set_width_in_characters(QPushButton& button, int characters);

}  // namespace bookdownload
