#include "bookdownload/window/disabled_controls.h"

#include <QApplication>

namespace bookdownload {

DisabledControls::DisabledControls(const QList<QWidget*>& controls)
    : focus_(QApplication::focusWidget()) {
  for (QWidget* control : controls) {
    controls_.append(control);
    control->setEnabled(false);
  }
}

DisabledControls::~DisabledControls() {
  for (const QPointer<QWidget>& control : controls_) {
    if (control) control->setEnabled(true);
  }
  // Disabling the focused control moved the focus away; a reader who pressed
  // "搜索" with the keyboard expects to be where they were.
  if (focus_ && focus_->isEnabled() && focus_->isVisible()) focus_->setFocus();
}

}  // namespace bookdownload
